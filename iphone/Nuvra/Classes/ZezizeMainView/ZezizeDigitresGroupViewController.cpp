// ZezizeDigitresGroupViewController: the group request goes out with the platform's current
// token, so a list first shown while the library's sign-on is still running would ask
// without one and stay empty; it waits for the platform to say the sign-on ended instead.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDigitresGroupViewController.h"

#include <algorithm>
#include <cstdlib>

#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDigitresGroupDetailViewController.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "libs/tools/qxlogger.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/notificationcenter.h"

using namespace qx::ui;
using ListBase = KVNuvraBaseTableViewController;  // the failure alert's texts

// Loads the groups once and shows them as rows that open a group's books. The first appearance
// calls loadDatas, which goes straight to fetch or leaves that to signOnEnded when a sign-on is
// running; fetch asks on a background queue, and apply puts the reply into items_ and the table on
// the main loop. loading_ is held over that whole path, so a second call meanwhile does nothing. A
// failed or empty reply ends in an alert whose retry starts the path again. The alert and the
// table hold this screen as a delegate, so destruction detaches it from both.
ZezizeDigitresGroupViewController::~ZezizeDigitresGroupViewController() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  if (auto alert = failureAlert_.lock()) alert->setDelegate(nullptr);
  if (innerTableView_) {
    innerTableView_->setDataSource(nullptr);
    innerTableView_->setDelegate(nullptr);
  }
}

void ZezizeDigitresGroupViewController::followPanelFrame(const Rect& frame) {
  // A frame may come before loadView has made the table and the indicator; loadView reads
  // panelFrame() itself, so it can be passed over here.
  if (!isViewLoaded()) return;
  view()->setFrame(frame);
  innerTableView_->setFrame(view()->bounds());
  activityView_->setFrame(innerTableView_->bounds());
}

void ZezizeDigitresGroupViewController::loadView() {
  auto root = std::make_shared<View>(panelFrame());
  setView(root);
  innerTableView_ = View::make<TableView>(root->bounds());
  innerTableView_->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
  innerTableView_->setBackgroundColor(Color::whiteColor());
  innerTableView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  innerTableView_->setDataSource(this);
  innerTableView_->setDelegate(this);
  // Stays hidden until apply has groups to show, so a failed load leaves no empty table behind the
  // alert.
  innerTableView_->setHidden(true);
  root->addSubview(innerTableView_);
  activityView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  activityView_->setFrame(innerTableView_->bounds());
  activityView_->setBackgroundColor(Color::clear());
  root->addSubview(activityView_);
}

void ZezizeDigitresGroupViewController::viewDidLoad() {
  KVNuvraBaseViewController::viewDidLoad();
  navigationItem().setLeftBarButtonItem(nullptr);
  navigationItem().setHidesBackButton(true);
}

void ZezizeDigitresGroupViewController::viewDidAppear(bool animated) {
  KVNuvraBaseViewController::viewDidAppear(animated);
  isAppear_ = true;
  // isFirstLoad_ turns true once the load has been asked for, not when it succeeds: coming back
  // after a failure does not ask again, only the alert's retry does.
  if (!isFirstLoad_) {
    loadDatas(true);
    isFirstLoad_ = true;
  }
}

void ZezizeDigitresGroupViewController::viewDidDisappear(bool animated) {
  KVNuvraBaseViewController::viewDidDisappear(animated);
  isAppear_ = false;
}

void ZezizeDigitresGroupViewController::loadDatas(bool refresh) {
  (void)refresh;
  // Called for its effect: it makes sure the view is loaded, so activityView_ exists when it is
  // started below.
  view();
  if (loading_) return;  // the request or the wait under way answers first
  loading_ = true;
  activityView_->startAnimating();
  NuvraPlatform* platform = NuvraPlatform::sharePlatform();
  if (platform->isSigningOn()) {
    // One observer serves the whole wait. loading_ stays true and the indicator keeps turning
    // until the sign-on ends and the reply is applied.
    if (!waitingSignOn_) {
      waitingSignOn_ = true;
      qx::NotificationCenter::Default().AddObserver(
          this, NuvraPlatform::kSignOnEndedNotification,
          [this](const qx::Notification&) { signOnEnded(); }, platform);
    }
    return;
  }
  fetch();
}

void ZezizeDigitresGroupViewController::signOnEnded() {
  if (NuvraPlatform::sharePlatform()->isSigningOn()) return;  // another one is still running
  waitingSignOn_ = false;
  // Removed before the request goes out; left in place, each later sign-on would fetch the groups
  // again.
  qx::NotificationCenter::Default().RemoveObserver(this, NuvraPlatform::kSignOnEndedNotification);
  fetch();
}

void ZezizeDigitresGroupViewController::fetch() {
  // Weak, so a request under way does not keep a closed screen alive. The worker only tests
  // expired() and never locks, so it cannot drop the last reference and run the destructor off the
  // main thread; the lock is taken on the main loop.
  std::weak_ptr<ViewController> weak = weak_from_this();
  qx::dispatch::Async(qx::dispatch::CreateConcurrentQueue("com.plov.loadGroupDataQueue"), [weak] {
    if (weak.expired()) return;
    NuvraGroupList list = NuvraPlatform::sharePlatform()->getDigitresGroup();
    qx::dispatch::AsyncMain([weak, list = std::move(list)] {
      if (auto self = std::static_pointer_cast<ZezizeDigitresGroupViewController>(weak.lock())) {
        self->apply(list);
      }
    });
  });
}

void ZezizeDigitresGroupViewController::apply(const NuvraGroupList& list) {
  // Cleared for both outcomes and before the alert is shown, or loadDatas would turn the retry
  // away.
  loading_ = false;
  if (!list.valid || list.items.empty()) {
    refreshDone();
    auto alert = AlertView::create(ListBase::kAlertTitle, ListBase::kAlertMessage, ListBase::kRetryTitle,
                                   {ListBase::kCancelTitle});
    alert->setDelegate(this);
    // Held weakly: enough for the destructor to detach from an alert still on show, without
    // keeping a dismissed one.
    failureAlert_ = alert;
    alert->show();
    return;
  }
  // Text that is not a number counts as 0, and a negative total is raised to 0, because
  // numberOfRowsInSection casts it to size_t, where -1 would become a huge count.
  totalCount_ = std::max(0, std::atoi(list.totalCount.c_str()));
  items_ = list.items;  // only a failed load is ever asked again, so nothing is held yet
  innerTableView_->setHidden(false);
  innerTableView_->reloadData();
  refreshDone();
}

void ZezizeDigitresGroupViewController::alertViewClickedButtonAtIndex(AlertView&, int index) {
  // Index 0 is the retry title; any other button leaves the table hidden, with nothing further
  // asked.
  if (index == 0) loadDatas(true);
}

void ZezizeDigitresGroupViewController::refreshDone() {
  if (activityView_) activityView_->stopAnimating();
}

int ZezizeDigitresGroupViewController::numberOfRowsInSection(TableView&, int) {
  // The smaller of the two counts, so every row has an item behind it: a total of 12 with 10 items
  // held gives 10 rows, a total of 8 gives 8.
  return static_cast<int>(std::min<size_t>(size_t(totalCount_), items_.size()));
}

double ZezizeDigitresGroupViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return kRowHeight;
}

TableViewCellPtr ZezizeDigitresGroupViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kReuseIdentifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kReuseIdentifier);
    cell->setAccessoryType(TableViewCellAccessory::None);
    cell->setSeparatorInset(EdgeInsets(0, 15, 0, 15));
  }
  if (ip.row >= 0 && size_t(ip.row) < items_.size()) {
    cell->textLabel()->setText(items_[size_t(ip.row)].resGroupName);
  }
  cell->setBackgroundColor(Color::clear());
  cell->contentView()->setBackgroundColor(Color::clear());
  return cell;
}

void ZezizeDigitresGroupViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (ip.row < 0 || size_t(ip.row) >= items_.size()) return;
  const NuvraplatGroupItem& group = items_[size_t(ip.row)];
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "bookItem=%s,%d", group.resGroupName.c_str(), group.digitResGroupID);
  // Checked after the log line, so a group with an id of 0 or less is logged but opens nothing.
  if (group.digitResGroupID < 1) return;
  auto detail = std::make_shared<ZezizeDigitresGroupDetailViewController>();
  detail->setGroupID(group.digitResGroupID);
  detail->setTitle(group.resGroupName);
  detail->setHidesBottomBarWhenPushed(true);
  // A pushed screen has its own navigation controller and goes on without animation; when there is
  // none, as can be the case inside the root panel, the current one is borrowed and the push is
  // animated. With neither, the tap does nothing.
  if (NavigationController* own = navigationController()) {
    own->pushViewController(detail, false);
  } else if (NavigationController* other = currentNavigationController()) {
    other->pushViewController(detail, true);
  }
}

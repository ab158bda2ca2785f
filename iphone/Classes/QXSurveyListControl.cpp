// The survey list: one table over the list handler, fetched again whenever it shows. Commits
// are counted, not flagged, so each one lowers the drawer's pending count once.
#include "iphone/Classes/QXSurveyListControl.h"

#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/assessment/qxsurveylist.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {
// These tags are how a reused cell finds its three subviews again, so they must differ from one
// another.
constexpr int kIconTag = 1000;
constexpr int kTitleTag = 2000;
constexpr int kDetailTag = 3000;
}  // namespace

std::string QXSurveyListControl::Format(const char* key, std::initializer_list<std::string> args) {
  return FormatLocalized(key, args);
}

std::map<std::string, std::string> QXSurveyListControl::ItemDic(const TSurveyListItem& item) {
  return QXIntrodocutionViewController::SurveyDictionary(item);
}

QXSurveyListControl::QXSurveyListControl() = default;

// Taken down in order of dependence. Notices stop first, then the request is cancelled and the
// handler forgets this screen. The pull table goes before the handler, because its callback uses
// the handler, and the listener goes last, because the handler was given its raw pointer.
QXSurveyListControl::~QXSurveyListControl() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  if (m_surveylist) {
    m_surveylist->Cancel();
    m_surveylist->SetUserData(nullptr);
  }
  pull_.reset();
  m_surveylist.reset();
  m_pListener.reset();
}

void QXSurveyListControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  // The handler is made once and kept if the view is loaded again. The listener is made before it,
  // since the handler is constructed with its pointer.
  if (!m_surveylist) {
    m_pListener = std::make_unique<Answer>();
    m_surveylist = std::make_unique<QXSurveyList>(m_pListener.get());
    m_surveylist->SetUserData(this);
  }
  pull_ = std::make_unique<QXPullTable>(view()->bounds(), [this] { requestList(); });
  view()->addSubview(pull_->tableView());

  // The survey screen posts this after a commit, when this list may still lie beneath it on the
  // stack. The destructor removes the observer, as the action captures this screen.
  qx::NotificationCenter::Default().AddObserver(
      this, "finishsurvey", [this](const qx::Notification&) { finishsurvey(); });
}

void QXSurveyListControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
  startFlash();
}

// Does nothing before the view is loaded, as the pull table is made in viewDidLoad.
void QXSurveyListControl::startFlash() {
  if (pull_) pull_->Flash();
}

void QXSurveyListControl::reloadTableViewDataSource() {
  if (pull_) pull_->Reload();
}

// A training id narrows the request to that training's surveys; without one the general list is
// fetched. Both answers arrive in onResult.
void QXSurveyListControl::requestList() {
  if (!m_surveylist) return;
  // A refused request leaves the refresh running until the running one answers.
  if (!trainID_.empty()) m_surveylist->GetTrainSurveyList(trainID_.c_str());
  else m_surveylist->GetList();
}

void QXSurveyListControl::onResult(int result) {
  // Runs before the result is looked at, so the pull table is told of the answer after a failure
  // as well. An empty list is not an error and brings no alert.
  GetTableList();
  if (result == RESULT_OK || result == RESULT_EMPTY) return;
  if (result == RESULT_OFFLINE) tool::ShowAlert(Format("notsupportoffline", {qx::LocalizedString("survey")}));
  else tool::ShowError(result);
}

void QXSurveyListControl::GetTableList() {
  if (pull_) pull_->Answered(*this, *this);
}

void QXSurveyListControl::doneLoadingTableViewData() {
  if (pull_) pull_->DoneLoading();
}

// Only counts here and refreshes the rows; the drawer is told in gotoBack. Two commits make the
// count 2, so going back posts two notices and leaves 0, and a second call would post none.
void QXSurveyListControl::finishsurvey() {
  ++surveyDone_;
  startFlash();
}

void QXSurveyListControl::gotoBack() {
  // The drawer lowers its count by one per notice.
  for (; surveyDone_ > 0; --surveyDone_)
    qx::NotificationCenter::Default().Post("surveycountchange");
  // Comes after the notices because the pop may release this screen.
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

// This screen's view can sit inside another controller's view, where its own navigationController
// may find nothing. So it climbs the superviews and takes the first controller that is a
// navigation controller or belongs to one. Its own is the last resort.
NavigationController* QXSurveyListControl::checkForNavigationController() const {
  auto* self = const_cast<QXSurveyListControl*>(this);
  // The view is asked for only if it is already loaded; otherwise the loop is skipped.
  for (View* v = isViewLoaded() ? self->view() : nullptr; v; v = v->superview()) {
    if (ViewController* c = v->viewController()) {
      if (auto* nav = dynamic_cast<NavigationController*>(c)) return nav;
      if (NavigationController* nav = c->navigationController()) return nav;
    }
  }
  return navigationController();
}

// ---- The table -------------------------------------------------------------------------------

int QXSurveyListControl::numberOfRowsInSection(TableView& tv, int) {
  const int n = m_surveylist ? m_surveylist->GetItemCount() : 0;
  // The pull table has the last word on the row count, so a row may be asked for that has no
  // survey behind it; cellForRowAtIndexPath allows for that.
  return pull_ ? pull_->ShowCount(tv, n) : n;
}

std::string QXSurveyListControl::titleForHeaderInSection(TableView&, int) { return ""; }

double QXSurveyListControl::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return kRowHeight;
}

TableViewCellPtr QXSurveyListControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  static const std::string kId = "surveycell";
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kId);
  // Only the fixed parts are set up here: layout, tags and accessory. Whatever depends on the
  // survey is filled in below, for new and reused cells alike.
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, kId);
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    auto icon = View::make<ImageView>(Rect(10, 8.5, 43, 43));
    icon->setBackgroundColor(Color::clear());
    icon->setTag(kIconTag);
    auto title = View::make<Label>(Rect(60, 9, 230, 23));
    title->setFont(Font::systemFont(17));
    title->setTag(kTitleTag);
    auto detail = View::make<QXLabel>(Rect(60, 32, 230, 19));
    detail->setTag(kDetailTag);
    cell->contentView()->addSubview(icon);
    cell->contentView()->addSubview(title);
    cell->contentView()->addSubview(detail);
  }
  auto* icon = dynamic_cast<ImageView*>(cell->contentView()->viewWithTag(kIconTag));
  auto* title = dynamic_cast<Label*>(cell->contentView()->viewWithTag(kTitleTag));
  auto* detail = dynamic_cast<QXLabel*>(cell->contentView()->viewWithTag(kDetailTag));
  // Cleared first because a reused cell still shows its former survey, which would stay if this
  // row has no item.
  if (icon) icon->setImage(nullptr);
  if (title) title->setText("");
  if (detail) detail->setText("");
  TSurveyListItem item;
  if (m_surveylist && m_surveylist->GetItem(ip.row, item)) {
    if (icon) icon->setImage(Image::named("surveyicon"));
    if (title) title->setText(item.title);
    // The order matters: the number invited fills the text's first place and the number completed
    // its second.
    if (detail)
      detail->setText(Format("survey_detail", {std::to_string(item.invitecount),
                                               std::to_string(item.completecount)}),
                      Font::systemFont(14), Color::rgb255(127, 127, 127));
  }
  return cell;
}

void QXSurveyListControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TSurveyListItem item;
  if (m_surveylist && m_surveylist->GetItem(ip.row, item)) {
    auto intro = ViewController::make<QXIntrodocutionViewController>();
    intro->setHidesBottomBarWhenPushed(true);
    // Set before the push, so that the page already has its survey when it appears.
    intro->setItemDic(ItemDic(item));
    // If no navigation controller is found, the new page is simply dropped; the row is deselected
    // either way.
    if (NavigationController* nav = checkForNavigationController())
      nav->pushViewController(intro, true);
  }
  tv.deselectRowAtIndexPath(ip, false);
}

// Scroll events reach this screen, not the pull table, so this and the next method must pass them
// on or pulling down would not start a refresh.
void QXSurveyListControl::scrollViewDidScroll(ScrollView& sv) {
  if (pull_) pull_->DidScroll(sv);
}

void QXSurveyListControl::scrollViewDidEndDragging(ScrollView& sv, bool) {
  if (pull_) pull_->DidEndDragging(sv);
}

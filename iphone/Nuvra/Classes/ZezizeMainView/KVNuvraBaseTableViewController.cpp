// KVNuvraBaseTableViewController: a page travels to the loading queue as its number and comes
// back as the parsed reply; the counters and `items` change only on the main loop, in the
// step that also tells the table. The row count is the number of books held, capped by the
// total, so a short page never leaves rows without a book. A reply whose total is 0 is an
// empty list, not a failure.
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDownloadReport.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "platform/dispatch/dispatch.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

KVNuvraBaseTableViewController::~KVNuvraBaseTableViewController() {
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  if (queue->delegate() == this) queue->setDelegate(nullptr);
  if (auto alert = failureAlert_.lock()) alert->setDelegate(nullptr);
  if (innerTableView_) {
    innerTableView_->setDataSource(nullptr);
    innerTableView_->setDelegate(nullptr);
  }
}

void KVNuvraBaseTableViewController::initWithViewFrame(const Rect& frame) {
  viewFrame_ = frame;
  embedded_ = true;
  if (isViewLoaded()) {
    view()->setFrame(frame);
    innerTableView_->setFrame(view()->bounds());
  }
}

void KVNuvraBaseTableViewController::setCurrentNavigationController(NavigationController* nav) {
  currentNavigationController_ = nav ? nav->weak_from_this() : std::weak_ptr<ViewController>();
}

NavigationController* KVNuvraBaseTableViewController::currentNavigationController() const {
  return static_cast<NavigationController*>(currentNavigationController_.lock().get());
}

void KVNuvraBaseTableViewController::loadView() {
  auto root = std::make_shared<View>(embedded_ ? viewFrame_ : Screen::applicationFrame());
  setView(root);
  innerTableView_ = View::make<TableView>(root->bounds());
  innerTableView_->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
  innerTableView_->setBackgroundColor(Color::whiteColor());
  innerTableView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  innerTableView_->setDataSource(this);
  innerTableView_->setDelegate(this);
  innerTableView_->setHidden(true);
  root->addSubview(innerTableView_);
  activityView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  activityView_->setFrame(Rect(0, 0, 320, 480));
  activityView_->setBackgroundColor(Color::clear());
  root->addSubview(activityView_);
}

void KVNuvraBaseTableViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(Color::clear());
}

void KVNuvraBaseTableViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  isAppear_ = true;
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  queue->setDelegate(this);
  queue->setMaxConcurrentCount(2);
  if (!isFirstLoad_) {
    currentPage_ = 1;
    loadDatas(true);
    isFirstLoad_ = true;
  } else {
    freshCellButtons();
  }
}

void KVNuvraBaseTableViewController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  if (!isAppear_) return;
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  if (queue->delegate() == this) queue->setDelegate(nullptr);  // back to the application's
  isAppear_ = false;
}

NuvraBookList KVNuvraBaseTableViewController::requestPage(int page) {
  return NuvraPlatform::sharePlatform()->getRemondList(page);
}

void KVNuvraBaseTableViewController::loadDatas(bool refresh) {
  view();
  if (!refresh && (totalCount_ == 0 || currentPage_ == totalPage_ + 1)) {
    refreshDone();
    return;
  }
  if (loading_) return;  // the page under way answers first
  loading_ = true;
  activityView_->startAnimating();
  std::weak_ptr<ViewController> weak = weak_from_this();
  const int page = currentPage_;
  qx::dispatch::Async(qx::dispatch::CreateConcurrentQueue("com.plov.loadDataQueue"), [weak, page, refresh] {
    auto self = std::static_pointer_cast<KVNuvraBaseTableViewController>(weak.lock());
    if (!self) return;
    NuvraBookList list = self->requestPage(page);
    // The last reference may be dropped here, off the main thread: hand it back with the page.
    qx::dispatch::AsyncMain([self = std::move(self), page, refresh, list = std::move(list)] {
      self->applyPage(page, refresh, list);
    });
  });
}

void KVNuvraBaseTableViewController::applyPage(int page, bool refresh, const NuvraBookList& list) {
  loading_ = false;
  if (page != currentPage_) {  // a page answered after the list moved on
    refreshDone();
    return;
  }
  const bool emptyList = refresh && list.valid && std::atoi(list.totalCount.c_str()) == 0;
  if (emptyList) {
    totalCount_ = 0;
    totalPage_ = 0;
    currentCount_ = 0;
    innerTableView_->setHidden(false);
    innerTableView_->reloadData();
    currentPage_ += 1;
    refreshDone();
    return;
  }
  if (!list.valid || list.items.empty()) {
    refreshDone();
    if (refresh) showFailure();
    return;
  }
  if (refresh) {
    totalCount_ = std::max(0, std::atoi(list.totalCount.c_str()));
    const int pageSize = list.pagesize > 0 ? list.pagesize : 10;
    totalPage_ = static_cast<int32_t>(std::ceil(double(totalCount_) / double(pageSize)));
  }
  const int32_t before = currentCount_;
  items_.insert(items_.end(), list.items.begin(), list.items.end());
  currentCount_ = static_cast<int32_t>(std::min<size_t>(items_.size(), size_t(totalCount_)));
  if (refresh) {
    innerTableView_->setHidden(false);
    innerTableView_->reloadData();
  } else if (currentCount_ > before) {
    std::vector<IndexPath> rows;
    for (int32_t r = before; r < currentCount_; ++r) rows.push_back(IndexPath::forRow(r, 0));
    innerTableView_->insertRowsAtIndexPaths(rows, TableViewRowAnimation::Fade);
  }
  currentPage_ += 1;
  refreshDone();
}

void KVNuvraBaseTableViewController::showFailure() {
  auto alert = AlertView::create(kAlertTitle, kAlertMessage, kRetryTitle, {kCancelTitle});
  alert->setDelegate(this);
  failureAlert_ = alert;
  alert->show();
}

void KVNuvraBaseTableViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
  (void)alert;
  if (index == 0) loadDatas(true);
}

void KVNuvraBaseTableViewController::refreshDone() {
  reloading_ = false;
  if (activityView_) activityView_->stopAnimating();
}

int KVNuvraBaseTableViewController::numberOfRowsInSection(TableView&, int) { return currentCount_; }

double KVNuvraBaseTableViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return bookItemCell::kRowHeight;
}

TableViewCellPtr KVNuvraBaseTableViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  std::shared_ptr<bookItemCell> cell =
      std::dynamic_pointer_cast<bookItemCell>(tv.dequeueReusableCellWithIdentifier(kReuseIdentifier));
  if (!cell) {
    cell = std::make_shared<bookItemCell>(TableViewCellStyle::Default, kReuseIdentifier);
    cell->setAccessoryType(TableViewCellAccessory::None);
    if (embedded_) cell->setSeparatorInset(EdgeInsets(0, 15, 0, 15));
  }
  if (ip.row < 0 || size_t(ip.row) >= items_.size()) return cell;
  const NUvraplatBookItem& item = items_[size_t(ip.row)];
  cell->setIdentifier(item.identifier);
  cell->setTitle(item.title);
  cell->setAuthor(item.creator);
  cell->setPublisher(item.publisher);
  cell->cellBook().setRemoteContentURL("");
  cell->setCoverImageFile(item.coverUrl);
  cell->setDelegate(this);
  cell->setBackgroundColor(Color::clear());
  cell->contentView()->setBackgroundColor(Color::clear());
  cell->setError("");
  cell->setCellStatus(bookItemCell::kCanDownload);
  refreshCellState(*cell);
  return cell;
}

void KVNuvraBaseTableViewController::refreshCellState(bookItemCell& cell) {
  std::optional<NuvraDownloadRecord> record = NuvraPlatform::sharePlatform()->getDonwloadUrl(cell.identifier());
  if (!record) return;
  cell.cellBook().setRemoteContentURL(record->contentURI);
  cell.cellBook().setRemoteCoverPath(record->coverUrl);
  switch (PLOV_DownloadManager::shareDownloadManager()->isFileInQueue(record->contentURI)) {
    case PLOV_DownloadManager::kNotQueued:
    case PLOV_DownloadManager::kInactive:
      cell.setCellStatus(bookItemCell::kCanDownload);
      break;
    case PLOV_DownloadManager::kActive:
      cell.setCellStatus(bookItemCell::kDownloading);
      break;
    case PLOV_DownloadManager::kComplete:
      cell.setCellStatus(bookItemCell::kDownloaded);
      break;
    default:
      break;
  }
}

void KVNuvraBaseTableViewController::freshCellButtons() {
  if (!innerTableView_) return;
  for (TableViewCell* c : innerTableView_->visibleCells()) {
    if (auto* cell = dynamic_cast<bookItemCell*>(c)) refreshCellState(*cell);
  }
}

void KVNuvraBaseTableViewController::scrollViewDidScroll(ScrollView& sv) {
  const double contentHeight = sv.contentSize().height;
  if (contentHeight <= 0 || reloading_) return;
  if (sv.contentOffset().y >= contentHeight - sv.bounds().size.height + kPullDistance) {
    reloading_ = true;
    activityView_->startAnimating();
    loadDatas(false);
  }
}

void KVNuvraBaseTableViewController::cellStartDownload(bookItemCell& cell) {
  const book& b = cell.cellBook();
  if (b.remoteContentURL().empty()) return;
  ZezizeBookDatabase::shareZezizeBookDatabase()->addToFileInfo(b);
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  int queued = 0;
  for (const std::string& url : {b.remoteContentURL(), b.remoteCoverPath()}) {
    if (url.empty() || queue->isFileInQueue(url) == PLOV_DownloadManager::kComplete) continue;
    queue->addFileUrlToQueue(url, "books");
    ++queued;
  }
  cell.setCellStatus(queued == 0 ? bookItemCell::kDownloaded : bookItemCell::kDownloading);
}

void KVNuvraBaseTableViewController::cellStartRead(bookItemCell& cell) {
  auto detail = std::make_shared<ZezizeBookDetailViewController>();
  detail->setTitle(cell.title());
  detail->setCoverImageUrl(cell.cellBook().remoteCoverPath());
  detail->setMetaid(cell.identifier());
  if (NavigationController* own = navigationController()) {
    own->pushViewController(detail, true);
  } else if (NavigationController* other = currentNavigationController()) {
    detail->setHidesBottomBarWhenPushed(true);
    other->pushViewController(detail, true);
  } else {
    return;
  }
  detail->view()->setFrame(Rect(0, 0, 320, 480));
}

void KVNuvraBaseTableViewController::requestChangeStatus(const PLOV_File& file, int status) {
  ZezizeRecordDownloadReport(file, status);
  if (!innerTableView_) return;
  for (TableViewCell* c : innerTableView_->visibleCells()) {
    auto* cell = dynamic_cast<bookItemCell*>(c);
    if (!cell || cell->cellBook().remoteContentURL() != file.fileURL) continue;
    switch (status) {
      case PLOV_File::kDone:
        cell->setCellStatus(bookItemCell::kDownloaded);
        break;
      case PLOV_File::kRunning:
        cell->downloadProgress()->setProgress(ZezizeDownloadProgress(file, status));
        break;
      case PLOV_File::kTimedOut:
        cell->setCellStatus(bookItemCell::kCanDownload);
        break;
      default:
        break;
    }
  }
}

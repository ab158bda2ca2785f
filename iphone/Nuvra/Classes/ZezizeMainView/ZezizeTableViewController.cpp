// ZezizeTableViewController: the newer list base's paging, with the page travelling to the
// loading queue as its number and back as the parsed reply, applied on the main loop in the
// step that tells the table. A reply whose total is 0 is an empty list, not a failure.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeTableViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDownloadReport.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "platform/dispatch/dispatch.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/screen.h"

using namespace qx::ui;
using Base = KVNuvraBaseTableViewController;  // the texts and limits both lists share

ZezizeTableViewController::~ZezizeTableViewController() {
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  if (queue->delegate() == this) queue->setDelegate(nullptr);
  if (auto alert = failureAlert_.lock()) alert->setDelegate(nullptr);
  if (innerTableView_) {
    innerTableView_->setDataSource(nullptr);
    innerTableView_->setDelegate(nullptr);
  }
}

Color ZezizeTableViewController::OddRowColor() { return Color::rgb255(225, 241, 255); }

void ZezizeTableViewController::loadView() {
  auto root = std::make_shared<View>(Screen::applicationFrame());
  setView(root);
  const Rect b = root->bounds();
  innerTableView_ = View::make<TableView>(Rect(0, 0, b.size.width, b.size.height - kTableHeightCut));
  innerTableView_->setSeparatorStyle(TableViewSeparatorStyle::None);
  innerTableView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);  // keeps the cut
  innerTableView_->setBackgroundColor(Color::whiteColor());
  innerTableView_->setDataSource(this);
  innerTableView_->setDelegate(this);
  innerTableView_->setHidden(true);
  root->addSubview(innerTableView_);
  activityView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  activityView_->setFrame(Rect(0, 0, 320, 480));
  activityView_->setBackgroundColor(Color::clear());
  root->addSubview(activityView_);
}

void ZezizeTableViewController::viewDidLoad() {
  KVBaseViewController::viewDidLoad();  // the older screens' beige
}

void ZezizeTableViewController::viewDidAppear(bool animated) {
  KVBaseViewController::viewDidAppear(animated);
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

void ZezizeTableViewController::viewDidDisappear(bool animated) {
  KVBaseViewController::viewDidDisappear(animated);
  // Every time, shown before or not: the application records progress from here on.
  PLOV_DownloadManager::shareDownloadManager()->setDelegate(nullptr);
}

NuvraBookList ZezizeTableViewController::requestPage(int page) {
  return NuvraPlatform::sharePlatform()->getRemondList(page);
}

void ZezizeTableViewController::loadDatas(bool refresh) {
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
    auto self = std::static_pointer_cast<ZezizeTableViewController>(weak.lock());
    if (!self) return;
    NuvraBookList list = self->requestPage(page);
    qx::dispatch::AsyncMain([self = std::move(self), page, refresh, list = std::move(list)] {
      self->applyPage(page, refresh, list);
    });
  });
}

void ZezizeTableViewController::applyPage(int page, bool refresh, const NuvraBookList& list) {
  loading_ = false;
  if (page != currentPage_) {
    refreshDone();
    return;
  }
  if (refresh && list.valid && std::atoi(list.totalCount.c_str()) == 0) {
    totalCount_ = totalPage_ = currentCount_ = 0;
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

void ZezizeTableViewController::showFailure() {
  auto alert = AlertView::create(Base::kAlertTitle, Base::kAlertMessage, Base::kRetryTitle, {Base::kCancelTitle});
  alert->setDelegate(this);
  failureAlert_ = alert;
  alert->show();
}

void ZezizeTableViewController::alertViewClickedButtonAtIndex(AlertView&, int index) {
  if (index == 0) loadDatas(true);
}

void ZezizeTableViewController::refreshDone() {
  reloading_ = false;
  if (activityView_) activityView_->stopAnimating();
}

int ZezizeTableViewController::numberOfRowsInSection(TableView&, int) { return currentCount_; }

double ZezizeTableViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return bookItemCell::kRowHeight;
}

TableViewCellPtr ZezizeTableViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  std::shared_ptr<bookItemCell> cell =
      std::dynamic_pointer_cast<bookItemCell>(tv.dequeueReusableCellWithIdentifier(Base::kReuseIdentifier));
  if (!cell) {
    cell = std::make_shared<bookItemCell>(TableViewCellStyle::Default, Base::kReuseIdentifier);
    cell->setAccessoryType(TableViewCellAccessory::None);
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
  const Color background = ip.row % 2 == 1 ? OddRowColor() : Color::whiteColor();
  cell->setBackgroundColor(background);
  cell->contentView()->setBackgroundColor(background);
  cell->setError("");
  cell->setCellStatus(bookItemCell::kCanDownload);
  KVNuvraBaseTableViewController::refreshCellState(*cell);
  return cell;
}

void ZezizeTableViewController::freshCellButtons() {
  if (!innerTableView_) return;
  for (TableViewCell* c : innerTableView_->visibleCells()) {
    if (auto* cell = dynamic_cast<bookItemCell*>(c)) KVNuvraBaseTableViewController::refreshCellState(*cell);
  }
}

void ZezizeTableViewController::scrollViewDidScroll(ScrollView& sv) {
  const double contentHeight = sv.contentSize().height;
  if (contentHeight <= 0 || reloading_) return;
  if (sv.contentOffset().y >= contentHeight - sv.bounds().size.height + Base::kPullDistance) {
    reloading_ = true;
    activityView_->startAnimating();
    loadDatas(false);
  }
}

void ZezizeTableViewController::cellStartDownload(bookItemCell& cell) {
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

void ZezizeTableViewController::cellStartRead(bookItemCell& cell) {
  NavigationController* own = navigationController();
  if (!own) return;  // the older list never borrows another screen's navigation
  auto detail = std::make_shared<ZezizeBookDetailViewController>();
  detail->setTitle(cell.title());
  detail->setCoverImageUrl(cell.cellBook().remoteCoverPath());
  detail->setMetaid(cell.identifier());
  own->pushViewController(detail, true);
  detail->view()->setFrame(Rect(0, 0, 320, 480));
}

void ZezizeTableViewController::requestChangeStatus(const PLOV_File& file, int status) {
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

// ZezizeBookPagedTable: a row is filled from the book held for it and then from the
// platform's download record, so a row reused for another book never keeps the former
// book's addresses or state. Made for the two screens the lists stand on.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookPagedTable.h"

#include <optional>
#include <string>

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDownloadReport.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"

using namespace qx::ui;

// The shared queue would otherwise keep a pointer to a destroyed list. The comparison leaves the
// role alone when another screen holds it.
template <class Screen>
ZezizeBookPagedTable<Screen>::~ZezizeBookPagedTable() {
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  if (queue->delegate() == this) queue->setDelegate(nullptr);
}

// The default source, the recommended books. A list with other content overrides this alone; the
// override is called on the loader's queue, so it must not touch views.
template <class Screen>
NuvraBookList ZezizeBookPagedTable<Screen>::requestPage(int page) {
  return NuvraPlatform::sharePlatform()->getRemondList(page);
}

// The delegate role is taken on each appearance, before any loading. When loadFirstPage answers
// false, the rows on screen are refreshed instead, because downloads may have moved on while
// another screen was receiving the reports.
template <class Screen>
void ZezizeBookPagedTable<Screen>::followQueueAndLoad() {
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  queue->setDelegate(this);
  queue->setMaxConcurrentCount(2);
  if (!this->loadFirstPage()) freshCellButtons();
}

template <class Screen>
double ZezizeBookPagedTable<Screen>::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return bookItemCell::kRowHeight;
}

template <class Screen>
Color ZezizeBookPagedTable<Screen>::rowBackground(int row) const {
  (void)row;
  return Color::clear();
}

template <class Screen>
TableViewCellPtr ZezizeBookPagedTable<Screen>::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  std::shared_ptr<bookItemCell> cell =
      std::dynamic_pointer_cast<bookItemCell>(tv.dequeueReusableCellWithIdentifier(kReuseIdentifier));
  if (!cell) {
    cell = std::make_shared<bookItemCell>(TableViewCellStyle::Default, kReuseIdentifier);
    cell->setAccessoryType(TableViewCellAccessory::None);
    // Runs once per created cell, not per book, so it suits only styling that holds for every row.
    styleNewRow(*cell);
  }
  // A row outside the held books still gets a cell, and items() is not read out of range.
  if (ip.row < 0 || size_t(ip.row) >= this->items().size()) return cell;
  const NUvraplatBookItem& item = this->items()[size_t(ip.row)];
  cell->setIdentifier(item.identifier);
  cell->setTitle(item.title);
  cell->setAuthor(item.creator);
  cell->setPublisher(item.publisher);
  // Cleared here because refreshCellState leaves the cell untouched when there is no record. A
  // reused row would otherwise keep the former book's address, and its download button would queue
  // that book.
  cell->cellBook().setRemoteContentURL("");
  cell->setCoverImageFile(item.coverUrl);
  cell->setDelegate(this);
  const Color background = rowBackground(ip.row);
  cell->setBackgroundColor(background);
  cell->contentView()->setBackgroundColor(background);
  cell->setError("");
  // The state to show when no record is found; refreshCellState may replace it, so it has to come
  // last. It also needs the identifier set above for its look-up.
  cell->setCellStatus(bookItemCell::kCanDownload);
  refreshCellState(*cell);
  return cell;
}

template <class Screen>
void ZezizeBookPagedTable<Screen>::refreshCellState(bookItemCell& cell) {
  std::optional<NuvraDownloadRecord> record = NuvraPlatform::sharePlatform()->getDonwloadUrl(cell.identifier());
  if (!record) return;
  cell.cellBook().setRemoteContentURL(record->contentURI);
  cell.cellBook().setRemoteCoverPath(record->coverUrl);
  cell.setCellStatus(ZezizeQueuedBookState(record->contentURI));
}

// Updates rows in place without reloading the table. Rows out of sight need nothing, as
// cellForRowAtIndexPath refreshes them when they come back.
template <class Screen>
void ZezizeBookPagedTable<Screen>::freshCellButtons() {
  if (!this->innerTableView()) return;
  for (TableViewCell* c : this->innerTableView()->visibleCells()) {
    if (auto* cell = dynamic_cast<bookItemCell*>(c)) refreshCellState(*cell);
  }
}

template <class Screen>
void ZezizeBookPagedTable<Screen>::cellStartDownload(bookItemCell& cell) {
  const book& b = cell.cellBook();
  // An empty address means no download record was found for this row, so nothing is recorded or
  // queued.
  if (b.remoteContentURL().empty()) return;
  ZezizeBookDatabase::shareZezizeBookDatabase()->addToFileInfo(b);
  const int queued = ZezizeQueueBookFiles({b.remoteContentURL(), b.remoteCoverPath()});
  cell.setCellStatus(queued == 0 ? bookItemCell::kDownloaded : bookItemCell::kDownloading);
}

// Title, cover address and metaid are set before the push, because loading the detail's view
// already looks up the download state by metaid. The bottom bar choice must also precede the push
// to take effect.
template <class Screen>
void ZezizeBookPagedTable<Screen>::pushDetail(bookItemCell& cell, NavigationController& nav, bool hidesBottomBar) {
  auto detail = std::make_shared<ZezizeBookDetailViewController>();
  detail->setTitle(cell.title());
  detail->setCoverImageUrl(cell.cellBook().remoteCoverPath());
  detail->setMetaid(cell.identifier());
  if (hidesBottomBar) detail->setHidesBottomBarWhenPushed(true);
  nav.pushViewController(detail, true);
  detail->view()->setFrame(Rect(0, 0, 320, 480));
}

// Every report is recorded, even with no table or no matching row, so the stored state does not
// depend on what is visible. The loop goes on after a match, so a book shown in two rows is
// updated in both.
template <class Screen>
void ZezizeBookPagedTable<Screen>::requestChangeStatus(const PLOV_File& file, int status) {
  ZezizeRecordDownloadReport(file, status);
  if (!this->innerTableView()) return;
  for (TableViewCell* c : this->innerTableView()->visibleCells()) {
    auto* cell = dynamic_cast<bookItemCell*>(c);
    if (!cell || cell->cellBook().remoteContentURL() != file.fileURL) continue;
    ZezizeFollowDownloadReport(file, status, *cell->downloadProgress(), [cell](int state) { cell->setCellStatus(state); });
  }
}

// The member definitions are in this source file, so each screen type the lists stand on needs its
// own instantiation here; a list on a third type would fail to link.
template class ZezizeBookPagedTable<ViewController>;
template class ZezizeBookPagedTable<KVBaseViewController>;

// CMSTableFetchDatasViewController: rows and row tap of the content-management new books.
#include "iphone/Nuvra/Classes/cms/CMSTableFetchDatasViewController.h"

#include "iphone/Nuvra/Classes/cms/CMSBookDetailViewController.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

// Supplies the book rows for the inherited paging: requestPage fetches one page,
// cellForRowAtIndexPath fills a row from a loaded item, and cellStartRead opens the detail. The
// cell itself carries identifier and title to the detail, so a tap needs no lookup in items().
CMSTableFetchDatasViewController::Page CMSTableFetchDatasViewController::requestPage(int page) {
  return NuvraPlatform::sharePlatform()->getCMSNewBooksList(page);
}

TableViewCellPtr CMSTableFetchDatasViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<bookItemCell>(tv.dequeueReusableCellWithIdentifier(kReuseIdentifier));
  if (!cell) {
    cell = std::make_shared<bookItemCell>(TableViewCellStyle::Default, kReuseIdentifier);
    cell->setAccessoryType(TableViewCellAccessory::None);
  }
  // The table must get a cell even for a row beyond the loaded items, so it goes back unfilled.
  // The negative test comes first because the cast would turn -1 into a huge index.
  if (ip.row < 0 || size_t(ip.row) >= items().size()) return cell;
  const NUvraplatBookItem& item = items()[size_t(ip.row)];
  cell->setIdentifier(item.identifier);
  cell->setTitle(item.title);
  cell->setAuthor(item.creator);
  cell->setPublisher(item.publisher);
  cell->setCoverImageFile(item.coverUrl);
  cell->setCellStatus(0);
  cell->setDelegate(this);
  // Rows count from 0: row 0 is white, row 1 blue. The colour is set on each use because a reused
  // cell may come from a row of the other colour.
  const Color bg = ip.row % 2 == 1 ? OddRowColor() : Color::whiteColor();
  cell->setBackgroundColor(bg);
  cell->contentView()->setBackgroundColor(bg);
  return cell;
}

void CMSTableFetchDatasViewController::cellStartRead(bookItemCell& cell) {
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto detail = std::make_shared<CMSBookDetailViewController>();
  detail->setTitle(cell.title());
  detail->setMetaid(cell.identifier());
  nav->pushViewController(detail, true);
  detail->view()->setFrame(Rect(0, 0, 320, 480));
}

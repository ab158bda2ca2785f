// ZezizeNewBooksViewController: new books without actions.
#include "iphone/Nuvra/Classes/cms/ZezizeNewBooksViewController.h"

#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"

using namespace qx::ui;

void ZezizeNewBooksViewController::viewDidLoad() {
  KVNuvraBaseTableViewController::viewDidLoad();
  view()->setBackgroundColor(Color::rgb255(236, 236, 236));
}

NuvraBookList ZezizeNewBooksViewController::requestPage(int page) {
  return NuvraPlatform::sharePlatform()->getCMSNewBooksList(page);
}

TableViewCellPtr ZezizeNewBooksViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = KVNuvraBaseTableViewController::cellForRowAtIndexPath(tv, ip);
  // Status 0 is set after the base class has filled the row, so it replaces whatever status the
  // base chose. A cell of another type is returned as it is.
  if (auto* row = dynamic_cast<bookItemCell*>(cell.get())) row->setCellStatus(0);
  return cell;
}

void ZezizeNewBooksViewController::freshCellButtons() {
  // Does nothing while there is no table. Rows off screen are not touched here;
  // cellForRowAtIndexPath sets them when they are next asked for.
  if (!innerTableView()) return;
  for (TableViewCell* c : innerTableView()->visibleCells()) {
    if (auto* cell = dynamic_cast<bookItemCell*>(c)) cell->setCellStatus(0);
  }
}

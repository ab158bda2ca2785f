// ZezizeNewBooksViewController: the content-management new books on the online list base,
// as plain rows: no button, and a tap opens nothing.
#pragma once
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"

class ZezizeNewBooksViewController : public KVNuvraBaseTableViewController {
 public:
  const char* className() const override { return "ZezizeNewBooksViewController"; }
  void viewDidLoad() override;
  /// Every row on screen plain again.
  void freshCellButtons() override;
  void cellStartRead(bookItemCell& cell) override { (void)cell; }
  void cellStartDownload(bookItemCell& cell) override { (void)cell; }
  /// Plain from the start, so a row scrolled into view never shows a button either.
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

 protected:
  NuvraBookList requestPage(int page) override;
};

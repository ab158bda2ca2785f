// ZezizeTableViewController: the older paged list of the platform's recommended books, on the
// older base screen: the same pages, rows, downloads and detail as the newer list base, with
// a shorter table without separators, rows in alternating colours, the download queue handed
// back on every disappearance and the detail pushed only on its own navigation controller.
#pragma once
#include "iphone/Nuvra/Classes/Base/KVBaseViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookPagedTable.h"

/// Main thread. A page is applied there in one step: the counters, `items` and the table
/// change together, and the row count is the number of books held, capped by the total.
class ZezizeTableViewController : public ZezizeBookPagedTable<KVBaseViewController> {
 public:
  static constexpr double kTableHeightCut = 102;  // the older tab bar and footer below it

  ZezizeTableViewController() = default;
  const char* className() const override { return "ZezizeTableViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void cellStartRead(bookItemCell& cell) override;

  /// Row backgrounds: even rows white, odd rows this light blue.
  static qx::ui::Color OddRowColor();

 protected:
  qx::ui::Color rowBackground(int row) const override;
};

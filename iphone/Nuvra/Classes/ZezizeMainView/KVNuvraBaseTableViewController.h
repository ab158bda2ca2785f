// KVNuvraBaseTableViewController: the paged list of the platform's books every online list
// builds on: pages fetched off the main thread, one bookItemCell per book, the next page when
// the user pulls past the end, download and detail from the rows, and the download queue's
// reports followed in the visible rows while the list is shown.
#pragma once
#include <memory>

#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookPagedTable.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeRootPanel.h"

/// Main thread. Every counter and `items` change only there, a page at a time, so the
/// table's row count and its rows always change together. Embedded by the root screen, the
/// rows take a 15-point separator inset on both sides.
class KVNuvraBaseTableViewController : public ZezizeBookPagedTable<qx::ui::ViewController>,
                                       public ZezizeRootPanel {
 public:
  KVNuvraBaseTableViewController() = default;
  const char* className() const override { return "KVNuvraBaseTableViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void cellStartRead(bookItemCell& cell) override;

  bool isAppear() const { return isAppear_; }

  bool shouldAutorotate() const override { return false; }
  unsigned supportedInterfaceOrientations() const override { return qx::ui::OrientationPortrait; }

 protected:
  void styleNewRow(bookItemCell& cell) override;
  void followPanelFrame(const qx::ui::Rect& frame) override;

 private:
  bool isAppear_ = false;
};

// ZezizeNewAnnoViewController: the announcement titles page by page on the online list base;
// a tap opens the announcement's page.
#pragma once
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"

/// Each announcement travels in the base's book record: its id as the identifier, its title
/// as the title.
class ZezizeNewAnnoViewController : public KVNuvraBaseTableViewController {
 public:
  static constexpr double kRowHeight = 48;

  const char* className() const override { return "ZezizeNewAnnoViewController"; }
  void viewDidLoad() override;
  void freshCellButtons() override {}

  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView&, const qx::ui::IndexPath&) override { return kRowHeight; }
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

 protected:
  NuvraBookList requestPage(int page) override;
};

// XRAnonViewController: the content-management announcements as cards, page by page, with
// the footer back bar. A tap on a card opens nothing.
#pragma once
#include "iphone/Nuvra/Classes/cms/CMSPagedTable.h"

class XRAnonViewController : public CMSPagedTable<NuvraAnnouncement> {
 public:
  static constexpr const char* kReuseIdentifier = "CMSAnnoCell";

  const char* className() const override { return "XRAnonViewController"; }
  void viewDidLoad() override;

  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

 protected:
  Page requestPage(int page) override;
  qx::ui::Color tableBackground() const override { return qx::ui::Color::clear(); }
};

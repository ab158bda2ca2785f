// CMSTableFetchDatasViewController: the content-management new-book list: plain book rows,
// alternately white and light blue, each opening the book's detail.
#pragma once
#include "iphone/Nuvra/Classes/ZezizeMainView/bookItemCell.h"
#include "iphone/Nuvra/Classes/cms/CMSPagedTable.h"

class CMSTableFetchDatasViewController : public CMSPagedTable<NUvraplatBookItem>,
                                         public bookItemCellButtonDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "cmsbookItemCell";
  static constexpr double kRowHeight = 100;

  const char* className() const override { return "CMSTableFetchDatasViewController"; }

  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView&, const qx::ui::IndexPath&) override { return kRowHeight; }
  /// Pushes the book's detail titled with the row's title.
  void cellStartRead(bookItemCell& cell) override;

  /// Odd rows' background.
  static qx::ui::Color OddRowColor() { return qx::ui::Color::rgb255(225, 241, 255); }

 protected:
  Page requestPage(int page) override;
};

// CMSPagedTable: the shared paging for the content-management list screens (new books,
// announcements) on the older base screen, the table above the footer bar.
#pragma once
#include "iphone/Nuvra/Classes/Base/KVBaseViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizePagedTable.h"

/// Main thread.
template <class Item>
class CMSPagedTable : public ZezizePagedTable<KVBaseViewController, Item> {
 public:
  static constexpr double kFooterSpace = 102;  // left under the table for the footer bar

  void viewDidLoad() override {
    KVBaseViewController::viewDidLoad();
    qx::ui::View* root = this->view();
    const qx::ui::Rect b = root->bounds();
    this->installTable(*root, qx::ui::Rect(0, 0, b.size.width, b.size.height - kFooterSpace),
                       qx::ui::TableViewSeparatorStyle::None, tableBackground(), false);
    root->setBackgroundColor(qx::ui::Color::rgb255(232, 227, 221));
  }

  void viewDidAppear(bool animated) override {
    KVBaseViewController::viewDidAppear(animated);
    this->loadFirstPage();
  }

 protected:
  virtual qx::ui::Color tableBackground() const { return qx::ui::Color::whiteColor(); }
};

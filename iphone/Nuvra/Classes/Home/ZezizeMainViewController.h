// ZezizeMainViewController: a screen with a free-standing tab bar of the online library's
// five items; choosing an item does nothing.
#pragma once
#include <memory>

#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/controllers/viewcontroller.h"

/// Main thread.
class ZezizeMainViewController : public qx::ui::ViewController, public qx::ui::TabBarDelegate {
 public:
  const char* className() const override { return "ZezizeMainViewController"; }
  void viewDidLoad() override;
  qx::ui::TabBar* tabBar() const { return tabBar_.get(); }

 private:
  std::shared_ptr<qx::ui::TabBar> tabBar_;
};

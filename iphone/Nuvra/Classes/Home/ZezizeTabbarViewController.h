// ZezizeTabbarViewController: the online library's tab bar: bookshelf, recommendations,
// resource library, search and back. "书架" pushes the bookshelf and "返回" leaves; neither
// is ever selected.
#pragma once
#include "platform/ui/controllers/tabbarcontroller.h"

/// Main thread.
class ZezizeTabbarViewController : public qx::ui::TabBarController,
                                   public qx::ui::TabBarControllerDelegate {
 public:
  enum Tag { kShelfTag = 20, kRemondTag = 21, kResourceTag = 22, kSearchTag = 23, kBackTag = 24 };

  const char* className() const override { return "ZezizeTabbarViewController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void setCustomStyle();
  void setupDefaultNav();
  void setupItems();

  bool shouldSelectViewController(qx::ui::TabBarController& tab, qx::ui::ViewController& vc) override;
};

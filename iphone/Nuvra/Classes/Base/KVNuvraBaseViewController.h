// KVNuvraBaseViewController: the base of the library's newer screens: a white view, the red
// navigation bar look, and four ready bar items (back, edit, search, done) whose actions
// subclasses override.
#pragma once
#include "platform/ui/controllers/viewcontroller.h"

class KVNuvraBaseViewController : public qx::ui::ViewController {
 public:
  const char* className() const override { return "KVNuvraBaseViewController"; }
  void viewDidLoad() override;

  /// The look of every bar made or shown from now on, and this screen's own bar.
  virtual void layoutNav();
  /// Left: the theme's back picture, popping with animation.
  void configBackItem();
  /// Right (each replaces an earlier right item): edit, search, the system "Done".
  void configEditItem();
  void configSearchItem();
  void configDoneItem();

  virtual void baseBackButton();
  virtual void baseSearchButton() {}
  virtual void baseEditButton() {}
  virtual void baseDoneButton() {}

  bool prefersStatusBarHidden() const { return false; }
  bool shouldAutorotate() const override { return false; }
  unsigned supportedInterfaceOrientations() const override { return qx::ui::OrientationPortrait; }

  static constexpr const char* kDoneTitle = "完成";
};

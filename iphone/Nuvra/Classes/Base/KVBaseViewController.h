// KVBaseViewController: the base of the library's older screens: a beige view, the theme's
// bar picture, no back button in the bar and, on request, a footer bar with a back button.
#pragma once
#include "iphone/Nuvra/Classes/Base/KVButton.h"
#include "platform/ui/controllers/viewcontroller.h"

class KVBaseViewController : public qx::ui::ViewController {
 public:
  const char* className() const override { return "KVBaseViewController"; }
  void viewDidLoad() override;

  virtual void layoutNav();
  /// A 44-point footer 104 points above the main window's bottom, its button popping.
  void layoutFootView();
  /// Pops without animation.
  virtual void baseBackButton();
  virtual void buttonClick(KVButton& sender) { (void)sender; }
};

// KVNuvraMainViewController: the root screen of the e-book library, the "qa" tab. Partial:
// its class and its title (which is also its tab's); the library comes with its module.
#pragma once
#include "platform/ui/controllers/viewcontroller.h"

class KVNuvraMainViewController : public qx::ui::ViewController {
 public:
  const char* className() const override { return "KVNuvraMainViewController"; }
  void viewDidLoad() override;
};

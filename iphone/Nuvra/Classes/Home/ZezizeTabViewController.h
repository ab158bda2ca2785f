// ZezizeTabViewController: the older recommended list with a footer of five picture
// buttons, which do nothing here.
#pragma once
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeTableViewController.h"

/// Main thread.
class ZezizeTabViewController : public ZezizeTableViewController {
 public:
  static constexpr int kFirstButtonTag = 100;

  const char* className() const override { return "ZezizeTabViewController"; }
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void buttonClick(KVButton& sender) override { (void)sender; }
};

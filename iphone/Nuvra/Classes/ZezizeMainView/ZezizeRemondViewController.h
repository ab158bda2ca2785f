// ZezizeRemondViewController: the recommended tab of the library's older tab bar; all of it
// is the older list's.
#pragma once
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeTableViewController.h"

class ZezizeRemondViewController : public ZezizeTableViewController {
 public:
  const char* className() const override { return "ZezizeRemondViewController"; }
};

// KVZezizeRemondViewController: the platform's recommended books, the list the library's
// root screen shows under "教材". Everything is the paged list base's.
#pragma once
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"

class KVZezizeRemondViewController : public KVNuvraBaseTableViewController {
 public:
  const char* className() const override { return "KVZezizeRemondViewController"; }
};

// KVNuvraNewListViewController: the platform's new books, page by page, the list the
// library's root screen shows under "推荐". Only the request differs from the base's.
#pragma once
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"

class KVNuvraNewListViewController : public KVNuvraBaseTableViewController {
 public:
  const char* className() const override { return "KVNuvraNewListViewController"; }

 protected:
  /// The base's loader asks this on its queue, so the page is applied on the main loop in
  /// one step like every other list's.
  NuvraBookList requestPage(int page) override;
};

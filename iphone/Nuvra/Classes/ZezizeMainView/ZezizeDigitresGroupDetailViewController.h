// ZezizeDigitresGroupDetailViewController: the books of one resource group, page by page, in
// the paged list base's rows; titled with the group's name, with the theme's back button.
#pragma once
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"

class ZezizeDigitresGroupDetailViewController : public KVNuvraBaseTableViewController {
 public:
  const char* className() const override { return "ZezizeDigitresGroupDetailViewController"; }

  int groupID() const { return groupID_; }
  void setGroupID(int id) { groupID_ = id; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void configBackItem();
  /// Pops, animated.
  void baseBackButton();

 protected:
  NuvraBookList requestPage(int page) override;

 private:
  int groupID_ = 0;
};

// KVSystemSettingViewController: the library's settings in two levels: the list with its one
// entry "流量控制", and the detail with the mobile-network download switch and "清理缓存".
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controllers/pagecontrol.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/viewcontroller.h"

/// Main thread. The level is fixed before the view loads.
class KVSystemSettingViewController : public qx::ui::ViewController,
                                      public qx::ui::TableViewDataSource,
                                      public qx::ui::TableViewDelegate {
 public:
  static constexpr int kSwitchTag = 1212;
  static constexpr const char* kCellId = "staticSettingItemCell";

  ~KVSystemSettingViewController() override;
  const char* className() const override { return "KVSystemSettingViewController"; }

  bool isDetail() const { return isDetail_; }
  void setIsDetail(bool d) { isDetail_ = d; }

  void viewDidLoad() override;
  void layoutFootView();
  /// Pops without animation.
  void baseBackButton();
  /// Stores the negation of the switch at once, and asks before allowing mobile downloads.
  void switchValueChanged(qx::ui::Switch& sw);
  /// Removes the cover cache files, nothing else; answers how many went.
  int clearCache();

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  qx::ui::TableView* innerTableView() const { return innerTableView_.get(); }
  const std::vector<std::string>& items() const { return items_; }

 private:
  void storeAllowed(bool allowed);

  bool isDetail_ = false;
  std::shared_ptr<qx::ui::TableView> innerTableView_;
  std::vector<std::string> items_;
};

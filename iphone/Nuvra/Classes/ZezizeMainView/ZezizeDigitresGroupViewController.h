// ZezizeDigitresGroupViewController: the platform's resource groups in one request, one row
// per group; a tap opens the group's books. Embedded in the library's root screen or pushed.
#pragma once
#include <memory>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVNuvraBaseViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeRootPanel.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraplatRecords.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/tableview.h"

/// Main thread. The groups are asked once, on the first appearance; while a sign-on is under
/// way the request waits for it, so it carries the token that sign-on brings. A failed or
/// empty reply offers a retry.
class ZezizeDigitresGroupViewController : public KVNuvraBaseViewController,
                                          public qx::ui::TableViewDataSource,
                                          public qx::ui::TableViewDelegate,
                                          public qx::ui::AlertViewDelegate,
                                          public ZezizeRootPanel {
 public:
  static constexpr const char* kReuseIdentifier = "staticgroupItemCell";
  static constexpr double kRowHeight = 60;

  ZezizeDigitresGroupViewController() = default;
  ~ZezizeDigitresGroupViewController() override;
  const char* className() const override { return "ZezizeDigitresGroupViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  /// Fetches the groups (the flag is not used).
  void loadDatas(bool refresh);
  void refreshDone();

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void alertViewClickedButtonAtIndex(qx::ui::AlertView& alert, int index) override;

  bool isFirstLoad() const { return isFirstLoad_; }
  bool isAppear() const { return isAppear_; }
  const std::vector<NuvraplatGroupItem>& items() const { return items_; }
  int32_t totalCount() const { return totalCount_; }
  qx::ui::TableView* innerTableView() const { return innerTableView_.get(); }
  qx::ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }

 protected:
  void followPanelFrame(const qx::ui::Rect& frame) override;

 private:
  void fetch();
  void signOnEnded();
  void apply(const NuvraGroupList& list);

  std::vector<NuvraplatGroupItem> items_;
  std::shared_ptr<qx::ui::TableView> innerTableView_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> activityView_;
  std::weak_ptr<qx::ui::AlertView> failureAlert_;
  int32_t totalCount_ = 0;
  bool isFirstLoad_ = false;
  bool isAppear_ = false;
  bool loading_ = false;        // asked, or waiting for a sign-on to end
  bool waitingSignOn_ = false;  // observing the platform's sign-on end
};

// ZezizeAnnoKVViewController: the announcements panel under the library root's "公告"
// segment: "使用帮助" opens the help overlay in the application's guide window, "公告通知" the
// announcement list.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVHelpView.h"
#include "iphone/Nuvra/Classes/Base/KVNuvraBaseViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeRootPanel.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/window.h"

/// Main thread.
class ZezizeAnnoKVViewController : public KVNuvraBaseViewController,
                                   public qx::ui::TableViewDataSource,
                                   public qx::ui::TableViewDelegate,
                                   public KVHelpViewDelegate,
                                   public ZezizeRootPanel {
 public:
  /// The application's main and guide windows; the application sets both at start-up (the
  /// panel lives below it and cannot ask for them). Either may answer null.
  using WindowFinder = std::function<qx::ui::Window*()>;
  static void setAppWindows(WindowFinder mainWindow, WindowFinder guideWindow);

  static constexpr double kRowHeight = 60;

  ZezizeAnnoKVViewController();
  ~ZezizeAnnoKVViewController() override;
  const char* className() const override { return "ZezizeAnnoKVViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void setupDefaultNav();

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView&, const qx::ui::IndexPath&) override { return kRowHeight; }
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  /// The help overlay above the status bar in the guide window.
  void showHelp();
  void closeHelpView() override;

  bool isAppear() const { return isAppear_; }
  bool isFirstLoad() const { return isFirstLoad_; }
  const std::vector<std::string>& items() const { return items_; }
  int totalCount() const { return totalCount_; }
  qx::ui::TableView* innerTableView() const { return innerTableView_.get(); }
  KVHelpView* helpView() const { return helpView_.get(); }

 protected:
  void followPanelFrame(const qx::ui::Rect& frame) override;

 private:
  qx::ui::NavigationController* pushingNavigationController() const;

  std::vector<std::string> items_;
  int totalCount_ = 2;
  std::shared_ptr<qx::ui::TableView> innerTableView_;
  std::shared_ptr<KVHelpView> helpView_;
  bool isFirstLoad_ = false;
  bool isAppear_ = false;
};

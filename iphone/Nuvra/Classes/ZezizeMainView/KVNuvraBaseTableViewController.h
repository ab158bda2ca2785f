// KVNuvraBaseTableViewController: the paged list of the platform's books every online list
// builds on: pages fetched off the main thread, one bookItemCell per book, the next page when
// the user pulls past the end, download and detail from the rows, and the download queue's
// reports followed in the visible rows while the list is shown.
#pragma once
#include <memory>
#include <vector>

#include "iphone/Nuvra/Classes/ZezizeMainView/bookItemCell.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraplatRecords.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tableview.h"

/// Main thread. Every counter and `items` change only there, a page at a time, so the
/// table's row count and its rows always change together.
class KVNuvraBaseTableViewController : public qx::ui::ViewController,
                                       public qx::ui::TableViewDataSource,
                                       public qx::ui::TableViewDelegate,
                                       public bookItemCellButtonDelegate,
                                       public downloadManagerDelegate,
                                       public qx::ui::AlertViewDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "staticbookItemCell";
  static constexpr const char* kAlertTitle = "温馨提示";
  static constexpr const char* kAlertMessage = "数据加载失败";
  static constexpr const char* kRetryTitle = "再试一次?";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr double kPullDistance = 20;  // points past the last row that ask for more

  KVNuvraBaseTableViewController() = default;
  ~KVNuvraBaseTableViewController() override;
  const char* className() const override { return "KVNuvraBaseTableViewController"; }

  /// For a list embedded in another screen: the view takes `frame` and the rows a 15-point
  /// separator inset on both sides.
  void initWithViewFrame(const qx::ui::Rect& frame);
  /// Borrowed: where the detail is pushed when the list has no navigation controller.
  void setCurrentNavigationController(qx::ui::NavigationController* nav);
  qx::ui::NavigationController* currentNavigationController() const;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  /// Asks for page `currentPage`: `refresh` for a first load or retry, else load-more.
  virtual void loadDatas(bool refresh);
  void refreshDone();
  /// Sets every visible row's state again from the download queue.
  virtual void freshCellButtons();

  // ---- rows
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void cellStartDownload(bookItemCell& cell) override;
  void cellStartRead(bookItemCell& cell) override;
  void requestChangeStatus(const PLOV_File& file, int status) override;
  void alertViewClickedButtonAtIndex(qx::ui::AlertView& alert, int index) override;

  bool reloading() const { return reloading_; }
  bool isFirstLoad() const { return isFirstLoad_; }
  void setIsFirstLoad(bool f) { isFirstLoad_ = f; }
  bool isAppear() const { return isAppear_; }
  const std::vector<NUvraplatBookItem>& items() const { return items_; }
  std::vector<NUvraplatBookItem>& items() { return items_; }
  int32_t totalCount() const { return totalCount_; }
  void setTotalCount(int32_t v) { totalCount_ = v; }
  int32_t currentCount() const { return currentCount_; }
  void setCurrentCount(int32_t v) { currentCount_ = v; }
  int32_t currentPage() const { return currentPage_; }
  void setCurrentPage(int32_t v) { currentPage_ = v; }
  int32_t totalPage() const { return totalPage_; }
  void setTotalPage(int32_t v) { totalPage_ = v; }
  qx::ui::TableView* innerTableView() const { return innerTableView_.get(); }
  qx::ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }

  bool shouldAutorotate() const override { return false; }
  unsigned supportedInterfaceOrientations() const override { return qx::ui::OrientationPortrait; }

  /// Sets the row's book addresses and state from the platform's record and the queue (the
  /// older list shows its rows the same way).
  static void refreshCellState(bookItemCell& cell);

 protected:
  /// Runs on the loading queue, never the main thread: the page's request. The base asks
  /// for the recommended books.
  virtual NuvraBookList requestPage(int page);
  /// Main thread: applies one page's reply (the page it asked for with it).
  void applyPage(int page, bool refresh, const NuvraBookList& list);

 private:
  void showFailure();

  std::vector<NUvraplatBookItem> items_;
  std::shared_ptr<qx::ui::TableView> innerTableView_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> activityView_;
  std::weak_ptr<qx::ui::ViewController> currentNavigationController_;
  std::weak_ptr<qx::ui::AlertView> failureAlert_;
  qx::ui::Rect viewFrame_;
  int32_t totalCount_ = 0, currentCount_ = 0, currentPage_ = 0, totalPage_ = 0;
  bool reloading_ = false;
  bool isFirstLoad_ = false;
  bool isAppear_ = false;
  bool embedded_ = false;
  bool loading_ = false;  // a page request is under way
};

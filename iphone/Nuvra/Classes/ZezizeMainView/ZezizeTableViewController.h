// ZezizeTableViewController: the older paged list of the platform's recommended books, on the
// older base screen: the same pages, rows, downloads and detail as the newer list base, with
// a shorter table without separators, rows in alternating colours, the download queue handed
// back on every disappearance and the detail pushed only on its own navigation controller.
#pragma once
#include <memory>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVBaseViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookItemCell.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraplatRecords.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/tableview.h"

/// Main thread. A page is applied there in one step: the counters, `items` and the table
/// change together, and the row count is the number of books held, capped by the total.
class ZezizeTableViewController : public KVBaseViewController,
                                  public qx::ui::TableViewDataSource,
                                  public qx::ui::TableViewDelegate,
                                  public bookItemCellButtonDelegate,
                                  public downloadManagerDelegate,
                                  public qx::ui::AlertViewDelegate {
 public:
  static constexpr double kTableHeightCut = 102;  // the older tab bar and footer below it

  ZezizeTableViewController() = default;
  ~ZezizeTableViewController() override;
  const char* className() const override { return "ZezizeTableViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  /// Asks for page `currentPage`: `refresh` for a first load or retry, else load-more.
  virtual void loadDatas(bool refresh);
  void refreshDone();
  virtual void freshCellButtons();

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
  const std::vector<NUvraplatBookItem>& items() const { return items_; }
  int32_t totalCount() const { return totalCount_; }
  int32_t currentCount() const { return currentCount_; }
  int32_t currentPage() const { return currentPage_; }
  void setCurrentPage(int32_t v) { currentPage_ = v; }
  int32_t totalPage() const { return totalPage_; }
  qx::ui::TableView* innerTableView() const { return innerTableView_.get(); }
  qx::ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }

  /// Row backgrounds: even rows white, odd rows this light blue.
  static qx::ui::Color OddRowColor();

 protected:
  /// Runs on the loading queue: the page's request (the recommended books).
  virtual NuvraBookList requestPage(int page);

 private:
  void applyPage(int page, bool refresh, const NuvraBookList& list);
  void showFailure();

  std::vector<NUvraplatBookItem> items_;
  std::shared_ptr<qx::ui::TableView> innerTableView_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> activityView_;
  std::weak_ptr<qx::ui::AlertView> failureAlert_;
  int32_t totalCount_ = 0, currentCount_ = 0, currentPage_ = 0, totalPage_ = 0;
  bool reloading_ = false;
  bool isFirstLoad_ = false;
  bool loading_ = false;  // a page request is under way
};

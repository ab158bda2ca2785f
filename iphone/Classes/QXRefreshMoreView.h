// QXRefreshMoreView: the base view of the paged server lists. It owns the list's table (its
// data source and delegate), a pull-to-refresh header over the content, the empty-list
// background and the load-more row shown after the last item. Subclasses hold the list
// handler, answer their own rows and override RefreshList / RefreshMore; their listener calls
// GetBrowserList after every answer, failures included. Main thread only.
#pragma once
#include <memory>

#include "platform/ui/controllers/refreshheaderview.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/view.h"

class QXTableView;
namespace qx::ui { class Button; }

class QXRefreshMoreView : public qx::ui::View,
                          public qx::ui::TableViewDataSource,
                          public qx::ui::TableViewDelegate,
                          public qx::ui::RefreshHeaderDelegate {
 public:
  /// With `refresh` a pull-to-refresh header lies above the table's content.
  QXRefreshMoreView(const qx::ui::Rect& frame, bool refresh);
  ~QXRefreshMoreView() override;
  const char* className() const override { return "QXRefreshMoreView"; }

  QXTableView* tableviewlist() const { return table_.get(); }
  void setTableviewlist(std::shared_ptr<QXTableView> table);
  bool HasMore() const { return m_bHasMore; }
  void setHasMore(bool more) { m_bHasMore = more; }
  bool isUseCache() const { return _isUseCache; }
  void setIsUseCache(bool use) { _isUseCache = use; }
  bool isReloading() const { return _reloading; }
  qx::ui::RefreshHeaderView* refreshHeader() const { return header_.get(); }
  qx::ui::View* bgview() const { return bgview_.get(); }
  qx::ui::Button* btnMore() const { return btnMore_.get(); }

  // ---- Table answers: one section, no rows, the load-more row for any index, 30 points.
  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDragging(qx::ui::ScrollView& sv, bool decelerate) override;

  // ---- Refresh and paging.
  void automaticRefresh() { automaticRefreshUseCache(false); }
  /// Starts a pull-to-refresh from code, ending one in progress first.
  void automaticRefreshUseCache(bool useCache);
  /// Hook: request the first page. The base only marks the list reloading.
  virtual void RefreshList();
  /// Hook: request the next page when HasMore; answers whether one was asked for.
  virtual bool RefreshMore();
  /// Automatic mode: spinner and text in the load-more cell, then RefreshMore.
  void RequestMore(qx::ui::TableViewCell& cell);
  /// Manual mode, the load-more button's action: spinner on the button, then RefreshMore.
  void RershTableList();
  /// After the handler answered: reload, show or hide the empty background, close the header.
  virtual void GetBrowserList();
  void reloadTableViewDataSource();
  void doneLoadingTableViewData();

  // ---- Header delegate.
  void refreshHeaderDidTriggerRefresh(qx::ui::RefreshHeaderView& header) override;
  bool refreshHeaderDataSourceIsLoading(qx::ui::RefreshHeaderView& header) override;
  int64_t refreshHeaderDataSourceLastUpdated(qx::ui::RefreshHeaderView& header) override;

  static constexpr int kLoadMoreSpinnerTag = 80001;
  static constexpr int kLoadMoreLabelTag = 80002;
  static constexpr double kRowHeight = 30;
  static const char* const kLoadMoreIdentifier;

 private:
  static bool AutoLoadMore();
  static void RemoveAutomaticViews(qx::ui::TableViewCell& cell);

  std::shared_ptr<qx::ui::Button> btnMore_;
  std::shared_ptr<qx::ui::View> activityView_;
  std::shared_ptr<QXTableView> table_;
  std::shared_ptr<qx::ui::RefreshHeaderView> header_;
  std::shared_ptr<qx::ui::View> bgview_;
  bool m_bHasMore = false;
  bool _reloading = false;
  bool _isUseCache = false;
};

// ZezizePagedTable: the paging every online list shares, whichever base screen it stands on:
// pages asked off the main thread, the next page when the user pulls past the end, a retry
// alert when the first page fails.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraplatRecords.h"
#include "platform/dispatch/dispatch.h"
#include "platform/ui/color.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/tableview.h"

/// Main thread. A page goes to the loading queue as its number and comes back as the parsed
/// reply; the counters and `items` change only on the main loop, in the step that also tells
/// the table, so the row count (the items held, capped by the total) never runs ahead of
/// them. A reply whose total is 0 is an empty list (an empty table), not a failure.
template <class Screen, class Item>
class ZezizePagedTable : public Screen,
                         public qx::ui::TableViewDataSource,
                         public qx::ui::TableViewDelegate,
                         public qx::ui::AlertViewDelegate {
 public:
  using Page = NuvraList<Item>;
  static constexpr const char* kAlertTitle = "温馨提示";
  static constexpr const char* kAlertMessage = "数据加载失败";
  static constexpr const char* kRetryTitle = "再试一次?";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr double kPullDistance = 20;  // points past the last row that ask for more

  ~ZezizePagedTable() override {
    if (auto alert = failureAlert_.lock()) alert->setDelegate(nullptr);
    if (innerTableView_) {
      innerTableView_->setDataSource(nullptr);
      innerTableView_->setDelegate(nullptr);
    }
  }

  /// Asks for page `currentPage`: `refresh` for a first load or retry, else load-more.
  virtual void loadDatas(bool refresh) {
    this->view();
    if (!refresh && (totalCount_ == 0 || currentPage_ == totalPage_ + 1)) {
      refreshDone();
      return;
    }
    if (loading_) return;  // the page under way answers first
    loading_ = true;
    activityView_->startAnimating();
    std::weak_ptr<qx::ui::ViewController> weak = this->weak_from_this();
    const int page = currentPage_;
    qx::dispatch::Async(qx::dispatch::CreateConcurrentQueue("com.plov.loadDataQueue"), [weak, page, refresh] {
      auto self = std::static_pointer_cast<ZezizePagedTable>(weak.lock());
      if (!self) return;
      Page reply = self->requestPage(page);
      // The last reference may be dropped here, off the main thread: hand it back with the page.
      qx::dispatch::AsyncMain([self = std::move(self), page, refresh, reply = std::move(reply)] {
        self->applyPage(page, refresh, reply);
      });
    });
  }

  void refreshDone() {
    reloading_ = false;
    if (activityView_) activityView_->stopAnimating();
  }

  int numberOfRowsInSection(qx::ui::TableView&, int) override { return currentCount_; }

  void scrollViewDidScroll(qx::ui::ScrollView& sv) override {
    const double contentHeight = sv.contentSize().height;
    if (contentHeight <= 0 || reloading_) return;
    if (sv.contentOffset().y >= contentHeight - sv.bounds().size.height + kPullDistance) {
      reloading_ = true;
      activityView_->startAnimating();
      loadDatas(false);
    }
  }

  void alertViewClickedButtonAtIndex(qx::ui::AlertView&, int index) override {
    if (index == 0) loadDatas(true);
  }

  bool reloading() const { return reloading_; }
  bool isFirstLoad() const { return isFirstLoad_; }
  void setIsFirstLoad(bool f) { isFirstLoad_ = f; }
  const std::vector<Item>& items() const { return items_; }
  std::vector<Item>& items() { return items_; }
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

 protected:
  /// Runs on the loading queue, never the main thread: the page's request.
  virtual Page requestPage(int page) = 0;

  /// Puts the table, hidden until its first page, and the loading indicator over it into
  /// `root`. `resizes`: the table follows the root's size, keeping what `frame` leaves out.
  void installTable(qx::ui::View& root, const qx::ui::Rect& frame, qx::ui::TableViewSeparatorStyle separators,
                    const qx::ui::Color& background, bool resizes) {
    innerTableView_ = qx::ui::View::make<qx::ui::TableView>(frame);
    innerTableView_->setSeparatorStyle(separators);
    innerTableView_->setBackgroundColor(background);
    if (resizes) innerTableView_->setAutoresizingMask(qx::ui::FlexibleWidth | qx::ui::FlexibleHeight);
    innerTableView_->setDataSource(this);
    innerTableView_->setDelegate(this);
    innerTableView_->setHidden(true);
    root.addSubview(innerTableView_);
    activityView_ = std::make_shared<qx::ui::ActivityIndicatorView>(qx::ui::ActivityIndicatorStyle::Gray);
    activityView_->setFrame(qx::ui::Rect(0, 0, 320, 480));
    activityView_->setBackgroundColor(qx::ui::Color::clear());
    root.addSubview(activityView_);
  }

  /// The first appearance asks for page 1; false when the list was loaded before.
  bool loadFirstPage() {
    if (isFirstLoad_) return false;
    currentPage_ = 1;
    loadDatas(true);
    isFirstLoad_ = true;
    return true;
  }

  /// Main thread: applies one page's reply (the page it asked for with it).
  void applyPage(int page, bool refresh, const Page& reply) {
    loading_ = false;
    if (page != currentPage_) {  // a page answered after the list moved on
      refreshDone();
      return;
    }
    if (refresh && reply.valid && std::atoi(reply.totalCount.c_str()) == 0) {
      totalCount_ = totalPage_ = currentCount_ = 0;
      innerTableView_->setHidden(false);
      innerTableView_->reloadData();
      currentPage_ += 1;
      refreshDone();
      return;
    }
    if (!reply.valid || reply.items.empty()) {
      refreshDone();
      if (refresh) showFailure();
      return;
    }
    if (refresh) {
      totalCount_ = std::max(0, std::atoi(reply.totalCount.c_str()));
      const int pageSize = reply.pagesize > 0 ? reply.pagesize : 10;
      totalPage_ = static_cast<int32_t>(std::ceil(double(totalCount_) / double(pageSize)));
    }
    const int32_t before = currentCount_;
    items_.insert(items_.end(), reply.items.begin(), reply.items.end());
    currentCount_ = static_cast<int32_t>(std::min<size_t>(items_.size(), size_t(totalCount_)));
    if (refresh) {
      innerTableView_->setHidden(false);
      innerTableView_->reloadData();
    } else if (currentCount_ > before) {
      std::vector<qx::ui::IndexPath> rows;
      for (int32_t r = before; r < currentCount_; ++r) rows.push_back(qx::ui::IndexPath::forRow(r, 0));
      innerTableView_->insertRowsAtIndexPaths(rows, qx::ui::TableViewRowAnimation::Fade);
    }
    currentPage_ += 1;
    refreshDone();
  }

 private:
  void showFailure() {
    auto alert = qx::ui::AlertView::create(kAlertTitle, kAlertMessage, kRetryTitle, {kCancelTitle});
    alert->setDelegate(this);
    failureAlert_ = alert;
    alert->show();
  }

  std::vector<Item> items_;
  std::shared_ptr<qx::ui::TableView> innerTableView_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> activityView_;
  std::weak_ptr<qx::ui::AlertView> failureAlert_;
  int32_t totalCount_ = 0, currentCount_ = 0, currentPage_ = 0, totalPage_ = 0;
  bool reloading_ = false;
  bool isFirstLoad_ = false;
  bool loading_ = false;  // a page request is under way
};

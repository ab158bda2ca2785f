// CMSPagedTable: the paging of the content-management list screens (new books, announcements)
// on the older base screen: pages asked off the main thread, the next page when the user
// pulls past the end, a retry alert when the first page fails.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVBaseViewController.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraplatRecords.h"
#include "platform/dispatch/dispatch.h"
#include "platform/ui/color.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/tableview.h"

/// Main thread. A page goes to the loading queue as its number and comes back as the parsed
/// reply; the counters and `items` change only on the main loop, together with the table, so
/// the row count never runs ahead of the items held. A reply whose total is 0 is an empty
/// list (an empty table), not a failure.
template <class Item>
class CMSPagedTable : public KVBaseViewController,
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
  static constexpr double kFooterSpace = 102;  // left under the table for the footer bar

  ~CMSPagedTable() override {
    if (auto alert = failureAlert_.lock()) alert->setDelegate(nullptr);
    if (innerTableView_) {
      innerTableView_->setDataSource(nullptr);
      innerTableView_->setDelegate(nullptr);
    }
  }

  void viewDidLoad() override {
    KVBaseViewController::viewDidLoad();
    qx::ui::View* root = view();
    const qx::ui::Rect b = root->bounds();
    innerTableView_ = qx::ui::View::make<qx::ui::TableView>(
        qx::ui::Rect(0, 0, b.size.width, b.size.height - kFooterSpace));
    innerTableView_->setSeparatorStyle(qx::ui::TableViewSeparatorStyle::None);
    innerTableView_->setBackgroundColor(tableBackground());
    innerTableView_->setDataSource(this);
    innerTableView_->setDelegate(this);
    innerTableView_->setHidden(true);
    root->addSubview(innerTableView_);
    activityView_ = std::make_shared<qx::ui::ActivityIndicatorView>(qx::ui::ActivityIndicatorStyle::Gray);
    activityView_->setFrame(qx::ui::Rect(0, 0, 320, 480));
    activityView_->setBackgroundColor(qx::ui::Color::clear());
    root->addSubview(activityView_);
    root->setBackgroundColor(qx::ui::Color::rgb255(232, 227, 221));
  }

  void viewDidAppear(bool animated) override {
    KVBaseViewController::viewDidAppear(animated);
    if (isFirstLoad_) return;
    currentPage_ = 1;
    loadDatas(true);
    isFirstLoad_ = true;
  }

  /// `first` for the first load or its retry, else the next page.
  void loadDatas(bool first) {
    view();
    if (!first && (totalCount_ == 0 || currentPage_ == totalPage_ + 1)) {
      refreshDone();
      return;
    }
    if (loading_) return;  // the page under way answers first
    loading_ = true;
    activityView_->startAnimating();
    std::weak_ptr<qx::ui::ViewController> weak = this->weak_from_this();
    const int page = currentPage_;
    qx::dispatch::Async(qx::dispatch::CreateConcurrentQueue("com.plov.loadDataQueue"), [weak, page, first] {
      auto self = std::dynamic_pointer_cast<CMSPagedTable>(weak.lock());
      if (!self) return;
      Page reply = self->requestPage(page);
      // The last reference may go here: it travels back to the main loop with the page.
      qx::dispatch::AsyncMain([self = std::move(self), page, first, reply = std::move(reply)] {
        self->applyPage(page, first, reply);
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

  const std::vector<Item>& items() const { return items_; }
  int currentPage() const { return currentPage_; }
  int currentCount() const { return currentCount_; }
  int totalCount() const { return totalCount_; }
  int totalPage() const { return totalPage_; }
  bool reloading() const { return reloading_; }
  bool isFirstLoad() const { return isFirstLoad_; }
  qx::ui::TableView* innerTableView() const { return innerTableView_.get(); }
  qx::ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }

 protected:
  /// Runs on the loading queue, never the main thread.
  virtual Page requestPage(int page) = 0;
  virtual qx::ui::Color tableBackground() const { return qx::ui::Color::whiteColor(); }

 private:
  void applyPage(int page, bool first, const Page& reply) {
    loading_ = false;
    if (page != currentPage_) {  // answered after the list moved on
      refreshDone();
      return;
    }
    if (first && reply.valid && std::atoi(reply.totalCount.c_str()) == 0) {
      totalCount_ = totalPage_ = currentCount_ = 0;
      innerTableView_->setHidden(false);
      innerTableView_->reloadData();
      currentPage_ += 1;
      refreshDone();
      return;
    }
    if (!reply.valid || reply.items.empty()) {
      refreshDone();
      if (first) showFailure();
      return;
    }
    if (first) {
      totalCount_ = std::max(0, std::atoi(reply.totalCount.c_str()));
      const int pageSize = reply.pagesize > 0 ? reply.pagesize : 10;
      totalPage_ = static_cast<int>(std::ceil(double(totalCount_) / double(pageSize)));
    }
    const int before = currentCount_;
    items_.insert(items_.end(), reply.items.begin(), reply.items.end());
    currentCount_ = static_cast<int>(std::min<size_t>(items_.size(), size_t(totalCount_)));
    if (first) {
      innerTableView_->setHidden(false);
      innerTableView_->reloadData();
    } else if (currentCount_ > before) {
      std::vector<qx::ui::IndexPath> rows;
      for (int r = before; r < currentCount_; ++r) rows.push_back(qx::ui::IndexPath::forRow(r, 0));
      innerTableView_->insertRowsAtIndexPaths(rows, qx::ui::TableViewRowAnimation::Fade);
    }
    currentPage_ += 1;
    refreshDone();
  }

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
  int currentPage_ = 0, currentCount_ = 0, totalCount_ = 0, totalPage_ = 0;
  bool reloading_ = false;
  bool isFirstLoad_ = false;
  bool loading_ = false;
};

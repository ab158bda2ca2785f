// QXPullTable: the list both the exam-area lists and the survey list stand on: a plain table
// filling its host, a white no-data placeholder over it, the pull-to-refresh header above its
// content, and the refresh cycle from a pull (or Flash) to 0.5 s after the list's result.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/ui/controllers/refreshheaderview.h"
#include "platform/ui/controllers/tableview.h"

class QXTableView;

/// `key`'s text from the strings table with each "%d" or "%@" filled from `args` in order.
std::string FormatLocalized(const char* key, std::initializer_list<std::string> args);

class QXPullTable : private qx::ui::RefreshHeaderDelegate {
 public:
  static constexpr double kDoneDelay = 0.5;

  /// request asks the host's handler for the list; its answer must come back to Answered. A
  /// refused request leaves the refresh running until the running one answers.
  QXPullTable(const qx::ui::Rect& bounds, std::function<void()> request);
  /// Stops the pending end of a refresh and unhooks the table from its source.
  ~QXPullTable() override;
  QXPullTable(const QXPullTable&) = delete;
  QXPullTable& operator=(const QXPullTable&) = delete;

  const std::shared_ptr<QXTableView>& tableView() const { return table_; }
  qx::ui::View* placeholder() const { return placeholder_.get(); }
  qx::ui::RefreshHeaderView* header() const { return header_.get(); }
  bool reloading() const { return reloading_; }

  /// Starts a refresh as a pull past the header's threshold does; none while one is loading.
  void Flash();
  void Reload();
  /// Every result: the table wired to the host, reloaded, and the refresh ended 0.5 s later.
  void Answered(qx::ui::TableViewDataSource& source, qx::ui::TableViewDelegate& delegate);
  void DoneLoading();
  /// Separators and placeholder for `count` rows; answers the count.
  int ShowCount(qx::ui::TableView& tv, int count);
  void DidScroll(qx::ui::ScrollView& sv);
  void DidEndDragging(qx::ui::ScrollView& sv);

 private:
  void refreshHeaderDidTriggerRefresh(qx::ui::RefreshHeaderView& header) override;
  bool refreshHeaderDataSourceIsLoading(qx::ui::RefreshHeaderView& header) override;

  std::function<void()> request_;
  bool reloading_ = false;
  uint64_t doneTimer_ = 0;
  std::shared_ptr<QXTableView> table_;
  std::shared_ptr<qx::ui::View> placeholder_;
  std::shared_ptr<qx::ui::RefreshHeaderView> header_;
};

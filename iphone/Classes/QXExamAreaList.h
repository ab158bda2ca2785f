// QXExamAreaList: what the exam-area list views (my exams, practice sets, wrong questions)
// share: a table filling the view, a white no-data placeholder over it, the pull-to-refresh
// header above its content, 60-point rows whose status line is grey with its numbers in
// orange, and the refresh cycle from a pull (or startFlash) to 0.5 s after the list's result.
// Main thread only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXAttributedText.h"
#include "iphone/Classes/QXExamControlDelegate.h"
#include "iphone/Classes/QXPullTable.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/view.h"

class QXLabel;
class QXTableView;
namespace qx::ui {
class ImageView;
class Label;
class NavigationController;
}  // namespace qx::ui

class QXExamAreaList : public qx::ui::View,
                       public qx::ui::TableViewDataSource,
                       public qx::ui::TableViewDelegate,
                       public QXExamControlDelegate {
 public:
  static constexpr double kRowHeight = 60;
  static constexpr double kDoneDelay = QXPullTable::kDoneDelay;
  static constexpr int kIconTag = 1000;
  static constexpr int kTitleTag = 2000;
  static constexpr int kStatusTag = 3000;

  /// A status line and the ranges of its numbers (Unicode characters).
  struct StatusLine {
    std::string text;
    std::vector<QXTextRange> numbers;
  };

  /// `key`'s text from the strings table with each "%d" or "%@" filled from `args` in order.
  static std::string Format(const char* key, std::initializer_list<std::string> args);
  /// Characters of a UTF-8 text, as the status ranges count them.
  static size_t Chars(const std::string& utf8);

  ~QXExamAreaList() override;

  /// Starts a refresh as a pull past the header's threshold does; none while one is loading.
  virtual void startFlash();
  void reloadTableViewDataSource();
  void doneLoadingTableViewData();
  /// Every result: wires the table to this view, reloads it and ends the refresh 0.5 s later.
  void GetListTable();

  bool reloading() const { return pull_.reloading(); }
  QXTableView* table() const { return pull_.tableView().get(); }
  qx::ui::View* placeholder() const { return pull_.placeholder(); }
  qx::ui::RefreshHeaderView* header() const { return pull_.header(); }

  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDragging(qx::ui::ScrollView& sv, bool decelerate) override;

 protected:
  explicit QXExamAreaList(const qx::ui::Rect& frame);

  /// Asks the list's handler for the list; its answer comes back through finish().
  virtual void requestList() = 0;
  /// The list's result: reload, then the notice or the error. `area` names the list in the
  /// offline notice.
  void finish(int result, const char* area);
  /// Separators and placeholder for `count` rows; answers the count.
  int showCount(qx::ui::TableView& tv, int count);

  /// Where a cell's icon stands, where its texts begin and the status line's font size.
  struct CellLayout {
    qx::ui::Rect icon;
    double textX;
    double statusFont;
    bool centreIcon;
  };
  /// A reused or new status cell with its icon cleared and both texts empty.
  qx::ui::TableViewCellPtr statusCell(qx::ui::TableView& tv, const CellLayout& layout);
  static void setStatus(qx::ui::TableViewCell& cell, const std::string& icon,
                        const std::string& title, const StatusLine& status, double fontSize);
  /// The navigation controller of the screen hosting this view; null when it is not shown.
  qx::ui::NavigationController* hostNavigation() const;

 private:
  QXPullTable pull_;
};

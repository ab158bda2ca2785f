// QXMyTrainInfoViewController: one of the user's training classes. It asks for the class
// record and builds a strip of tabs from the record's tab list, each tab owning one page
// under the strip: news, the class content, the course table, surveys, exams, practice sets
// and the class's group chat. A tap on a tab or a sideways swipe on a page switches pages.
// The screen is also the course table's data source: one section per activity with its
// course, lecturers and time. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/observation.h"

class QXBrowserView;
class QXChatViewController;
class QXMyExamControl;
class QXMyTrainContentViewController;
class QXPracticeControl;
class QXSurveyListControl;
class QXTableView;
class TMyTrainItem;
struct MyTrainActivityItem;
namespace qx::ui { class GestureRecognizer; class ScrollView; }

/// A lecturer's name in the course table; it carries the lecturer's id (empty: opens nothing).
class QXTrainLecturerButton final : public qx::ui::Button {
 public:
  QXTrainLecturerButton() : Button(qx::ui::Rect(), qx::ui::ButtonType::Custom) {}
  const char* className() const override { return "QXTrainLecturerButton"; }
  std::string lecturerid;
};

class QXMyTrainInfoViewController : public QXViewController,
                                    public qx::ui::TableViewDataSource,
                                    public qx::ui::TableViewDelegate {
 public:
  QXMyTrainInfoViewController();
  /// Cancels the record's request and drops the pages' callbacks, so nothing reaches a
  /// screen that is gone.
  ~QXMyTrainInfoViewController() override;
  const char* className() const override { return "QXMyTrainInfoViewController"; }

  // ---- Set by the opener before the view loads.
  void setTrainID(const std::string& id) { trainID_ = id; }
  const std::string& trainID() const { return trainID_; }
  void setIsTrainSigninEnter(bool on) { isTrainSigninEnter_ = on; }
  bool isTrainSigninEnter() const { return isTrainSigninEnter_; }
  bool isChatEnter = false;
  std::string draft;

  /// Makes the fixed parts, the content page with its request, and asks for the record.
  void viewDidLoad() override;
  /// Builds the strip, its bar and the pages from the record; the listener calls it once.
  void initView();
  /// One page per known key that has a title at its position; then shows the first.
  void layoutTopItem(const std::vector<std::string>& keys, const std::vector<std::string>& titles);
  /// Only the width is used: the tab title's extent along the strip.
  qx::ui::Size getTabCategoryTitleSizeAtIndex(int index) const;
  /// Shows page `index` and takes the others out; a news, exam or practice page refreshes,
  /// a survey list and the chat get their appearance.
  void selectIndex(int index);
  /// A tab's button: the bar slides under it, then its page shows.
  void btnPressed(qx::ui::Button& sender);
  /// SwipeLeft the next tab, SwipeRight the previous, 0 (no gesture) the selected one again.
  void reportHoriziontalSwipe(unsigned direction);
  /// The course table follows every answer of the content page.
  void refreshCourseView();
  /// A lecturer's name: the lecturer's information screen.
  void btnTap(qx::ui::Button& sender);
  /// The record's answer: the waiting indicator goes; 0 builds the tabs, 4 shows the
  /// no-data placeholder under the opener's title, others their text.
  void OnRecord(int result);

  // ---- The course table (the tab strip is no table here).
  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  // ---- Layout rules, public for the tests.
  /// The tab's slot along the strip: its title width plus 20.
  double rowExtent(int index) const { return getTabCategoryTitleSizeAtIndex(index).width + 20; }
  /// The width of the tab's title button.
  double buttonWidth(int index) const;
  /// Lines the lecturer names fill, four a line; 1 without names.
  static int LecturerLines(const MyTrainActivityItem& activity);
  /// The height of "授课讲师:" in the 14-point font, the unit of a lecturer line.
  static double LecturerLabelHeight();

  // ---- State, read by the tests.
  const std::vector<std::string>& tabTitles() const { return topItemArr; }
  const std::vector<qx::ui::ViewPtr>& pages() const { return subviewsArr; }
  int selectedRow() const { return nSelectRow; }
  /// The record's result; kNoAnswer until it answered.
  int recordResult() const { return recordResult_; }
  static constexpr int kNoAnswer = -1000;
  qx::ui::ScrollView* strip() const { return m_pTableView.get(); }
  qx::ui::Button* tabButton(int index) const;
  qx::ui::View* selectionBar() const { return selview.get(); }
  qx::ui::View* placeholder() const { return placeholder_.get(); }
  TMyTrainItem* record() const { return curItem.get(); }
  QXMyTrainContentViewController* contentPage() const { return myTrainContentViewController.get(); }
  QXBrowserView* newsPage() const { return browsernewsview.get(); }
  QXTableView* courseTable() const { return courseView.get(); }
  QXSurveyListControl* surveyPage() const { return surveyControl.get(); }
  QXMyExamControl* examPage() const { return examControl.get(); }
  QXPracticeControl* practicePage() const { return practiceControl.get(); }
  QXChatViewController* chatPage() const { return chatControl.get(); }

  static constexpr double kStripThickness = 42.5;
  static constexpr double kSlideSeconds = 0.3;
  static constexpr int kStripBackgroundTag = 1000;
  static constexpr int kTabButtonTag = 2013;

 private:
  void reloadStrip();
  void scrollStripTo(int index);
  void addSwipes(qx::ui::View& target);
  /// Ends with selectIndex after the bar's slide; nothing arrives once the screen is gone.
  void slideBar(double x, double width, int target);
  double rowStart(int index) const;
  bool CopyActivity(int section, MyTrainActivityItem& out) const;
  qx::ui::TableViewCellPtr LecturerCell(const MyTrainActivityItem& activity);

  std::string trainID_;
  bool isTrainSigninEnter_ = false;
  int nSelectRow = 0;
  int recordResult_ = kNoAnswer;
  std::vector<std::string> topItemArr;
  std::vector<qx::ui::ViewPtr> subviewsArr;
  std::vector<qx::ui::ViewPtr> stripCells_;
  std::shared_ptr<qx::ui::ScrollView> m_pTableView;
  std::shared_ptr<qx::ui::ImageView> selview;
  std::shared_ptr<qx::ui::View> placeholder_;
  std::shared_ptr<QXMyTrainContentViewController> myTrainContentViewController;
  std::shared_ptr<QXBrowserView> browsernewsview;
  std::shared_ptr<QXTableView> courseView;
  std::shared_ptr<QXSurveyListControl> surveyControl;
  std::shared_ptr<QXMyExamControl> examControl;
  std::shared_ptr<QXPracticeControl> practiceControl;
  std::shared_ptr<QXChatViewController> chatControl;
  std::vector<std::shared_ptr<qx::ui::GestureRecognizer>> swipes_;
  qx::ui::Observations observations_;
  using Answer = QXForwardUpdate<QXMyTrainInfoViewController, &QXMyTrainInfoViewController::OnRecord>;
  std::unique_ptr<Answer> m_pUpdataDataListerner;
  std::unique_ptr<TMyTrainItem> curItem;  // after its listener: goes first
};

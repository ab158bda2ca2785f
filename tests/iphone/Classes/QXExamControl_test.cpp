// The exam tab: the first appearance, taps and swipes between the two lists, the lists made
// once and refreshed at each selection, and its timed analytics event.
#include "iphone/Classes/QXExamControl.h"

#include "iphone/Classes/QXMyExamControl.h"
#include "iphone/Classes/QXPracticeControl.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "tests/iphone/Classes/examtest.h"

namespace exam_test {
namespace {

using namespace qx::ui;

const Color kRed = Color::rgb255(200, 20, 46);
const Color kGrey = Color::rgb255(119, 119, 119);

// Each test pushes a new tab through Show and reads the result from the order of the tab's
// subviews, so a list that was created but lies covered does not count as shown.
class ExamTabTest : public ExamScreenTest {
 protected:
  // Pushes without animation and then advances a second of test time, so the first appearance has
  // run before a test looks at the tab.
  std::shared_ptr<QXExamControl> Show() {
    auto tab = ViewController::make<QXExamControl>();
    tab->setTitle("考试");
    nav_->pushViewController(tab, false);
    UITestDriver::advance(1);
    return tab;
  }
  /// Which list is on top of the tab's view: "mine", "practice" or "".
  static std::string OnTop(QXExamControl& tab) {
    const auto& subs = tab.view()->subviews();
    // Walks backwards because later subviews are drawn over earlier ones; the first list met is
    // the visible one.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
      if (it->get() == tab.myExamControl.get()) return "mine";
      if (it->get() == tab.practiceControl.get()) return "practice";
    }
    return "";
  }
};

TEST_F(ExamTabTest, FirstAppearanceShowsMyExamsInRedAndRefreshesOnce) {
  auto tab = Show();
  ASSERT_TRUE(tab->myExamControl);
  // The second list is made only when first selected, so its pointer must still be null here.
  EXPECT_FALSE(tab->practiceControl);
  EXPECT_EQ("mine", OnTop(*tab));
  EXPECT_EQ(kRed, tab->firbtn->titleColorForState(StateNormal));
  EXPECT_EQ(kGrey, tab->thrbtn->titleColorForState(StateNormal));
  EXPECT_EQ(1, tab->myExamControl->flashCount);
  // The list starts 37 below the top of the tab's view, and the same 37 is taken off its height so
  // that it ends at the bottom edge.
  EXPECT_EQ(Rect(0, 37, 320, tool::screenHeight() - 44 - 20 - 37), tab->myExamControl->frame());
  EXPECT_EQ(0, tab->selview->tag());
  EXPECT_EQ(0, tab->selview->frame().x());
}

TEST_F(ExamTabTest, TapsSelectOnlyWhatIsNotShown) {
  auto tab = Show();
  UITestDriver::tap(tab->thrbtn.get());
  UITestDriver::advance(1);
  ASSERT_TRUE(tab->practiceControl);
  EXPECT_EQ("practice", OnTop(*tab));
  EXPECT_EQ(1, tab->practiceControl->flashCount);
  EXPECT_EQ(kRed, tab->thrbtn->titleColorForState(StateNormal));
  // The marker moves by half of the 320 wide screen, one segment's width.
  EXPECT_EQ(160, tab->selview->frame().x());
  // The second tap on the shown segment does nothing.
  UITestDriver::tap(tab->thrbtn.get());
  UITestDriver::advance(1);
  EXPECT_EQ(1, tab->practiceControl->flashCount);
  // Back to my exams: the same list, refreshed again.
  auto* mine = tab->myExamControl.get();
  UITestDriver::tap(tab->firbtn.get());
  UITestDriver::advance(1);
  EXPECT_EQ(mine, tab->myExamControl.get());
  // Selecting a list again refreshes the existing object: one refresh at the first appearance and
  // one now.
  EXPECT_EQ(2, mine->flashCount);
  EXPECT_EQ("mine", OnTop(*tab));
}

TEST_F(ExamTabTest, SwipesMoveRelativeToTheShownSegment) {
  // The steps run in order on one tab, each starting where the last ended. The tag goes 0, 0, 1,
  // 2, 2, 1, 0: it stops at both ends, and the practice list stays on top for 1 and 2.
  struct Step { const char* name; unsigned direction; const char* onTop; int tag; };
  const Step kSteps[] = {
      {"right on my exams shows nothing new", SwipeRight, "mine", 0},
      {"left shows practice", SwipeLeft, "practice", 1},
      {"left again keeps practice", SwipeLeft, "practice", 2},
      {"left past the last shows nothing new", SwipeLeft, "practice", 2},
      {"right keeps practice", SwipeRight, "practice", 1},
      {"right returns to my exams", SwipeRight, "mine", 0},
  };
  auto tab = Show();
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    // The swipe has to go to the visible list. This choice also avoids the practice list before
    // the first left swipe has created it.
    View* list = OnTop(*tab) == "practice" ? static_cast<View*>(tab->practiceControl.get())
                                           : static_cast<View*>(tab->myExamControl.get());
    UITestDriver::swipe(list, s.direction);
    UITestDriver::advance(1);
    EXPECT_EQ(s.onTop, OnTop(*tab));
    EXPECT_EQ(s.tag, tab->selview->tag());
  }
  // The next appearance shows my exams again.
  EXPECT_EQ(0, tab->selectedIndex);
}

TEST_F(ExamTabTest, ReportsTheTimedEventWhileShown) {
  auto& analytics = qx::analytics::Analytics::Shared();
  // Analytics must be started before the tab appears, or there would be no session to record its
  // timed event.
  ASSERT_TRUE(analytics.StartWithAppKey("key1", 0));
  auto tab = Show();
  UITestDriver::advance(30);
  // Leaving the tab ends the timed event, so the log is read only after the pop.
  nav_->popViewController(false);
  UITestDriver::advance(1);
  std::string log = qx::test::ReadFile(analytics.LogPath());
  EXPECT_NE(std::string::npos, log.find("timed")) << log;
  EXPECT_NE(std::string::npos, log.find("ExamTime")) << log;
}

}  // namespace
}  // namespace exam_test

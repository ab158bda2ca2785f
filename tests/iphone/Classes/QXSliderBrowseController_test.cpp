// The learning, news and kb tab: its flag, which tabs shake and when, the shake's answers,
// the panel's arrow and animations, search while the panel is open, a flag without a
// category, the notice and refresh of every selection, the drawer's masks, and curtains
// that leave the window with the screen.
#include "iphone/Classes/QXSliderBrowseController.h"

#include "iphone/Classes/QXSearchHotControl.h"
#include "iphone/Classes/QXShakeListController.h"
#include "iphone/Classes/QXSubscribeView.h"
#include "libs/business_model/content/qxbrowser.h"
#include "platform/foundation/notificationcenter.h"
#include "tests/iphone/Classes/learningtest.h"

namespace {

using browsetest::BrowseTest;
using learningtest::Columns;
using learningtest::LearningTest;
using learningtest::Tree;
using qx::ui::UITestDriver;

// Adds the views and counts of the tab to the learning fixture. The curtains hang in the window
// and not in the screen's own view, so Curtains has to recognise them by shape.
class SliderBrowseTest : public LearningTest {
 protected:
  qx::ui::ViewController* Top() const { return tabNav_->topViewController(); }
  /// Window views that are shake curtains: full width, holding only their picture.
  int Curtains() const {
    int n = 0;
    // A view counts when it is as wide as the screen, half as high and holds a single image view.
    // One pair of curtains therefore counts as two.
    for (const auto& v : window_->subviews())
      if (v->frame().width() == tool::screenWidth() && v->subviews().size() == 1 &&
          v->subviews()[0]->className() == std::string("ImageView") && v->frame().height() == tool::screenHeight() / 2)
        ++n;
    return n;
  }
  /// Opens or closes the panel with the arrow and lets its animation end.
  void Arrow() {
    UITestDriver::tap(screen_->arrowButton());
    // The arrow is off while the panel moves, so a second call would be refused without this wait.
    // The extra 0.1 lets the end of the animation run.
    UITestDriver::advance(QXSliderBrowseController::kPanelSeconds + 0.1);
  }
};

TEST_F(SliderBrowseTest, TheFlagKeepsFifteenBytesOfWholeCharacters) {
  struct Case { const char* name; const char* text; const char* expect; };
  // Each of the Chinese characters takes three bytes in UTF-8, so six of them are 18 bytes and the
  // limit of 15 leaves five whole ones. The last case depends on the one before it: null must
  // leave that text in place.
  const Case kCases[] = {
      {"short", "course", "course"},
      {"long", "abcdefghijklmnopqrst", "abcdefghijklmno"},
      {"cut inside a character", "学习学习学习", "学习学习学"},
      {"null changes nothing", nullptr, "学习学习学"},
  };
  auto screen = qx::ui::ViewController::make<QXSliderBrowseController>();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    screen->setFlag(c.text);
    EXPECT_STREQ(c.expect, screen->flag());
  }
}

TEST_F(SliderBrowseTest, OnlyTheLearningTabShakesAndOnlyWithTheDrawerClosed) {
  struct Case { const char* name; const char* flag; bool openDrawer; bool shakes; };
  // The category is found for "Course" too, but the shake wants the exact text "course". The
  // drawer case uses the right flag, so only the open drawer can stop it.
  const Case kCases[] = {
      {"course", "course", false, true},
      {"Course finds the category but does not shake", "Course", false, false},
      {"news", "news", false, false},
      {"kb", "kb", false, false},
      {"course with the drawer open", "course", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Show(Tree(Columns(2)), c.flag));
    ASSERT_NE(nullptr, screen_->categoryItem());
    ASSERT_NE(nullptr, screen_->curtains());
    if (c.openDrawer) {
      drawer_->openDrawerSide(qx::ui::DrawerSide::Left, false);
      UITestDriver::advance(0.5);
    }
    // The screen takes motion events in every case, also in the silent ones. Their silence is
    // therefore its own decision and not a missing event.
    ASSERT_TRUE(screen_->isMotionResponder());
    server_.ClearRequests();
    QXSystemSound::ClearRecord();
    BrowseTest::Shake();
    UITestDriver::advance(QXShakeCurtains::kDuration + QXShakeCurtains::kResetDelay + 0.1);
    EXPECT_EQ(c.shakes ? BrowseTest::OneShake() : std::vector<std::string>{}, QXSystemSound::Record());
    ASSERT_TRUE(Wait([&] { return screen_->isShakeReady(); }));
    UITestDriver::advance(1);
    // One more second has passed, so a late request or a list pushed after the answer would be
    // seen by these two checks.
    EXPECT_EQ(c.shakes ? 1u : 0u, Count("213"));
    EXPECT_EQ(c.shakes, dynamic_cast<QXShakeListController*>(Top()) != nullptr);
  }
}

TEST_F(SliderBrowseTest, AnEmptyShakeOpensNothingAndTheNextOneWorks) {
  ASSERT_NE(nullptr, Show(Tree(Columns(2))));
  // The reply is queued for one request only, so the second shake gets the server's usual answer.
  // It reports no error but holds no item, so there is nothing to open a list for.
  server_.QueueReply("213", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"213\" errno=\"0\"></root>");
  BrowseTest::Shake();
  UITestDriver::advance(1);
  // Being ready is not enough as a condition, because the screen is also ready before the request
  // starts; the count shows that it was sent.
  ASSERT_TRUE(Wait([&] { return Count("213") == 1 && screen_->isShakeReady(); }));
  UITestDriver::advance(1);
  EXPECT_EQ(screen_.get(), Top());
  EXPECT_EQ("", Notice()) << "an empty reply is quiet";

  BrowseTest::Shake();
  UITestDriver::advance(1);
  ASSERT_TRUE(Wait([&] { return Count("213") == 2 && screen_->isShakeReady(); }));
  UITestDriver::advance(1);
  auto* list = dynamic_cast<QXShakeListController*>(Top());
  ASSERT_NE(nullptr, list);
  // The list works on the tab's own handler, the one that received the answer, so it shows the
  // rows without asking again.
  EXPECT_EQ(screen_->shakeHandler(), list->Shake());
  EXPECT_FALSE(screen_->isMotionResponder()) << "the list above takes the shakes";
}

TEST_F(SliderBrowseTest, TheArrowIsOffWhileThePanelMoves) {
  ASSERT_NE(nullptr, Show(Tree(Columns(3))));
  QXSubscribeView* panel = screen_->subscribeView();
  ASSERT_NE(nullptr, panel);
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(nullptr, panel->superview());
  struct Case { const char* name; bool open; double height; };
  const Case kCases[] = {
      {"opening", true, tool::screenHeight() - 101},
      {"closing", false, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::ui::Button* arrow = screen_->arrowButton();
    UITestDriver::tap(arrow);
    EXPECT_FALSE(arrow->isEnabled());
    // The checks at 0.3 and 0.5 seconds enclose the end of the animation. If the tap between them
    // were accepted, the panel would turn round and miss the expected height.
    UITestDriver::advance(0.3);
    EXPECT_FALSE(arrow->isEnabled());
    UITestDriver::tap(arrow);  // refused while it is off
    UITestDriver::advance(0.2);
    EXPECT_TRUE(arrow->isEnabled());
    EXPECT_DOUBLE_EQ(c.height, panel->frame().height());
    EXPECT_EQ(!c.open, panel->isHidden());
    // The open panel hangs in the view of the tab bar's controller; once closed it has no parent
    // at all.
    EXPECT_EQ(c.open ? tabs_->view() : nullptr, panel->superview());
    EXPECT_EQ(c.open ? 1.0 : 0.0, screen_->coverView()->alpha());
  }
}

TEST_F(SliderBrowseTest, ClosingThePanelRebuildsTheStripFromTheFlags) {
  ASSERT_NE(nullptr, Show(Tree(Columns(3))));
  // Starts on the last tab, so that index 0 after the rebuild shows a real reset and not a
  // selection that never moved.
  Strip()->selectNameButton(Strip()->titleButton(2));
  UITestDriver::advance(0.5);
  Arrow();
  // The button changes the flag of the second column only. The strip reads the flags when the
  // panel closes, so three titles become two and the former third moves to place 1.
  screen_->subscribeView()->buttons()[1]->sendActions(qx::ui::TouchUpInside);
  EXPECT_EQ(3u, Strip()->viewArray().size()) << "the strip waits for the close";
  Arrow();
  ASSERT_EQ(2u, Strip()->viewArray().size());
  EXPECT_EQ(0, Strip()->selectedIndex());
  EXPECT_EQ("外语", Strip()->titleButton(1)->subviews()[0]->displayText());
}

TEST_F(SliderBrowseTest, SearchWhileThePanelIsOpenOnlyClosesIt) {
  ASSERT_NE(nullptr, Show(Tree(Columns(3))));
  Arrow();
  ASSERT_FALSE(screen_->subscribeView()->isHidden());
  // An open panel uses up the call: it closes and no search screen is pushed. The next try, with
  // the panel closed, opens the search.
  screen_->gotoSearch();
  UITestDriver::advance(1);
  EXPECT_EQ(screen_.get(), Top());
  EXPECT_TRUE(screen_->subscribeView()->isHidden());
  EXPECT_TRUE(screen_->arrowButton()->isEnabled());

  UITestDriver::tap(screen_->searchButton());
  UITestDriver::advance(1);
  auto* search = dynamic_cast<QXSearchHotControl*>(Top());
  ASSERT_NE(nullptr, search);
  EXPECT_EQ("course", search->flag);
  EXPECT_EQ(0u, drawer_->openDrawerGestureModeMask()) << "the drawer rests while the tab is covered";
  tabNav_->popViewController(false);
  UITestDriver::advance(1);
  // Coming back has to restore both masks, or the drawer could no longer be opened or closed by a
  // gesture from this tab.
  EXPECT_EQ(QXSliderBrowseController::kOpenGestures, drawer_->openDrawerGestureModeMask());
  EXPECT_EQ(QXSliderBrowseController::kCloseGestures, drawer_->closeDrawerGestureModeMask());
}

TEST_F(SliderBrowseTest, AFlagWithoutACategoryGivesAnEmptyTab) {
  ASSERT_NE(nullptr, Show(Tree(Columns(3)), "exam"));
  EXPECT_EQ(nullptr, screen_->categoryItem());
  EXPECT_TRUE(Strip()->viewArray().empty());
  EXPECT_EQ(nullptr, screen_->subscribeView());
  EXPECT_EQ(nullptr, screen_->coverView());
  EXPECT_EQ(nullptr, screen_->curtains());
  EXPECT_EQ(0, Curtains());
  // There is no panel to move, so no animation would ever switch the arrow back on; it must not be
  // switched off in the first place.
  UITestDriver::tap(screen_->arrowButton());
  UITestDriver::advance(1);
  EXPECT_TRUE(screen_->arrowButton()->isEnabled()) << "the arrow does nothing";
  // With no pages there is nothing to scroll, and the call has to cope with that. The search does
  // not depend on the category and still opens.
  screen_->scrollToTop();
  screen_->gotoSearch();
  UITestDriver::advance(1);
  EXPECT_NE(nullptr, dynamic_cast<QXSearchHotControl*>(Top()));
}

TEST_F(SliderBrowseTest, EverySelectionPostsTheNoticeAndRefreshesThePage) {
  int notices = 0;
  // The observer is added before the screen is built, because the build itself selects tab 0 and
  // posts the first notice.
  qx::NotificationCenter::Default().AddObserver(this, "LeftVcFinishMove", [&](const qx::Notification&) { ++notices; });
  ASSERT_NE(nullptr, Show(Tree(Columns(3))));
  EXPECT_EQ(1, notices) << "tab 0 at the build";
  struct Case { const char* name; int tab; const char* column; };
  // Tabs 0, 1 and 2 show the columns 11, 12 and 13. The last case returns to a page that was
  // loaded before and still expects a new request, so a refresh may not be skipped.
  const Case kCases[] = {{"second", 1, "12"}, {"third", 2, "13"}, {"first again", 0, "11"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int before = notices;
    server_.ClearRequests();
    Strip()->selectNameButton(Strip()->titleButton(c.tab));
    UITestDriver::advance(0.5);
    EXPECT_EQ(before + 1, notices);
    EXPECT_EQ(c.tab, screen_->viewIndex);
    ASSERT_TRUE(Wait([&] { return Count("210") > 0; }));
    // The requests were cleared before the selection, so the last one belongs to this tab and must
    // carry the id of its column.
    EXPECT_EQ(c.column, server_.Requests().back().Param("categoryid"));
  }
  // The callback refers to the local counter and must be removed before that goes out of scope.
  qx::NotificationCenter::Default().RemoveObserver(this);
}

TEST_F(SliderBrowseTest, CurtainsLeaveTheWindowWithTheScreen) {
  ASSERT_NE(nullptr, Show(Tree(Columns(3))));
  // Other screens may have curtains in the same window, so the number is only required to be at
  // least one pair and is then used as the measure.
  const int withScreen = Curtains();
  EXPECT_GE(withScreen, 2);
  // Ten rounds of opening and closing, each close rebuilding the pages. Curtains that were added
  // and not replaced would pile up in the window.
  for (int i = 0; i < 10; ++i) {
    Arrow();
    Arrow();
  }
  EXPECT_EQ(withScreen, Curtains()) << "rebuilt pages replace, not add";
  // The window lets go of its root first, then each shared pointer is dropped. One owner left over
  // would keep the screen alive, and its curtains with it, and the count below would not reach 0.
  window_->setRootViewController(nullptr);
  screen_.reset();
  tabNav_.reset();
  tabs_.reset();
  drawer_.reset();
  UITestDriver::advance(1);
  EXPECT_EQ(0, Curtains());
}

}  // namespace

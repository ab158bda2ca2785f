// The category strip under the learning tab: button widths and content by column count and
// device, pages made only near the selection, a swipe reported after the shadow's slide with
// the page's list asking for its column, the colour reader, the hand-off of a rightward drag
// on the first page to the drawer, and the restart notice of the scrolling titles.
#include "iphone/Classes/ZBSlideSwitchView.h"

#include "iphone/Classes/QXBrowserControl.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/widgets/scrolllabel.h"
#include "tests/iphone/Classes/learningtest.h"

namespace {

using learningtest::Column;
using learningtest::Columns;
using learningtest::LearningTest;
using learningtest::Tree;
using qx::ui::UITestDriver;

class SlideSwitchViewTest : public LearningTest {
 protected:
  /// "1" for each slot holding a page, "0" for an empty one.
  std::string Made() const {
    // One character per slot in column order, so seven columns with the first two pages made read
    // "1100000".
    std::string out;
    for (const auto& p : Strip()->viewArray()) out += p ? "1" : "0";
    return out;
  }
  size_t Asked(const std::string& column) const {
    size_t n = 0;
    // Adds 1 for each request that has command 210 and this column's id, and 0 for the others.
    for (const auto& r : server_.Requests()) n += r.Command() == "210" && r.Param("categoryid") == column;
    return n;
  }
};

// Up to three columns share the width, with 10 points before, between and after them: on the phone
// (293 - 4 * 10) / 3 = 253 / 3 each. From four on, each button is a fixed 68 and the content
// grows: 5 * 68 + 6 * 10 = 400. On the pad, four fixed buttons make 4 * 68 + 5 * 10 = 322, less
// than the 997 for three.
TEST_F(SlideSwitchViewTest, ButtonWidthsFollowTheColumnCountAndTheDevice) {
  struct Case { const char* name; bool pad; int columns; double width; double content; };
  const Case kCases[] = {
      {"phone, one column", false, 1, 273, 293},
      {"phone, three columns", false, 3, 253.0 / 3, 293},
      {"phone, five columns", false, 5, 68, 400},
      {"pad, three columns", true, 3, 319, 997},
      {"pad, four columns", true, 4, 68, 322},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The device is chosen before Show, since the strip is built for the screen it finds.
    if (c.pad) qx::ui::Screen::useTablet();
    else qx::ui::Screen::usePhone();
    ASSERT_NE(nullptr, Show(Tree(Columns(c.columns))));
    for (int i = 0; i < c.columns; ++i) {
      qx::ui::Button* b = Strip()->titleButton(i);
      ASSERT_NE(nullptr, b);
      EXPECT_NEAR(c.width, b->frame().width(), 0.01);
      EXPECT_NEAR(10 + i * (c.width + 10), b->frame().x(), 0.01);
    }
    EXPECT_EQ(nullptr, Strip()->titleButton(c.columns));
    EXPECT_NEAR(c.content, Strip()->topScrollView()->contentSize().width, 0.01);
    EXPECT_DOUBLE_EQ(Strip()->bounds().width() * c.columns, Strip()->pageArea()->contentSize().width);
    // The first page and its right-hand neighbour are made at once. With one column the other
    // branch is not evaluated, so columns - 2 can't become a negative length.
    EXPECT_EQ(c.columns == 1 ? "1" : "11" + std::string(c.columns - 2, '0'), Made());
  }
}

// Choosing a tab makes its page and the one on either side, and pages made earlier stay. Tab 4
// adds 3, 4 and 5 to the first two; tab 6 adds itself, with 5 already there; going back to tab 1
// fills the last gap at 2.
TEST_F(SlideSwitchViewTest, PagesAreMadeOnlyNextToTheSelection) {
  ASSERT_NE(nullptr, Show(Tree(Columns(7))));
  struct Case { const char* name; int select; const char* made; };
  const Case kCases[] = {
      {"at the start", -1, "1100000"},
      {"tab 4", 4, "1101110"},
      {"the last tab", 6, "1101111"},
      {"back to tab 1", 1, "1111111"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.select >= 0) Strip()->selectNameButton(Strip()->titleButton(c.select));
    // Longer than the 0.25 s slide of the shadow, after which the screen is told of the new index.
    UITestDriver::advance(0.5);
    EXPECT_EQ(c.made, Made());
    if (c.select >= 0) {
      EXPECT_EQ(c.select, screen_->viewIndex);
    }
  }
}

TEST_F(SlideSwitchViewTest, ASwipeIsReportedAfterTheShadowAndThePageAsksForItsColumn) {
  ASSERT_NE(nullptr, Show(Tree(Columns(3))));
  EXPECT_EQ(0, screen_->viewIndex);
  EXPECT_GE(Asked("11"), 1u) << "the first page asks when the strip is built";
  // The second page has already been made as a neighbour, but making it must not load it: its list
  // asks once it is selected.
  EXPECT_EQ(0u, Asked("12"));

  UITestDriver::swipe(Strip()->pageArea(), qx::ui::SwipeLeft);
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return screen_->viewIndex == 1; }, 2));
  EXPECT_EQ(1, Strip()->selectedIndex());
  EXPECT_NEAR(Strip()->titleButton(1)->frame().x(), Strip()->shadowImageView()->frame().x(), 0.01);
  ASSERT_TRUE(Wait([&] { return Asked("12") > 0; }));

  // A tap on the third title: told only once the shadow has slid for 0.25 s.
  UITestDriver::tap(Strip()->titleButton(2));
  EXPECT_EQ(1, screen_->viewIndex);
  // 0.2 s is still inside the 0.25 s slide and 0.3 s in all is past it, so the two checks bracket
  // the moment of the report.
  UITestDriver::advance(0.2);
  EXPECT_EQ(1, screen_->viewIndex) << "the shadow is still moving";
  UITestDriver::advance(0.1);
  EXPECT_EQ(2, screen_->viewIndex);
  EXPECT_DOUBLE_EQ(2 * Strip()->bounds().width(), Strip()->pageArea()->contentOffset().x);
}

// Two digits per channel: c8 is 200, 14 is 20 and 2e is 46. Null and text that is not hexadecimal
// both give opaque black.
TEST_F(SlideSwitchViewTest, ColoursFromHexadecimalText) {
  struct Case { const char* name; const char* text; int r, g, b; };
  const Case kCases[] = {
      {"the selected title", "c8142e", 200, 20, 46},
      {"the other titles", "333333", 51, 51, 51},
      {"upper case", "FFFFFF", 255, 255, 255},
      {"nothing", nullptr, 0, 0, 0},
      {"not hexadecimal", "zz", 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::ui::Color colour = ZBSlideSwitchView::colorFromHexRGB(c.text);
    EXPECT_NEAR(c.r, colour.r() * 255, 1e-9);
    EXPECT_NEAR(c.g, colour.g() * 255, 1e-9);
    EXPECT_NEAR(c.b, colour.b() * 255, 1e-9);
    EXPECT_DOUBLE_EQ(1.0, colour.a());
  }
}

TEST_F(SlideSwitchViewTest, ARightwardDragOnTheFirstPageOpensTheDrawer) {
  ASSERT_NE(nullptr, Show(Tree(Columns(3))));
  ASSERT_EQ(qx::ui::DrawerSide::None, drawer_->openSide());
  qx::ui::ScrollView* pages = Strip()->pageArea();
  // Starts 60 points in and moves 200 to the right. There is no page before the first, so the drag
  // goes to the drawer and the pages stay at offset 0.
  UITestDriver::drag(pages, qx::ui::Point(60, 100), 200, 0);
  UITestDriver::advance(1);
  EXPECT_EQ(qx::ui::DrawerSide::Left, drawer_->openSide());
  EXPECT_DOUBLE_EQ(0, pages->contentOffset().x);
  // The page area stays locked while the drawer is open, until the notice below unlocks it.
  EXPECT_FALSE(pages->isScrollEnabled());
  qx::NotificationCenter::Default().Post("LeftVcFinishMove");
  EXPECT_TRUE(pages->isScrollEnabled());

  // On the second page a rightward drag goes back a page instead.
  drawer_->closeDrawer(false);
  Strip()->selectNameButton(Strip()->titleButton(1));
  UITestDriver::advance(0.5);
  // The point is in content coordinates, so the offset of the second page is added to start at the
  // same place on the screen as before.
  UITestDriver::drag(pages, qx::ui::Point(pages->contentOffset().x + 60, 100), 200, 0);
  UITestDriver::advance(1);
  EXPECT_EQ(qx::ui::DrawerSide::None, drawer_->openSide());
  EXPECT_EQ(0, Strip()->selectedIndex());
}

TEST_F(SlideSwitchViewTest, LongTitlesRunAndTheNoticeRestartsThem) {
  std::vector<Column> columns = Columns(4);
  columns[1].title = "一个很长很长的栏目名称";
  ASSERT_NE(nullptr, Show(Tree(columns)));
  const auto& labels = Strip()->tabItemArray();
  ASSERT_EQ(4u, labels.size());
  auto* running = dynamic_cast<qx::ui::ScrollLabel*>(labels[1].get());
  // A title too wide for its button gets a scrolling label. The cast gives null for any other
  // kind, as it must for the short title next to it.
  ASSERT_NE(nullptr, running) << "too wide for 68 points";
  EXPECT_EQ(nullptr, dynamic_cast<qx::ui::ScrollLabel*>(labels[0].get()));
  EXPECT_DOUBLE_EQ(68, running->frame().width());
  UITestDriver::advance(2);
  EXPECT_GT(running->scrollOffset(), 0);
  const int runs = running->runCount();
  qx::NotificationCenter::Default().Post("RestartScrollLabel");
  // Checked without advancing the clock: the notice puts the text back to the start at once, and
  // the next run begins afterwards.
  EXPECT_DOUBLE_EQ(0, running->scrollOffset());
  UITestDriver::advance(1.5);
  EXPECT_EQ(runs + 1, running->runCount());
}

}  // namespace

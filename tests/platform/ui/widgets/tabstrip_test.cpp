// The tab strip under a finger: the bar slides before the selection changes, the selected tab
// and a tap during the slide change nothing, and tabs past the width scroll into view.
#include "platform/ui/widgets/tabstrip.h"

#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

// Taps tabs in a 300-point strip of 100-point slots and follows the selection, the delegate's
// reports, the title colours and the bar's frame while the test clock moves. A tap first sends the
// bar off; the new index, the colours and the report are checked after the slide has had time to
// end. The fixture selects tab 1 in code, which reports nothing, so the recorded list starts
// empty.
struct Picks : TabStripDelegate {
  std::vector<int> picked;
  void tabStripDidSelect(TabStrip&, int index) override { picked.push_back(index); }
};

class TabStripTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    window = ShowWindow();
    TabStrip::Style s;
    s.tabWidth = 100;
    strip = View::make<TabStrip>(Rect(0, 0, 300, 37), s);
    strip->setDelegate(&picks);
    window->addSubview(strip);
    strip->setTitles({"甲", "乙", "丙"});
    strip->setSelectedIndex(1);
    UITestDriver::settle();
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<TabStrip> strip;
  Picks picks;
};

TEST_F(TabStripTest, TheSelectedTabIsAccentedWithTheBarUnderIt) {
  const Color accent = Color::hex(0xC8142E), plain = Color::hex(0x3A3A3A);
  struct Case { const char* name; int tab; Color colour; };
  const Case kCases[] = {{"left", 0, plain}, {"selected", 1, accent}, {"right", 2, plain}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.colour, strip->button(c.tab)->currentTitleColor());
    // A button is 90 wide in its 100-point slot, 5 in from either side, and 28 high in a 37-point
    // strip, which leaves 4.5 above and below.
    EXPECT_EQ(Rect(100 * c.tab + 5, 4.5, 90, 28), strip->button(c.tab)->frame());
  }
  // 5 points into the tab, the slot's width plus 8, 2 thick, 1 above the lower edge.
  EXPECT_EQ(Rect(105, 34, 108, 2), strip->bar()->frame());
  EXPECT_EQ(accent, strip->bar()->backgroundColor());
}

TEST_F(TabStripTest, TheSelectionChangesOnlyWhenTheBarHasSlid) {
  UITestDriver::tap(strip->button(2));
  EXPECT_EQ(1, strip->selectedIndex());
  EXPECT_TRUE(picks.picked.empty());
  // The frame already holds the bar's destination, 205 to 295, while the selection still waits for
  // the slide.
  EXPECT_EQ(Rect(205, 34, 90, 2), strip->bar()->frame());  // the button's span
  UITestDriver::advance(0.2);
  EXPECT_TRUE(picks.picked.empty());
  // That makes 0.35 seconds since the tap; the selection changes somewhere between this check and
  // the one at 0.2.
  UITestDriver::advance(0.15);
  EXPECT_EQ(std::vector<int>{2}, picks.picked);
  EXPECT_EQ(2, strip->selectedIndex());
  EXPECT_EQ(Color::hex(0xC8142E), strip->button(2)->currentTitleColor());
  EXPECT_EQ(Color::hex(0x3A3A3A), strip->button(1)->currentTitleColor());
}

TEST_F(TabStripTest, TapsThatChangeNothing) {
  struct Case { const char* name; std::function<void()> act; };
  const Case kCases[] = {
      {"the selected tab", [&] { UITestDriver::tap(strip->button(1)); }},
      {"a second tap during a slide", [&] {
         // No time passes between the two calls, so the second meets a bar still on its way to tab
         // 0 and is dropped.
         strip->tapTab(0);
         strip->tapTab(2);
       }},
      {"out of range", [&] { strip->tapTab(7); }},
  };
  int expected = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    picks.picked.clear();
    // Read anew each round, because the slide case moves the selection from 1 to 0 and the
    // out-of-range case must then stay at 0.
    const int before = strip->selectedIndex();
    c.act();
    UITestDriver::advance(1);
    if (std::string(c.name) == "a second tap during a slide") {
      EXPECT_EQ(std::vector<int>{0}, picks.picked);
      expected = 0;
    } else {
      EXPECT_TRUE(picks.picked.empty());
      expected = before;
    }
    EXPECT_EQ(expected, strip->selectedIndex());
  }
}

TEST_F(TabStripTest, TabsPastTheWidthScrollIntoView) {
  strip->setTitles({"一", "二", "三", "四", "五"});
  // Replacing the titles keeps the selected index.
  EXPECT_EQ(1, strip->selectedIndex());
  EXPECT_EQ(Size(500, 37), strip->contentSize());
  strip->tapTab(4);
  UITestDriver::advance(1);
  EXPECT_EQ(4, strip->selectedIndex());
  // Tab 4 spans 400 to 500, so its right edge shows in a 300-point strip at offset 500 - 300 =
  // 200.
  EXPECT_DOUBLE_EQ(200, strip->contentOffset().x);
}

}  // namespace
}  // namespace qx::ui::test

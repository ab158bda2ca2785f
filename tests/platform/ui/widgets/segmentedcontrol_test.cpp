// The segmented control under a finger: a tap on another segment selects it and reports
// once, the selected one and setting the index in code report nothing, and the shared look
// reaches controls made before it was set.
#include "platform/ui/widgets/segmentedcontrol.h"

#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

// Lays a five-segment control across a 320-point window, taps it at chosen places, and compares
// the selected index with the list its value-changed action has filled. The fixture selects
// segment 1 before adding the action, so the list starts empty.
class SegmentedControlTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // The look is one object shared by the controls, so it is reset before this one is built and
    // again in TearDown; otherwise one test's colours would show in the next.
    SegmentedControl::appearance() = SegmentedControl::Look();
    window = ShowWindow();
    seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"甲", "乙", "丙", "丁", "戊"});
    seg->setFrame(Rect(0, 5, 320, 34));
    seg->setSelectedSegmentIndex(1);
    seg->addAction(ValueChanged, [this](Control& c) {
      picked.push_back(static_cast<SegmentedControl&>(c).selectedSegmentIndex());
    });
    window->addSubview(seg);
    UITestDriver::settle();
  }
  void TearDown() override {
    SegmentedControl::appearance() = SegmentedControl::Look();
    UITest::TearDown();
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<SegmentedControl> seg;
  std::vector<int> picked;
};

TEST_F(SegmentedControlTest, TapsSelectAndReportOnce) {
  struct Case { const char* name; double x; int selected; std::vector<int> picked; };
  // Segments are 320 / 5 = 64 wide: 96 falls in segment 1 (64 to 128) and 300 in segment 4 (256 to
  // 320). The picked list is not cleared between rows, so the expected lists build up.
  const Case kCases[] = {
      {"the selected segment", 96, 1, {}},
      {"the last segment", 300, 4, {4}},
      {"the first segment", 10, 0, {4, 0}},
      {"the first again", 20, 0, {4, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UITestDriver::tapAt(seg.get(), Point(c.x, 17));
    EXPECT_EQ(c.selected, seg->selectedSegmentIndex());
    EXPECT_EQ(c.picked, picked);
  }
}

TEST_F(SegmentedControlTest, SettingTheIndexInCodeSendsNothing) {
  seg->setSelectedSegmentIndex(3);
  EXPECT_EQ(3, seg->selectedSegmentIndex());
  // The indexes run from 0 to 4; 9 clears the selection instead of stopping at the last segment.
  seg->setSelectedSegmentIndex(9);
  EXPECT_EQ(SegmentedControl::kNoSegment, seg->selectedSegmentIndex());
  EXPECT_TRUE(picked.empty());
}

TEST_F(SegmentedControlTest, TheSharedLookReachesEveryControl) {
  const Color red = Color::rgb255(204, 15, 48);
  SegmentedControl::Look& look = SegmentedControl::appearance();
  look.selectedTitle = {red, Font::systemFont(14), Size()};
  look.normalTitle = {Color::black(), Font::systemFont(14), Size()};
  look.divider = Image::withColor(Color::whiteColor(), Size(1, 29));
  // The control was laid out in SetUp with the default look, so it needs another layout pass to
  // take up the changed one.
  seg->setNeedsLayout();
  seg->layoutIfNeeded();
  EXPECT_EQ(red, seg->titleLabel(1)->textColor());
  EXPECT_EQ(Color::black(), seg->titleLabel(0)->textColor());
  EXPECT_EQ(14, seg->titleLabel(0)->font().pointSize());
  EXPECT_EQ(64, seg->titleLabel(1)->frame().origin.x);
}

}  // namespace
}  // namespace qx::ui::test

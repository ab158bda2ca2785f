// The slider under a finger: the value follows the thumb within its range, continuous sliders
// report every move and others once, lifting reports the touch-up, and code reports nothing.
#include "platform/ui/widgets/slider.h"

#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

// Drags a slider's thumb through the test driver and compares its value with what its actions
// recorded: the list of reported values and the number of touch-ups. Values set in code go through
// the same clamping to the range but must leave that list empty.
class SliderTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    window = ShowWindow();
    // 223 wide with the 23-point default thumb: the centre runs over exactly 200 points.
    slider = std::make_shared<Slider>(Rect(10, 100, 223, 30));
    slider->addAction(ValueChanged, [this](Control&) { changes.push_back(slider->value()); });
    slider->addAction(TouchUpInside | TouchUpOutside, [this](Control&) { ++ups; });
    window->addSubview(slider);
    UITestDriver::settle();
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<Slider> slider;
  std::vector<float> changes;
  int ups = 0;
};

TEST_F(SliderTest, ValueFollowsTheFingerWithinTheRange) {
  struct Case { const char* name; bool continuous; double fromX, dx; float expect; bool many; };
  // The thumb's centre travels from 11.5 to 211.5, so 100 points are worth 0.5 and 150 are worth
  // 0.75; 400 would be worth 2 and is held at 1.
  const Case kCases[] = {
      {"to the middle", true, 11.5, 100, 0.5f, true},
      {"past the right end holds at the maximum", true, 11.5, 400, 1.0f, true},
      {"past the left end holds at the minimum", true, 211.5, -400, 0.0f, true},
      {"not continuous: one report at the end", false, 11.5, 150, 0.75f, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    slider->setContinuous(c.continuous);
    // Puts the thumb under the coming press: value 0 for x = 11.5, value 1 for x = 211.5.
    slider->setValue(c.fromX < 100 ? 0.0f : 1.0f);
    // Cleared after the value is set, so that only the drag's own reports are counted.
    changes.clear();
    ups = 0;
    UITestDriver::drag(slider.get(), Point(c.fromX, 15), c.dx, 0);
    EXPECT_NEAR(c.expect, slider->value(), 0.01);
    ASSERT_FALSE(changes.empty());
    EXPECT_NEAR(c.expect, changes.back(), 0.01);
    if (c.many) {
      EXPECT_GT(changes.size(), 2u);
    } else {
      EXPECT_EQ(1u, changes.size());
    }
    // The action listens for both kinds of touch-up, so a drag that ends beyond the slider's edge
    // counts one as well.
    EXPECT_EQ(1, ups);
  }
}

TEST_F(SliderTest, CodeAndRangeChangesReportNothing) {
  slider->setMinimumValue(0.2f);
  slider->setMaximumValue(0.8f);
  struct Case { const char* name; float set, expect; };
  const Case kCases[] = {
      {"inside", 0.5f, 0.5f},
      {"below the minimum", 0.0f, 0.2f},
      {"above the maximum", 3.0f, 0.8f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    slider->setValue(c.set);
    EXPECT_FLOAT_EQ(c.expect, slider->value());
  }
  slider->setMaximumValue(0.1f);  // below the minimum: raised to it
  EXPECT_FLOAT_EQ(0.2f, slider->maximumValue());
  // The last case left the value at 0.8; with both limits at 0.2 that is the one value still in
  // range.
  EXPECT_FLOAT_EQ(0.2f, slider->value());
  EXPECT_TRUE(changes.empty());
}

TEST_F(SliderTest, ADisabledSliderKeepsItsValue) {
  slider->setValue(0.3f);
  // Disabled only after the value is set, so the drag has a known 0.3 to leave alone.
  slider->setEnabled(false);
  UITestDriver::drag(slider.get(), Point(11.5, 15), 150, 0);
  EXPECT_FLOAT_EQ(0.3f, slider->value());
  EXPECT_TRUE(changes.empty());
}

}  // namespace
}  // namespace qx::ui::test

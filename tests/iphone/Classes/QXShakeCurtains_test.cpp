// Shake curtains: their places at rest and closed on a phone and a pad, one call after both
// arrived, none once they are gone, and the window left as it was.
#include "iphone/Classes/QXShakeCurtains.h"

#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/browsetest.h"

namespace {

using browsetest::BrowseTest;
using qx::ui::UITestDriver;

using ShakeCurtainsTest = BrowseTest;

TEST_F(ShakeCurtainsTest, RestAndClosedPlaces) {
  struct Case { const char* name; bool pad; double w, h, x; };
  // On both screens x centres a picture 126 wide: (320 - 126) / 2 = 97 and (1024 - 126) / 2 = 449.
  const Case kCases[] = {
      {"tall phone", false, 320, 568, 97},
      {"pad", true, 1024, 768, 449},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The screen size must change before the curtains are built, as their frames are checked
    // straight after. The pad comes last, so the phone case still runs on the default screen.
    if (c.pad) qx::ui::Screen::useTablet();
    QXShakeCurtains curtains(qx::ui::Color::black());
    EXPECT_EQ(qx::ui::Rect(0, -c.h / 2, c.w, c.h / 2), curtains.upper()->frame());
    EXPECT_EQ(qx::ui::Rect(0, c.h, c.w, c.h / 2), curtains.lower()->frame());
    EXPECT_DOUBLE_EQ(c.x, curtains.upper()->subviews()[0]->frame().origin.x);
    int calls = 0;
    curtains.Close([&] { ++calls; });
    UITestDriver::advance(QXShakeCurtains::kDuration / 2);
    EXPECT_EQ(0, calls);
    EXPECT_FALSE(curtains.IsClosed());
    // One and a half durations have passed by now, so a call at the end of each curtain's slide
    // would have counted two.
    UITestDriver::advance(QXShakeCurtains::kDuration);
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(curtains.IsClosed());
    EXPECT_EQ(0, curtains.upper()->frame().origin.y);
    EXPECT_EQ(c.h / 2, curtains.lower()->frame().origin.y);
    curtains.Open();
    EXPECT_FALSE(curtains.IsClosed());
    UITestDriver::advance(QXShakeCurtains::kDuration);
    EXPECT_EQ(-c.h / 2, curtains.upper()->frame().origin.y);
    EXPECT_EQ(c.h, curtains.lower()->frame().origin.y);
  }
}

TEST_F(ShakeCurtainsTest, GoneCurtainsLeaveTheWindowAndCallNobody) {
  const std::string before = qx::ui::DumpViewTree(*window_);
  int calls = 0;
  {
    // The block ends while the curtains are still sliding. Their destructor has to take both views
    // out of the window and drop the callback, which would otherwise fire during the second that
    // follows.
    QXShakeCurtains curtains(qx::ui::Color::black());
    EXPECT_EQ(window_.get(), curtains.upper()->superview());
    EXPECT_EQ(window_.get(), curtains.lower()->superview());
    curtains.Close([&] { ++calls; });
  }
  UITestDriver::advance(1);
  EXPECT_EQ(0, calls);
  EXPECT_EQ(before, qx::ui::DumpViewTree(*window_));
}

}  // namespace

// Drawer container: open and close from code and by gestures, the drawer's appearance calls
// and the visual-state callback.
#include "platform/ui/controllers/drawercontroller.h"

#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

// Puts a drawer container with a centre "C" and a left drawer "L" into the window, then opens and
// closes it by call, tap and drag. Animations run on virtual time, so a test advances the clock
// before it checks the end state. Take() empties the trace, so each comparison covers just the
// calls since the one before.
class DrawerTest : public ControllerTest {};

TEST_F(DrawerTest, OpenAndCloseMoveTheCentreAndTellTheDrawer) {
  auto drawer = std::make_shared<DrawerController>(Make("C"), Make("L"));
  drawer->setMaximumLeftDrawerWidth(250);
  // -1 is neither end of the 0 to 1 range, so a block that was never called would show.
  double lastPercent = -1;
  drawer->setDrawerVisualStateBlock([&](DrawerController&, DrawerSide, double p) { lastPercent = p; });
  window->setRootViewController(drawer);
  // The left controller is not loaded until the drawer first opens.
  EXPECT_EQ(Take(), (Trace{"C.load", "C.willAppear", "C.didAppear"}));

  bool opened = false;
  drawer->toggleDrawerSide(DrawerSide::Left, true, [&](bool finished) { opened = finished; });
  // The open side changes at once, while didAppear and the completion wait for the animation to
  // end.
  EXPECT_EQ(drawer->openSide(), DrawerSide::Left);
  EXPECT_EQ(Take(), (Trace{"L.load", "L.willAppear"}));
  UITestDriver::advance(1);
  EXPECT_TRUE(opened);
  EXPECT_EQ(Take(), (Trace{"L.didAppear"}));
  EXPECT_EQ(drawer->centerOffset(), 250);
  EXPECT_EQ(lastPercent, 1);

  // Closing by a tap on the centre needs the tap mode.
  UITestDriver::tapWindowAt(window.get(), Point(300, 300));
  UITestDriver::advance(1);
  EXPECT_EQ(drawer->openSide(), DrawerSide::Left);
  // The drawer covers 250 points, so x = 300 lands on the visible part of the centre. The same tap
  // did nothing before this mask was set.
  drawer->setCloseDrawerGestureModeMask(CloseDrawerGestureTapCenterView);
  UITestDriver::tapWindowAt(window.get(), Point(300, 300));
  UITestDriver::advance(1);
  EXPECT_EQ(drawer->openSide(), DrawerSide::None);
  EXPECT_EQ(drawer->centerOffset(), 0);
  EXPECT_EQ(lastPercent, 0);
  EXPECT_EQ(Take(), (Trace{"L.willDisappear", "L.didDisappear"}));
}

TEST_F(DrawerTest, PanOpensOnlyWhenTheMaskAllowsAndSnapsByDistance) {
  auto drawer = std::make_shared<DrawerController>(Make("C"), Make("L"));
  window->setRootViewController(drawer);
  UITestDriver::settle();
  struct Case {
    const char* name;
    unsigned mask;
    double dx;
    bool open;
  };
  const Case kCases[] = {
      {"no gesture mode", OpenDrawerGestureNone, 200, false},
      {"short pull springs back", OpenDrawerGesturePanningCenterView, 60, false},
      {"long pull opens", OpenDrawerGesturePanningCenterView, 200, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The rows share one drawer, so each closes it without animation before dragging.
    drawer->closeDrawer(false);
    drawer->setOpenDrawerGestureModeMask(c.mask);
    UITestDriver::drag(window.get(), Point(40, 300), c.dx, 0, 1.0, 0.2);
    UITestDriver::advance(1);
    EXPECT_EQ(drawer->openSide() == DrawerSide::Left, c.open);
    // No maximum width was set in this test, so an open drawer rests at the default.
    EXPECT_EQ(drawer->centerOffset(), c.open ? DrawerController::kDefaultWidth : 0);
  }
}

}  // namespace
}  // namespace qx::ui::test

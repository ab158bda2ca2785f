// PopoverController: placement at the anchor, appearance calls, and the three ways it closes.
#include "platform/ui/controllers/popovercontroller.h"

#include "platform/ui/button.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

// Shows a popover from a button placed in the window and checks where its panel lands, which calls
// its content receives and how it closes. Anchor puts the button into the window, because a
// popover finds its window through the anchor view. The popovers live on the stack, so a test
// closes them or lets their fade end before the scope does. The trace is read in place here and
// not drained, so expected lists grow from one step to the next.
class PopoverControllerTest : public ControllerTest {
 protected:
  std::shared_ptr<Button> Anchor(const Rect& frame) {
    auto b = View::make<Button>(frame);
    window->addSubview(b);
    return b;
  }
};

TEST_F(PopoverControllerTest, PanelPointsAtTheAnchorInsideTheWindow) {
  struct Case {
    const char* name;
    Rect anchor;
    Rect expect;  // panel in window coordinates
  };
  const Size win = window->bounds().size;
  // Below, the panel starts 4 points under the anchor: 50 + 30 + 4 = 84. Its centre follows the
  // anchor's, 120 - 100 = 20, but stays 5 points off the sides: an anchor centred at 10 would give
  // -90 and yields 5. Above, the same 4 points separate the panel's bottom from the anchor's top.
  const Case kCases[] = {
      {"below, centred", Rect(100, 50, 40, 30), Rect(20, 84, 200, 150)},
      {"kept off the left edge", Rect(0, 50, 20, 30), Rect(5, 84, 200, 150)},
      {"kept off the right edge", Rect(win.width - 20, 50, 20, 30),
       Rect(win.width - 205, 84, 200, 150)},
      {"above when no room below", Rect(100, win.height - 40, 40, 30),
       Rect(20, win.height - 40 - 4 - 150, 200, 150)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto anchor = Anchor(c.anchor);
    PopoverController pop(Make("content"));
    pop.setPopoverContentSize(Size(200, 150));
    pop.presentPopoverFromView(anchor.get(), false);
    ASSERT_TRUE(pop.isPopoverVisible());
    Rect got = pop.panelView()->convertRectTo(pop.panelView()->bounds(), nullptr);
    EXPECT_EQ(c.expect, got);
    EXPECT_EQ(pop.contentViewController()->view()->superview(), pop.panelView());
    // Closed at once and the anchor removed, so the next case meets an empty window.
    pop.dismissPopoverAnimated(false);
    anchor->removeFromSuperview();
  }
}

TEST_F(PopoverControllerTest, AppearanceAndClosing) {
  auto anchor = Anchor(Rect(100, 50, 40, 30));
  struct Case {
    const char* name;
    int how;  // 0 dismissed at once, 1 dismissed animated, 2 outside tap
    // The handler reports a closing by the user; a dismissal asked for in code does not run it.
    bool handlerRuns;
  };
  const Case kCases[] = {
      {"dismissed without animation", 0, false},
      {"dismissed animated", 1, false},
      {"tap outside the panel", 2, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Cleared by hand, as the comparisons below read the trace without emptying it.
    trace->clear();
    int handled = 0;
    {
      PopoverController pop(Make("c"));
      pop.setPopoverContentSize(Size(200, 150));
      pop.setDismissHandler([&] { ++handled; });
      pop.presentPopoverFromView(anchor.get(), true);
      UITestDriver::advance(1);
      EXPECT_EQ((Trace{"c.load", "c.willAppear", "c.didAppear"}), *trace);
      // A tap inside the panel reaches the content and keeps the popover.
      UITestDriver::tapWindowAt(window.get(), Point(120, 150));
      EXPECT_TRUE(pop.isPopoverVisible());
      if (c.how == 0) pop.dismissPopoverAnimated(false);
      if (c.how == 1) pop.dismissPopoverAnimated(true);
      // The panel covers x 20 to 220 and y 84 to 234, so the earlier tap at (120, 150) is inside
      // and this one at (300, 400) is outside.
      if (c.how == 2) UITestDriver::tapWindowAt(window.get(), Point(300, 400));
      // Not visible as soon as closing begins, though the layer may still be fading; its removal
      // is checked after the clock has moved.
      EXPECT_FALSE(pop.isPopoverVisible());
      UITestDriver::advance(1);
      EXPECT_EQ(nullptr, UITestDriver::find("PopoverLayer"));
      EXPECT_EQ((Trace{"c.load", "c.willAppear", "c.didAppear", "c.willDisappear", "c.didDisappear"}),
                *trace);
      EXPECT_EQ(c.handlerRuns ? 1 : 0, handled);
    }
  }
}

TEST_F(PopoverControllerTest, ShownAgainDuringTheFadeStays) {
  auto anchor = Anchor(Rect(100, 50, 40, 30));
  PopoverController pop(Make("c"));
  pop.setPopoverContentSize(Size(200, 150));
  pop.presentPopoverFromView(anchor.get(), false);
  pop.dismissPopoverAnimated(true);
  pop.presentPopoverFromView(anchor.get(), false);
  // Runs past the moment the first fade would have ended; its ending must not take away the
  // popover shown since.
  UITestDriver::advance(1);
  EXPECT_TRUE(pop.isPopoverVisible());
  EXPECT_TRUE(UITestDriver::find("PopoverLayer"));
  pop.dismissPopoverAnimated(false);
}

TEST_F(PopoverControllerTest, NoWindowShowsNothing) {
  // Never added to a window, so there is nowhere to show a panel; a null anchor is treated the
  // same way.
  auto loose = View::make<Button>(Rect(0, 0, 10, 10));
  PopoverController pop(Make("c"));
  pop.presentPopoverFromView(loose.get(), false);
  pop.presentPopoverFromView(nullptr, false);
  EXPECT_FALSE(pop.isPopoverVisible());
  EXPECT_EQ(nullptr, pop.panelView());
}

}  // namespace
}  // namespace qx::ui::test

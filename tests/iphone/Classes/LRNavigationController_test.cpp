// Pan-back navigation: the drag's threshold (50 points springs back, 51 pops), drags that do
// nothing, the slide push and pop, and the parallax placement of the covered page.
#include "iphone/Classes/LRNavigationController.h"

#include "tests/iphone/Classes/uifoundtest.h"

namespace {

using namespace qx::ui;

// A page whose class name is chosen by the test, so that it can match a key in unGestureDic. Only
// the pointer is stored, so the text must outlive the page, as the string literals used here do.
class Page : public ViewController {
 public:
  explicit Page(const char* name) : name_(name) {}
  const char* className() const override { return name_; }

 private:
  const char* name_;
};

class LRNavTest : public uifound_test::UIFoundTest {
 protected:
  // Installs a new controller holding just the root page and lets the window settle, so each
  // caller starts from a stack of one.
  std::shared_ptr<LRNavigationController> MakeNav() {
    auto nav = ViewController::make<LRNavigationController>(ViewController::make<Page>("Root"));
    window->setRootViewController(nav);
    UITestDriver::settle();
    return nav;
  }
};

// Every case pushes a second page and drags it from x = 20. The limit is exclusive: 50 points
// leave two pages and 51 leave one. A drag to the left never pops, however long it is compared
// with the limit.
TEST_F(LRNavTest, DragEndingPastTheThresholdPops) {
  struct Case { const char* name; double dx; size_t stack; };
  const Case kCases[] = {
      {"50 points springs back", 50, 2},
      {"51 points pops", 51, 1},
      {"left of the start stays", -80, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto nav = MakeNav();
    auto second = ViewController::make<Page>("Second");
    nav->pushViewControllerWithLRAnimated(second);
    // The push has to finish its slide first, so that the drag starts with isMoving false.
    UITestDriver::advance(1);
    ASSERT_EQ(2u, nav->viewControllers().size());
    EXPECT_FALSE(nav->isMoving());
    UITestDriver::drag(second->view(), Point(20, 200), c.dx, 0, 0.5);
    UITestDriver::advance(1);
    EXPECT_EQ(c.stack, nav->viewControllers().size());
    // Whether the page was popped or sprang back, the navigation view must end at x = 0, not where
    // the finger left it.
    EXPECT_EQ(0, nav->view()->frame().origin.x);
    EXPECT_FALSE(nav->isMoving());
  }
}

TEST_F(LRNavTest, DragsDoNothingWithOnlyTheRootOrWhenSwitchedOff) {
  auto nav = MakeNav();
  auto second = ViewController::make<Page>("Second");
  // With dragging switched off, the 200-point drag below, far past the 50-point limit, must still
  // leave both pages on the stack.
  nav->canDragBack = false;
  nav->pushViewControllerWithLRAnimated(second);
  UITestDriver::advance(1);
  UITestDriver::drag(second->view(), Point(20, 200), 200, 0, 0.5);
  UITestDriver::advance(1);
  EXPECT_EQ(2u, nav->viewControllers().size());
  // A screen named in unGestureDic gets no gesture; a platform push gets none either.
  nav->unGestureDic["Third"] = "1";
  auto third = ViewController::make<Page>("Third");
  nav->pushViewControllerWithLRAnimated(third);
  UITestDriver::advance(1);
  EXPECT_TRUE(third->view()->gestureRecognizers().empty());
  auto fourth = ViewController::make<Page>("Fourth");
  nav->pushViewController(fourth, false);
  EXPECT_TRUE(fourth->view()->gestureRecognizers().empty());
  // This leaves the stack at one page, the state in which the slide pop that follows must do
  // nothing.
  nav->popToRootViewController(false);
  UITestDriver::advance(1);
  nav->popViewControllerWithLRAnimated();  // only the root: nothing
  UITestDriver::advance(1);
  EXPECT_EQ(1u, nav->viewControllers().size());
}

TEST_F(LRNavTest, SlidePopAndParallax) {
  auto nav = MakeNav();
  auto second = ViewController::make<Page>("Second");
  nav->pushViewControllerWithLRAnimated(second);
  // Checked before any time passes, while the slide is still running; after the advance the push
  // has ended and the background is hidden again.
  EXPECT_TRUE(nav->isMoving());
  UITestDriver::advance(1);
  EXPECT_TRUE(nav->backgroundView()->isHidden());
  // Placement for x on a 320-point screen: -200 under 0.4, -100 under 0.24, 0 under 0.08.
  struct Case { double x, containerX, alpha; };
  // Both values change evenly with x. At 160, half the width, the container is at -200 + 200 * 160
  // / 320 = -100 and the mask's alpha is 0.4 - 0.32 / 2 = 0.24. At 400 the results equal those at
  // 320, so x is capped at the screen width.
  const Case kCases[] = {{0, -200, 0.4}, {160, -100, 0.24}, {320, 0, 0.08}, {400, 0, 0.08}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.x);
    nav->moveViewWithX(c.x);
    EXPECT_DOUBLE_EQ(c.containerX, nav->lastScreenShotView()->frame().origin.x);
    EXPECT_NEAR(c.alpha, nav->blackMask()->alpha(), 1e-9);
  }
  nav->moveViewWithX(0);
  nav->contentScale = 0.9;
  // The placement is made again after contentScale changes, because the checks below measure the
  // scaled result.
  nav->moveViewWithX(0);
  Rect bg = nav->backgroundView()->frame();
  EXPECT_NEAR(bg.size.width * 0.9, nav->lastScreenShotView()->frame().size.width, 1e-9);
  // The page shrinks about its centre, so a scale of 0.9 takes 5% of the width off each side. For
  // a width of 320 it becomes 288 wide and its left edge moves from -200 to -184.
  EXPECT_NEAR(-200 + bg.size.width * 0.05, nav->lastScreenShotView()->frame().origin.x, 1e-9);
  nav->popViewControllerWithLRAnimated();
  UITestDriver::advance(1);
  EXPECT_EQ(1u, nav->viewControllers().size());
  EXPECT_FALSE(nav->isMoving());
  EXPECT_FALSE(nav->backgroundView()->isHidden()) << "a pop leaves the background shown";
}

}  // namespace

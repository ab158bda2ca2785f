// Turning the device: the key window's deepest shown controller decides; when it agrees the
// window takes the turned size and every controller of the chain hears the calls in order.
#include "platform/ui/controllers/navigationcontroller.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

// Stands in for an app's controller: its constructor fixes the two answers the rotation code asks
// for, and each callback goes into the shared trace as name, call and orientation number. Leaving
// portrait, for example, is recorded as "top.did1".
class Turning : public ViewController {
 public:
  Turning(std::string name, std::shared_ptr<Trace> trace, bool autorotates, unsigned mask)
      : autorotates_(autorotates), name_(std::move(name)), trace_(std::move(trace)), mask_(mask) {}
  bool shouldAutorotate() const override { return autorotates_; }
  unsigned supportedInterfaceOrientations() const override { return mask_; }
  void willRotateToInterfaceOrientation(int to, double) override { add("will", to); }
  void willAnimateRotationToInterfaceOrientation(int to, double) override {
    add("animate", to);
    // Read inside the callback, not afterwards, so the test can tell that the view already has its
    // turned size when the animation step is announced.
    widthAtAnimate = view()->bounds().width();
  }
  void didRotateFromInterfaceOrientation(int from) override { add("did", from); }
  bool autorotates_;
  double widthAtAnimate = 0;

 private:
  void add(const char* what, int o) {
    trace_->push_back(name_ + "." + what + std::to_string(o));
  }
  std::string name_;
  std::shared_ptr<Trace> trace_;
  unsigned mask_;
};

class RotationTest : public ControllerTest {
 protected:
  // The orientation is static state of ViewController and outlives a test, so it is reset on both
  // sides: after the base has set up, and before the base tears down.
  void SetUp() override {
    ControllerTest::SetUp();
    ViewController::resetOrientation();
  }
  void TearDown() override {
    ViewController::resetOrientation();
    ControllerTest::TearDown();
  }
};

TEST_F(RotationTest, TheDecidingControllerTurnsTheWindow) {
  struct Case { const char* name; bool autorotates; unsigned mask; int to; bool turns; };
  const Case kCases[] = {
      {"all orientations, to landscape", true, OrientationAll, InterfaceOrientationLandscapeLeft, true},
      {"locked", false, OrientationAll, InterfaceOrientationLandscapeRight, false},
      {"portrait only", true, OrientationPortrait, InterfaceOrientationLandscapeRight, false},
      {"upside down keeps the size", true, OrientationAll, InterfaceOrientationPortraitUpsideDown, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ViewController::resetOrientation();
    // Both the orientation and the window size carry over from the case before; a landscape case
    // would otherwise hand the next one a 568 wide window.
    window->setFrame(Rect(0, 0, 320, 568));
    auto top = std::make_shared<Turning>("top", trace, c.autorotates, c.mask);
    auto nav = std::make_shared<NavigationController>(top);
    window->setRootViewController(nav);
    // Drops anything recorded while the root was being installed, so that the comparison below
    // sees just the turn.
    Take();
    ViewController::setDeviceOrientation(c.to);
    // The device's orientation is stored even when the controller refuses to turn; the interface's
    // then stays portrait.
    EXPECT_EQ(c.to, ViewController::deviceOrientation());
    EXPECT_EQ(c.turns ? c.to : int(InterfaceOrientationPortrait), ViewController::interfaceOrientation());
    // Turning and growing wide are separate: upside down is accepted and its callbacks run, yet
    // the width stays 320.
    const bool wide = c.turns && IsLandscape(c.to);
    EXPECT_EQ(wide ? 568 : 320, window->bounds().width());
    EXPECT_EQ(wide ? 568 : 320, nav->view()->bounds().width());
    const std::string n = std::to_string(c.to);
    // The first two calls carry the orientation being entered, the last one the orientation left,
    // which is portrait after the reset.
    Trace want = c.turns ? Trace{"top.will" + n, "top.animate" + n, "top.did1"} : Trace{};
    EXPECT_EQ(want, Take());
    if (c.turns) {
      EXPECT_EQ(wide ? 568 : 320, top->widthAtAnimate);
    }
    window->setRootViewController(nullptr);
  }
}

TEST_F(RotationTest, UnlockingThenAttemptingTurnsToTheDevice) {
  auto top = std::make_shared<Turning>("top", trace, false, OrientationAll);
  window->setRootViewController(std::make_shared<NavigationController>(top));
  ViewController::setDeviceOrientation(InterfaceOrientationLandscapeRight);
  EXPECT_EQ(int(InterfaceOrientationPortrait), ViewController::interfaceOrientation());
  top->autorotates_ = true;
  // Changing the answer turns nothing by itself. This call asks the controller again and uses the
  // device orientation stored while it was locked.
  ViewController::attemptRotationToDeviceOrientation();
  EXPECT_EQ(int(InterfaceOrientationLandscapeRight), ViewController::interfaceOrientation());
  EXPECT_EQ(568, window->bounds().width());
  ViewController::setDeviceOrientation(9);  // not an orientation: ignored
  EXPECT_EQ(int(InterfaceOrientationLandscapeRight), ViewController::deviceOrientation());
}

}  // namespace
}  // namespace qx::ui::test

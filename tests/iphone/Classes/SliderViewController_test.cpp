// Learning slider: drags judged at the offsets, the open transform, shake-to-learn online and
// offline with a sound and a vibration, a container gone before its shake reply, the flag
// limit and the pending push.
#include "iphone/Classes/SliderViewController.h"

#include "iphone/Classes/QXGetNewControl.h"
#include "iphone/Classes/QXShakeListController.h"
#include "iphone/Classes/QXSystemSound.h"
#include "platform/foundation/bundle.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;
using shell_test::MainFrameTest;
using State = GestureRecognizer::State;

// Covers the container from launch to shake reply. Show puts one slider on the navigation stack,
// Drag feeds it exact offsets, ShakeUntilSent stops between the request and its answer, and
// ShakeRequests reads the loopback server's log. Only the shake tests sign in, and the shadow and
// flag tests use a bare object that is never shown.
class SliderTest : public MainFrameTest {
 protected:
  // Returns a borrowed pointer; slider_ and the navigation stack hold the owning references. The
  // result is null when sign-in fails, so callers assert on it first. The sound record is cleared
  // last, so a test sees only the sounds it causes.
  SliderViewController* Show(bool withLeft = true, bool signIn = false) {
    if (signIn) {
      if (!SignIn()) return nullptr;
    } else {
      Launch();
    }
    slider_ = ViewController::make<SliderViewController>();
    if (withLeft) slider_->LeftVC = ViewController::make<ViewController>();
    slider_->setFlag("course");
    Nav()->pushViewController(slider_, false);
    UITestDriver::advance(0.5);
    QXSystemSound::ClearRecord();
    return slider_.get();
  }
  // Calls moveView directly, so the release is judged at exactly dx. Ended repeats the last
  // Changed offset, and the half second lets the release settle before a test reads the transform.
  void Drag(SliderViewController* s, double dx) {
    s->moveView(State::Began, 0);
    s->moveView(State::Changed, dx / 2);
    s->moveView(State::Changed, dx);
    s->moveView(State::Ended, dx);
    UITestDriver::advance(0.5);
  }
  /// Shakes and runs the loop until the panels are in and the request has gone out.
  void ShakeUntilSent(SliderViewController* s) {
    MotionResponder::Deliver(MotionResponder::Phase::Began);
    MotionResponder::Deliver(MotionResponder::Phase::Ended);
    // Just past the panel duration: long enough for the panels to close, short enough to stop
    // ahead of the reply that the tests wait for separately.
    UITestDriver::advance(SliderViewController::kPanelDuration + 0.01);
    EXPECT_EQ(0.0, s->upperPanel()->frame().origin.y) << "the panels closed";
    s->reset();  // what the scheduled reset does, without running the loop into the reply
  }
  size_t ShakeRequests() {
    size_t n = 0;
    // The comparison adds 0 or 1, so sign-in and other traffic in the log does not count.
    for (const auto& r : server_.Requests()) n += r.Command() == "213";
    return n;
  }
  std::shared_ptr<SliderViewController> slider_;
};

TEST_F(SliderTest, ReleaseIsJudgedAtTheOffset) {
  struct Case { const char* name; double dx; bool open; };
  // The limit is strict: a release at exactly 100 springs back, and one point more opens.
  const Case kCases[] = {{"at 100 closes", 100, false}, {"at 101 opens", 101, true}};
  SliderViewController* s = Show();
  ASSERT_NE(nullptr, s);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Drag(s, c.dx);
    EXPECT_EQ(c.open, s->showingLeft);
    AffineTransform t = s->mainContentView()->transform();
    if (c.open) {
      // Being open is more than the transform: the tap recognizer is on and the main controller's
      // view takes no touches.
      EXPECT_NEAR(0.85, t.a, 1e-6);
      EXPECT_NEAR(136, t.tx, 1e-4);
      EXPECT_TRUE(s->tapRecognizer()->isEnabled());
      EXPECT_FALSE(s->MainVC->view()->isUserInteractionEnabled());
    } else {
      EXPECT_TRUE(t.isIdentity());
    }
    // Each case must start closed. After the case at 100 the bar is closed already, so this call
    // must also do no harm then.
    s->closeSideBar();
    UITestDriver::advance(0.5);
  }
}

TEST_F(SliderTest, FingerDragOpensAndTheSameCallCloses) {
  SliderViewController* s = Show();
  ASSERT_NE(nullptr, s);
  // This goes through the gesture recognizer, unlike Drag. 140 is well beyond the limit of 100.
  UITestDriver::pan(s->mainContentView(), 140, 0);
  UITestDriver::advance(0.5);
  EXPECT_TRUE(s->showingLeft);
  // showLeftViewController acts as a toggle: it closes here because the drag left the bar open,
  // and the next call opens it again.
  s->showLeftViewController();
  UITestDriver::advance(0.5);
  EXPECT_FALSE(s->showingLeft);
  EXPECT_TRUE(s->mainContentView()->transform().isIdentity());
  s->showLeftViewController();
  UITestDriver::advance(0.5);
  EXPECT_TRUE(s->showingLeft);
}

TEST_F(SliderTest, WithoutALeftSideNothingMoves) {
  SliderViewController* s = Show(false);
  ASSERT_NE(nullptr, s);
  // 150 would open a slider that has a left side, so only the missing LeftVC can keep this one
  // closed.
  Drag(s, 150);
  EXPECT_FALSE(s->showingLeft);
  EXPECT_TRUE(s->mainContentView()->transform().isIdentity());
  s->showLeftViewController();
  UITestDriver::advance(0.5);
  EXPECT_FALSE(s->showingLeft);
}

TEST_F(SliderTest, ShadowOnlyOnNewerDevices) {
  struct Case { const char* machine; bool shadow; };
  // The cut-off differs by family: iPhone3 has no shadow but iPhone5 has, while iPod gets it from
  // 4 and iPad from 3. A name from none of these families, such as x86_64, gets the shadow.
  const Case kCases[] = {{"iPhone3,1", false}, {"iPhone5,2", true}, {"iPod3,1", false},
                         {"iPod4,1", true},    {"iPad2,1", false},  {"iPad3,1", true},
                         {"x86_64", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.machine);
    // The stored name stands in for the hardware's, so it has to be set before the shadow is
    // configured.
    qx::UserDefaults::Standard().SetString(SliderViewController::kMachineKey, c.machine);
    SliderViewController s;
    s.configureViewShadowWithDirection(1);
    EXPECT_EQ(c.shadow, s.hasShadow());
  }
  // Still the name from the last case. The key is removed afterwards so that later tests in this
  // process do not read it.
  EXPECT_EQ("x86_64", SliderViewController::deviceWithNumString());
  qx::UserDefaults::Standard().Remove(SliderViewController::kMachineKey);
}

TEST_F(SliderTest, FlagKeepsWholeCharactersWithinFifteenBytes) {
  SliderViewController s;
  // Each of these characters takes three bytes in UTF-8, so fifteen bytes hold five of the six.
  s.setFlag("学习学习学习");  // 18 bytes
  EXPECT_STREQ("学习学习学", s.flag());
  // A null flag leaves the earlier one in place.
  s.setFlag(nullptr);
  EXPECT_STREQ("学习学习学", s.flag());
}

TEST_F(SliderTest, ShakeIsIgnoredOfflineAndSentOnceOnline) {
  SliderViewController* s = Show(true, true);
  ASSERT_NE(nullptr, s);
  EXPECT_TRUE(s->isMotionResponder()) << "shown: it receives the shakes";
  QXSettings::GetInstance()->SetShake(1);
  // Shaking is switched on in the settings, so being offline is the only reason the first shake
  // does nothing.
  QXGlobal::TheOne()->SetOffline(1);
  server_.ClearRequests();
  MotionResponder::Deliver(MotionResponder::Phase::Began);
  MotionResponder::Deliver(MotionResponder::Phase::Ended);
  UITestDriver::advance(2);
  EXPECT_EQ(0u, ShakeRequests());
  EXPECT_TRUE(QXSystemSound::Record().empty());

  QXGlobal::TheOne()->SetOffline(0);
  // The failure is used up by the first request; the second shake below gets a normal answer.
  server_.FailCommand("213", qx::test::Fault::Status(500));
  ShakeUntilSent(s);
  EXPECT_FALSE(s->isShakeReady());
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return ShakeRequests() == 1; }, 5));
  // The whole record is compared, so the order counts and neither the offline shake nor a repeat
  // may add an entry.
  EXPECT_EQ((std::vector<std::string>{"play:" + qx::Bundle::Main().PathForResource("glass", "wav"), "vibrate"}),
            QXSystemSound::Record());
  MotionResponder::Deliver(MotionResponder::Phase::Began);  // under way: ignored
  MotionResponder::Deliver(MotionResponder::Phase::Ended);
  // A failed reply has to make the slider ready again, or one server error would end shaking for
  // as long as the screen lives.
  ASSERT_TRUE(UITestDriver::waitUntil([s] { return s->isShakeReady(); }, 10)) << "a failed reply";
  EXPECT_EQ(1u, ShakeRequests());
  EXPECT_EQ(nullptr, TopAs<QXShakeListController>());

  ShakeUntilSent(s);  // ready again: the next shake works
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return TopAs<QXShakeListController>() != nullptr; }, 10));
  EXPECT_EQ(2u, ShakeRequests());
  // The list must show the very object the slider received, not a second one.
  EXPECT_EQ(s->shake(), TopAs<QXShakeListController>()->m_pShake);
}

TEST_F(SliderTest, ContainerGoneBeforeItsShakeReplyIsNeverCalled) {
  SliderViewController* s = Show(true, true);
  ASSERT_NE(nullptr, s);
  QXSettings::GetInstance()->SetShake(1);
  QXGlobal::TheOne()->SetOffline(0);
  // The delay keeps the reply outstanding while the container is destroyed.
  server_.FailCommand("213", qx::test::Fault::Delay(500));
  ShakeUntilSent(s);
  ASSERT_FALSE(s->isShakeReady());
  // Weak references let the test watch the panels and the container die without keeping them
  // alive.
  std::weak_ptr<View> up = s->upperPanel()->self(), down = s->lowerPanel()->self();
  std::weak_ptr<ViewController> container = slider_;
  Nav()->popViewController(false);
  // Read before slider_ is reset: the pop drops the stack's reference, the reset drops the test's,
  // and after that s points at nothing.
  EXPECT_FALSE(s->isMotionResponder());
  slider_.reset();
  UITestDriver::advance(2);  // the answer comes to nobody
  ASSERT_TRUE(container.expired());
  EXPECT_TRUE(up.expired() && down.expired()) << "the panels leave the window with the container";
  SUCCEED();
}

TEST_F(SliderTest, PendingPushOpensExceptPositionCourses) {
  struct Case { const char* name; const char* type; bool opens; };
  const Case kCases[] = {{"news", "news", true}, {"position course", "position_course", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set after SetUp, which removes these keys, and before Show, during which the pending push is
    // taken up.
    qx::UserDefaults& d = qx::UserDefaults::Standard();
    d.SetString("OpenPush", "1");
    d.SetString("PushType", c.type);
    d.SetString("PushID", "n1");
    SliderViewController* s = Show();
    ASSERT_NE(nullptr, s);
    auto* page = TopAs<QXGetNewControl>();
    EXPECT_EQ(c.opens, page != nullptr);
    if (page) {
      EXPECT_EQ("n1", page->sId);
    }
    // The push is consumed in both cases, even when no page opens, so it cannot fire again later.
    EXPECT_FALSE(d.Has("OpenPush"));
    // Every case needs a fresh launch. The SetUp after the last case leaves a complete fixture for
    // the framework's own TearDown.
    TearDown();
    SetUp();
  }
}

}  // namespace

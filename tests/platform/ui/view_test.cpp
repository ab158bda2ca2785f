// View tree, geometry, autoresizing, layout and first-responder rules.
#include "platform/foundation/runloop.h"
#include "tests/platform/ui/uitest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace qx::ui::test {
namespace {

// The fixture's SetUp resets Application, Screen and Device before each test, so a test may leave
// the device or screen changed; TearDown resets only the application.
class ViewTest : public UITest {};

TEST_F(ViewTest, TreeKeepsOrderAndRefusesCycles) {
  auto root = View::make<View>(Rect(0, 0, 100, 100));
  auto a = View::make<View>(), b = View::make<View>(), c = View::make<View>();
  root->addSubview(a);
  root->addSubview(b);
  // Index 0 is the back of the stack and the last index is the front. The order goes c, a, b here,
  // then a, b, c, then b, a, c after the two moves below.
  root->insertSubview(c, 0);
  ASSERT_EQ(root->subviews().size(), 3u);
  EXPECT_EQ(root->subviews()[0], c);
  root->bringSubviewToFront(c.get());
  EXPECT_EQ(root->subviews().back(), c);
  root->sendSubviewToBack(b.get());
  EXPECT_EQ(root->subviews().front(), b);
  EXPECT_FALSE(a->addSubview(root));  // an ancestor
  EXPECT_FALSE(a->addSubview(a));
  // Moving a view takes it out of its old superview.
  a->addSubview(c);
  EXPECT_EQ(root->subviews().size(), 2u);
  EXPECT_EQ(c->superview(), a.get());
  // The link to root now runs through a, so the check has to climb more than one superview.
  EXPECT_TRUE(c->isDescendantOf(root.get()));
}

TEST_F(ViewTest, RemovingTheLastReferenceDestroysTheView) {
  auto root = View::make<View>();
  std::weak_ptr<View> weak;
  {
    // The inner scope ends this local reference, which leaves the superview's as the only strong
    // one. The weak pointer watches without keeping the view alive.
    auto child = View::make<Label>();
    weak = child;
    root->addSubview(child);
  }
  EXPECT_FALSE(weak.expired());  // the superview holds it
  // The temporary from lock() keeps the view alive while it is being removed and is released at
  // the end of the statement, so the next line already sees it gone.
  weak.lock()->removeFromSuperview();
  EXPECT_TRUE(weak.expired());
}

TEST_F(ViewTest, ViewWithTagSearchesDepthFirstIncludingSelf) {
  auto root = View::make<View>();
  auto a = View::make<View>(), b = View::make<View>(), deep = View::make<View>();
  a->setTag(1);
  b->setTag(2);
  deep->setTag(2);
  root->addSubview(a);
  a->addSubview(deep);
  root->addSubview(b);
  // Both deep and b carry tag 2. Depth first goes root, a, deep and stops there; a search level by
  // level would have met b first.
  EXPECT_EQ(root->viewWithTag(2), deep.get());
  // No tag was set on root, so it still has the default 0 and matches itself before its children
  // are looked at.
  EXPECT_EQ(root->viewWithTag(0), root.get());
  EXPECT_EQ(root->viewWithTag(9), nullptr);
}

TEST_F(ViewTest, CoordinatesFollowFramesAndScrolledBounds) {
  auto w = ShowWindow();
  auto outer = View::make<View>(Rect(10, 20, 200, 200));
  auto inner = View::make<View>(Rect(5, 5, 50, 50));
  w->addSubview(outer);
  outer->addSubview(inner);
  // A null view stands for window coordinates. The origins add up: 1 + 5 + 10 = 16 across and 1 +
  // 5 + 20 = 26 down.
  EXPECT_EQ(inner->convertPointTo(Point(1, 1), nullptr), Point(16, 26));
  EXPECT_EQ(inner->convertPointFrom(Point(16, 26), nullptr), Point(1, 1));
  // A bounds origin is subtracted when going outwards, so the y below becomes 1 + 5 - 100 + 20 =
  // -74. The frame of the outer view stays where it was.
  outer->setBounds(Rect(0, 100, 200, 200));  // scrolled down by 100
  EXPECT_EQ(inner->convertPointTo(Point(1, 1), nullptr), Point(16, -74));
  // Scrolling moved inner to y -75 to -25 on the window, so the point that lay inside it before
  // now finds only outer, which still covers y 20 to 220.
  EXPECT_EQ(w->hitTest(Point(16, 26)), outer.get());
  EXPECT_EQ(w->hitTest(Point(16, 300)), w.get());  // below the outer view
}

// A landscape screen turned a quarter on a portrait window: touches and conversions go
// through the turn as the picture does.
TEST_F(ViewTest, TransformsTurnHitTestingAndConversions) {
  auto w = ShowWindow();
  auto screen = View::make<View>(Rect(0, 0, 480, 320));
  screen->setCenter(Point(160, 240));
  // The turn is about the centre set above. With that centre at (160, 240), the 480 by 320 view
  // covers x 0 to 320 and y 0 to 480 of the window; without the move it would stick out at the
  // sides.
  screen->setTransform(AffineTransform::rotation(M_PI / 2));
  auto button = View::make<View>(Rect(10, 10, 40, 44));
  w->addSubview(screen);
  screen->addSubview(button);
  // Each row gives one point in both spaces. For the button centre, (20, 22) plus the button's
  // origin (10, 10) is (30, 32) on the screen view, which lands at (320 - 32, 30) = (288, 30). The
  // far corner stays one point inside the 40 by 44 button because the same point is also
  // hit-tested.
  struct Case {
    const char* name;
    Point in_button;
    Point in_window;
  };
  // (x, y) in the turned screen lands at (320 - y, x) on the window.
  const Case kCases[] = {
      {"button centre", Point(20, 22), Point(288, 30)},
      {"button origin", Point(0, 0), Point(310, 10)},
      {"far corner", Point(39, 43), Point(267, 49)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Point p = button->convertPointTo(c.in_button, nullptr);
    // The cosine of a quarter turn is not exactly zero in floating point, so converted values are
    // compared with a tolerance.
    EXPECT_NEAR(c.in_window.x, p.x, 1e-9);
    EXPECT_NEAR(c.in_window.y, p.y, 1e-9);
    Point back = button->convertPointFrom(p, nullptr);
    EXPECT_NEAR(c.in_button.x, back.x, 1e-9);
    EXPECT_NEAR(c.in_button.y, back.y, 1e-9);
    EXPECT_EQ(button.get(), w->hitTest(c.in_window));
  }
  // Turned back, this is (30, 70) on the screen view: below the button, which ends at y 54, but
  // still on the view.
  EXPECT_EQ(screen.get(), w->hitTest(Point(250, 30))) << "left of the button when turned";
  EXPECT_EQ(screen.get(), w->hitTest(Point(300, 450))) << "turned, it reaches the window's foot";
  // A turned rectangle comes back upright with its sides swapped. The button spans y 10 to 54 on
  // the screen view, so its window x runs from 320 - 54 = 266 to 310, and 40 by 44 becomes 44 by
  // 40.
  Rect r = button->convertRectTo(button->bounds(), nullptr);
  EXPECT_NEAR(266, r.x(), 1e-9);
  EXPECT_NEAR(10, r.y(), 1e-9);
  EXPECT_NEAR(44, r.width(), 1e-9);
  EXPECT_NEAR(40, r.height(), 1e-9);
}

TEST_F(ViewTest, HitTestSkipsHiddenTransparentAndDisabledViews) {
  struct Case {
    const char* name;
    // Applied to a newly built child in every round, so no setting carries over into the next
    // case.
    std::function<void(View&)> change;
    bool hitsChild;
  };
  const Case kCases[] = {
      {"plain", [](View&) {}, true},
      {"hidden", [](View& v) { v.setHidden(true); }, false},
      {"alpha 0", [](View& v) { v.setAlpha(0); }, false},
      {"no interaction", [](View& v) { v.setUserInteractionEnabled(false); }, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto root = View::make<View>(Rect(0, 0, 100, 100));
    auto child = View::make<View>(Rect(10, 10, 20, 20));
    root->addSubview(child);
    c.change(*child);
    // A skipped child does not swallow the point: root covers (15, 15) too and becomes the answer.
    EXPECT_EQ(root->hitTest(Point(15, 15)), c.hitsChild ? child.get() : root.get());
  }
}

TEST_F(ViewTest, AutoresizingFollowsTheMask) {
  struct Case {
    const char* name;
    unsigned mask;
    Rect expect;
  };
  // The parent grows by 100 across and 50 down, and the flexible parts take up that growth.
  // Flexible size gives 80 + 100 by 80 + 50; flexible left and top margins move the origin to 10 +
  // 100 and 10 + 50. Two flexible side margins share the 100, so x is 10 + 50 = 60, while y stays
  // at 10 as nothing vertical is flexible.
  const Case kCases[] = {
      {"none", AutoresizingNone, Rect(10, 10, 80, 80)},
      {"flexible size", FlexibleWidth | FlexibleHeight, Rect(10, 10, 180, 130)},
      {"pinned right and bottom", FlexibleLeftMargin | FlexibleTopMargin, Rect(110, 60, 80, 80)},
      {"centred horizontally", FlexibleLeftMargin | FlexibleRightMargin, Rect(60, 10, 80, 80)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto root = View::make<View>(Rect(0, 0, 100, 100));
    auto child = View::make<View>(Rect(10, 10, 80, 80));
    child->setAutoresizingMask(c.mask);
    root->addSubview(child);
    // The resize is what triggers autoresizing, so the mask and the parent link have to be in
    // place before it.
    root->setFrame(Rect(0, 0, 200, 150));
    EXPECT_EQ(child->frame(), c.expect);
  }
}

// Counts layout passes and does nothing else in them, so the counter shows how often the loop ran
// layout for this view.
class CountingView : public View {
 public:
  using View::View;
  void layoutSubviews() override { ++layouts; }
  int layouts = 0;
};

TEST_F(ViewTest, LayoutRunsOnTheNextLoopTurnOnceForManyRequests) {
  auto w = ShowWindow();
  auto v = View::make<CountingView>(Rect(0, 0, 10, 10));
  w->addSubview(v);
  UITestDriver::settle();
  // Showing the window and adding the view may already have caused layout. The test settles that
  // first and then compares against this baseline, not against zero.
  int before = v->layouts;
  v->setNeedsLayout();
  // A resize is a layout request as well, so three requests are pending here and must merge into a
  // single pass.
  v->setFrame(Rect(0, 0, 20, 20));
  v->setNeedsLayout();
  EXPECT_EQ(v->layouts, before);
  // Advancing by zero seconds is enough, because the pending layout waits for a loop turn and not
  // for a delay.
  UITestDriver::advance(0);
  EXPECT_EQ(v->layouts, before + 1);
}

// A minimal text receiver: it agrees to become first responder and appends whatever is typed, so
// its text shows exactly what reached it.
class Field : public View {
 public:
  using View::View;
  bool canBecomeFirstResponder() const override { return true; }
  void insertText(const std::string& t) override { text += t; }
  std::string text;
};

TEST_F(ViewTest, FirstResponderIsResignedWhenItsBranchLeavesTheWindow) {
  auto w = ShowWindow();
  auto box = View::make<View>(Rect(0, 0, 100, 100));
  auto f = View::make<Field>(Rect(0, 0, 50, 20));
  box->addSubview(f);
  EXPECT_FALSE(f->becomeFirstResponder());  // not in a window yet
  w->addSubview(box);
  ASSERT_TRUE(f->becomeFirstResponder());
  EXPECT_TRUE(UITestDriver::type("你好"));
  EXPECT_EQ(f->text, "你好");
  // The ancestor is removed, not the field itself, so the window has to notice that its first
  // responder sits somewhere inside the departing branch. The local pointer keeps the field alive
  // for the checks below.
  box->removeFromSuperview();
  EXPECT_EQ(w->firstResponder(), nullptr);
  // With no first responder the driver reports that nobody took the text.
  EXPECT_FALSE(UITestDriver::type("x"));
  EXPECT_EQ(f->text, "你好");
}

TEST_F(ViewTest, AnimateAppliesAtOnceAndCompletesAfterTheDuration) {
  auto v = View::make<View>(Rect(0, 0, 10, 10));
  bool done = false;
  // The change block runs inside this call, so the new alpha can be read straight away. The
  // completion stores its argument, so done turns true only if the animation also reports that it
  // finished.
  View::animate(0.3, [&] { v->setAlpha(0.5); }, [&](bool finished) { done = finished; });
  EXPECT_EQ(v->alpha(), 0.5);
  EXPECT_FALSE(done);
  // The two steps add up to 0.29 and then 0.31 seconds, on either side of 0.3, so the test does
  // not depend on rounding at the exact end.
  UITestDriver::advance(0.29);
  EXPECT_FALSE(done);
  UITestDriver::advance(0.02);
  EXPECT_TRUE(done);
}

TEST_F(ViewTest, WindowsAreListedByLevelAndKeyMovesOnHide) {
  auto normal = ShowWindow();
  auto alert = View::make<Window>();
  alert->setWindowLevel(Window::kLevelAlert);
  alert->makeKeyAndVisible();
  auto bar = View::make<Window>();
  bar->setWindowLevel(Window::kLevelStatusBar);
  // Shown without being made key, so it joins the list while the alert keeps the key status. It is
  // also created after the alert yet listed before it, which shows that level decides and not
  // creation order.
  bar->setHidden(false);
  auto list = Application::shared().windows();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], normal.get());
  EXPECT_EQ(list[1], bar.get());
  EXPECT_EQ(list[2], alert.get());
  EXPECT_TRUE(alert->isKeyWindow());
  // The application lists windows without owning them: dropping this one reference destroys the
  // alert, and the key status has to pass to a remaining window.
  alert.reset();  // destroyed: no longer listed, no dangling key window
  EXPECT_EQ(Application::shared().windows().size(), 2u);
  EXPECT_NE(Application::shared().keyWindow(), nullptr);
}

TEST_F(ViewTest, DeviceVersionReadsOnlyTheLeadingNumber) {
  struct Case {
    const char* version;
    double expect;
  };
  // Reading stops where the number can no longer continue, so 6.1.3 gives 6.1. Text without a
  // leading number, the empty string included, gives 0.
  const Case kCases[] = {{"7.0", 7.0}, {"6.1.3", 6.1}, {"10", 10}, {"", 0}, {"beta", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    Device::setSystemVersion(c.version);
    EXPECT_DOUBLE_EQ(Device::systemVersionNumber(), c.expect);
  }
}

TEST_F(ViewTest, ScreenFactsFollowTheDeviceAndTheStatusBar) {
  struct Case {
    const char* name;
    // Plain function pointers suffice because the lambdas in the table capture nothing.
    void (*use)();
    Size points;
    const char* model;
    int resolution;
  };
  const Case kCases[] = {
      {"short phone", [] { Screen::usePhone(false); }, Size(320, 480), "iPhone", 2},
      {"short phone at scale 1", [] { Screen::usePhone(false, 1); }, Size(320, 480), "iPhone", 1},
      {"tall phone", [] { Screen::usePhone(true); }, Size(320, 568), "iPhone", 4},
      {"tablet", [] { Screen::useTablet(); }, Size(768, 1024), "iPad", 16},
  };
  Application& app = Application::shared();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.use();
    EXPECT_EQ(Screen::bounds(), Rect(Point(), c.points));
    EXPECT_EQ(Device::model(), c.model);
    EXPECT_EQ(Device::isPad(), std::string(c.model) == "iPad");
    EXPECT_EQ(Device::currentResolution(), c.resolution);
    // The window has to be created after the device switch, since it takes its default frame from
    // the current screen.
    EXPECT_EQ(View::make<Window>()->frame(), Screen::bounds()) << "a window without a frame fills the screen";
    app.setStatusBarHidden(false);
    EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, c.points.width, kStatusBarHeight));
    // The status bar takes its height off the top: the origin moves down by it and the height
    // shrinks by the same amount, so the bottom edge stays put.
    EXPECT_EQ(Screen::applicationFrame(), Rect(0, kStatusBarHeight, c.points.width, c.points.height - kStatusBarHeight));
    // The application object is shared by all rounds, so each one sets the bar both ways itself
    // and does not rely on what the last round left.
    app.setStatusBarHidden(true);
    EXPECT_TRUE(app.statusBarFrame().isEmpty());
    EXPECT_EQ(Screen::applicationFrame(), Screen::bounds());
  }
  Screen::reset();
  EXPECT_EQ(Screen::bounds().size, Size(320, 568));
  EXPECT_EQ(Screen::scale(), 2);
}

TEST_F(ViewTest, OpenURLRecordsOnlySchemesThatCanOpen) {
  Application& app = Application::shared();
  EXPECT_TRUE(app.openURL("https://example.com/a"));
  EXPECT_FALSE(app.openURL("quorbel://x"));
  app.allowURLScheme("quorbel");
  EXPECT_TRUE(app.openURL("quorbel://x"));
  EXPECT_FALSE(app.openURL("no scheme"));
  // The two refused calls leave no trace, and the opened URLs keep the order of the calls.
  EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.com/a", "quorbel://x"}));
}

TEST_F(ViewTest, OnlyHttpsLoopbackPagesAndDialURLsAreHandedOn) {
  Application& app = Application::shared();
  std::vector<std::string> handed;
  app.setURLHandOff([&handed](const std::string& url) { handed.push_back(url); });
  app.allowURLScheme("quorbel");
  // The return value tells only whether the scheme is accepted, so all of these succeed; the
  // hand-off applies the stricter rule. A dial URL needs the double slash and a non-empty number,
  // where a plus sign and percent escapes may appear but spaces, semicolons and the like may not.
  for (const char* url : {"https://example.com/i", "http://example.com/i", "quorbel://x", "tel:1",
                          "tel://+86%20123", "sms://6605", "tel://1;rm", "sms://", "tel://1 2",
                          "http://127.0.0.1:8080/files/p.html", "http://127.0.0.1.example.com/",
                          "http://localhost@example.com/"})
    EXPECT_TRUE(app.openURL(url)) << url;
  EXPECT_EQ(handed, (std::vector<std::string>{"https://example.com/i", "tel://+86%20123",
                                              "sms://6605", "http://127.0.0.1:8080/files/p.html"}));
  app.reset();
  EXPECT_TRUE(app.openURL("https://example.com/j"));
  EXPECT_EQ(4u, handed.size()) << "reset drops the hand-off";
  struct Case { const char* name; const char* url; };
  // The static function checks the URL itself, without relying on openURL having filtered it
  // first. Only refused URLs are listed, since an accepted one would start the real desktop
  // opener.
  const Case kRefused[] = {{"http", "http://example.com/"}, {"option-like", "-x"},
                           {"a host that begins like loopback", "http://127.0.0.1.example.com/"},
                           {"loopback as a user part", "http://localhost@example.com/"},
                           {"control byte", "https://example.com/\n--x"},
                           {"dial with a separator", "tel://12;rm"},
                           {"dial with letters", "sms://12ab"}};
  for (const Case& c : kRefused) EXPECT_FALSE(Application::OpenInDesktopBrowser(c.url)) << c.name;
}

// What this desktop cannot open (another app's scheme, a plain-http page elsewhere) is told to
// the owner instead of being dropped; and a hand-off whose opener fails says so, on the main
// loop, once xdg-open has given up.
TEST_F(ViewTest, WhatTheDesktopCannotOpenIsSaidSo) {
  Application& app = Application::shared();
  std::vector<std::string> handed, unopened;
  app.setURLHandOff([&handed](const std::string& url) { handed.push_back(url); });
  app.setURLUnopened([&unopened](const std::string& url) { unopened.push_back(url); });
  // An allowed scheme makes openURL succeed although the desktop has no way to open it, which is
  // exactly the case that goes to the unopened callback.
  app.allowURLScheme("quorbeljq");
  for (const char* url : {"https://example.com/i", "quorbeljq://open", "http://example.com/i", "tel://6605"})
    EXPECT_TRUE(app.openURL(url)) << url;
  EXPECT_EQ(handed, (std::vector<std::string>{"https://example.com/i", "tel://6605"}));
  EXPECT_EQ(unopened, (std::vector<std::string>{"quorbeljq://open", "http://example.com/i"}));
  EXPECT_FALSE(app.openURL("nothing://x"));
  EXPECT_EQ(2u, unopened.size()) << "a scheme nobody opens is refused, not reported";

  qx::test::TempDir bin;
  struct Case {
    const char* name;
    int exitCode;
    bool failed;
  };
  const Case kCases[] = {{"no handler for the URL", 3, true}, {"opened", 0, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The script creates this file when it runs. The exit code is part of the name, so the second
    // case cannot mistake the first case's file for its own.
    const std::string marker = bin / (std::string("ran-") + std::to_string(c.exitCode));
    ASSERT_TRUE(qx::test::WriteFile(bin / "xdg-open", "#!/bin/sh\n: > '" + marker + "'\nexit " +
                                                      std::to_string(c.exitCode) + "\n"));
    ASSERT_EQ(0, chmod((bin / "xdg-open").c_str(), 0700));
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.path().c_str(), 1);
    int failures = 0;
    const bool started = Application::OpenInDesktopBrowser("https://example.com/x", [&failures] { ++failures; });
    // PATH is restored before the assertion below, which would leave the test early on failure and
    // keep the changed value for later tests.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    // The opener's end reaches the main loop as a posted task: real time, polled; an opener
    // that succeeded has nothing to say, however long one listens after it ran.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A failure can be awaited through its callback. Success has no callback, so the marker file
    // is the sign that the opener ran.
    auto done = [&] { return c.failed ? failures > 0 : access(marker.c_str(), F_OK) == 0; };
    while (std::chrono::steady_clock::now() < until && !done()) {
      qx::RunLoop::Main().RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The marker appears before the script exits, so a wrong report could still be on its way. One
    // more wait and one more loop run catch that, and a second callback in the failing case too.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    qx::RunLoop::Main().RunPending();
    EXPECT_EQ(c.failed ? 1 : 0, failures);
  }
}

// The loopback rule reads the whole authority: what follows the host is a port of digits, then
// a path, query, fragment or the end; anything else names another host.
TEST_F(ViewTest, LoopbackPagesAreThisMachinesOnly) {
  struct Case {
    const char* name;
    const char* url;
    bool handed;
  };
  const Case kCases[] = {
      {"host alone", "http://127.0.0.1", true},
      {"port and path", "http://127.0.0.1:8080/files/p.html", true},
      {"port alone", "http://localhost:80", true},
      {"port then query", "http://localhost:8080?a=1", true},
      {"port then fragment", "http://[::1]:9#top", true},
      {"path", "http://localhost/x", true},
      {"port as a user part", "http://127.0.0.1:1@evil.example/", false},
      {"user and password", "http://localhost:pw@evil.example/", false},
      {"empty port before a user part", "http://[::1]:@evil.example", false},
      {"empty port", "http://127.0.0.1:/x", false},
      {"port with letters", "http://127.0.0.1:80x/", false},
      {"port too long", "http://127.0.0.1:123456/", false},
      {"look-alike host", "http://127.0.0.1.example.com/", false},
      {"loopback as a user part", "http://localhost@example.com/", false},
      {"backslash after the host", "http://127.0.0.1\\@evil.example/", false},
  };
  Application& app = Application::shared();
  std::vector<std::string> handed;
  app.setURLHandOff([&handed](const std::string& url) { handed.push_back(url); });
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Emptied in every round so that a size of one can only come from this URL.
    handed.clear();
    EXPECT_TRUE(app.openURL(c.url));
    EXPECT_EQ(c.handed, handed.size() == 1u);
    // Refused URLs are also tried on the static function directly; the accepted ones are not,
    // because that would start the desktop's opener.
    if (!c.handed) EXPECT_FALSE(Application::OpenInDesktopBrowser(c.url));
  }
  // The hand-off captures a local vector by reference, so it is dropped while that vector still
  // exists.
  app.reset();
}

// Views may be built ahead on a worker while no window holds them; one in a window is the
// main thread's alone, and debug builds stop at the first change from elsewhere.
TEST_F(ViewTest, WorkersBuildDetachedTreesOnly) {
  auto tree = View::make<View>(Rect(0, 0, 50, 50));
  // The join makes the worker's changes visible to the main thread before it reads the tree, so no
  // lock is needed.
  std::thread([&] {
    auto child = View::make<View>(Rect(1, 2, 3, 4));
    tree->addSubview(child);
    child->setFrame(Rect(5, 6, 7, 8));
    child->setNeedsLayout();
  }).join();
  ASSERT_EQ(1u, tree->subviews().size());
  EXPECT_EQ(Rect(5, 6, 7, 8), tree->subviews()[0]->frame());
  auto window = ShowWindow();
  window->addSubview(tree);  // joins the window on the main thread
  UITestDriver::settle();
  // The child was added before the tree had a window, so its window must be found through its
  // superviews or passed down when the tree joins.
  EXPECT_EQ(window.get(), tree->subviews()[0]->window());
}

#ifndef NDEBUG
TEST_F(ViewTest, AViewInAWindowChangedByAWorkerStopsDebugBuilds) {
  // This style runs the test again in a new process instead of only forking, which matters because
  // the checked statements start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto window = ShowWindow();
  auto shown = View::make<View>(Rect(0, 0, 50, 50));
  window->addSubview(shown);
  EXPECT_DEATH(std::thread([&] { shown->addSubview(View::make<View>()); }).join(),
               "off the main thread");
  // A death test runs its statement in a child process, so the check above left this process's
  // view unchanged and this one starts from the same state.
  EXPECT_DEATH(std::thread([&] { shown->setFrame(Rect(1, 1, 2, 2)); }).join(), "off the main thread");
}
#endif

}  // namespace
}  // namespace qx::ui::test

// The player screen on a real player loop and the loopback server: taps on the turned
// screen, play and pause, jumps, the slider, the size toggle, leaving and coming back,
// background and foreground through the application delegate, and the menu's favourite and
// like.
#include "iphone/Classes/QXPlayerControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "iphone/App/QuorbelAppDelegate.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXInfoCommentControl.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "libs/business_model/content/qxfavorites.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/player/avplayer.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/popupmenu.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Classes/liststest.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace {

using qx::ui::UITestDriver;

// Must match duration=40 in Clip(). The slider tests also write the length out as 40 and "0:40",
// so a new length has to be changed there too.
constexpr int kClipMs = 40000;

// A 40 s picture-only clip, key frame each second, made once per process.
const std::string& Clip() {
  // The lambda runs on the first call only, and its static TempDir keeps the file until the
  // process exits. If ffmpeg fails the path is empty, which SetUp turns into a failed assertion.
  static std::string path = [] {
    static qx::test::TempDir dir;
    std::string out = dir / "clip.mp4";
    // At rate=10, -g 10 puts a key frame on every tenth picture, that is one a second, and -bf 0
    // leaves out B-frames. A seek to a whole second such as 5000 ms therefore has a key frame to
    // land on.
    std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                      "testsrc=size=160x120:rate=10:duration=40 -c:v libx264 -preset ultrafast "
                      "-pix_fmt yuv420p -g 10 -bf 0 " + out;
    return qx::test::RunCommand(cmd, nullptr) == 0 ? out : std::string();
  }();
  return path;
}

using liststest::L;

// Two clocks run here: the main loop is on virtual time and moves only through
// UITestDriver::advance or the loop's own run calls, while the player loop plays in real time.
// Tests use WaitFor for the player's states and advance for timers and transitions of the
// interface.
class PlayerScreenTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    ASSERT_FALSE(Clip().empty()) << "ffmpeg could not make the clip";
    root_ = std::make_unique<qx::test::TempDir>();
    qx::SetDataRoot(root_->path());
    audio_ = *root_ / "audio.raw";
    // SDL takes its audio driver from the environment when audio is opened, so both variables are
    // set before a player loop can start. The disk driver writes the sound to a file, and no sound
    // device is needed.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audio_.c_str(), 1);
    qx::ui::Application::shared().reset();
    qx::ui::Screen::reset();
    qx::ui::Screen::usePhone(false);  // 320 x 480: the landscape width is 480
    qx::ui::Device::reset();
    qx::ui::ClearScriptedAlertAnswers();
    qx::Reachability::ResetForTesting();
    // These singletons outlive a test, so they are reset before the values below are stored in
    // them. TearDown resets them again for whatever runs next in the process.
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    // The settings and the connection manager are both given the server's address below, so it has
    // to be running by then.
    ASSERT_TRUE(server_.Start());
    QXSettings* s = QXSettings::GetInstance();
    s->SetServerUrl(server_.Url("/learn").c_str());
    s->SetCustomer("demo");
    s->SetUserName("alice");
    s->SetPlayMode(0);
    QXNetConnMgr::Instance()->SetLearningServer(server_.Url("/learn"));
    QXGlobal::TheOne()->SetSessionID(QXString("S1"));
    delegate_ = std::make_unique<QuorbelAppDelegate>();
    qx::ui::Application::shared().setDelegate(delegate_.get());
    window_ = qx::ui::View::make<qx::ui::Window>();
    window_->makeKeyAndVisible();
    // An empty root controller sits under the player screen, so there is something to pop back to.
    // A stack of size 1 therefore means that the player screen has been left.
    nav_ = std::make_shared<qx::ui::NavigationController>(std::make_shared<qx::ui::ViewController>());
    window_->setRootViewController(nav_);
    Settle();
  }
  // Takes things down from the outside in: menu, screen, player loop, window, delegate, then the
  // server and the shared singletons. The screen goes while its window and delegate still exist.
  void TearDown() override {
    qx::ui::PopupMenu* menu = qx::ui::PopupMenu::current();
    if (menu) menu->dismiss();
    // This drops only one of the screen's owners. The navigation stack holds the other until the
    // pop below, and the two virtual seconds after it let delayed work finish.
    screen_.reset();
    if (nav_) nav_->popToRootViewController(false);
    UITestDriver::advance(2);
    // The loop is ended before the window goes, and the Settle after it runs whatever the loop had
    // already posted to the main loop.
    PlayerLoopQuit();
    Settle();
    window_->setRootViewController(nullptr);
    nav_.reset();
    window_.reset();
    qx::ui::Application::shared().setDelegate(nullptr);
    delegate_.reset();
    qx::ui::ModalChoiceView::dismissAll();
    qx::ui::Application::shared().reset();
    QXFavorites::GetInstance()->Clear();
    server_.Stop();
    QXNetConnMgr::Instance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXGlobal::TheOne()->ResetForTesting();
    LoopTest::TearDown();
  }

  // Runs what is due now, without moving the clock.
  static void Settle() {
    // Several passes, because a task that runs may post another one. A longer chain of posts may
    // need a second Settle.
    for (int i = 0; i < 5; i++) qx::RunLoop::Main().RunPending();
  }
  // The player loop runs in real time: polls it, running the main loop's tasks in between.
  static bool WaitFor(const std::function<bool()>& done, double seconds = 20) {
    // The limit is measured on the real clock, as the player needs real time to get anywhere.
    // Virtual time stands still meanwhile, so a test that also needs a timer of the interface to
    // fire has to call advance itself.
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      Settle();
      if (done()) {
        // The loop sets the state just before it posts the report: let the report land.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Settle();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Settle();
    // One last look after the deadline, for a condition that came true during the final sleep or
    // in the Settle just above.
    return done();
  }

  // The defaults give a course whose url is the local clip, so playing needs no request to the
  // server. The model decides the like's command: 0 sends 250 and 1 sends 251, as
  // LikeSendsOnceAndAnswersByResult checks.
  TBrowserItem Record(int model = 0, const char* type = "video/3mv") {
    TBrowserItem r;
    std::strcpy(r.id, "w1");
    std::strcpy(r.flag, "course");
    std::strcpy(r.title, "Clip");
    std::strncpy(r.type, type, sizeof r.type - 1);
    std::strncpy(r.url, Clip().c_str(), sizeof r.url - 1);
    r.model = model;
    return r;
  }

  // Pushes a player screen for the record and waits until it plays.
  QXPlayerControl* Open(const TBrowserItem& r) {
    // The record is set before the push, so the screen already has its item when it appears. The
    // pointer returned is not an owner: it stays good while screen_ or the navigation stack holds
    // the screen, and another Open replaces screen_. The checks are EXPECT since ASSERT cannot be
    // used in a function that returns a value.
    screen_ = qx::ui::ViewController::make<QXPlayerControl>();
    EXPECT_TRUE(screen_->setItem(&r));
    nav_->pushViewController(screen_, false);
    Settle();
    EXPECT_TRUE(WaitFor([&] { return State() == kStatePlaying; }));
    Settle();
    return screen_.get();
  }
  // Gives -1 while the screen has no player, so it can be polled from the moment of the push.
  // Position has no such check and may be called only once the player exists.
  int State() const { return screen_->playUtil() ? screen_->playUtil()->State() : -1; }
  int Position() const { return screen_->playUtil()->GetPosition(); }
  // Seeks as the core does and waits for playing again.
  void SeekTo(int ms) {
    // Goes straight to the player, past the buttons and the slider. A failed ASSERT here leaves
    // only this helper, not the test that called it.
    screen_->playUtil()->SetPosition(ms);
    ASSERT_TRUE(WaitFor([&] { return State() == kStatePlaying; }));
  }
  // Recognises a notice by its structure: a Label directly inside an ImageView that is not hidden.
  // The whole tree is walked, the last match wins, and an empty string means that no notice is
  // shown.
  static std::string NoticeText(QXPlayerControl* s) {
    std::string text;
    std::function<void(qx::ui::View*)> walk = [&](qx::ui::View* v) {
      if (std::string(v->className()) == "Label" && v->superview() &&
          std::string(v->superview()->className()) == "ImageView" && !v->superview()->isHidden())
        text = v->displayText();
      for (const auto& c : v->subviews()) walk(c.get());
    };
    walk(s->view());
    return text;
  }

  // Members are destroyed in reverse order, so with root_ first the data directory outlives the
  // server, the delegate and the screens.
  std::unique_ptr<qx::test::TempDir> root_;
  std::string audio_;
  qx::test::TestServer server_;
  std::unique_ptr<QuorbelAppDelegate> delegate_;
  std::shared_ptr<qx::ui::Window> window_;
  std::shared_ptr<qx::ui::NavigationController> nav_;
  std::shared_ptr<QXPlayerControl> screen_;
};

TEST(PlayerScreenText, TimesAndTheOfflineFormat) {
  struct TimeCase {
    int ms;
    const char* text;
  };
  // Part seconds are cut off, not rounded (59999 ms is 0:59), and a negative time counts as 0.
  // Minutes are not carried into hours: 3725000 ms is 3725 s, or 62 x 60 + 5, shown as 62:05.
  const TimeCase kTimes[] = {{0, "0:00"}, {59999, "0:59"}, {60000, "1:00"}, {3725000, "62:05"}, {-5, "0:00"}};
  for (const TimeCase& c : kTimes) EXPECT_EQ(c.text, QXPlayerControl::FormatTime(c.ms)) << c.ms;
  struct FormatCase {
    const char* name;
    const char* format;
    const char* expect;
  };
  // The name is put in only when the format has exactly one conversion and that is %@ or %s. In
  // the other rows the format comes back as it was, so a translated text with an unexpected
  // placeholder is never filled with the wrong argument.
  const FormatCase kFormats[] = {
      {"one object placeholder", "离线状态下不支持%@", "离线状态下不支持赞"},
      {"one string placeholder", "offline: %s!", "offline: 赞!"},
      {"none", "offline", "offline"},
      {"two", "%@ and %@", "%@ and %@"},
      {"another conversion", "%d%@", "%d%@"},
      {"a bare percent", "100%", "100%"},
  };
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, QXPlayerControl::OfflineText(c.format, "赞"));
  }
}

TEST_F(PlayerScreenTest, ItemsOfOtherTypesAreRefused) {
  struct Case {
    const char* type;
    bool taken;
    int mode;
  };
  // The type alone decides whether a record is taken and which mode the screen gets. The mode in
  // the refused rows is a filler that is not compared, and each row has a new screen so no mode is
  // left over from the row before.
  const Case kCases[] = {{"video/3mv", true, 2}, {"audio/3ma", true, 5}, {"audio/aac", true, 12},
                         {"text/html", false, 0}, {"video/mp4", false, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    auto s = qx::ui::ViewController::make<QXPlayerControl>();
    TBrowserItem r = Record(0, c.type);
    EXPECT_EQ(c.taken, s->setItem(&r));
    if (c.taken) {
      EXPECT_EQ(c.mode, s->mode());
    }
  }
  auto s = qx::ui::ViewController::make<QXPlayerControl>();
  EXPECT_FALSE(s->setItem(nullptr));
  // The session id goes only to the learning server's addresses.
  TBrowserItem r = Record();
  std::string onServer = server_.Url("/learn/v.3mv");
  std::strncpy(r.url, onServer.c_str(), sizeof r.url - 1);
  ASSERT_TRUE(s->setItem(&r));
  // S1 is the session id stored in SetUp, and the address lies under the /learn root given there
  // as the learning server. The other host below must get its address back unchanged, with nothing
  // appended.
  EXPECT_NE(std::string::npos, s->url().find("sid=S1")) << s->url();
  s->startPlay("http://elsewhere.example/v.mp4");
  EXPECT_EQ("http://elsewhere.example/v.mp4", s->url());
}

TEST_F(PlayerScreenTest, TapsOnTheTurnedScreenReachItsButtons) {
  QXPlayerControl* s = Open(Record());
  // In an affine transform b is the sine of the angle, so 1 stands for 90 degrees.
  EXPECT_NEAR(1, s->screenView()->transform().b, 1e-9) << "a quarter turn";
  EXPECT_EQ(s, delegate_->playerController);
  // Every control lies inside the portrait window once turned.
  for (qx::ui::View* v : std::initializer_list<qx::ui::View*>{s->playButton(), s->nextButton(), s->fullButton()}) {
    // Converting to a null view gives window coordinates, in which the turned controls must fit
    // the 320 point width. The extra 0.01 absorbs rounding in the rotation.
    qx::ui::Rect r = v->convertRectTo(v->bounds(), nullptr);
    EXPECT_GE(r.x(), 0);
    EXPECT_LE(r.maxX(), 320.01);
  }
  // tap returns the view that was hit. Comparing it with the button shows that hit testing follows
  // the rotation, which calling the button's action directly would not.
  EXPECT_EQ(s->playButton(), UITestDriver::tap(s->playButton()));
  ASSERT_TRUE(WaitFor([&] { return State() == kStatePaused; }));
  EXPECT_TRUE(s->userPaused());
  EXPECT_FALSE(s->slider()->isEnabled());
  EXPECT_FALSE(s->timerRunning());
  EXPECT_EQ(s->playButton(), UITestDriver::tap(s->playButton()));
  ASSERT_TRUE(WaitFor([&] { return State() == kStatePlaying; }));
  EXPECT_TRUE(s->timerRunning());
  // The button shows what a tap would do next, so the pause picture belongs to the playing state.
  EXPECT_EQ(qx::ui::Image::named("pause_n"), s->playButton()->imageForState(qx::ui::StateNormal));
  EXPECT_EQ("0:40", s->totalTimeLabel()->displayText());
  // A tap on the picture (no control) hides both bars, a second shows them.
  UITestDriver::tap(s->movieView());
  EXPECT_TRUE(s->controlBar()->isHidden());
  EXPECT_TRUE(s->titleBar()->isHidden());
  UITestDriver::tap(s->movieView());
  EXPECT_FALSE(s->controlBar()->isHidden());
}

TEST_F(PlayerScreenTest, JumpsStopAtBothEnds) {
  QXPlayerControl* s = Open(Record());
  struct Case {
    const char* name;
    int from;
    bool forward;
    int expect;
  };
  // A jump is 15 s and is held within the clip: 5000 - 15000 gives 0, and 30000 + 15000 gives
  // 40000. An expect of -1 means that the target is worked out from the position just before the
  // tap.
  const Case kCases[] = {
      {"back from 5 s goes to 0", 5000, false, 0},
      {"forward 10 s before the end goes to the end", kClipMs - 10000, true, kClipMs},
      {"forward from 10 s", 10000, true, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SeekTo(c.from);
    // Read after the seek instead of taken from c.from, because the clip plays on in real time and
    // may have moved a little.
    int before = Position();
    UITestDriver::tap(c.forward ? s->nextButton() : s->preButton());
    int expect = c.expect >= 0 ? c.expect : before + 15000;
    EXPECT_NEAR(expect, Position(), 200) << "the target while the seek runs";
    // Waits for the seek to be over, not for playing, since the jump to the very end leads to the
    // ended state.
    ASSERT_TRUE(WaitFor([&] { return State() != kStateSeeking; }));
    if (State() == kStateEnded) {  // past the end the core rewinds; play again for the next row
      s->onPlayPause();
      ASSERT_TRUE(WaitFor([&] { return State() == kStatePlaying; }));
    }
  }
}

TEST_F(PlayerScreenTest, SliderSeeksAndSizeToggles) {
  QXPlayerControl* s = Open(Record());
  QXPlayerSlider* slider = s->slider();
  // The slider counts in seconds while the player counts in milliseconds, so the 40000 ms clip
  // gives a maximum of 40.
  EXPECT_EQ(40, slider->maximumValue());
  // 12 s of 40 along the slider's width, tapped through the turned screen.
  double x = slider->bounds().width() * 12.0 / 40.0;
  UITestDriver::tapAt(slider, qx::ui::Point(x, 15));
  EXPECT_NEAR(12000, Position(), 100);
  ASSERT_TRUE(WaitFor([&] { return State() == kStatePlaying; }));
  // The progress timer shows where playing got to.
  UITestDriver::advance(1.2);
  std::string shown = s->currentTimeLabel()->displayText();
  EXPECT_TRUE(shown == "0:12" || shown == "0:13") << shown;
  EXPECT_NEAR(Position() / 1000, s->slider()->value(), 1.01);

  struct Case {
    const char* name;
    qx::ui::Rect frame;
    bool full;
  };
  // Each row gives the state after one more tap. Note the sense of the flag: isFullScreen() is
  // false at 480 x 320 and true at 320 x 240.
  const Case kCases[] = {
      {"large", qx::ui::Rect(0, 0, 480, 320), false},
      {"small again", qx::ui::Rect(80, 40, 320, 240), true},
  };
  // The small picture is centred on the 480 x 320 screen: (480 - 320) / 2 = 80 and (320 - 240) / 2
  // = 40.
  EXPECT_EQ(qx::ui::Rect(80, 40, 320, 240), s->movieView()->frame()) << "starts small";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s->fullButton(), UITestDriver::tap(s->fullButton()));
    EXPECT_EQ(c.frame, s->movieView()->frame());
    EXPECT_EQ(c.full, s->isFullScreen());
  }
}

// The slider is a control of the bar: dragging its thumb seeks there and leaves the bars
// shown, whether the finger ends on the slider or has slipped off it, and a drag over it while
// paused (the slider off) neither seeks nor hides them.
TEST_F(PlayerScreenTest, DraggingTheSliderKeepsTheBars) {
  QXPlayerControl* s = Open(Record());
  QXPlayerSlider* slider = s->slider();
  const double w = slider->bounds().width();
  // Start and end are given in seconds along the slider, so 5 to 20 runs from an eighth to half of
  // its width. The driver wants the movement in window directions, and the screen is turned, so
  // both points are converted first: a move along the slider is a vertical one in the window.
  auto drag = [&](double fromSec, double toSec, double offDy) {
    qx::ui::Point a = slider->convertPointTo(qx::ui::Point(w * fromSec / 40, 15), nullptr);
    qx::ui::Point b = slider->convertPointTo(qx::ui::Point(w * toSec / 40, 15 + offDy), nullptr);
    UITestDriver::drag(slider, qx::ui::Point(w * fromSec / 40, 15), b.x - a.x, b.y - a.y, 0.4);
  };
  struct Case {
    const char* name;
    double offDy;
  };
  // An offDy of 40 ends the finger at y = 55 in the slider's coordinates, 40 points to the side of
  // the line it started on, while its place along the slider still counts.
  const Case kCases[] = {{"ending on the slider", 0}, {"ending beside it", 40}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    drag(5, 20, c.offDy);
    EXPECT_FALSE(s->controlBar()->isHidden());
    EXPECT_FALSE(s->titleBar()->isHidden());
    ASSERT_TRUE(WaitFor([&] { return State() == kStatePlaying; }));
    // The wide tolerance allows for the real time the clip plays between the seek and this check.
    EXPECT_NEAR(20000, Position(), 1500);
  }
  s->onPlayPause();
  ASSERT_TRUE(WaitFor([&] { return State() == kStatePaused; }));
  // The slider is off while paused, so this position has to survive the drag from 25 to 35 s.
  const int paused = Position();
  drag(25, 35, 0);
  EXPECT_FALSE(s->controlBar()->isHidden()) << "a drag over the slider is no tap on the picture";
  EXPECT_NEAR(paused, Position(), 100);
}

// At the end the screen shows the whole length played, the same every time: the elapsed time
// equals the total and the slider stands at its end.
TEST_F(PlayerScreenTest, TheEndShowsTheWholeLength) {
  QXPlayerControl* s = Open(Record());
  // Leaves 1.5 s of clip, which are really played so that the end comes from the player itself.
  // The next test calls the handler by hand instead.
  SeekTo(kClipMs - 1500);
  ASSERT_TRUE(WaitFor([&] { return State() == kStateEnded; }, 30));
  EXPECT_EQ("0:40", s->totalTimeLabel()->displayText());
  EXPECT_EQ("0:40", s->currentTimeLabel()->displayText());
  EXPECT_EQ(40, s->slider()->value());
  UITestDriver::advance(2);
  EXPECT_EQ("0:40", s->currentTimeLabel()->displayText()) << "no later tick moves it";
}

TEST_F(PlayerScreenTest, EndedShowsPlayStopsTheTimerAndTheSlider) {
  QXPlayerControl* s = Open(Record());
  ASSERT_TRUE(s->timerRunning());
  // The new state comes first, the old one second. The player goes on playing: only the screen's
  // own reaction is looked at, without waiting for the end of the clip.
  s->onStateChange(kStateEnded, kStatePlaying);
  EXPECT_EQ(qx::ui::Image::named("play_n"), s->playButton()->imageForState(qx::ui::StateNormal));
  EXPECT_FALSE(s->timerRunning());
  EXPECT_FALSE(s->slider()->isEnabled());
}

TEST_F(PlayerScreenTest, LeavingAndComingBackKeepsTheUsersChoice) {
  QXPlayerControl* s = Open(Record());
  struct Case {
    const char* name;
    bool user_paused;
    int away, back;  // states while the comment list is shown, and after coming back
  };
  const Case kCases[] = {
      {"paused stays paused", true, kStatePaused, kStatePaused},
      {"playing pauses while away", false, kStatePaused, kStatePlaying},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both rows use the same screen, so the button is pressed only when the user's choice has to
    // change. The first row pauses, and the second starts from that pause and resumes.
    if (c.user_paused != s->userPaused()) {
      s->onPlayPause();
      ASSERT_TRUE(WaitFor([&] { return State() == (c.user_paused ? kStatePaused : kStatePlaying); }));
    }
    s->gotoCommentList();
    Settle();
    UITestDriver::advance(1);
    ASSERT_TRUE(dynamic_cast<QXInfoCommentControl*>(nav_->topViewController()));
    // The list takes the opener's request for a first load.
    EXPECT_EQ("", qx::UserDefaults::Standard().GetString("CommentReplyAdd"));
    // In the second row the player is paused although the user did not ask for it. The screen must
    // keep this pause apart from userPaused(), or it could not tell on return whether to play on.
    ASSERT_TRUE(WaitFor([&] { return State() == c.away; }));
    nav_->popViewController(false);
    Settle();
    ASSERT_TRUE(WaitFor([&] { return State() == c.back; }));
    // Give a wrong resume the time to show.
    for (int i = 0; i < 20; i++) WaitFor([] { return false; }, 0.01);
    EXPECT_EQ(c.back, State());
    EXPECT_EQ(c.back == kStatePlaying, s->timerRunning());
  }
}

TEST_F(PlayerScreenTest, BackgroundAndForegroundThroughTheDelegate) {
  QXPlayerControl* s = Open(Record());
  qx::ui::Application& app = qx::ui::Application::shared();
  // The screen itself is not called, so the pause here and the resume below must reach it by way
  // of the delegate.
  delegate_->willResignActive(app);
  EXPECT_TRUE(WaitFor([&] { return State() == kStatePaused; }));
  EXPECT_FALSE(s->timerRunning());
  delegate_->didBecomeActive(app);
  Settle();
  EXPECT_TRUE(WaitFor([&] { return State() == kStatePlaying; }));
  EXPECT_TRUE(s->timerRunning());
  // Once the loop has quit nobody takes the event: onPause must not wait for it.
  PlayerLoopQuit();
  s->onPause();
  EXPECT_FALSE(PlayerLoopRunning());
  EXPECT_FALSE(s->timerRunning());
}

TEST_F(PlayerScreenTest, MenuFavouriteTwice) {
  QXPlayerControl* s = Open(Record());
  // The second round adds the same record again and must be told that it is there already.
  // TearDown clears the favourites, so the first round starts without it whatever test ran before.
  const char* kExpect[] = {"favoritesuccess", "favoritehave"};
  for (const char* key : kExpect) {
    SCOPED_TRACE(key);
    s->showChoiceList();
    ASSERT_TRUE(qx::ui::PopupMenu::current());
    qx::ui::View* row = UITestDriver::find("Button", L("addsave"));
    ASSERT_TRUE(row);
    UITestDriver::tap(row);
    EXPECT_EQ(L(key), NoticeText(s));
  }
}

TEST_F(PlayerScreenTest, LikeSendsOnceAndAnswersByResult) {
  struct Case {
    const char* name;
    int model;
    const char* command;
    int err;       // the server's errno
    bool cut;      // the connection is cut instead
    const char* notice;  // null: the failure's own text
    bool rated_after;
  };
  // A like that the server answers with -14 still leaves the item rated, since the server has it
  // already. Only a cut connection takes the mark away, and then the user may try again.
  const Case kCases[] = {
      {"courseware", 1, "251", 0, false, "lovesuccess", true},
      {"course", 0, "250", 0, false, "lovesuccess", true},
      {"course liked before", 0, "250", -14, false, "onlyloveonce", true},
      {"cut connection", 0, "250", 0, true, nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    server_.ClearFaults();
    QXPlayerControl* s = Open(Record(c.model));
    // A cut is held until the like's mark is seen: the tap runs the loop, and on a loaded
    // machine a failure answered at once came back within it and took the mark away first.
    if (c.cut)
      server_.FailCommand(c.command, qx::test::Fault::Silence());
    else
      server_.QueueReply(c.command, "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"" +
                                        std::string(c.command) + "\" errno=\"" + std::to_string(c.err) +
                                        "\" rating=\"3\"/>");
    s->showChoiceList();
    qx::ui::View* row = UITestDriver::find("Button", L("love"));
    ASSERT_TRUE(row);
    UITestDriver::tap(row);
    // The mark is set before any answer arrives, so a second tap in the meantime has nothing to
    // send.
    EXPECT_TRUE(s->isRated()) << "set at once";
    if (c.cut) {
      // The request must have reached the server before the connection is released, otherwise
      // there would be no held request to cut.
      ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] {
        for (const auto& r : server_.Requests())
          if (r.Command() == c.command) return true;
        return false;
      }, 30));
      // Dropping is switched on before the held connection is let go. The other way round, a quick
      // retry could find no fault set and be answered.
      server_.FailCommand(c.command, qx::test::Fault::Drop(), qx::test::TestServer::kForever);
      server_.ReleaseSilent();  // closes the held connection unanswered; retries are dropped
    }
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return !NoticeText(s).empty(); }, 30));
    // At least one, not exactly one, because a cut request may have been retried.
    ASSERT_GE(server_.RequestCount(), 1u);
    EXPECT_EQ(c.command, server_.LastRequest().Command());
    std::string notice = NoticeText(s);
    if (c.notice) {
      EXPECT_EQ(L(c.notice), notice);
    } else {
      // The failure's text is not fixed here. It must only exist and must not claim that the item
      // was liked before.
      EXPECT_NE(L("onlyloveonce"), notice);
      EXPECT_FALSE(notice.empty());
    }
    EXPECT_EQ(c.rated_after, s->isRated());
    // A second like: sent again only when the first did not reach the server.
    size_t before = server_.RequestCount();
    // Lifts the lasting drop so that the second like of the cut row can get through to the reply
    // queued next.
    server_.ClearFaults();
    if (!c.rated_after)
      server_.QueueReply(c.command, "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"" +
                                        std::string(c.command) + "\" errno=\"0\" rating=\"3\"/>");
    s->gotoLike();
    if (!c.rated_after) {
      ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return server_.RequestCount() > before; }, 30));
      ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return s->isRated() && NoticeText(s) == L("lovesuccess"); }, 30));
    } else {
      Settle();
      EXPECT_EQ(before, server_.RequestCount());
    }
    // Popping and then resetting screen_ lets go of both owners, so the next row starts with a new
    // screen that has no rating.
    nav_->popViewController(false);
    UITestDriver::advance(1);
    screen_.reset();
    Settle();
  }
}

}  // namespace

namespace {

// RGB565, little endian: left half red, right half blue.
std::vector<unsigned char> RedBlue(int w, int h) {
  // Two bytes a pixel. The size_t cast makes the whole product be computed in size_t instead of
  // int.
  std::vector<unsigned char> px(size_t(w) * h * 2);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // RGB565 keeps red in the top five bits (0xF800) and blue in the lowest five (0x001F). With
      // the low byte stored first, a red pixel is 00 F8 in memory. At a width of 320, column 159
      // is the last red one.
      uint16_t v = x < w / 2 ? 0xF800 : 0x001F;
      px[(size_t(y) * w + x) * 2] = uint8_t(v & 0xff);
      px[(size_t(y) * w + x) * 2 + 1] = uint8_t(v >> 8);
    }
  return px;
}

TEST_F(PlayerScreenTest, TheScreensPictureShowsTheFrameOnItsSurface) {
  QXPlayerControl* s = Open(Record());
  s->onPlayPause();  // no more pictures from the loop
  ASSERT_TRUE(WaitFor([&] { return State() == kStatePaused; }));
  std::vector<unsigned char> px = RedBlue(320, 240);
  // The frame has the same size as the small picture, 320 x 240, so a point on the surface is the
  // same point in the frame.
  s->drawFrame(px.data(), 320, 240);
  UITestDriver::settle();
  // Draws the whole window at scale 1, so window coordinates can be used directly as pixel
  // positions below.
  qx::ui::ImagePtr shot = qx::ui::RenderView(*window_, 1);
  ASSERT_TRUE(shot);
  struct Probe {
    const char* name;
    qx::ui::Point on_surface;  // in the surface's own coordinates (320 x 240, landscape)
    bool red;
  };
  // The points keep clear of column 160, where the colours meet, and of the bars laid over the
  // picture. A mirrored picture or a turn the wrong way would swap red and blue.
  const Probe kProbes[] = {
      {"left quarter", qx::ui::Point(80, 120), true},
      {"right quarter", qx::ui::Point(240, 120), false},
      {"near the top left corner", qx::ui::Point(12, 12), true},
      {"near the right edge, above the control bar", qx::ui::Point(308, 150), false},
  };
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(p.name);
    qx::ui::Point w = s->movieView()->convertPointTo(p.on_surface, nullptr);
    qx::ui::Color c = shot->pixelAt(int(w.x), int(w.y));
    EXPECT_NEAR(p.red ? 1 : 0, c.r(), 0.05);
    EXPECT_NEAR(p.red ? 0 : 1, c.b(), 0.05);
  }
}

TEST_F(PlayerScreenTest, ErrorIsShownOnceAndOpenersGetTheirScreens) {
  QXPlayerControl* s = Open(Record(1));
  // Two different errors in a row, so the single alert expected below shows that the second is
  // held back even when its code differs.
  s->onPlayerError(kPlayerErrorRead);
  s->onPlayerError(kPlayerErrorConnection);
  Settle();
  auto shown = qx::ui::ModalChoiceView::visible();
  ASSERT_EQ(1u, shown.size());
  qx::ui::ModalChoiceView::dismissAll();

  s->setClassid("c9");
  s->gotoCommentList();
  UITestDriver::advance(1);
  auto* comments = dynamic_cast<QXInfoCommentControl*>(nav_->topViewController());
  ASSERT_TRUE(comments);
  // The class id set on the screen becomes the list's course id, while the record's flag and id
  // arrive as its type and courseware id.
  EXPECT_EQ("c9", comments->courseId());
  EXPECT_EQ("course", comments->type());
  EXPECT_EQ("w1", comments->coursewareId());
  ASSERT_TRUE(comments->browserItem()) << "a copy of the record";
  EXPECT_STREQ(s->item().id, comments->browserItem()->id);
  nav_->popViewController(false);
  UITestDriver::advance(1);

  s->gotoShare();
  UITestDriver::advance(1);
  // The window's root hosts what its screens present.
  qx::ui::ViewController* host = s->presentedViewController() ? static_cast<qx::ui::ViewController*>(s) : nav_.get();
  auto* wrapper = dynamic_cast<qx::ui::NavigationController*>(host->presentedViewController());
  ASSERT_TRUE(wrapper);
  auto* im = dynamic_cast<QXInteractViewController*>(wrapper->topViewController());
  ASSERT_TRUE(im);
  ASSERT_TRUE(im->sharedItem());
  EXPECT_STREQ("w1", im->sharedItem()->id);
  EXPECT_NE(&s->item(), im->sharedItem()) << "its own copy";
  host->dismissViewController(false);
  UITestDriver::advance(1);
}

TEST_F(PlayerScreenTest, ASecondScreenStopsTheRunningLoopFirst) {
  Open(Record());
  // Keeps the first screen alive past the second Open, which replaces screen_. From then on
  // State() speaks of the second one.
  std::shared_ptr<QXPlayerControl> first = screen_;
  QXPlayerControl* second = Open(Record());
  ASSERT_NE(first.get(), second);
  EXPECT_EQ(kStatePlaying, State()) << "the second plays on a loop of its own";
  EXPECT_TRUE(PlayerLoopRunning());
  // The first, freed later, leaves the second's loop alone.
  nav_->setViewControllers({nav_->viewControllers().front(), screen_}, false);
  UITestDriver::advance(1);
  first.reset();
  Settle();
  EXPECT_TRUE(PlayerLoopRunning());
  // A loop that runs might still belong to nobody, so the second screen's player must also still
  // obey a command.
  screen_->playUtil()->Pause();
  EXPECT_TRUE(WaitFor([&] { return State() == kStatePaused; }));
}

// The title bar's arrow and a desktop's back key both leave the screen, whose loop then ends;
// the next screen plays on a loop of its own. Other keys are not the screen's.
TEST_F(PlayerScreenTest, TheArrowAndTheBackKeyLeaveAndEndTheLoop) {
  struct Case {
    const char* name;
    std::function<void(QXPlayerControl*)> leave;
  };
  const Case kCases[] = {
      {"the arrow",
       [](QXPlayerControl* s) { UITestDriver::tap(s->titleBar()->item().leftBarButtonItem()->customView().get()); }},
      {"the back key", [](QXPlayerControl*) { EXPECT_TRUE(UITestDriver::pressKey(qx::ui::Key::Escape)); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXPlayerControl* s = Open(Record());
    ASSERT_EQ(kStatePlaying, State());
    // False means that nobody took the key. It is sent while the screen is still on top, so the
    // refusal is the screen's own.
    EXPECT_FALSE(UITestDriver::pressKey(qx::ui::Key::PageDown));
    c.leave(s);
    UITestDriver::advance(1);
    EXPECT_EQ(1u, nav_->viewControllers().size());
    // After the pop this is the fixture's last hold on the screen. Letting go of it comes before
    // the check that the loop has ended.
    screen_.reset();
    Settle();
    EXPECT_FALSE(PlayerLoopRunning());
  }
}

}  // namespace

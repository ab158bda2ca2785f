// tool: result-code texts, notices that replace each other and go after a second, the
// loading view's placement and removal, the waiting alert, overlay and box, the modal
// message box answered inside its nested loop, flags and text mappings.
#include "iphone/Classes/Common/tool.h"

#include <cmath>

#include "iphone/Classes/Common/CustomBGAlert.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "tests/iphone/Classes/uifoundtest.h"

namespace uifound_test {
namespace {

using namespace qx::ui;

using ToolTest = UIFoundTest;

// Each row goes from code to key to displayed text. Codes without an entry of their own, 0 and 4
// among them, end in the same text as -1, so a caller must not use ShowError to report success.
TEST_F(ToolTest, ShowErrorShowsTheTextOfEachCodeAndUnknownErrorOtherwise) {
  struct Case { const char* name; int code; const char* text; };
  const Case kCases[] = {
      {"no network",          1,   "网络连接失败，请检查网络设置"},
      {"time-out",            2,   "网络连接超时，请稍后再试"},
      {"part of the data",    3,   "只收到部分数据"},
      {"format",              5,   "不支持的格式"},
      {"unknown format",      6,   "无法识别的格式"},
      {"other command",       7,   "协议错误"},
      {"offline, own key",    8,   "暂无数据"},
      {"server error",        -1,  "未知错误"},
      {"version",             -3,  "客户端版本过低，请升级"},
      {"SMS code, own key",   -5,  "短信验证码不正确"},
      {"certificate",         -6,  "登录签证不正确"},
      {"user or password",    -10, "用户名或密码错误"},
      {"signed in elsewhere", -12, "该用户已在其他设备登录"},
      {"disabled",            -13, "该用户已被禁用"},
      {"rated",               -14, "您已经评价过了"},
      {"course permission",   -27, "您没有权限查看该课程"},
      {"success",             0,   "未知错误"},
      {"empty reply",         4,   "未知错误"},
      {"unlisted 704",        704, "未知错误"},
      {"unlisted -2",         -2,  "未知错误"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tool::ShowError(c.code);
    // No time passes between the cases: each ShowError has to replace the notice of the row
    // before, or the old text would still be found here.
    ASSERT_NE(tool::currentNotice(), nullptr);
    EXPECT_EQ(tool::currentNotice()->displayText(), c.text);
    EXPECT_EQ(tool::currentNotice()->window(), window.get());
  }
  // The keys themselves, for a table without entries.
  EXPECT_STREQ(tool::ErrorKey(8), "暂无数据");
  // This key differs from the text shown for -27 above, so a text lookup lies between the key and
  // the notice. For code 8 the key is itself the readable text, which is what remains if the
  // lookup finds nothing.
  EXPECT_STREQ(tool::ErrorKey(-27), "interact_course_permission_denied");
  EXPECT_STREQ(tool::ErrorKey(12345), "unknownerror");
}

TEST_F(ToolTest, TwoNoticesInARowLeaveTheSecondWhichGoesAfterOneSecond) {
  tool::ShowAlert("第一条");
  tool::ShowAlert("第二条");
  UITestDriver::settle();
  // Searching by the notice's class counts notices whatever their text, so a first one left
  // underneath the second would be caught.
  std::vector<View*> notices = UITestDriver::findAll(tool::currentNotice()->className());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]->displayText(), "第二条");
  // The two steps bracket the limit: at 0.95 s the notice must still be there, at 1.05 s it must
  // be gone.
  UITestDriver::advance(0.95);
  EXPECT_NE(tool::currentNotice(), nullptr);
  UITestDriver::advance(0.1);
  EXPECT_EQ(tool::currentNotice(), nullptr);
  // The pointer being null does not prove that the view left the screen, so the texts are searched
  // for as well.
  EXPECT_EQ(UITestDriver::findText("第二条"), nullptr);
  EXPECT_EQ(UITestDriver::findText("第一条"), nullptr);
}

TEST_F(ToolTest, NoticeWithoutAWindowIsDropped) {
  // The reset leaves the application without a window to show the notice in. The notice must not
  // be kept for later either, so currentNotice() stays null.
  Application::shared().reset();
  tool::ShowAlert("nobody sees this");
  EXPECT_EQ(tool::currentNotice(), nullptr);
}

TEST_F(ToolTest, TheNoticeObserverHearsEveryNoticeShownAndNoOther) {
  std::vector<std::string> heard;
  // The observer receives the text as displayed, so ShowError(-1) is heard as its message and not
  // as a code. Four notices are requested in all and three heard, the one without a window being
  // left out.
  tool::SetNoticeObserver([&heard](const std::string& text) { heard.push_back(text); });
  tool::ShowAlert("第一条");
  tool::ShowError(-1);
  tool::ShowAlert("第一条");  // the same text again is a notice again
  Application::shared().reset();
  tool::ShowAlert("nobody sees this");
  // The lambda holds a reference to the local vector, so it has to be taken out before the test
  // returns.
  tool::SetNoticeObserver(nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"第一条", "未知错误", "第一条"}));
}

// DoModalWithTitle returns only after a button is tapped: true for index 0, false for index 1.
// Modes 1 and 3 give two buttons; 0 and the unlisted 7 give OK alone.
TEST_F(ToolTest, ModalMessageBoxAnswersTheTappedButton) {
  struct Case { const char* name; int mode; int tap; bool expect; int buttons; };
  const Case kCases[] = {
      {"OK alone",            0, 0, true,  1},
      {"OK of OK/cancel",     1, 0, true,  2},
      {"cancel of OK/cancel", 1, 1, false, 2},
      {"OK, mode 3",          3, 0, true,  2},
      {"cancel, mode 3",      3, 1, false, 2},
      {"unknown mode has OK", 7, 0, true,  1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The tap comes from a timer that fires inside the box's nested loop, through the
    // alert's real button.
    int seen = -1;
    // Together with seen = -1 this tells a box that was answered from a call that returned without
    // its loop ever running the timer.
    bool timerRan = false;
    // The timer has to be added before the box is opened, since the lines after the call do not
    // run until the box is answered. The lambda may capture locals by reference because the call
    // is still on the stack when it fires.
    qx::RunLoop::Main().AddTimer(2.0, [&] {
      timerRan = true;
      std::vector<ModalChoiceView*> shown = ModalChoiceView::visible();
      ASSERT_EQ(shown.size(), 1u);
      seen = shown[0]->numberOfButtons();
      EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "确定");
      if (seen > 1) { EXPECT_EQ(shown[0]->buttonTitleAtIndex(1), "取消"); }
      UITestDriver::tap(shown[0]->buttonAtIndex(c.tap));
    });
    EXPECT_EQ(MessageBox::DoModalWithTitle("提示", "确定要退出吗?", c.mode), c.expect);
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(seen, c.buttons);
    // Gives the alert time to leave the screen. The next case expects exactly one visible box, so
    // none may be left over.
    UITestDriver::advance(1);
    EXPECT_TRUE(ModalChoiceView::visible().empty());
  }
}

TEST_F(ToolTest, ModalMessageBoxAnswersAScriptedTap) {
  // The answer is a button index, 1 being cancel, and it must be scripted first because the call
  // below blocks. It serves one alert, so the second box gets its own.
  ScriptNextAlertAnswer(1);
  EXPECT_FALSE(MessageBox::DoModalWithTitle("", "继续?", 1));
  ScriptNextAlertAnswer(0);
  EXPECT_TRUE(MessageBox::DoModalWithTitle("", "继续?", 1));
}

// This form takes two blocks and does not wait: the answer arrives while the loop runs in
// advance(). The counters are never reset, so the final 1 and 1 show that neither block ran twice
// over both boxes.
TEST_F(ToolTest, MessageBoxWithBlocksRunsTheBlockOfTheTappedButtonOnce) {
  int confirmed = 0, cancelled = 0;
  ScriptNextAlertAnswer(1);
  MessageBox::DoModalWithTitle("", "删除?", 1, [&] { ++confirmed; }, [&] { ++cancelled; });
  EXPECT_EQ(cancelled, 0);  // returns at once
  UITestDriver::advance(0.5);
  EXPECT_EQ(confirmed, 0);
  EXPECT_EQ(cancelled, 1);
  ScriptNextAlertAnswer(0);
  // The cancel block may be null; here OK is tapped, so the confirm block alone is run.
  MessageBox::DoModalWithTitle("", "删除?", 3, [&] { ++confirmed; }, nullptr);
  UITestDriver::advance(0.5);
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(cancelled, 1);
}

TEST_F(ToolTest, WaitingBoxGoesByItselfAfterTwentySeconds) {
  WaitingView::WaitingStart();
  View* box = WaitingView::box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->window(), window.get());
  EXPECT_EQ(box->frame().size, Size(100, 100));
  // 160 is half of the 320 point screen width.
  EXPECT_EQ(box->center(), Point(160, qx::ui::Screen::bounds().height() / 2));  // on screen
  EXPECT_NE(UITestDriver::findText("正在加载..."), nullptr);
  // 19.9 s is just short of the limit and the next 0.2 s pass it. Comparing with the saved pointer
  // also shows that the box was not rebuilt in between.
  UITestDriver::advance(19.9);
  EXPECT_EQ(WaitingView::box(), box);
  UITestDriver::advance(0.2);
  EXPECT_EQ(WaitingView::box(), nullptr);
  EXPECT_EQ(UITestDriver::findText("正在加载..."), nullptr);
}

// On one clock the first box starts at 0 and the second at 15 s. At 25 s the first box's 20 s are
// over and the second must still stand; at 35.5 s its own limit, 35 s, has passed. A timer must
// therefore act on its own box, not on whichever one is showing.
TEST_F(ToolTest, ASecondWaitingBoxReplacesTheFirstAndKeepsItsOwnTwentySeconds) {
  WaitingView::WaitingStart();
  UITestDriver::advance(15);
  WaitingView::WaitingStart();
  EXPECT_EQ(UITestDriver::findAll("Label", "正在加载...").size(), 1u);
  UITestDriver::advance(10);  // the first box's timer would have fired here
  EXPECT_NE(WaitingView::box(), nullptr);
  UITestDriver::advance(10.5);
  EXPECT_EQ(WaitingView::box(), nullptr);
}

// A host as large as the screen centres the box in its height less 112: (568 - 112) / 2 = 228, and
// 184 for 480. A shorter host uses its own middle less 20, so 300 gives 130.
TEST_F(ToolTest, LoadingViewSitsBelowTheBarsInAFullHostAndAboveCentreElsewhere) {
  struct Case { const char* name; Size screen; Rect host; double boxCentreY; };
  const Case kCases[] = {
      {"full 568 host",  Size(320, 568), Rect(0, 0, 320, 568), (568.0 - 112) / 2},
      {"full 480 host",  Size(320, 480), Rect(0, 0, 320, 480), (480.0 - 112) / 2},
      {"shorter host",   Size(320, 568), Rect(0, 64, 320, 300), 150 - 20},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The screen size is set before the indicator is shown, because whether a host counts as full
    // depends on it.
    Screen::set(c.screen, 2);
    auto host = View::make<View>(c.host);
    window->addSubview(host);
    tool::ShowActivityIndicator(host.get());
    Button* button = tool::loadingView();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->superview(), host.get());
    // The frame is in the host's own coordinates, so it starts at 0, 0 even for the host placed at
    // y 64.
    EXPECT_EQ(button->frame(), Rect(0, 0, c.host.width(), c.host.height()));
    ASSERT_EQ(button->subviews().size(), 1u);
    View* box = button->subviews()[0].get();
    EXPECT_EQ(box->frame().size, Size(140, 120));
    EXPECT_DOUBLE_EQ(box->center().y, c.boxCentreY);
    EXPECT_DOUBLE_EQ(box->center().x, 160);
    EXPECT_NE(UITestDriver::findText("正在为您加载..."), nullptr);
    // Removal here is immediate, with no fade to wait for: the host must be empty on the next
    // lines.
    tool::removeAllChildView();
    EXPECT_EQ(tool::loadingView(), nullptr);
    EXPECT_TRUE(host->subviews().empty());
    host->removeFromSuperview();
  }
  // The untappable form keeps the 20 points above centre even in a full host.
  auto full = View::make<View>(Rect(0, 0, 320, 568));
  window->addSubview(full);
  // In the same 568 point host this form puts the box at 264, where the tappable one puts it at
  // 228.
  tool::ShowLoadingView(full.get());
  EXPECT_DOUBLE_EQ(tool::loadingView()->subviews()[0]->center().y, 284 - 20);
}

// A screen whose view grows once the status bar hides (the loading screen) stays dimmed to
// its bottom edge, the box keeping its place above the middle.
TEST_F(ToolTest, LoadingViewFollowsAHostThatGrows) {
  for (bool tappable : {false, true}) {
    SCOPED_TRACE(tappable ? "activity indicator" : "loading view");
    auto host = View::make<View>(Rect(0, 0, 320, 548));
    window->addSubview(host);
    if (tappable) tool::ShowActivityIndicator(host.get());
    else tool::ShowLoadingView(host.get());
    // Taken before the host grows. The host gains 20 points, so a box that keeps its place
    // relative to the middle moves down by about 10; the 1.5 points of slack allow for an uneven
    // split between the space above and below.
    const double boxCentre = tool::loadingView()->subviews()[0]->center().y;
    host->setFrame(Rect(0, 0, 320, 568));
    // Runs any pending layout now, so the frames can be read without turning the loop.
    host->layoutIfNeeded();
    EXPECT_EQ(tool::loadingView()->frame(), Rect(0, 0, 320, 568));
    EXPECT_NEAR(tool::loadingView()->subviews()[0]->center().y, boxCentre + 10, 1.5);
    tool::removeAllChildView();
    host->removeFromSuperview();
  }
}

TEST_F(ToolTest, LoadingViewIsSingleAndGoesWithATapOrADismiss) {
  // A null host is accepted and shows nothing.
  tool::ShowActivityIndicator(nullptr);
  EXPECT_EQ(tool::loadingView(), nullptr);
  tool::DisimissActivityIndicator();  // nothing shown: nothing happens

  auto host = View::make<View>(Rect(0, 64, 320, 400));
  window->addSubview(host);
  tool::ShowActivityIndicator(host.get());
  // Held so its address cannot be reused by the replacement.
  ViewPtr first = tool::loadingView()->self();
  // Showing again removes the earlier view at once, without its fade, so the host never holds two.
  tool::ShowActivityIndicator(host.get());
  EXPECT_NE(tool::loadingView(), first.get());
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(host->subviews().size(), 1u);
  first.reset();

  // The circle turns a quarter turn each 0.25 s.
  ImageView* circle = tool::loadingCircle();
  ASSERT_NE(circle, nullptr);
  EXPECT_FALSE(circle->isHidden());
  UITestDriver::advance(0.125);
  // 0.125 s is half of the 0.25 s step, so the circle should be at half of 90 degrees, pi / 4.
  // atan2(b, a) reads that angle out of the transform.
  AffineTransform t = circle->transform();
  EXPECT_NEAR(std::atan2(t.b, t.a), 3.14159265 / 4, 0.1);

  // A tap fades it out over 0.3 s.
  UITestDriver::tap(tool::loadingView());
  // The view still counts as shown while it fades; the pointer becomes null once the 0.3 s are
  // over.
  EXPECT_NE(tool::loadingView(), nullptr);
  UITestDriver::advance(0.35);
  EXPECT_EQ(tool::loadingView(), nullptr);
  EXPECT_TRUE(host->subviews().empty());

  // A fade that ends after a newer show leaves the newer one.
  tool::ShowActivityIndicator(host.get());
  tool::DisimissActivityIndicator();
  tool::ShowActivityIndicator(host.get());
  Button* newer = tool::loadingView();
  // Long enough for the older view's fade to finish. Its completion may remove only its own view;
  // clearing the current one would take down the newer indicator.
  UITestDriver::advance(0.5);
  EXPECT_EQ(tool::loadingView(), newer);
  EXPECT_EQ(host->subviews().size(), 1u);
}

// The point given is the top left corner, not the centre: (150, 90) becomes the frame (150, 90,
// 20, 20). The same dismiss call that serves the loading view also removes this one, at once.
TEST_F(ToolTest, SmallIndicatorIsReplacedAndStoppedByDismiss) {
  auto host = View::make<View>(Rect(0, 0, 320, 200));
  window->addSubview(host);
  tool::ShowActivityIndicatorAt(host.get(), Point(150, 90));
  View* first = tool::smallIndicator();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->frame(), Rect(150, 90, 20, 20));
  tool::ShowActivityIndicatorAt(host.get(), Point(10, 10));
  EXPECT_EQ(host->subviews().size(), 1u);
  // It keeps its size and relative place when the host resizes.
  host->setFrame(Rect(0, 0, 640, 400));
  EXPECT_EQ(tool::smallIndicator()->frame().size, Size(20, 20));
  tool::DisimissActivityIndicator();
  EXPECT_EQ(tool::smallIndicator(), nullptr);
  EXPECT_TRUE(host->subviews().empty());
}

// The place follows from the 100 point box: (320 - 100) / 2 = 110 across, (568 - 100) / 3 = 156
// down, and (480 - 100) / 3 = 126.67, expected as the whole number 126.
TEST_F(ToolTest, WaitingAlertIsCentredAcrossAThirdDownAndReplacedByTheNext) {
  struct Case { const char* name; Size screen; double y; };
  const Case kCases[] = {{"568", Size(320, 568), 156}, {"480", Size(320, 480), 126}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Screen::set(c.screen, 2);
    tool::Wait();
    CustomBGAlert* alert = tool::waitingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->frame(), Rect(110, c.y, 100, 100));
    EXPECT_DOUBLE_EQ(alert->alpha(), 0.6);
    EXPECT_EQ(alert->indicatorView()->frame(), Rect(35, 15, 30, 30));
    EXPECT_EQ(alert->titleLabel()->frame(), Rect(20, 40, 60, 60));
    EXPECT_EQ(alert->titleLabel()->text(), "加载中...");
    // With no buttons the user cannot close this alert, so each Wait() needs a CancelWait() to end
    // it.
    EXPECT_EQ(alert->numberOfButtons(), 0);
    ViewPtr held = alert->self();  // keeps its address from being reused by the next one
    tool::Wait();
    EXPECT_NE(tool::waitingAlert(), alert);
    held.reset();
    // Lets the replaced alert finish leaving, after which exactly one may be visible.
    UITestDriver::advance(1);
    EXPECT_EQ(ModalChoiceView::visible().size(), 1u);
    tool::CancelWait();
    UITestDriver::advance(1);
    EXPECT_EQ(tool::waitingAlert(), nullptr);
    EXPECT_TRUE(ModalChoiceView::visible().empty());
  }
}

TEST_F(ToolTest, AnAlertDelegatedToTheToolIsAOneLineHint) {
  auto alert = AlertView::create("", "正在提交...", "确定");
  // The delegate does the resizing, so it has to be in place before show().
  alert->setDelegate(tool::alertDelegate());
  alert->show();
  UITestDriver::advance(0.5);
  EXPECT_EQ(alert->frame(), Rect(50, 200, 220, 40));
  int labels = 0;
  // Every label in the alert is checked, not just the message: (5, 10, 210, 20) leaves 5 points on
  // each side and 10 above and below inside the 220 by 40 alert.
  for (const auto& sub : alert->subviews()) {
    if (auto* label = dynamic_cast<Label*>(sub.get())) {
      ++labels;
      EXPECT_EQ(label->frame(), Rect(5, 10, 210, 20));
      EXPECT_EQ(label->textAlignment(), TextAlignment::Center);
    }
  }
  EXPECT_GE(labels, 1);
  // Takes the alert down and lets it finish, so that it does not outlast the test.
  alert->dismissWithClickedButtonIndex(0, false);
  UITestDriver::advance(0.5);
}

TEST_F(ToolTest, WaitingOverlayCoversTheScreenUntilDismissed) {
  tool::ShowBeforeBack();
  View* overlay = tool::waitingOverlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->superview(), window.get());
  EXPECT_EQ(overlay->frame(), Rect(0, 0, 320, 568));
  EXPECT_DOUBLE_EQ(overlay->alpha(), 0.4);
  ASSERT_NE(overlay->viewWithTag(1000), nullptr);
  EXPECT_EQ(overlay->viewWithTag(1000)->center(), Point(160, 284));
  // A second show must not stack another layer: the window still has a single subview, and one
  // DismissAtEnd() clears it. The extra dismiss at the end finds nothing to remove.
  tool::ShowBeforeBack();
  EXPECT_EQ(window->subviews().size(), 1u);
  tool::DismissAtEnd();
  EXPECT_EQ(tool::waitingOverlay(), nullptr);
  EXPECT_TRUE(window->subviews().empty());
  tool::DismissAtEnd();
}

// The flag says whether there is data: true gives no label, with or without a host. For the 320 by
// 400 list the label's centre is 320 / 2 = 160 and 400 / 2 - 50 = 150, and it is exactly as wide
// as its text at size 15.
TEST_F(ToolTest, PlaceholderShowsNoDataCentredFiftyAboveTheMiddle) {
  EXPECT_EQ(tool::generatePlaceholderView(true), nullptr);
  auto list = View::make<View>(Rect(0, 0, 320, 400));
  EXPECT_EQ(tool::generatePlaceholderView(true, list.get()), nullptr);
  auto label = tool::generatePlaceholderView(false, list.get());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "暂无数据");
  EXPECT_EQ(label->center(), Point(160, 150));
  EXPECT_DOUBLE_EQ(label->frame().width(), Font::systemFont(15).widthOf("暂无数据"));
}

TEST_F(ToolTest, FlagsAndTextMappings) {
  // This flag lives in the user defaults and could be left from earlier; once removed, the missing
  // key has to read as false.
  qx::UserDefaults::Standard().Remove("jqtool");
  EXPECT_FALSE(tool::hasClickedJQ());
  tool::clickedJQ();
  EXPECT_TRUE(tool::hasClickedJQ());
  tool::revertJQ();
  EXPECT_FALSE(tool::hasClickedJQ());

  tool::SetIsBack(true);
  EXPECT_TRUE(tool::GetIsBack());
  tool::SetIsBack(false);
  EXPECT_FALSE(tool::GetIsBack());

  // The index is the state number. The nulls at 0 and 7 stand for states outside 1 to 6, for which
  // the function returns null, so callers have to check before using the text.
  const char* kStates[] = {nullptr, "已经开班", "即将开班", "报名成功，等待审核",
                           "报名人数已满，等待排队", "不通过", "已结束", nullptr};
  for (int s = 0; s <= 7; ++s) {
    SCOPED_TRACE(s);
    if (kStates[s]) EXPECT_STREQ(tool::trainStringFromState(s), kStates[s]);
    else EXPECT_EQ(tool::trainStringFromState(s), nullptr);
  }
  EXPECT_EQ(tool::TextAlignment(1), TextAlignment::Center);
  EXPECT_EQ(tool::TextAlignment(2), TextAlignment::Right);
  // Values other than 1 and 2 fall back to Left, negative ones included.
  EXPECT_EQ(tool::TextAlignment(3), TextAlignment::Left);
  EXPECT_EQ(tool::TextAlignment(-1), TextAlignment::Left);
  // The index is the mode number. Modes 0 to 5 each have their own entry, and 6, past the end,
  // falls back to WordWrap like mode 0.
  const LineBreakMode kModes[] = {LineBreakMode::WordWrap, LineBreakMode::CharWrap,
                                  LineBreakMode::Clip, LineBreakMode::TruncateHead,
                                  LineBreakMode::TruncateTail, LineBreakMode::TruncateMiddle,
                                  LineBreakMode::WordWrap};
  for (int m = 0; m <= 6; ++m) EXPECT_EQ(tool::TextBreakMode(m), kModes[m]) << m;
}

TEST_F(ToolTest, NetworkExistsOnWiFiOrCellularOnly) {
  struct Case { const char* name; qx::NetworkStatus status; bool expect; };
  const Case kCases[] = {{"none", qx::NetworkStatus::kNone, false},
                         {"wifi", qx::NetworkStatus::kWiFi, true},
                         {"cellular", qx::NetworkStatus::kCellular, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::Reachability::SetStatusForTesting(c.status);
    EXPECT_EQ(tool::isExistNetwork(), c.expect);
  }
  // The status set for the test is shared, so it is dropped here to keep it from reaching later
  // tests.
  qx::Reachability::ResetForTesting();
}

}  // namespace
}  // namespace uifound_test

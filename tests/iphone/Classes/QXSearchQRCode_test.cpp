// The QR-code scanner over generated QR pictures fed as camera frames: the delayed start and
// the scan line, one request however often a code is read, codes that are no sign-in code,
// the outcomes from the list and from a detail screen, the opener's record left alone,
// leaving during a sign-in, and cameras that are missing or denied.
#include "iphone/Classes/QXSearchQRCode.h"

#include <cerrno>

#include "platform/ui/imageview.h"
#include "tests/iphone/Classes/trainsigntest.h"

namespace trainsigntest {
namespace {

using namespace qx::ui;

class TrainQRScanTest : public SignTest {};

TEST_F(TrainQRScanTest, TheLineStartsLateAndSweepsBetween70And330) {
  OpenList(Many(0, 1));
  TopAs<QXTrainSignController>()->gotoSweep();
  UITestDriver::settle();
  auto* scanner = TopAs<QXSearchQRCode>();
  ASSERT_NE(nullptr, scanner);
  EXPECT_EQ(liststest::L("扫一扫"), scanner->title());
  // The two advances put the start between 1.4 and 1.51 seconds: neither the line nor the frame
  // may exist before it, and both must exist after it.
  UITestDriver::advance(1.4);
  EXPECT_EQ(nullptr, scanner->line);
  EXPECT_EQ(nullptr, scanner->scanFrame);
  UITestDriver::advance(0.11);
  ASSERT_NE(nullptr, scanner->line);
  ASSERT_NE(nullptr, scanner->scanFrame);
  // The frame spans y 60 to 340, so the line's range of 70 to 330 stays 10 points inside it at
  // both ends. Its width of 260 leaves 20 of the frame's 280.
  EXPECT_EQ(Rect(20, 60, 280, 280), scanner->scanFrame->frame());
  // Both extremes start far outside the screen, so the first position read replaces them.
  double top = 1e9, bottom = -1e9;
  int turns = 0;
  double last = scanner->line->frame().y();
  bool down = true;
  for (int i = 0; i < 300; ++i) {
    // Advances one line step at a time, so no position is skipped and the extremes can be compared
    // exactly.
    qx::RunLoop::Main().RunFor(QXSearchQRCode::kLineStep);
    const double y = scanner->line->frame().y();
    // A step without movement is skipped; otherwise y > last would be false and a line that was
    // moving down would count as having turned.
    if (y == last) continue;
    if ((y > last) != down) {
      down = y > last;
      ++turns;
    }
    last = y;
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    EXPECT_DOUBLE_EQ(260, scanner->line->frame().width());
  }
  EXPECT_DOUBLE_EQ(70, top);
  EXPECT_DOUBLE_EQ(330, bottom);
  EXPECT_GE(turns, 2);
}

TEST_F(TrainQRScanTest, ACodeReadFiveTimesSignsInOnceAndOpensTheSignIn) {
  auto list = OpenList(Many(0, 1));
  Frames("x:signin:42", 5);
  server_.SetReply("2112", Errno("2112", 0));
  server_.SetReply("2111", Info({"42", "扫码签到", "signin"}));
  // Counted before the scan, because opening the list has already sent requests of this kind;
  // closing the scanner must add exactly one.
  const int lists = Requests("2110");
  int posted = 0;
  // The block holds a reference to the local counter, so the observer is removed below before that
  // counter goes out of scope.
  qx::NotificationCenter::Default().AddObserver(this, "signcountchange", [&](const qx::Notification&) { ++posted; });
  QXSearchQRCode* scanner = Scan();
  EXPECT_EQ(QXSearchQRCode::kSignedIn, Outcome(scanner));
  EXPECT_EQ(1, posted);
  qx::NotificationCenter::Default().RemoveObserver(this);
  // Gives the remaining frames time to be read, so a second request for the same code would show
  // in the count.
  UITestDriver::advance(1);
  EXPECT_EQ(1, Requests("2112"));
  EXPECT_EQ("42", Last("2112").Param("id"));
  Close(scanner);  // case C
  ASSERT_TRUE(WaitRequests("2111", 1));
  EXPECT_EQ("42", Last("2111").Param("id"));
  EXPECT_EQ(lists + 1, Requests("2110"));
  auto* detail = TopAs<QXTrainDetailSignController>();
  ASSERT_NE(nullptr, detail);
  EXPECT_TRUE(detail->isSweepPush);
  // Going back must lead straight to the list, which shows that the scanner is no longer on the
  // stack beneath the detail.
  detail->gotoBack();
  UITestDriver::advance(1);
  EXPECT_EQ(list.get(), Top());
}

TEST_F(TrainQRScanTest, TextsThatAreNoSignInCodeSendNothing) {
  // In order: two parts, four parts, another middle word, an empty id, an id with characters that
  // have a meaning in a query string, and an id of over sixty digits.
  const char* kTexts[] = {
      "a:signin", "a:signin:1:2", "x:checkin:42", "x:signin:", "x:signin:4&no=1",
      "x:signin:12345678901234567890123456789012345678901234567890123456789012345",
  };
  OpenList(Many(0, 1));
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    // Deletes the last picture of the round before, so the next scan doesn't read the old text.
    // The result of the removal is ignored, so a name without a file does no harm.
    for (const std::string& f : {std::string("f") + std::to_string(frameCount_ - 1) + ".png"})
      std::remove((*frames_ / f).c_str());
    Frames(text);
    QXSearchQRCode* scanner = Scan();
    EXPECT_EQ(QXSearchQRCode::kNoMatch, Outcome(scanner));
    // A tap outside the card must not close the outcome: a second later the alert is still there,
    // and the scanner remains on top until Close.
    UITestDriver::tapWindowAt(scanner->outcomeAlert()->alertLevelWindow(), Point(5, 5));  // outside the card
    UITestDriver::advance(1);
    ASSERT_NE(nullptr, scanner->outcomeAlert());
    EXPECT_FALSE(scanner->outcomeAlert()->isDismissing());
    EXPECT_EQ(scanner, Top());
    Close(scanner);
    EXPECT_NE(nullptr, TopAs<QXTrainSignController>());
    EXPECT_EQ(0, Requests("2112"));
  }
}

TEST_F(TrainQRScanTest, OutcomesFromTheListAndFromADetail) {
  enum Opener { kList, kDetail };
  enum Then { kNewDetail, kBackToOpener };
  struct Case { const char* name; Opener from; const char* code; int err; std::string text; Then then; };
  // What follows depends on the answer and the opener. Success for "s-5" opens a new detail;
  // success for "s-0" scanned from the detail of "s-0" returns there and reloads it; every error
  // returns to the opener without a request.
  const Case kCases[] = {
      {"C: list, success", kList, "x:signin:s-5", 0, QXSearchQRCode::kSignedIn, kNewDetail},
      {"D: list, not on the list", kList, "x:signin:s-5", -33, "您不在签到名单内", kBackToOpener},
      {"A: detail, another sign-in", kDetail, "x:signin:s-5", 0, QXSearchQRCode::kSignedIn, kNewDetail},
      {"B: detail, its own sign-in", kDetail, "y:signin:s-0", 0, QXSearchQRCode::kSignedIn, kBackToOpener},
      {"D: detail, signed already", kDetail, "y:signin:s-0", -14, "您已签过到了", kBackToOpener},
      {"D: detail, another, not on the list", kDetail, "x:signin:s-5", -33, "您不在签到名单内", kBackToOpener},
      {"failure alert", kDetail, "x:signin:s-5", -1, liststest::L("签到失败,请与管理员联系"), kBackToOpener},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts the counts and the last request afresh, so that no answer from an earlier case is
    // taken for this one's.
    server_.ClearRequests();
    server_.SetReply("2112", Errno("2112", c.err));
    const std::string code = c.code;
    // Takes the id after the last colon, so "x:signin:s-5" gives "s-5" and the reply describes the
    // sign-in that was scanned.
    server_.SetReply("2111", Info({code.substr(code.rfind(':') + 1), "签到", "signin"}));
    auto list = OpenList(Many(0, 2));
    ViewController* opener = list.get();
    QXTrainDetailSignController* detail = nullptr;
    if (c.from == kDetail) {
      detail = TapRow(*list, 0);
      ASSERT_NE(nullptr, detail);
      opener = detail;
    }
    Frames(c.code);
    QXSearchQRCode* scanner = Scan();
    EXPECT_EQ(c.text, Outcome(scanner));
    if (detail) {
      EXPECT_EQ("s-0", detail->item()->id);  // the opener's record names its own sign-in
    }
    // Read after the outcome and before closing, so requests already sent, such as those of an
    // opened detail, don't count as the reload.
    const int infos = Requests("2111");
    Close(scanner);
    if (c.then == kNewDetail) {
      auto* shown = TopAs<QXTrainDetailSignController>();
      ASSERT_NE(nullptr, shown);
      // When the opener is itself a detail, the cast alone would succeed on it; comparing the
      // pointers proves that another screen was pushed.
      EXPECT_NE(opener, shown);
      ASSERT_TRUE(WaitRequests("2111", infos + 1));
      EXPECT_EQ("s-5", Last("2111").Param("id"));
      shown->gotoBack();
      UITestDriver::advance(1);
    } else if (detail && c.err == 0) {  // B: the opener reloads its own sign-in
      ASSERT_TRUE(WaitRequests("2111", infos + 1));
      EXPECT_EQ("s-0", Last("2111").Param("id"));
    } else {
      EXPECT_EQ(infos, Requests("2111"));
    }
    UITestDriver::advance(1);
    EXPECT_EQ(opener, Top());
    if (detail) {
      EXPECT_EQ("s-0", detail->item()->id);
    }
    nav_->popToRootViewController(false);
    UITestDriver::advance(1);
    // The pictures of this case have to go before the next one, whose scan would otherwise find
    // the old codes.
    for (int i = 0; i < frameCount_; ++i) std::remove((*frames_ / ("f" + std::to_string(i) + ".png")).c_str());
  }
}

TEST_F(TrainQRScanTest, LeavingDuringTheSignInHearsNoAnswer) {
  auto list = OpenList(Many(0, 1));
  Frames("x:signin:42");
  // The server takes the request but holds back its answer, so the sign-in is still pending when
  // the scanner is left.
  server_.FailCommand("2112", qx::test::Fault::Silence());
  std::weak_ptr<ViewController> weak;
  {
    list->gotoSweep();
    UITestDriver::settle();
    auto* scanner = TopAs<QXSearchQRCode>();
    ASSERT_NE(nullptr, scanner);
    // A weak pointer watches the scanner without keeping it alive. The raw pointer stays inside
    // the block, since it may dangle once the screen is gone.
    weak = scanner->weak_from_this();
    UITestDriver::advance(QXSearchQRCode::kStartDelay);
    ASSERT_TRUE(WaitRequests("2112", 1));
    scanner->gotoBack();
  }
  Settle();
  server_.ReleaseSilent();  // the connection closes: a failure the scanner must not hear
  Settle();
  UITestDriver::advance(1);
  EXPECT_EQ(list.get(), Top());
  // The pending request must not own the scanner: once it has left the stack nothing may keep it
  // alive, and the late failure may not raise an alert.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(nullptr, UITestDriver::find("QXAlertView"));
}

TEST_F(TrainQRScanTest, MissingAndDeniedCameras) {
  // The last field tells whether the scan frame and line still appear after the alert: they do
  // without a camera, but not when access is denied.
  struct Case { const char* name; int err; const char* message; bool frame; };
  const Case kCases[] = {
      {"no camera", -ENOENT, QXSearchQRCode::kNoCamera, true},
      {"access denied", -EACCES, QXSearchQRCode::kDenied, false},
  };
  OpenList(Many(0, 1));
  Frames("x:signin:42");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int err = c.err;
    // Installed before the scan so that opening the device fails with this code. The block
    // captures its own copy of the number and doesn't depend on the loop variable.
    qx::camera::SetDeviceOpener([err](const std::string&) { return err; });
    QXSearchQRCode* scanner = Scan();
    ASSERT_NE(nullptr, scanner);
    AlertView* alert = VisibleAlert();
    ASSERT_NE(nullptr, alert);
    EXPECT_EQ(c.message, alert->message());
    // Two seconds reach past the delayed start, so a missing frame means that it was held back and
    // not that it is still to come.
    UITestDriver::advance(2);
    EXPECT_EQ(c.frame, scanner->scanFrame != nullptr);
    EXPECT_EQ(c.frame, scanner->line != nullptr);
    EXPECT_EQ(0, Requests("2112"));
    ModalChoiceView::dismissAll();
    scanner->gotoBack();
    UITestDriver::advance(1);
  }
}

}  // namespace
}  // namespace trainsigntest

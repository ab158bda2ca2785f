// The sign-in detail: the button by state and mode, signing in and the reload that rebuilds
// the page (once, however often), the list's row leaving without a new request, the texts of
// failed sign-ins, the class name, and the way back past a scanner.
#include "iphone/Classes/QXTrainDetailSignController.h"

#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/QXMyTrainInfoViewController.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "tests/iphone/Classes/trainsigntest.h"

namespace trainsigntest {
namespace {

using namespace qx::ui;

class TrainSignDetailTest : public SignTest {
 protected:
  /// The QXLabel on the sign-in button, or null.
  static QXLabel* ButtonLabel(QXTrainDetailSignController& d) {
    for (const ViewPtr& v : d.signButton->subviews())
      if (auto* l = dynamic_cast<QXLabel*>(v.get())) return l;
    return nullptr;
  }
  // Counting instead of finding shows whether a rebuild left a second copy of a text on the page.
  static int CountText(const std::string& text) {
    return static_cast<int>(UITestDriver::findAll("Label", text).size());
  }
};

TEST_F(TrainSignDetailTest, TheButtonFollowsStateAndMode) {
  // A null label means the button carries no QXLabel. bracketAt is the index of the bracket in the
  // label: four characters and a space before it give 5, eight and a space give 9.
  struct Case {
    const char* name; const char* flag; int mode; bool enabled; const char* title; const char* label;
    size_t bracketAt; const char* extra;
  };
  const Case kCases[] = {
      {"button mode", "nosignin", 0, true, "", "我要签到 (3人已签到)", 5, nullptr},
      {"code mode", "nosignin", 1, false, "", "右上方扫一扫签到 (3人已签到)", 9, "注: 只允许扫描二维码签到"},
      {"another mode", "nosignin", 2, true, "", nullptr, 0, nullptr},
      {"signed in", "signin", 0, false, "签到成功", nullptr, 0, "签到时间:2026-12-20 08:31"},
      {"time over", "closed", 0, false, "签到时间已过期", nullptr, 0, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto d = OpenDetail({"s-1", "第一天签到", c.flag, c.mode, 3});
    ASSERT_NE(nullptr, d->signButton);
    EXPECT_EQ(QXTrainDetailSignController::kSignButtonTag, d->signButton->tag());
    EXPECT_EQ(c.enabled, d->signButton->isEnabled());
    EXPECT_EQ(c.title, d->signButton->titleForState(StateNormal));
    QXLabel* label = ButtonLabel(*d);
    EXPECT_EQ(c.label != nullptr, label != nullptr);
    if (c.label && label) {
      EXPECT_EQ(c.label, label->text());
      ASSERT_NE(nullptr, label->attriString());
      // The text is 15 points up to the bracket and 10 from it on. The 1-point fallback makes a
      // missing font fail the comparison.
      EXPECT_DOUBLE_EQ(15, label->attriString()->fontAt(0).value_or(Font::systemFont(1)).pointSize());
      EXPECT_DOUBLE_EQ(10, label->attriString()->fontAt(c.bracketAt).value_or(Font::systemFont(1)).pointSize());
      EXPECT_EQ(U'(', label->attriString()->chars()[c.bracketAt]);
      EXPECT_DOUBLE_EQ(15, label->attriString()->fontAt(c.bracketAt - 1).value_or(Font::systemFont(1)).pointSize());
    }
    if (c.extra) {
      EXPECT_EQ(1, CountText(c.extra));
    }
    EXPECT_EQ(1, CountText("新任经理培训"));
    nav_->popToRootViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(TrainSignDetailTest, SigningInReloadsAndTheListLosesTheRow) {
  auto list = OpenList(Many(0, 3));
  QXTrainDetailSignController* d = TapRow(*list, 1);
  ASSERT_NE(nullptr, d);
  ASSERT_EQ("s-1", d->item()->id);
  int posted = 0;
  // The handler writes to a local counter, so the observer is removed again once the count has
  // been checked.
  qx::NotificationCenter::Default().AddObserver(this, "signcountchange", [&](const qx::Notification&) { ++posted; });
  server_.SetReply("2112", Errno("2112", 0));
  Sig done{"s-1", "签到1", "signin", 0, 4};
  // Set before the button is pressed, because a successful 2112 is followed at once by the 2111
  // that rebuilds the page.
  server_.SetReply("2111", Info(done));
  const int lists = Requests("2110");
  d->signBtnPressed();
  ASSERT_TRUE(WaitRequests("2111", 1));
  EXPECT_EQ(1, Requests("2112"));
  EXPECT_EQ("s-1", Last("2112").Param("id"));
  EXPECT_EQ("s-1", Last("2111").Param("id"));
  // Reads signButton afresh on each try, since the rebuild may put another button in its place or
  // leave it null for a moment.
  Wait([&] { return d->signButton && d->signButton->titleForState(StateNormal) == "签到成功"; });
  UITestDriver::settle();
  EXPECT_EQ("签到成功", d->signButton->titleForState(StateNormal));
  EXPECT_FALSE(d->signButton->isEnabled());
  EXPECT_EQ(1, CountText("签到时间:2026-12-20 08:31"));
  EXPECT_EQ("", Notice());
  EXPECT_EQ(1, posted);
  qx::NotificationCenter::Default().RemoveObserver(this);

  // Two more rebuilds leave one of everything.
  d->initView();
  d->initView();
  UITestDriver::settle();
  EXPECT_EQ(1, CountText("签到时间:2026-12-20 08:31"));
  EXPECT_EQ(1, CountText("新任经理培训"));
  EXPECT_EQ(1, CountText("签到1"));
  EXPECT_EQ(1, static_cast<int>(UITestDriver::findAll("Button", "签到成功").size()));

  d->gotoBack();
  UITestDriver::advance(1);
  EXPECT_EQ(list.get(), Top());
  // Row s-1 is gone from the list's own data. The count of 2110 requests taken before signing in
  // has not moved, so the list dropped the row without reloading.
  EXPECT_EQ(2, Rows(*list->listView));
  TTrainSignInItem first, second;
  list->listView->currentList()->GetItem(0, first);
  list->listView->currentList()->GetItem(1, second);
  EXPECT_EQ("s-0", first.id);
  EXPECT_EQ("s-2", second.id);
  EXPECT_EQ(lists, Requests("2110"));
}

TEST_F(TrainSignDetailTest, FailedSignInsShowTheirTextAndKeepThePage) {
  // "answer" rows hand the result to the screen's listener as the record would: the record
  // reports 4 (no such sign-in) without a server errno of its own for it.
  enum How { kServer, kCut, kAnswer };
  struct Case { const char* name; int err; How how; std::string expect; };
  // The number 4 appears twice: sent by the server as an errno it gives the general text, while
  // handed to the listener as a result it means that the sign-in does not exist.
  const Case kCases[] = {
      {"signed already", -14, kServer, "您已签过到了"},
      {"time over", -31, kServer, liststest::L("签到时间已过期")},
      {"not started", -30, kServer, liststest::L("签到还未开始")},
      {"cancelled", -32, kServer, liststest::L("此签到已被取消")},
      {"not on the list", -33, kServer, "您不在签到名单内"},
      {"server errno 4", 4, kServer, "签到失败,请与管理员联系"},
      {"server error", -1, kServer, "签到失败,请与管理员联系"},
      {"cut connection", 0, kCut, "签到失败,请与管理员联系"},
      {"no such sign-in", 4, kAnswer, "此签到不存在"},
      {"reply to another command", 7, kAnswer, "签到失败,请与管理员联系"},
  };
  auto d = OpenDetail({"s-1", "第一天签到", "nosignin", 0, 3});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    server_.SetReply("2112", Errno("2112", c.err));
    if (c.how == kCut) server_.FailCommand("2112", qx::test::Fault::Drop());
    // The listener is called with the screen as its target, so no sign-in request is sent in these
    // rows.
    if (c.how == kAnswer) QXTrainSignUpdateDataListener().OnRequestFinish(d.get(), c.err);
    else d->signBtnPressed();
    ASSERT_TRUE(Wait([&] { return !Notice().empty(); }, 30));
    EXPECT_EQ(c.expect, Notice());
    // A failure leaves page, button and flag as they were, which also lets the following cases
    // reuse the same screen.
    EXPECT_EQ(0, Requests("2111"));
    EXPECT_TRUE(d->signButton->isEnabled());
    EXPECT_EQ("nosignin", d->item()->flag);
    // The notice has to be gone before the next round, or the wait above would be satisfied by the
    // old text.
    UITestDriver::advance(2);
  }
}

TEST_F(TrainSignDetailTest, ClassNameOpensTheClass) {
  auto d = OpenDetail({"s-1", "第一天签到", "nosignin", 0, 3});
  View* name = UITestDriver::findText("新任经理培训");
  ASSERT_NE(nullptr, name);
  // The tap handler is called directly; the search above just proves that the name is on the page.
  d->btnTap();
  UITestDriver::advance(1);
  auto* info = TopAs<QXMyTrainInfoViewController>();
  ASSERT_NE(nullptr, info);
  // The class id t-s-1 differs from the sign-in id s-1, so passing on the wrong one would fail
  // here.
  EXPECT_EQ("t-s-1", info->trainID());
  EXPECT_TRUE(info->isTrainSigninEnter());
}

TEST_F(TrainSignDetailTest, BackFromAScannerOpenedDetailSkipsTheScanner) {
  auto list = OpenList(Many(0, 2));
  struct Case { const char* name; bool withScanner; };
  const Case kCases[] = {{"above a scanner", true}, {"no scanner in the stack", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("2111", Info({"s-9", "签到9"}));
    // Taken with the list on top. With a scanner the stack grows by two and going back has to
    // remove both; without one it removes the detail alone.
    const size_t base = nav_->viewControllers().size();
    if (c.withScanner) {
      nav_->pushViewController(ViewController::make<QXSearchQRCode>(), false);
      UITestDriver::settle();
    }
    auto d = ViewController::make<QXTrainDetailSignController>();
    TTrainSignInItem scanned;
    // The opener supplies just the id; the title the test waits for arrives with the reply to
    // 2111.
    scanned.id = "s-9";
    d->setInfo(&scanned);
    d->setIsSweepPush(true);
    nav_->pushViewController(d, false);
    ASSERT_TRUE(Wait([&] { return d->item()->title == "签到9"; }));
    d->gotoBack();
    UITestDriver::advance(1);
    EXPECT_EQ(base, nav_->viewControllers().size());
    EXPECT_EQ(list.get(), Top());
  }
}

}  // namespace
}  // namespace trainsigntest

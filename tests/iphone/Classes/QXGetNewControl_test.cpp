// The new-content screen against the loopback server: an exam opens its introduction with
// the derived texts and the screen leaves the stack; every other kind opens its own screen;
// back during the request cancels it; a gone screen leaves the shared handler without a
// listener.
#include "iphone/Classes/QXGetNewControl.h"

#include <functional>

#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "iphone/Classes/QXQuestionDetailControl.h"
#include "iphone/Classes/QXTrainContentViewController.h"
#include "libs/business_model/content/qxnewcontent.h"
#include "platform/foundation/bundle.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;

// Every test here pushes the screen under test without animation onto the navigation stack that
// MainFrameTest provides, and sets the server's answer to command 230 before doing so.
class NewContentTest : public shell_test::MainFrameTest {
 protected:
  // The type and id are set before the push because the push already starts the request; the
  // cancel test finds it running as soon as this returns. The returned pointer keeps the screen
  // alive after it leaves the stack.
  std::shared_ptr<QXGetNewControl> Open(const char* type, const char* id) {
    auto screen = ViewController::make<QXGetNewControl>();
    screen->sType = type;
    screen->sId = id;
    Nav()->pushViewController(screen, false);
    return screen;
  }
  // Compares addresses only and never dereferences vc. Callers still hold their shared pointer, so
  // the address cannot be reused by another screen while it is being looked for.
  bool Contains(const ViewController* vc) {
    for (const auto& v : Nav()->viewControllers())
      if (v.get() == vc) return true;
    return false;
  }
};

// The reply carries raw counts and minutes, while the introduction expects derived texts, so the
// expected values below differ from the attributes sent.
TEST_F(NewContentTest, ExamOpensItsIntroductionAndTheScreenLeaves) {
  ASSERT_TRUE(SignIn());
  server_.SetReply("230", "<root no=\"230\" errno=\"0\"><first tx_type=\"exam\" id=\"e-1\" title=\"年终考试\""
                          " requirecount=\"3\" uncompletecount=\"1\" duration=\"30\"/></root>");
  auto screen = Open("exam", "e-1");
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return TopAs<QXIntrodocutionViewController>() != nullptr; }, 20));
  // The introduction is on top by now; this extra virtual second lets its title be built and the
  // old screen be taken off the stack before both are checked.
  UITestDriver::advance(1);
  auto* intro = TopAs<QXIntrodocutionViewController>();
  EXPECT_EQ("exam", intro->itemDic["type"]);
  // Completed is required minus uncompleted: 3 - 1 = 2.
  EXPECT_EQ("2", intro->itemDic["completecount"]);
  // The duration arrives in minutes and is handed on in seconds: 30 * 60 = 1800.
  EXPECT_EQ("1800", intro->itemDic["remaintime"]);
  EXPECT_EQ("年终考试", intro->itemDic["title"]);
  // The page names itself after its kind once built.
  EXPECT_EQ(qx::LocalizedString("exam") + qx::LocalizedString("detail"), intro->title());
  EXPECT_FALSE(Contains(screen.get())) << "the new-content screen left the stack";
}

// One reply per kind; the first item opens in the screen of its kind, and the new-content
// screen leaves the stack, except where the item cannot be opened.
TEST_F(NewContentTest, EachKindOpensItsScreen) {
  using Check = std::function<void(qx::ui::ViewController*)>;
  // Makes a check that compares only the keys listed in want, so a case names just the values that
  // matter to it. The map is captured by value because the check outlives the call that made it.
  auto intro = [](std::map<std::string, std::string> want) -> Check {
    return [want](qx::ui::ViewController* top) {
      auto* i = dynamic_cast<QXIntrodocutionViewController*>(top);
      ASSERT_NE(nullptr, i);
      for (const auto& kv : want) EXPECT_EQ(kv.second, i->itemDic[kv.first]) << kv.first;
    };
  };
  // The title distinguishes the user's own question from another person's. Keeping the bare
  // pointer is fine here because the callers pass string literals.
  auto question = [](const char* title) -> Check {
    return [title](qx::ui::ViewController* top) {
      auto* q = dynamic_cast<QXQuestionDetailControl*>(top);
      ASSERT_NE(nullptr, q);
      EXPECT_EQ("q-1", q->question().id);
      EXPECT_EQ(title, q->title());
    };
  };
  struct Case {
    const char* name;
    const char* type;
    std::string item;       // the reply's first element
    // An empty string is a third outcome: the new-content screen leaves but nothing opens, so the
    // screen below is on top again. Null and empty must therefore not be merged.
    const char* screen;     // class on top afterwards; null: the new-content screen stays
    // Left empty where the class name on top is proof enough.
    Check check;
  };
  const std::string page = server_.Url("/files/n.html");
  // Practice derives its completed count as 5 - 2 = 3, and the server's "exercise" becomes
  // "practice". A survey's invitecount turns into requirecount. A practice with zero questions is
  // the one case that keeps the new-content screen and shows a notice.
  const Case kCases[] = {
      {"course", "course", "<first tx_type=\"course\" id=\"c-1\" flag=\"course\" model=\"0\" title=\"课程一\"/>",
       "QXCourseDetailControl", nullptr},
      {"news", "news", "<first tx_type=\"news\" id=\"n-1\" flag=\"news\" type=\"text/html\" url=\"" + page +
       "\" title=\"新闻一\"/>", "QXNewsInfoControl", nullptr},
      {"practice", "exercise", "<first tx_type=\"exercise\" id=\"p-1\" title=\"练习一\" questioncount=\"5\""
       " uncompletecount=\"2\" usercompletecount=\"7\"/>", "QXIntrodocutionViewController",
       intro({{"type", "practice"}, {"id", "p-1"}, {"totalcount", "5"}, {"completecount", "3"}, {"completeuser", "7"}})},
      {"practice without questions", "exercise", "<first tx_type=\"exercise\" id=\"p-2\" questioncount=\"0\"/>",
       nullptr, nullptr},
      {"survey", "survey", "<first tx_type=\"survey\" id=\"s-1\" title=\"问卷一\" invitecount=\"9\""
       " completecount=\"4\" expiredate=\"2026-12-31\"/>", "QXIntrodocutionViewController",
       intro({{"type", "survey"}, {"id", "s-1"}, {"requirecount", "9"}, {"completecount", "4"}, {"expiredate", "2026-12-31"}})},
      {"own question", "qa", "<first tx_type=\"qa\" id=\"q-1\" question=\"怎么做?\" questioner_username=\"demo\""
       " questioner_fullname=\"演示\"/>", "QXQuestionDetailControl", question("我的问题")},
      {"someone's question", "qa", "<first tx_type=\"qa\" id=\"q-1\" question=\"怎么做?\" questioner_username=\"bob\""
       " questioner_fullname=\"鲍勃\"/>", "QXQuestionDetailControl", question("鲍勃的问题")},
      {"training class", "train", "<first tx_type=\"train\" id=\"t-1\" title=\"培训班\" flag=\"1\" state=\"2\""
       " organizer=\"人事部\" roomjid=\"t1@conference.localhost\"/>", "QXTrainContentViewController",
       [](qx::ui::ViewController* top) {
         auto* t = dynamic_cast<QXTrainContentViewController*>(top);
         ASSERT_NE(nullptr, t);
         EXPECT_EQ("培训班", t->title());
         EXPECT_EQ("t-1", t->item.sID);
         EXPECT_EQ("t1@conference.localhost", t->item.roomJid);
       }},
      {"training survey opens nothing", "train_survey", "<first tx_type=\"train_survey\" id=\"ts-1\"/>",
       "", nullptr},
  };
  ASSERT_TRUE(SignIn());
  // The two question cases depend on this name: a questioner called "demo" gives the title for
  // one's own question, while "bob" gives a title built from his full name.
  ASSERT_EQ(std::string("demo"), QXSettings::GetInstance()->GetUserName());
  // Taken before the first push, as the screen to which every case has to return.
  const std::string below = Top()->className();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A second item, an exam, follows in every reply. A screen that took the last item instead of
    // the first would open an introduction with the wrong id.
    server_.SetReply("230", "<root no=\"230\" errno=\"0\">" + c.item +
                                "<first tx_type=\"exam\" id=\"second\" requirecount=\"1\"/></root>");
    auto screen = Open(c.type, "k-1");
    // Ends on either outcome, the screen gone or a notice shown, so the failing case does not have
    // to run into the timeout.
    ASSERT_TRUE(UITestDriver::waitUntil([&] { return !Contains(screen.get()) || !Notice().empty(); }, 20));
    if (!c.screen) {
      EXPECT_EQ(qx::LocalizedString("no_question"), Notice());
      EXPECT_EQ(screen.get(), Top()) << "the screen stays where it is";
      // The screen stays by design here, so the test leaves it by hand to give the next case a
      // clean stack.
      screen->clickLeftButton();
    } else {
      EXPECT_FALSE(Contains(screen.get())) << "the new-content screen left the stack";
      EXPECT_EQ(*c.screen ? std::string(c.screen) : below, Top()->className());
      if (c.check) c.check(Top());
      // Pops only if a screen was opened. In the empty-string case the screen below is already on
      // top, and another pop would remove that one.
      if (*c.screen) Nav()->popViewController(false);
    }
    // Lets transitions and the notice run out. The wait above accepts any notice that is not
    // empty, so one left over would end the next case's wait too early.
    UITestDriver::advance(2);
    EXPECT_EQ(below, Top()->className());
  }
}

TEST_F(NewContentTest, BackDuringTheRequestCancelsItAndStoresZero) {
  ASSERT_TRUE(SignIn());
  // The server takes the command but holds back its answer, which keeps the request running for as
  // long as the test needs.
  server_.FailCommand("230", qx::test::Fault::Silence());
  auto screen = Open("exam", "e-1");
  ASSERT_TRUE(QXGetNewContent::GetInstance()->IsRunning());
  screen->clickLeftButton();
  EXPECT_FALSE(QXGetNewContent::GetInstance()->IsRunning());
  // Leaving by the back button also stores "0" under this key in the user defaults.
  EXPECT_EQ("0", qx::UserDefaults::Standard().GetString("OpenPush"));
  // The held request is let go only after the cancel, so a late answer would have its chance to
  // disturb the stack before the last check.
  server_.ReleaseSilent();
  UITestDriver::advance(1);
  EXPECT_FALSE(Contains(screen.get()));
}

TEST_F(NewContentTest, EmptyReplySaysInexistenceAndAGoneScreenIsDetached) {
  ASSERT_TRUE(SignIn());
  server_.SetReply("230", "<root no=\"230\" errno=\"0\"></root>");
  // A weak pointer observes the release without delaying it. The inner block ends the test's own
  // shared pointer, without which the screen could never expire.
  std::weak_ptr<QXGetNewControl> weak;
  {
    auto screen = Open("exam", "e-1");
    weak = screen;
    ASSERT_TRUE(UITestDriver::waitUntil([&] { return screen->emptyAlert() != nullptr; }, 20));
    // Pressing the alert's first button is what makes the screen leave; the test does not pop it
    // itself.
    screen->emptyAlert()->clickButtonAtIndex(0);
  }
  UITestDriver::advance(2);
  // Expiry also shows that neither the stack nor the shared content handler still owns the screen.
  EXPECT_TRUE(weak.expired()) << "popped by the alert's button and released";
  // A new request finds no stale listener: it runs and nobody is called.
  server_.SetReply("230", "<root no=\"230\" errno=\"0\"></root>");
  // The id comes first and the type second, the reverse of Open. True means that the request was
  // started; the wait after it gives the answer time to arrive with no screen to receive it.
  EXPECT_TRUE(QXGetNewContent::GetInstance()->GetNewContent("e-1", "exam"));
  UITestDriver::advance(2);
}

}  // namespace

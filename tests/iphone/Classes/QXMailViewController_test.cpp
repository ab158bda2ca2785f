// Password retrieval against the loopback centre server: empty fields send nothing, the SMS
// countdown runs on virtual time, refusals give the button back at once, and an accepted
// retrieval leaves the staff id as the user name before the password form opens.
#include "iphone/Classes/QXMailViewController.h"

#include "iphone/Classes/QXPasswdControl.h"
#include "platform/foundation/bundle.h"
#include "tests/iphone/Classes/QuorbelShellTest.h"

namespace {

using namespace qx::ui;
using shell_test::ShellTest;

class MailTest : public ShellTest {
 protected:
  // Goes the way a user does: launch, log-in screen, its find-password button, then one virtual
  // second for the new screen to arrive. Returns null when a step leaves some other screen on top,
  // so each caller asserts on the result before using it.
  QXMailViewController* Open() {
    Launch();
    // A fatal gtest assertion cannot stand in a function that returns a value, so a missing log-in
    // screen is reported as null.
    if (!Login()) return nullptr;
    Login()->findPasswordPressed();
    UITestDriver::advance(1);
    return TopAs<QXMailViewController>();
  }
  // Counts the recorded requests of one command; each comparison adds 0 or 1. Counting by command
  // keeps other traffic out of the result.
  size_t Count(const std::string& no) {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }
  // The button's plain caption. The countdown captions are this text with the seconds appended, as
  // in "(60)", so the checks hold in whatever language is loaded.
  static std::string Code() { return qx::LocalizedString("getsmscode"); }
};

TEST_F(MailTest, LogInScreenOpensItTitled) {
  QXMailViewController* mail = Open();
  ASSERT_NE(nullptr, mail);
  EXPECT_EQ(qx::LocalizedString("findpwd"), mail->title());
  EXPECT_TRUE(Login() == nullptr);
  // The two frames meet without a gap: the field starts at 120 and is 45 high, and 120 + 45 = 165
  // is where the button starts. Both share the left edge 20 and the width 280.
  EXPECT_EQ(Rect(20, 120, 280, 45), mail->smsTextField->frame());
  EXPECT_EQ(Rect(20, 165, 280, 39), mail->nextBtn->frame());
}

TEST_F(MailTest, EmptyFieldsSendNothing) {
  // Each row leaves exactly one field empty, so the notice shows which check stopped the request.
  struct Case { const char* name; const char* staff; const char* phone; const char* notice; };
  const Case kCases[] = {
      {"no staff id", "", "13800000000", "用户名不能为空"},
      {"no phone", "demo", "", "手机号不能为空"},
  };
  QXMailViewController* mail = Open();
  ASSERT_NE(nullptr, mail);
  // Forgets what launching and opening the screen sent, so that the zero at the end speaks only
  // for the buttons pressed here.
  server_.ClearRequests();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    mail->mailTextField->setText(c.staff);
    mail->phoneTextField->setText(c.phone);
    UITestDriver::tap(mail->rightBtn.get());
    EXPECT_EQ(c.notice, Notice());
    EXPECT_FALSE(mail->isCountingDown());
    EXPECT_TRUE(mail->rightBtn->isEnabled());
    // Lets this case's notice run out, so the next case cannot read it as its own.
    UITestDriver::advance(1.5);
  }
  // With both of these filled and the SMS field never touched, the missing code is the only reason
  // left to refuse.
  mail->mailTextField->setText("demo");
  mail->phoneTextField->setText("13800000000");
  mail->nextBtnPressed();
  EXPECT_EQ("验证码不能为空", Notice());
  UITestDriver::advance(1);
  EXPECT_EQ(0u, server_.RequestCount());
}

TEST_F(MailTest, CountdownRunsFromSixtyToTheCodeAgain) {
  // A value unlike the built-in fallback shows that the eid parameter is read from the stored
  // setting.
  qx::UserDefaults::Standard().SetString(QXMailViewController::kEnterpriseKey, "acme_x");
  QXMailViewController* mail = Open();
  ASSERT_NE(nullptr, mail);
  // The space and the ampersand would break up the parameters if they were sent raw; the server
  // has to read back the same text.
  mail->mailTextField->setText("a b&c");
  mail->phoneTextField->setText("13800000000");
  UITestDriver::tap(mail->rightBtn.get());
  EXPECT_FALSE(mail->rightBtn->isEnabled());
  // The first caption is there as soon as the tap returns, without waiting for a tick.
  EXPECT_EQ(Code() + "(60)", mail->rightBtn->titleForState(StateDisabled));
  // The limit stays below one second so that no tick is used up here. Even if the wait takes 0.9
  // seconds, the first advance below ends at 1.9, after exactly one tick, and the caption reads
  // 59.
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return Count("10") == 1; }, 0.9));
  qx::test::RecordedRequest r;
  // Picks the request by its command, since another one may have been recorded after it. The count
  // above was 1, so there is a single match.
  for (const auto& q : server_.Requests()) if (q.Command() == "10") r = q;
  EXPECT_EQ("acme_x", r.Param("eid"));
  EXPECT_EQ("a b&c", r.Param("loginname"));
  EXPECT_EQ("findpwd", r.Param("type"));
  // Walks 59 captions, from 59 down to 1. The fatal assertions stop at the first wrong one, as
  // every later step would be wrong with it.
  for (int left = 59; left >= 1; --left) {
    UITestDriver::advance(1);
    ASSERT_EQ(Code() + "(" + std::to_string(left) + ")", mail->rightBtn->titleForState(StateDisabled));
    ASSERT_FALSE(mail->rightBtn->isEnabled());
  }
  // The sixtieth second brings the button back with its plain caption; a "(0)" is not shown.
  UITestDriver::advance(1);
  EXPECT_TRUE(mail->rightBtn->isEnabled());
  EXPECT_EQ(Code(), mail->rightBtn->currentTitle());
  EXPECT_FALSE(mail->isCountingDown());
  qx::UserDefaults::Standard().Remove(QXMailViewController::kEnterpriseKey);
}

TEST_F(MailTest, RefusedCodeEndsTheCountdownAtOnce) {
  struct Case { const char* name; const char* reply; std::string notice; };
  const Case kCases[] = {
      {"wrong name or phone (-17)", "<root no='10' errno='30'/>", "用户名或手机号码错误"},
      {"no phone bound (-28)", "<root no='10' errno='34'/>", qx::LocalizedString("nobingdingphone")},
  };
  // One screen serves both cases, so the second also shows that a new countdown can start after a
  // refusal.
  QXMailViewController* mail = Open();
  ASSERT_NE(nullptr, mail);
  mail->mailTextField->setText("demo");
  mail->phoneTextField->setText("13800000000");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The reply must be in place before the tap, because the tap itself sends the request.
    server_.SetReply("10", c.reply);
    UITestDriver::tap(mail->rightBtn.get());
    // The tap settles the run loop, so the refusal may already have ended the countdown it
    // started; either way it ends long before its sixty seconds run out.
    ASSERT_TRUE(UITestDriver::waitUntil([mail] { return !mail->isCountingDown(); }, 5));
    EXPECT_EQ(c.notice, Notice());
    EXPECT_TRUE(mail->rightBtn->isEnabled());
    UITestDriver::advance(1.5);
  }
}

TEST_F(MailTest, AcceptedRetrievalOpensThePasswordFormInRecoveryMode) {
  QXMailViewController* mail = Open();
  ASSERT_NE(nullptr, mail);
  mail->mailTextField->setText("staff7");
  mail->phoneTextField->setText("13800000000");
  mail->smsTextField->setText("4711");
  // The first attempt is refused, which has to leave the screen and the typed code as they were,
  // ready for another try.
  server_.SetReply("121", "<root no='121' errno='-1'/>");
  mail->nextBtnPressed();
  ASSERT_TRUE(UITestDriver::waitUntil([] { return !Notice().empty(); }, 5));
  EXPECT_EQ(mail, Top()) << "a refusal keeps the screen";
  EXPECT_EQ("4711", mail->smsTextField->text());
  UITestDriver::advance(1.5);
  // Drops the refusal set above, so the same button press now gets the server's ordinary answer,
  // which accepts it.
  server_.ClearReplies();
  mail->nextBtnPressed();
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return TopAs<QXPasswdControl>() != nullptr; }, 5));
  EXPECT_STREQ("staff7", QXSettings::GetInstance()->GetUserName());
  QXPasswdControl* form = TopAs<QXPasswdControl>();
  EXPECT_TRUE(form->bIsFindPWD());
  // The code typed on this screen travels on to the password form.
  EXPECT_EQ("4711", form->smsnum());
  EXPECT_EQ(qx::LocalizedString("menupwdchange"), form->title());
  // The retrieval is still the last request, so opening the form sends nothing of its own.
  qx::test::RecordedRequest r = server_.LastRequest();
  EXPECT_EQ("121", r.Command());
  EXPECT_EQ("4711", r.Param("sms"));
}

TEST_F(MailTest, AStaffIdTheSettingsRefuseChangesNoOnesPassword) {
  struct Case { const char* name; std::string staff; };
  // Two names that SetUserName turns down: one a single byte over the limit, one with the bytes FF
  // and FE, which do not occur in UTF-8.
  const Case kCases[] = {
      {"too long", std::string(QXSettings::kMaxAccountBytes + 1, 's')},
      {"not UTF-8", "staff\xff\xfe"},
  };
  QXMailViewController* mail = Open();
  ASSERT_NE(nullptr, mail);
  // Plants a known name. If the form opened in spite of the refusal, the password change would go
  // to this account.
  ASSERT_TRUE(QXSettings::GetInstance()->SetUserName("previous"));
  mail->phoneTextField->setText("13800000000");
  mail->smsTextField->setText("4711");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    mail->mailTextField->setText(c.staff);
    server_.ClearRequests();
    mail->nextBtnPressed();
    // Waits for either outcome, so a form opened by mistake fails the checks below instead of
    // running into the time limit.
    ASSERT_TRUE(UITestDriver::waitUntil(
        [this] { return !Notice().empty() || TopAs<QXPasswdControl>() != nullptr; }, 5));
    EXPECT_EQ("用户名过长或含有无效字符", Notice());
    EXPECT_EQ(mail, Top()) << "no password form for the name the settings still hold";
    EXPECT_STREQ("previous", QXSettings::GetInstance()->GetUserName());
    UITestDriver::advance(1.5);
  }
}

// The confirmation of a reset by mail: its texts, and its button opens the mailbox page and
// goes back to the log-in screen, or one screen back when there is none.
TEST_F(MailTest, SuccessScreenOpensTheMailboxAndGoesBack) {
  const std::string mailbox = "https://mail.example.com/inbox";
  struct Case { const char* name; bool overLogIn; };
  const Case kCases[] = {{"over the log-in screen", true}, {"without a log-in screen", false}};
  Launch();
  ASSERT_NE(nullptr, Login());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared outside the branch so that the case's own controller and window live until its end.
    std::shared_ptr<NavigationController> own;
    std::shared_ptr<Window> window;
    NavigationController* nav = Nav();
    if (!c.overLogIn) {
      own = ViewController::make<NavigationController>(ViewController::make<QXViewController>());
      window = View::make<Window>();
      window->setRootViewController(own);
      window->makeKeyAndVisible();
      nav = own.get();
    }
    // Tells the two ways back apart: one step back lands on this screen, while a return to the
    // log-in screen passes over it.
    auto between = ViewController::make<QXViewController>();  // the screen that opened it
    nav->pushViewController(between, false);
    auto success = ViewController::make<QXSuccessViewController>();
    // Title and address are set before the push, ahead of anything that may build the view and its
    // texts.
    success->setTitle("找回密码");
    success->setStrMail(mailbox);
    nav->pushViewController(success, false);
    UITestDriver::settle();
    success->view();
    EXPECT_EQ("找回密码", success->titleLabel->text());
    std::vector<std::string> texts;
    Button* button = nullptr;
    // The labels are collected in subview order, so the comparison below checks their order and
    // also that there are no others among the direct subviews.
    for (const ViewPtr& v : success->view()->subviews()) {
      if (auto* l = dynamic_cast<Label*>(v.get())) texts.push_back(l->text());
      if (auto* b = dynamic_cast<Button*>(v.get())) button = b;
    }
    EXPECT_EQ((std::vector<std::string>{"重置密码的激活邮件已发送到您的邮箱", "(2小时内有效)", mailbox}), texts);
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(qx::LocalizedString("emailactivate"), button->titleForState(StateNormal));
    EXPECT_EQ(Rect(20, 120, 280, 40), button->frame());
    // The list of opened pages carries over from the first case, so only the growth by one is
    // checked.
    const size_t opened = Application::shared().openedURLs().size();
    UITestDriver::tap(button);
    UITestDriver::advance(1);
    ASSERT_EQ(opened + 1, Application::shared().openedURLs().size());
    EXPECT_EQ(mailbox, Application::shared().openedURLs().back());
    if (c.overLogIn) {
      EXPECT_NE(nullptr, Login()) << "back at the log-in screen";
    } else {
      EXPECT_EQ(between.get(), nav->topViewController()) << "one screen back";
      window->setRootViewController(nullptr);
    }
  }
}

}  // namespace

namespace {

class EnterpriseSettingTest : public shell_test::ShellTest {};

TEST_F(EnterpriseSettingTest, BuiltInEnterprisesAreSettings) {
  // The reader is a plain function pointer, which lets one loop cover the static lookups of two
  // unrelated screens.
  struct Case { const char* name; const char* key; std::string (*read)(); const char* fallback; };
  const Case kCases[] = {
      {"retrieval", QXMailViewController::kEnterpriseKey, &QXMailViewController::EnterpriseId, "rvq_hzt"},
      {"log-in", QXLoginControl::kEnterpriseKey, &QXLoginControl::EnterpriseId, "ukh_ebi"},
  };
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts with no stored value, the condition under which the fallback applies.
    d.Remove(c.key);
    EXPECT_EQ(c.fallback, c.read());
    d.SetString(c.key, "other_id");
    // The second read follows the new value at once, so the id is not kept from the first read.
    EXPECT_EQ("other_id", c.read());
    d.Remove(c.key);
  }
}

}  // namespace

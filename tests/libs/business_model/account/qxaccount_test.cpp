// Account actions against the loopback server: parameters encoded and never cut, the new
// password saved only after the server agreed, and each handler's own result codes.
#include "libs/business_model/account/qxaccount.h"

#include <tinyxml.h>

#include <functional>
#include <string>

#include "tests/libs/business_model/account/accounttest.h"

namespace {

using accounttest::SimpleListener;
using qx::test::Fault;
using qx::test::ReadFile;

// Drives the account handlers against the loopback server and checks what was sent, which code the
// listener got and which password the settings hold afterwards. Each test starts signed in as
// alice of acme with the password "secret" and session S1, so a password that was kept reads
// "secret". A handler reports to the listener given at construction; the tests run the main loop
// until that result arrives and often a little longer, so that a second answer would show. Tables
// repeat the same checks over several handlers, server refusals and unusable passwords.
class AccountActions : public accounttest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    SignedIn();
  }
};

TEST_F(AccountActions, PasswordChangeSendsLongNamesWholeAndSavesTheNewPassword) {
  std::string name = "zhang.sanfeng@example.com";  // longer than the old fixed buffer allowed
  ASSERT_TRUE(QXSettings::GetInstance()->SetUserName(name.c_str()));
  SimpleListener l;
  QXResetPassword reset(&l);
  int data = 0;
  reset.SetUserData(&data);
  reset.Commit("secret", "n3w pass&word");
  ASSERT_TRUE(Wait(l.results, 1));
  EXPECT_EQ(l.results[0].result, 0);
  EXPECT_EQ(l.results[0].userData, &data);
  auto req = server.LastRequest();
  EXPECT_EQ(req.Command(), "110");
  EXPECT_EQ(req.path, "/learn");
  EXPECT_EQ(req.Param("loginname"), name);
  EXPECT_EQ(req.Param("oldpwd"), QXGlobal::EncryptPass("secret").Utf8());
  // The query carries what EncryptPass makes of the password, not the password itself, so the
  // expectation goes through the same function.
  EXPECT_EQ(req.Param("newpwd"), QXGlobal::EncryptPass("n3w pass&word").Utf8());
  QXSettings* s = QXSettings::GetInstance();
  EXPECT_STREQ(s->GetUserPass(), "n3w pass&word");
  // Both settings files are searched as one text for the plain password. The search stops before
  // the ampersand, which XML would hold in escaped form.
  EXPECT_EQ((ReadFile(s->GlobalFilePath()) + ReadFile(s->UserFilePath())).find("n3w pass"), std::string::npos);
}

// The sign-in's digest is computed on a worker and its hand-off waits on the main loop while the
// password change is answered. If that late hand-off were stored, the old password would open the
// account offline again.
TEST_F(AccountActions, APasswordChangeRacingASignInLeavesTheNewerPassword) {
  server.SetVariant("100", "bare");
  accounttest::LoginListener signIn;
  QXLogin login(&signIn);
  login.Login("demo", "alice", "secret", "", 0, "");
  ASSERT_TRUE(Wait(signIn.logins, 1));
  qx::dispatch::WaitIdle();  // the sign-in's digest now waits on the main loop
  SimpleListener l;
  {
    // Leaving the block destroys the handler before the test runs the main loop again, so the
    // single result counted below comes from the reply handed in by hand.
    QXResetPassword reset(&l);
    reset.Commit("secret", "n3w");
    TiXmlDocument agreed;
    agreed.Parse(Reply(110, 0).c_str());
    reset.OnSessionCmd(110, 0, &agreed);  // the change is answered before that digest lands
  }
  ASSERT_EQ(l.results.size(), 1u);
  EXPECT_EQ(l.results[0].result, 0);
  qx::RunLoop::Main().RunPending();
  // The newer digest may or may not have landed by now; either way the old password must not pass.
  EXPECT_FALSE(QXSettings::CheckOfflinePassword("demo", "alice", "secret"))
      << "the sign-in's older digest is dropped";
  DrainOfflineKeys();
  EXPECT_TRUE(QXSettings::CheckOfflinePassword("demo", "alice", "n3w"));
  EXPECT_FALSE(QXSettings::CheckOfflinePassword("demo", "alice", "secret"));
}

TEST_F(AccountActions, PasswordChangeBySmsGoesToTheCentreServer) {
  SimpleListener l;
  QXResetPassword reset(&l);
  reset.ChangePWD("李 四", "12 34", "abc");
  ASSERT_TRUE(Wait(l.results, 1));
  EXPECT_EQ(l.results[0].result, 0);
  auto req = server.LastRequest();
  EXPECT_EQ(req.path, "/center");
  EXPECT_EQ(req.Command(), "111");
  // SetUp set session S1, so an empty sid shows that the session is not passed on to the centre
  // server.
  EXPECT_EQ(req.Param("sid"), "");
  EXPECT_EQ(req.Param("loginname"), "李 四");
  EXPECT_EQ(req.Param("sms"), "12 34");
  EXPECT_EQ(req.Param("newpwd"), QXGlobal::EncryptPass("abc").Utf8());
  EXPECT_STREQ(QXSettings::GetInstance()->GetUserPass(), "abc");
}

TEST_F(AccountActions, ARefusedChangeKeepsTheOldPassword) {
  server.SetReply("110", Reply(110, -10));
  SimpleListener l;
  QXResetPassword reset(&l);
  reset.Commit("wrong", "other");
  ASSERT_TRUE(Wait(l.results, 1));
  Settle();
  ASSERT_EQ(l.results.size(), 1u);
  // The refusal -10 reaches this listener as the general -1, whereas password retrieval passes the
  // same code on unchanged.
  EXPECT_EQ(l.results[0].result, -1);
  EXPECT_STREQ(QXSettings::GetInstance()->GetUserPass(), "secret");
}

TEST_F(AccountActions, ANewPasswordTheSettingsCannotKeepIsNeverSent) {
  // Sent, the server would change the password while the device keeps the old one.
  struct Case {
    const char* name;
    std::string password;
  };
  // One byte past kMaxAccountBytes is the shortest length over the limit, and the byte 0xFF occurs
  // nowhere in valid UTF-8.
  const Case kCases[] = {
      {"over the account limit", std::string(QXSettings::kMaxAccountBytes + 1, 'p')},
      {"not UTF-8", "abc\xff"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (bool bySms : {false, true}) {
      SimpleListener l;
      QXResetPassword reset(&l);
      int data = 0;
      reset.SetUserData(&data);
      if (bySms)
        reset.ChangePWD("alice", "1234", c.password.c_str());
      else
        reset.Commit("secret", c.password.c_str());
      // There is no wait here: the refusal has to arrive before Commit or ChangePWD returns.
      ASSERT_EQ(l.results.size(), 1u);
      EXPECT_EQ(l.results[0].result, -1);
      EXPECT_EQ(l.results[0].userData, &data);
      Settle();
      EXPECT_EQ(l.results.size(), 1u);
      // The count runs over the whole test, so a request sent by an earlier pass would show here
      // as well.
      EXPECT_EQ(server.RequestCount(), 0u);
      EXPECT_STREQ(QXSettings::GetInstance()->GetUserPass(), "secret");
    }
  }
  // The longest password the settings keep still goes out and is saved.
  std::string longest(QXSettings::kMaxAccountBytes, 'q');
  SimpleListener l;
  QXResetPassword reset(&l);
  reset.Commit("secret", longest.c_str());
  ASSERT_TRUE(Wait(l.results, 1));
  EXPECT_EQ(l.results[0].result, 0);
  EXPECT_EQ(server.LastRequest().Param("newpwd"), QXGlobal::EncryptPass(longest.c_str()).Utf8());
  EXPECT_EQ(QXSettings::GetInstance()->GetUserPass(), longest);
}

// Which handler, and how it sends.
struct Handler {
  const char* name;
  // Creates the handler, sends with it and passes ownership out, because the handler has to live
  // until its answer arrives.
  std::function<void(IMSimpleResultListener*, std::unique_ptr<QXAccountAction>*)> send;
  // The command number as text; it selects which request the server script applies to and also
  // becomes the number inside a scripted reply.
  const char* command;
};

// The order matters: entry h pairs with expect[h] in ResultCodesByHandler, whose loop runs to 4. A
// further handler needs the array size, the loop bound and each row extended together.
const Handler kHandlers[] = {
    {"feedback",
     [](IMSimpleResultListener* l, std::unique_ptr<QXAccountAction>* h) {
       auto f = std::make_unique<QXFeedback>(l);
       f->CommitFeedback("slow & sad", "1");
       *h = std::move(f);
     },
     "500"},
    {"password change",
     [](IMSimpleResultListener* l, std::unique_ptr<QXAccountAction>* h) {
       auto r = std::make_unique<QXResetPassword>(l);
       r->Commit("secret", "next");
       *h = std::move(r);
     },
     "110"},
    {"retrieval",
     [](IMSimpleResultListener* l, std::unique_ptr<QXAccountAction>* h) {
       auto r = std::make_unique<QXRetrievePass>(l);
       r->FindPWD("alice", "138", "1234");
       *h = std::move(r);
     },
     "121"},
    {"device token",
     [](IMSimpleResultListener* l, std::unique_ptr<QXAccountAction>* h) {
       auto d = std::make_unique<QXDeviceToKen>(l);
       d->SendDeviceToKen("ab cd");
       *h = std::move(d);
     },
     "8"},
};

TEST_F(AccountActions, ResultCodesByHandler) {
  struct Case {
    const char* name;
    std::string reply;  // for the handler's own command; "" with a fault or offline
    Fault fault;
    bool offline;
    int expect[4];  // feedback, password change, retrieval, device token
  };
  // The reply text steers the loop: "5" scripts errno 5, empty text injects the fault unless the
  // row is offline, and "ok" scripts nothing. The columns differ on purpose: under HTTP 500 the
  // password change expects 2 while the other three expect -1.
  const Case kCases[] = {
      {"success", "ok", {}, false, {0, 0, 0, 0}},
      {"server error 5", "5", {}, false, {-1, -1, -1, -1}},
      {"offline", "", {}, true, {8, 8, -1, -1}},
      {"HTTP 500", "", Fault::Status(500), false, {-1, 2, -1, -1}},
      {"connection dropped", "", Fault::Drop(), false, {-1, 2, -1, -1}},
  };
  for (const Case& c : kCases) {
    for (int h = 0; h < 4; ++h) {
      SCOPED_TRACE(std::string(c.name) + " / " + kHandlers[h].name);
      // Drops what the previous pass scripted, which could otherwise answer this one.
      server.ClearReplies();
      server.ClearFaults();
      // Set on each pass in both directions; without the 0, the rows after "offline" would never
      // reach the server.
      QXGlobal::TheOne()->SetOffline(c.offline ? 1 : 0);
      // For feedback this builds a root with no 500 and errno 5.
      if (c.reply == "5") server.SetReply(kHandlers[h].command, Reply(std::stoi(kHandlers[h].command), 5));
      if (c.reply.empty() && !c.offline) server.FailCommand(kHandlers[h].command, c.fault);
      SimpleListener l;
      std::unique_ptr<QXAccountAction> handler;
      kHandlers[h].send(&l, &handler);
      ASSERT_TRUE(Wait(l.results, 1));
      Settle();
      ASSERT_EQ(l.results.size(), 1u);
      EXPECT_EQ(l.results[0].result, c.expect[h]);
    }
  }
}

TEST_F(AccountActions, RetrievalMapsTheLogInRefusals) {
  struct Case {
    int err;
    int expect;
  };
  // Each pair is the server's errno and the listener's code: 32 becomes -5 and 33 becomes -6, 5
  // falls to the general -1, and the listed negative codes pass through.
  const Case kCases[] = {{0, 0}, {32, -5}, {33, -6}, {5, -1}, {-10, -10}, {-12, -12}, {-13, -13}, {-3, -3}, {-16, -16}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.err);
    server.SetReply("121", Reply(121, c.err));
    SimpleListener l;
    QXRetrievePass retrieve(&l);
    // Unencoded, the ampersand would end loginname at "a", and a plus sign in a query is commonly
    // read as a space.
    retrieve.FindPWD("a&b", "+86 1", "9 9");
    ASSERT_TRUE(Wait(l.results, 1));
    EXPECT_EQ(l.results[0].result, c.expect);
    auto req = server.LastRequest();
    EXPECT_EQ(req.path, "/center");
    EXPECT_EQ(req.Param("loginname"), "a&b");
    EXPECT_EQ(req.Param("phone"), "+86 1");
    EXPECT_EQ(req.Param("sms"), "9 9");
  }
}

TEST_F(AccountActions, DeviceTokenNeedsTheReplyOfCommandEight) {
  // The errno is 0, but the reply names command 9 instead of 8, so it must count as a failure.
  server.SetReply("8", Reply(9, 0));
  SimpleListener l;
  QXDeviceToKen token(&l);
  token.SendDeviceToKen("t");
  ASSERT_TRUE(Wait(l.results, 1));
  EXPECT_EQ(l.results[0].result, -1);
  // No user data was set on this handler, so null comes back.
  EXPECT_EQ(l.results[0].userData, nullptr);
  EXPECT_EQ(server.LastRequest().Param("devicetoken"), "t");
}

TEST_F(AccountActions, FeedbackValuesAreEncoded) {
  SimpleListener l;
  QXFeedback feedback(&l);
  std::string text(1000, 'x');
  // Sent raw, this tail would become a second mode parameter. Encoded, all 1010 characters stay
  // inside suggestion and mode remains 2.
  text += "&mode=evil";
  feedback.CommitFeedback(text.c_str(), "2");
  ASSERT_TRUE(Wait(l.results, 1));
  auto req = server.LastRequest();
  EXPECT_EQ(req.Param("suggestion"), text);
  EXPECT_EQ(req.Param("mode"), "2");
}

}  // namespace

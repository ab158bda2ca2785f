// Log-in against the loopback centre server: what a reply leaves in the settings, the global
// object and the root database; the result codes; SMS codes beside a log-in; offline log-in;
// the advert of the current enterprise; secrets kept out of files and logs.
#include "libs/business_model/account/qxlogin.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "libs/business_model/assessment/qxqacategory.h"
#include "libs/tools/qxlogger.h"
#include "tests/libs/business_model/account/accounttest.h"

namespace {

using accounttest::LoginListener;
using qx::test::Fault;
using qx::test::ReadFile;

// Drives QXLogin against a local test server and checks what each answer leaves behind. A test
// prepares the server's reply or fault, starts a request, and waits until its LoginListener has
// collected the expected number of results. It then looks at the settings, the global object, the
// databases or the last request the server saw. LogIn does this in one call and also lets the
// offline digest land. Tests that care about timing or about a second answer call QXLogin
// themselves.
class AccountLogin : public accounttest::ServerTest {
 protected:
  /// Logs in and waits for the answer; the answer's result.
  int LogIn(const char* eid, const char* name, const char* pass, const char* variant = "") {
    // Set on every call, so a variant chosen by an earlier LogIn in the same test does not carry
    // over.
    server.SetVariant("100", variant);
    // The listener is declared before the QXLogin that points to it, so it is destroyed after it.
    LoginListener l;
    QXLogin login(&l);
    login.Login(eid, name, pass, "", 1, "");
    // When no answer comes, 9999 makes the callers' comparison with 0 fail.
    if (!Wait(l.logins, 1)) return 9999;
    // The offline digest is written by the main loop some time after the listener has been told.
    // Without this wait a LoginOffline that follows could still be checked against the previous
    // password.
    DrainOfflineKeys();
    return l.logins[0].result;
  }
  // Joins the global and the user settings file, so one search covers both.
  std::string AllSettingsFiles() {
    QXSettings* s = QXSettings::GetInstance();
    return ReadFile(s->GlobalFilePath()) + ReadFile(s->UserFilePath());
  }
};

TEST_F(AccountLogin, SuccessfulLogInStoresWhatTheReplyCarries) {
  LoginListener l;
  QXLogin login(&l);
  int data = 0;
  // Only the address matters: the same pointer has to come back with the result.
  login.SetUserData(&data);
  EXPECT_TRUE(login.isFirstLogin(nullptr));
  login.Login("demo", "alice", "secret", "u1", 1, "");
  ASSERT_TRUE(Wait(l.logins, 1));
  EXPECT_EQ(l.logins[0].result, 0);
  EXPECT_EQ(l.logins[0].extra, 0);
  EXPECT_EQ(l.logins[0].userData, &data);

  auto req = server.LastRequest();
  EXPECT_EQ(req.path, "/center");
  EXPECT_EQ(req.Command(), "100");
  EXPECT_EQ(req.Param("eid"), "demo");
  EXPECT_EQ(req.Param("loginname"), "alice");
  EXPECT_EQ(req.Param("pwd"), QXGlobal::EncryptPass("secret").Utf8());

  QXSettings* s = QXSettings::GetInstance();
  QXString sid;
  ASSERT_TRUE(QXGlobal::TheOne()->GetSessionID(sid));
  // The session id, addresses and names checked from here on come from the server's default reply,
  // not from the arguments of Login.
  EXPECT_EQ(sid.Utf8(), "a1b2c3d4e5f60718293a4b5c6d7e8f90");
  EXPECT_EQ(std::string(s->GetServerUrl()), server.BaseUrl() + "/mlearn/api");
  EXPECT_STREQ(s->GetXMPPJid(), "demo@127.0.0.1");
  EXPECT_STREQ(s->GetXMPPPwd(), "xmpp-demo");
  EXPECT_STREQ(s->GetXMPPManager(), "admin");
  // Login was given "alice", but the name in the reply replaces it.
  EXPECT_STREQ(s->GetUserName(), "demo");
  EXPECT_STREQ(s->GetCer(), "c3f1e0a9");
  EXPECT_FALSE(login.isFirstLogin(nullptr));
  EXPECT_EQ(QXGlobal::TheOne()->GetUserStatus(), 1);
  EXPECT_STREQ(QXMyInfo::GetInstance()->GetUid(), "10001");
  EXPECT_STREQ(QXMyInfo::GetInstance()->GetTags(), "demo,learners");

  // The enterprise record and its advert come back from the root database.
  ASSERT_EQ(login.GetItemCount(), 1);
  QXEnterpriseInfo info{};
  // The record is asked for as "DEMO" although the log-in used "demo", so the lookup must ignore
  // case. The zeroed struct makes sure that the title below was filled in by the call.
  std::strcpy(info.id, "DEMO");
  EXPECT_TRUE(login.GetEnterpriseInfo(info));
  EXPECT_STREQ(info.title, "演示企业");
  EXPECT_STREQ(info.slogan, "学习让工作更好");
  LoginListener other;
  // This object has taken no part in a log-in, so nothing held by the first one can supply the
  // advert.
  QXLogin later(&other);
  ASSERT_EQ(later.GetImagesItemCount(), 1);
  TADImages image{};
  ASSERT_TRUE(later.GetImagesItem(0, image));
  EXPECT_EQ(std::string(image.url), server.BaseUrl() + "/files/advert1.png");

  // Secrets live in the keychain only.
  std::string files = AllSettingsFiles();
  EXPECT_EQ(files.find("secret"), std::string::npos);
  EXPECT_EQ(files.find("c3f1e0a9"), std::string::npos);
}

TEST_F(AccountLogin, AUserTheReplyRenamesFindsItsSettingsAtTheNextStart) {
  ASSERT_EQ(LogIn("demo", "alice", "secret"), 0);  // the reply names the user "demo"
  QXSettings* s = QXSettings::GetInstance();
  // Dropping the values in memory stands for a new start of the program: Load has to find the user
  // "demo" and that user's own values in what was stored.
  s->ResetForTesting();
  ASSERT_TRUE(s->Load());
  EXPECT_STREQ(s->GetUserName(), "demo");
  EXPECT_EQ(std::string(s->GetServerUrl()), server.BaseUrl() + "/mlearn/api");
  EXPECT_STREQ(s->GetCer(), "c3f1e0a9");
}

TEST_F(AccountLogin, ReplyWithoutCertificateAndWithUpdateNotice) {
  LoginListener l;
  QXLogin login(&l);
  login.Login("acme", "lin", "pw123456", "", 0, "");
  ASSERT_TRUE(Wait(l.logins, 1));
  server.SetVariant("100", "nocer");
  EXPECT_TRUE(login.isFirstLogin(nullptr) == false);  // the first reply brought one
  // Removes the certificate of the first reply. Otherwise it would still be there after a reply
  // without one, and isFirstLogin would stay false.
  QXSettings::GetInstance()->setCer("");
  login.Login("acme", "lin", "pw123456", "", 0, "");
  ASSERT_TRUE(Wait(l.logins, 2));
  EXPECT_EQ(l.logins[1].result, 0);
  // The second value is 1 when the reply carries an update notice and 0 when it does not.
  EXPECT_EQ(l.logins[1].extra, 1);
  EXPECT_TRUE(login.isFirstLogin(nullptr));
  EXPECT_EQ(QXGlobal::TheOne()->GetUpdateUrl().Utf8(), "https://updates.example.test/quorbel.pkg");
  // Two images in the reply: the enterprise keeps one row, the last image.
  int acmeRows = 0;
  for (int i = 0; i < login.GetImagesItemCount(); ++i) {
    TADImages image{};
    ASSERT_TRUE(login.GetImagesItem(i, image));
    // Only addresses with "acme-" are counted, so an advert stored from the first reply cannot
    // disturb the number.
    if (std::string(image.url).find("acme-") != std::string::npos) {
      ++acmeRows;
      EXPECT_EQ(std::string(image.url), server.BaseUrl() + "/files/acme-2.png");
    }
  }
  EXPECT_EQ(acmeRows, 1);
}

TEST_F(AccountLogin, TheCertificateOfAnEarlierReplyGoesWithTheNextLogIn) {
  ASSERT_EQ(LogIn("demo", "alice", "secret"), 0);
  // The first reply renamed alice to demo, so typing "demo" here signs in the user whose settings
  // hold the certificate.
  ASSERT_EQ(LogIn("demo", "demo", "secret", "bare"), 0);
  EXPECT_EQ(server.LastRequest().Param("cer"), "c3f1e0a9");
}

TEST_F(AccountLogin, ServerRefusalsAndFailures) {
  struct Case {
    const char* name;
    std::string reply;  // empty: use the fault
    Fault fault;
    int expect;
  };
  // Some server codes pass through unchanged, such as -10, while others are translated: 32 becomes
  // -5, 33 becomes -6 and the unlisted 77 becomes -1. Failures without a usable reply all give 2.
  const Case kCases[] = {
      {"wrong password", Reply(100, -10), {}, -10},
      {"signed in elsewhere", Reply(100, -12), {}, -12},
      {"disabled", Reply(100, -13), {}, -13},
      {"version", Reply(100, -3), {}, -3},
      {"passed on", Reply(100, -16), {}, -16},
      {"wrong SMS code", Reply(100, 32), {}, -5},
      {"wrong certificate", Reply(100, 33), {}, -6},
      {"other server error", Reply(100, 77), {}, -1},
      {"HTTP 500", "", Fault::Status(500), 2},
      {"connection dropped", "", Fault::Drop(), 2},
      {"not XML", "", Fault::Body("<root"), 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Replies and faults stay with the server across the loop, so both are cleared before the next
    // case sets its own.
    server.ClearReplies();
    server.ClearFaults();
    if (!c.reply.empty())
      server.SetReply("100", c.reply);
    else
      server.FailCommand("100", c.fault);
    LoginListener l;
    QXLogin login(&l);
    login.Login("demo", "alice", "secret", "", 0, "");
    ASSERT_TRUE(Wait(l.logins, 1));
    // Gives a second answer time to arrive, so that the count below can prove there was just one.
    Settle();
    ASSERT_EQ(l.logins.size(), 1u);
    EXPECT_EQ(l.logins[0].result, c.expect);
    EXPECT_EQ(l.logins[0].extra, 0);
    // Nothing of a refused reply is stored; the typed account stays.
    EXPECT_STREQ(QXSettings::GetInstance()->GetUserName(), "alice");
  }
}

TEST_F(AccountLogin, AReplyWithoutErrnoGivesSeven) {
  // The session refuses such replies itself (801); the handler's own rule still holds for a
  // document handed to it directly.
  LoginListener l;
  QXLogin login(&l);
  TiXmlDocument doc;
  doc.Parse("<root no='100'/>");
  // The handler answers before it returns, even with no log-in under way, so there is no Wait
  // here.
  login.OnSessionCmd(100, 0, &doc);
  ASSERT_EQ(l.logins.size(), 1u);
  EXPECT_EQ(l.logins[0].result, 7);
}

TEST_F(AccountLogin, ASecondLogInWhileOneIsUnderWaySendsNothing) {
  // The delay keeps the first log-in open while the second Login is called. That second call is
  // dropped silently: it reaches neither the server nor the listener.
  server.FailCommand("100", Fault::Delay(300));
  LoginListener l;
  QXLogin login(&l);
  login.Login("demo", "alice", "secret", "", 0, "");
  login.Login("demo", "alice", "secret", "", 0, "");
  ASSERT_TRUE(Wait(l.logins, 1));
  Settle();
  EXPECT_EQ(l.logins.size(), 1u);
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(AccountLogin, AnAccountTheSettingsCannotKeepWholeIsNotSent) {
  // One byte over the limit is the shortest name that must be refused. The refusal comes from
  // inside Login, so the listener already has it when the call returns.
  std::string longName(QXSettings::kMaxAccountBytes + 1, 'n');
  LoginListener l;
  QXLogin login(&l);
  login.Login("demo", longName.c_str(), "secret", "", 0, "");
  ASSERT_EQ(l.logins.size(), 1u);
  EXPECT_EQ(l.logins[0].result, -10);
  // The byte 0xff cannot occur in UTF-8. The result is the same -10 that a wrong password gives.
  login.Login("demo", "alice", "bad\xff", "", 0, "");
  ASSERT_EQ(l.logins.size(), 2u);
  EXPECT_EQ(l.logins[1].result, -10);
  Settle();
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(AccountLogin, ARefusedLogInChangesNoSetting) {
  struct Case { const char* name; std::string user; const char* pass; };
  const Case kCases[] = {
      {"name too long", std::string(QXSettings::kMaxAccountBytes + 1, 'n'), "secret"},
      {"name not UTF-8", "alice\xff", "secret"},
      {"password not UTF-8", "alice", "bad\xff"},
  };
  LoginListener l;
  QXLogin login(&l);  // loads the settings: the earlier user's values come after
  QXSettings* s = QXSettings::GetInstance();
  // Each value differs from what the refused log-ins below pass in, so a single setting written
  // too early would show.
  s->SetCustomer("earlier");
  ASSERT_TRUE(s->SetUserName("previous"));
  ASSERT_TRUE(s->SetUserPass("oldpass"));
  s->SetUserId("u1");
  s->SetAutoLogin(0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // One listener serves all cases, so each case counts from the results already collected.
    const size_t before = l.logins.size();
    login.Login("other", c.user.c_str(), c.pass, "u2", 1, "");
    ASSERT_EQ(l.logins.size(), before + 1);
    EXPECT_EQ(l.logins.back().result, -10);
    EXPECT_STREQ(s->GetCustomer(), "earlier");
    EXPECT_STREQ(s->GetUserName(), "previous");
    EXPECT_STREQ(s->GetUserPass(), "oldpass");
    EXPECT_STREQ(s->GetUserId(), "u1");
    EXPECT_EQ(s->GetAutoLogin(), 0);
  }
  Settle();
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(AccountLogin, SmsCodeResults) {
  struct Case {
    const char* name;
    const char* variant;
    std::string reply;
    int expect;
  };
  // The codes are read differently from those of a log-in: 32 gives -1 here but -5 there.
  const Case kCases[] = {
      {"sent", "", "", 0},
      {"no phone bound", "nophone", "", -28},
      {"too soon", "toosoon", "", -17},
      {"31", "", Reply(10, 31), -18},
      {"32 is not an SMS refusal", "", Reply(10, 32), -1},
      {"signed in elsewhere", "", Reply(10, -12), -12},
      {"disabled", "", Reply(10, -13), -13},
      {"other server error", "", Reply(10, 5), -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.ClearReplies();
    server.SetVariant("10", c.variant);
    if (!c.reply.empty()) server.SetReply("10", c.reply);
    LoginListener l;
    QXLogin login(&l);
    // RequestSMSCode takes the login name before the enterprise, the reverse of Login. The space,
    // "&", "/" and "+" have a meaning of their own in addresses and forms, so they reach the
    // server intact only if they are escaped.
    ASSERT_TRUE(login.RequestSMSCode("a b&c", "acme/1", "secret", "+86 138", "loginbind"));
    // A second request is refused while the first is open. It returns false and adds no result,
    // and had it been sent, LastRequest below would show the name "a".
    EXPECT_FALSE(login.RequestSMSCode("a", "b", "c", "d", "loginbind"));
    ASSERT_TRUE(Wait(l.sms, 1));
    Settle();
    ASSERT_EQ(l.sms.size(), 1u);
    EXPECT_EQ(l.sms[0].result, c.expect);
    auto req = server.LastRequest();
    EXPECT_EQ(req.path, "/center");
    EXPECT_EQ(req.Command(), "10");
    EXPECT_EQ(req.Param("loginname"), "a b&c");
    EXPECT_EQ(req.Param("eid"), "acme/1");
    EXPECT_EQ(req.Param("phone"), "+86 138");
    EXPECT_EQ(req.Param("type"), "loginbind");
    EXPECT_EQ(req.Param("pwd"), QXGlobal::EncryptPass("secret").Utf8());
  }
}

// A kick-out or relogin verdict in the reply to an SMS request or a log-in goes to the global
// listener, and the request's own listener hears its end once as well.
TEST_F(AccountLogin, VerdictsAlsoAnswerTheRequest) {
  // Records the verdicts the global listener receives, in order, so that their number can be
  // checked as well as their codes.
  struct Kicks : QXGlobalListener {
    std::vector<int> codes;
    void OnKicked(int code) override { codes.push_back(code); }
  } kicks;
  QXGlobalListener::SetListener(&kicks);
  struct Case { const char* name; int no; int err; int expect; };
  // The global listener gets the server's code as it is, while the request's own listener gets the
  // translated result: -4 is heard as -4 by the first and as -1 by the second.
  const Case kCases[] = {
      {"relogin on the SMS code", 10, -10, -10},
      {"signed in elsewhere on the SMS code", 10, -4, -1},
      {"signed in elsewhere on log-in", 100, -4, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.ClearReplies();
    server.SetReply(std::to_string(c.no), Reply(c.no, c.err));
    // The recorder outlives the single case, so the verdicts of the case before must go.
    kicks.codes.clear();
    LoginListener l;
    QXLogin login(&l);
    if (c.no == 10) {
      ASSERT_TRUE(login.RequestSMSCode("alice", "demo", "secret", "13800000000", "loginbind"));
      ASSERT_TRUE(Wait(l.sms, 1));
    } else {
      login.Login("demo", "alice", "secret", "", 0, "");
      ASSERT_TRUE(Wait(l.logins, 1));
    }
    Settle();
    const std::vector<accounttest::Result>& heard = c.no == 10 ? l.sms : l.logins;
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].result, c.expect);
    // With one result in the expected list, a total of one means that the other list is empty: the
    // answer did not go to the wrong callback.
    EXPECT_EQ(l.sms.size() + l.logins.size(), 1u);
    EXPECT_EQ(kicks.codes, std::vector<int>{c.err});
    if (c.no == 100) {
      // The refused log-in leaves the handler free for the next one.
      server.ClearReplies();
      login.Login("demo", "alice", "secret", "", 0, "");
      ASSERT_TRUE(Wait(l.logins, 2));
      EXPECT_EQ(l.logins[1].result, 0);
    }
  }
}

TEST_F(AccountLogin, TransportFailuresOfLogInAndSmsRequest) {
  struct Case {
    const char* name;
    bool noNetwork;
    Fault fault;
    int expect;
  };
  // With no connection the result is 1, and with a connection but no usable reply it is 2. The
  // body without errno also gives 2, not the 7 that the handler gives when it is called directly.
  const Case kCases[] = {
      {"no connection", true, {}, 1},
      {"HTTP 500", false, Fault::Status(500), 2},
      {"reply without errno", false, Fault::Body("<root no='10'/>"), 2},
      {"connection dropped", false, Fault::Drop(), 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.ClearFaults();
    // The network state is set anew for each case, because the first case turns it off and the
    // others need it on.
    qx::Reachability::SetStatusForTesting(c.noNetwork ? qx::NetworkStatus::kNone : qx::NetworkStatus::kWiFi);
    QXNetConnMgr::Instance()->ResetForTesting();
    if (!c.noNetwork) {
      server.FailCommand("10", c.fault);
      server.FailCommand("100", c.fault);
    }
    LoginListener l;
    QXLogin login(&l);
    ASSERT_TRUE(login.RequestSMSCode("alice", "demo", "secret", "", "loginbind"));
    ASSERT_TRUE(Wait(l.sms, 1));
    login.Login("demo", "alice", "secret", "", 0, "");
    ASSERT_TRUE(Wait(l.logins, 1));
    Settle();
    ASSERT_EQ(l.sms.size(), 1u);
    EXPECT_EQ(l.sms[0].result, c.expect);
    ASSERT_EQ(l.logins.size(), 1u);
    EXPECT_EQ(l.logins[0].result, c.expect);
    // A failed log-in leaves the handler free for the next one.
    login.Login("demo", "alice", "secret", "", 0, "");
    ASSERT_TRUE(Wait(l.logins, 2));
    // The faults are not cleared before this second log-in, yet it succeeds: a fault answers one
    // request and is then used up. The missing network lasts, so that case gives 1 again.
    EXPECT_EQ(l.logins[1].result, c.noNetwork ? 1 : 0);
  }
  // The network state is shared by the whole program, so it is put back for the tests that follow.
  qx::Reachability::ResetForTesting();
  QXNetConnMgr::Instance()->ResetForTesting();
}

TEST_F(AccountLogin, SmsRequestAndLogInInFlightAreBothAnswered) {
  // Holding back the SMS reply lets the log-in, though started later, overlap it on the same
  // object. Each reply must still reach its own callback.
  server.FailCommand("10", Fault::Delay(300));
  LoginListener l;
  QXLogin login(&l);
  ASSERT_TRUE(login.RequestSMSCode("alice", "demo", "", "13800000000", "findpwd"));
  login.Login("demo", "alice", "secret", "", 0, "123456");
  ASSERT_TRUE(Wait(l.logins, 1));
  ASSERT_TRUE(Wait(l.sms, 1));
  Settle();
  EXPECT_EQ(l.logins.size(), 1u);
  EXPECT_EQ(l.logins[0].result, 0);
  ASSERT_EQ(l.sms.size(), 1u);
  EXPECT_EQ(l.sms[0].result, 0);
}

TEST_F(AccountLogin, OfflineLogInChecksTheSavedAccount) {
  ASSERT_EQ(LogIn("Demo", "alice", "secret", "bare"), 0);
  QXGlobal::TheOne()->SetSessionID(QXString(""));
  struct Case {
    const char* name;
    const char* eid;
    const char* user;
    const char* pass;
    int expect;
  };
  // The enterprise is compared without regard to case, the user name and the password with it:
  // "DEMO" matches the saved "Demo", but "Alice" does not match "alice".
  const Case kCases[] = {
      {"wrong password", "Demo", "alice", "secreT", -10},
      {"user name in other case", "Demo", "Alice", "secret", -10},
      {"unknown enterprise", "acme", "alice", "secret", -10},
      {"empty password", "Demo", "alice", "", -10},
      {"enterprise in other case", "DEMO", "alice", "secret", 0},
      {"as saved", "Demo", "alice", "secret", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A successful offline log-in sets this flag. Without the reset the last case would find it
    // already set by the one before and prove nothing.
    QXGlobal::TheOne()->SetOffline(0);
    LoginListener l;
    QXLogin login(&l);
    login.LoginOffline(c.eid, c.user, c.pass, 1);
    ASSERT_EQ(l.logins.size(), 1u) << "answered before returning";
    EXPECT_EQ(l.logins[0].result, c.expect);
    EXPECT_EQ(QXGlobal::TheOne()->IsOffline(), c.expect == 0);
  }
  // The one request is the online log-in at the top, so none of the offline attempts contacted the
  // server.
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(AccountLogin, TheListenerHearsOfASignInBeforeItsOfflineDigestLands) {
  server.SetVariant("100", "bare");
  LoginListener l;
  QXLogin login(&l);
  login.Login("demo", "alice", "secret", "", 0, "");
  ASSERT_TRUE(Wait(l.logins, 1));  // returns right after the task that handled the reply
  EXPECT_EQ(l.logins[0].result, 0);
  EXPECT_FALSE(QXSettings::CheckOfflinePassword("demo", "alice", "secret"));
  // Waits for the background work but does not run the main loop, so the digest is ready and still
  // not stored.
  qx::dispatch::WaitIdle();
  EXPECT_FALSE(QXSettings::CheckOfflinePassword("demo", "alice", "secret"))
      << "derived, but only the main loop writes it";
  qx::RunLoop::Main().RunPending();
  EXPECT_TRUE(QXSettings::CheckOfflinePassword("demo", "alice", "secret"));
}

TEST_F(AccountLogin, TwoQuickSignInsKeepTheSecondPassword) {
  server.SetVariant("100", "bare");
  LoginListener l;
  QXLogin login(&l);
  login.Login("demo", "alice", "first", "", 0, "");
  ASSERT_TRUE(Wait(l.logins, 1));
  // There is no drain after the first log-in, so its digest may still be under way here. Whatever
  // the order in which the two are finished, the second password has to remain.
  login.Login("demo", "alice", "second", "", 0, "");
  ASSERT_TRUE(Wait(l.logins, 2));
  DrainOfflineKeys();
  EXPECT_TRUE(QXSettings::CheckOfflinePassword("demo", "alice", "second"));
  EXPECT_FALSE(QXSettings::CheckOfflinePassword("demo", "alice", "first"));
}

TEST_F(AccountLogin, OfflineLogInBeforeTheNewDigestLandsTakesThePreviousPassword) {
  ASSERT_EQ(LogIn("demo", "alice", "old", "bare"), 0);
  LoginListener online;
  QXLogin login(&online);
  login.Login("demo", "alice", "new", "", 0, "");
  ASSERT_TRUE(Wait(online.logins, 1));
  struct Case {
    const char* name;
    const char* pass;
    int before;  // while the new digest is under way
    int after;   // once it has landed
  };
  const Case kCases[] = {
      {"previous password", "old", 0, -10},
      {"new password", "new", -10, 0},
  };
  // The pass with the digest under way must come first, since a landed digest cannot be taken
  // back. LoginOffline answers without running the main loop, so both cases of that pass still see
  // the old digest.
  for (bool landed : {false, true}) {
    if (landed) DrainOfflineKeys();
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (landed ? ", landed" : ", under way"));
      QXGlobal::TheOne()->SetOffline(0);
      LoginListener l;
      QXLogin offline(&l);
      offline.LoginOffline("demo", "alice", c.pass, 0);
      ASSERT_EQ(l.logins.size(), 1u);
      EXPECT_EQ(l.logins[0].result, landed ? c.after : c.before);
    }
  }
}

TEST_F(AccountLogin, OfflineLogInForgetsThePreviousUsersQuestionTree) {
  ASSERT_EQ(LogIn("demo", "alice", "secret", "bare"), 0);
  QXQACategory* tree = QXQACategory::GetInstance();
  // Nobody needs to hear about the tree here; the test watches IsTreeLoaded instead.
  tree->SetListener(nullptr);
  ASSERT_TRUE(tree->UpdateData());
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return tree->IsTreeLoaded(); }, 10));
  LoginListener l;
  QXLogin login(&l);
  // The same user signs in again, and the tree is dropped even so.
  login.LoginOffline("demo", "alice", "secret", 0);
  ASSERT_EQ(l.logins.size(), 1u);
  EXPECT_EQ(l.logins[0].result, 0);
  EXPECT_FALSE(QXQACategory::GetInstance()->IsTreeLoaded());
}

TEST_F(AccountLogin, TheAdvertShownFirstIsTheCurrentEnterprises) {
  // The order of these two log-ins matters: demo's row is stored last, so the second case shows
  // that the order of storing does not decide which advert comes first.
  ASSERT_EQ(LogIn("acme", "lin", "pw", "nocer"), 0);  // acme's advert row
  ASSERT_EQ(LogIn("demo", "alice", "secret", ""), 0);  // demo's, stored last
  struct Case {
    const char* name;
    const char* current;
    const char* expectFile;
  };
  const Case kCases[] = {
      {"demo signed in last", "demo", "advert1.png"},
      {"acme chosen again on the log-in screen", "acme", "acme-2.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXSettings::GetInstance()->SetCustomer(c.current);
    QXSettings::GetInstance()->Save();
    LoginListener l;
    // Created after the customer has been set and saved, so that it works with this case's
    // enterprise.
    QXLogin login(&l);
    // Both adverts stay in the list; the current enterprise only decides which one has index 0.
    ASSERT_EQ(login.GetImagesItemCount(), 2);
    TADImages image{};
    ASSERT_TRUE(login.GetImagesItem(0, image));
    EXPECT_EQ(std::string(image.url), server.BaseUrl() + "/files/" + c.expectFile);
  }
}

TEST_F(AccountLogin, ABareReplyStillSignsInAndReopensTheUserDatabase) {
  SignedIn("demo", "alice");
  // Instance 1 is the user's database, and instance 0, used in a later test, is the root database.
  // It is opened here so that the log-in finds an open connection to replace.
  ASSERT_NE(QXDBHelper::GetInstance(1)->GetConnection(), nullptr);  // the previous user's
  ASSERT_EQ(LogIn("demo", "alice", "secret", "bare"), 0);
  // Closed, then opened again for the signed-in user by the favourites and downloads reload.
  std::string dir;
  ASSERT_TRUE(QXGlobal::TheOne()->GetKnownUserDir(&dir));
  EXPECT_EQ(QXDBHelper::GetInstance(1)->Path(), dir + "local.db");
  EXPECT_FALSE(ReadFile(QXSettings::GetInstance()->UserFilePath()).empty());
  LoginListener l;
  QXLogin login(&l);
  // The bare reply carries no enterprise record, so none is stored.
  EXPECT_EQ(login.GetItemCount(), 0);
}

TEST_F(AccountLogin, AFailedEnterpriseWriteKeepsTheOldRowsAndStillSignsIn) {
  ASSERT_EQ(LogIn("demo", "alice", "secret"), 0);
  sqlite3* root = QXDBHelper::GetInstance(0)->GetConnection();
  ASSERT_NE(root, nullptr);
  // The trigger makes each insert into enterpriseInfo fail while other tables still accept rows.
  // The adverts of acme could therefore be stored on their own, unless both writes are undone
  // together.
  ASSERT_EQ(sqlite3_exec(root,
                         "CREATE TRIGGER refuse BEFORE INSERT ON enterpriseInfo BEGIN SELECT RAISE(ABORT,'full'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The failed write does not change the result of the log-in, which is still 0.
  ASSERT_EQ(LogIn("acme", "lin", "pw", "nocer"), 0);
  LoginListener l;
  QXLogin login(&l);
  ASSERT_EQ(login.GetItemCount(), 1);
  ASSERT_EQ(login.GetImagesItemCount(), 1) << "acme's advert row went back with its enterprise row";
  TADImages image{};
  ASSERT_TRUE(login.GetImagesItem(0, image));
  EXPECT_EQ(std::string(image.url), server.BaseUrl() + "/files/advert1.png");
}

TEST_F(AccountLogin, RecordAccessorsRefuseOutOfRange) {
  ASSERT_EQ(LogIn("demo", "alice", "secret"), 0);
  LoginListener l;
  QXLogin login(&l);
  TADImages image;
  std::strcpy(image.url, "untouched");
  // -1 and the item count are the nearest indexes on either side of the valid range. A refused
  // call must also leave the caller's struct as it was.
  EXPECT_FALSE(login.GetImagesItem(-1, image));
  EXPECT_FALSE(login.GetImagesItem(login.GetImagesItemCount(), image));
  EXPECT_STREQ(image.url, "untouched");
  QXEnterpriseInfo info{};
  std::strcpy(info.id, "nobody");
  std::strcpy(info.title, "untouched");
  // The call returns true even for an unknown enterprise and leaves the struct alone, so the
  // return value does not tell whether a record was found.
  EXPECT_TRUE(login.GetEnterpriseInfo(info));
  EXPECT_STREQ(info.title, "untouched");
}

TEST_F(AccountLogin, HostileReplyValuesAreRefused) {
  ASSERT_EQ(LogIn("demo", "alice", "secret", "hostile"), 0);
  QXSettings* s = QXSettings::GetInstance();
  // The address in the reply was not taken over, and the learning server is still the one that was
  // set before the log-in.
  EXPECT_EQ(std::string(s->GetServerUrl()), server.Url("/learn"));
  EXPECT_EQ(QXGlobal::TheOne()->GetUpdateUrl().Utf8(), "");
  std::string dir = QXGlobal::TheOne()->GetUserDir().Utf8();
  std::string root = QXGlobal::TheOne()->GetRootDir().Utf8();
  ASSERT_EQ(dir.compare(0, root.size(), root), 0);
  // The prefix check above is not enough by itself: a path such as root + "/../x" also starts with
  // the root directory but leads out of it.
  EXPECT_EQ(dir.find("/../"), std::string::npos) << dir;
}

TEST_F(AccountLogin, AnHttpsCentreServerMustProveItself) {
  qx::test::TestServer tls;
  ASSERT_TRUE(tls.StartTls());
  struct Case {
    const char* name;
    bool trustCa;
    int expect;
  };
  const Case kCases[] = {
      {"unknown CA", false, 2},
      {"test CA trusted", true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXNetConnMgr::Instance()->SetCaFile(c.trustCa ? tls.CaFile() : std::string());
    LoginListener l;
    QXLogin login(&l);
    // Set after the QXLogin is built, because building it loads the settings.
    QXSettings::GetInstance()->SetCenterServerUrl(tls.Url("/center").c_str());
    login.Login("demo", "alice", "secret", "", 0, "");
    ASSERT_TRUE(Wait(l.logins, 1));
    EXPECT_EQ(l.logins[0].result, c.expect);
  }
  // Only the case with the test CA gets as far as a request. In the other the connection ends
  // during the TLS handshake, before the account is sent.
  EXPECT_EQ(tls.RequestCount(), 1u) << "nothing was sent to the unproven server";
}

TEST_F(AccountLogin, SecretsNeverReachTheLog) {
  qx::test::TempDir tmp;
  std::string logPath = tmp / "log.txt";
  int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  QXLogger* logger = QXLogger::GetLogger();
  _LOG_TYPE oldType = logger->GetType();
  _LOG_LVL oldLevel = logger->GetLevel();
  int oldFd = logger->ConsoleFd();
  // Sends the log to a file of its own at level LOG_LVL_T. The old values were read first, because
  // the logger is shared with the other tests.
  logger->SetConsoleFd(fd);
  logger->SetType(LOG_TYPE_CONSOLE);
  logger->SetLevel(LOG_LVL_T);
  ASSERT_EQ(LogIn("demo", "alice", "s3cr3t-pass", ""), 0);  // saves certificate c3f1e0a9
  LoginListener l;
  QXLogin login(&l);
  // By now the certificate is saved, so this request carries the certificate, the password and an
  // SMS code together.
  login.Login("demo", "alice", "s3cr3t-pass", "", 0, "654321");
  ASSERT_TRUE(Wait(l.logins, 1));
  ASSERT_TRUE(login.RequestSMSCode("alice", "demo", "s3cr3t-pass", "13800000000", "loginbind"));
  ASSERT_TRUE(Wait(l.sms, 1));
  // The old descriptor is put back before the file is closed, so the logger never writes to a
  // closed one.
  logger->SetConsoleFd(oldFd);
  logger->SetType(oldType);
  logger->SetLevel(oldLevel);
  ::close(fd);
  std::string log = ReadFile(logPath);
  // An empty log would pass every search below without proving anything.
  EXPECT_FALSE(log.empty()) << "the log-in was logged at all";
  // The password is looked for both as typed and in its encrypted form, since the requests carry
  // the latter.
  for (const std::string& secret : {std::string("s3cr3t-pass"), QXGlobal::EncryptPass("s3cr3t-pass").Utf8(),
                                    std::string("654321"), std::string("c3f1e0a9"), std::string("xmpp-demo")}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(log.find(secret), std::string::npos);
  }
}

}  // namespace

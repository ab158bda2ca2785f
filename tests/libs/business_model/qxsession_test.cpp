// The session against the loopback server: URL forms and routing, automatic log-in and
// re-send (method, body and form kept), expiry, verdicts for the global listener, reply checks,
// offline, busy, time-outs while waiting and sending.
#include "libs/business_model/qxsession.h"
#include "libs/business_model/qxsessionsequence.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/libs/business_model/bmtest.h"

namespace {

using bmtest::Owner;
using qx::test::Fault;

// Adds to the server fixture the success replies, errno 0, for the command numbers used below.
// Tests that need another answer override it for one request or for a command number.
class SessionTest : public bmtest::ServerTest {
 protected:
  // The base set-up runs first because the loop below configures the server it prepares.
  void SetUp() override {
    ServerTest::SetUp();
    for (int no : {9, 10, 111, 120, 121, 300, 301})
      server.SetReply(std::to_string(no), Reply(no, 0));
  }
};

// The whole target is compared as one string, so the order of the parameters is pinned as well as
// their values: session id, command number, the caller's own parameters, then the version.
TEST_F(SessionTest, UrlFormsWithAndWithoutParameters) {
  Owner o;
  QXSession s(&o);
  s.Command(200, QXString("flag=course&categoryid=21"));
  ASSERT_TRUE(WaitCalls(o, 1));
  EXPECT_EQ(server.LastRequest().target, "/learn?sid=S1&no=200&flag=course&categoryid=21&ver=216");
  EXPECT_EQ(server.LastRequest().Header("Accept"), "text/html,application/xml");
  EXPECT_EQ(server.LastRequest().Header("Accept-Charset"), "utf-8");
  // An empty parameter string must leave no stray separator: no=200 is followed directly by
  // &ver=216.
  s.Command(200, QXString(""));
  // Owner keeps adding to calls, so waiting for the second answer means waiting for a total of 2,
  // and calls[1] belongs to this command.
  ASSERT_TRUE(WaitCalls(o, 2));
  EXPECT_EQ(server.LastRequest().target, "/learn?sid=S1&no=200&ver=216");
  EXPECT_EQ(o.calls[1].code, 0u);
  EXPECT_EQ(o.calls[1].replyNo, 200);
}

TEST_F(SessionTest, CentreCommandsGoWithoutSessionId) {
  for (int no : {9, 10, 111, 121}) {
    SCOPED_TRACE(no);
    Owner o;
    QXSession s(&o);
    s.Command(no, QXString("a=1"));
    ASSERT_TRUE(WaitCalls(o, 1));
    EXPECT_EQ(server.LastRequest().path, "/center");
    // The two checks together tell a parameter that is present but empty from one that is absent,
    // which Param alone might not show.
    EXPECT_TRUE(server.LastRequest().HasParam("sid"));
    EXPECT_EQ(server.LastRequest().Param("sid"), "");
    EXPECT_EQ(o.calls[0].code, 0u);
  }
}

TEST_F(SessionTest, NoSessionIdLogsInFirstThenSendsTheCommand) {
  // Clearing the id is what forces the automatic log-in, so the command has to wait for the reply
  // to command 100.
  QXGlobal::TheOne()->SetSessionID(QXString(""));
  Owner o;
  QXSession s(&o);
  s.Command(200, QXString("x=1"));
  ASSERT_TRUE(WaitCalls(o, 1));
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/center");
  EXPECT_EQ(reqs[0].Command(), "100");
  EXPECT_EQ(reqs[0].Param("loginname"), "alice");
  // The expected value comes from EncryptPass itself, so this proves that the password is sent in
  // that form, not that the encryption is right.
  EXPECT_EQ(reqs[0].Param("pwd"), QXGlobal::EncryptPass("secret").Utf8());
  // The log-in leaves sid out altogether, unlike the centre commands above, which send it empty.
  EXPECT_FALSE(reqs[0].HasParam("sid"));
  // The resent command carries the new id, so its URL has to be built after the log-in reply has
  // been taken in.
  EXPECT_EQ(reqs[1].Param("sid"), "a1b2c3d4e5f60718293a4b5c6d7e8f90");
  EXPECT_EQ(reqs[1].Param("x"), "1");
  // Two requests give one answer: the log-in is internal and the owner hears only of command 200.
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].no, 200u);
  EXPECT_EQ(o.calls[0].code, 0u);
  // Command 120 goes out at once with an empty session id.
  QXGlobal::TheOne()->SetSessionID(QXString(""));
  // Forgets the two requests above, so that a count of 1 below proves no log-in was put in front
  // of command 120.
  server.ClearRequests();
  s.Command(120, QXString(""));
  ASSERT_TRUE(WaitCalls(o, 2));
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.LastRequest().Command(), "120");
}

TEST_F(SessionTest, ResentPostKeepsMethodBodyAndForm) {
  QXGlobal::TheOne()->SetSessionID(QXString(""));
  Owner o;
  QXSession s(&o);
  // The last argument is the body length: "raw body" is 8 bytes.
  s.CommandPost(300, "k=v", "raw body", 8);
  ASSERT_TRUE(WaitCalls(o, 1));
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  // reqs[0] is the automatic log-in. The post is held back meanwhile, so its method and body must
  // survive until the resend.
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].body, "raw body");
  EXPECT_EQ(o.calls[0].code, 0u);

  // The first half ended with a valid id, so it is cleared again to make the form post take the
  // log-in path too.
  QXGlobal::TheOne()->SetSessionID(QXString(""));
  server.ClearRequests();
  QXList<FormData> form;
  form.append(FormData("desc", "a picture", FormData::TYPE_TEXT));
  s.CommandPost(301, "", form, "");
  ASSERT_TRUE(WaitCalls(o, 2));
  reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "POST");
  // These are assertions because the part is dereferenced below; a form that was not parsed has to
  // end the test here.
  ASSERT_TRUE(reqs[1].multipart_ok);
  ASSERT_NE(reqs[1].FindPart("desc"), nullptr);
  EXPECT_EQ(reqs[1].FindPart("desc")->content, "a picture");
}

TEST_F(SessionTest, RefusedAutomaticLogInIsTriedOnce) {
  // The log-in made for a command: every refusal ends the command once with 720; a verdict
  // also goes to the global listener as the command's own would. Never a second log-in.
  struct Case { const char* name; int no; std::string login; int kicked; unsigned code; };
  // In the kicked column 0 means that the listener must stay silent. The same log-in errno -10 is
  // reported for command 200 but not for 110, so the command being sent decides, not the log-in
  // made for it.
  const Case kCases[] = {
      {"wrong password on a list", 200, Reply(100, -10), -10, 720},
      {"signed in elsewhere", 200, Reply(100, -4), -4, 720},
      {"wrong password on a password change", 110, Reply(100, -10), 0, 720},
      {"expired again", 200, Reply(100, -2), 0, 720},
      {"user disabled", 200, Reply(100, -13), 0, 720},
      {"an answer to another command", 200, Reply(200, 0), 0, 720},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    // The listener's record outlives a single case, so codes from the case before have to go.
    kicks.codes.clear();
    server.QueueReply("100", c.login);
    QXGlobal::TheOne()->SetSessionID(QXString(""));
    Owner o;
    QXSession s(&o);
    s.Command(c.no, QXString(""));
    // Waits for the session to become idle rather than for an answer, so a command that ends
    // without telling its owner fails on the call count below instead of here.
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return !s.IsRunning(); }, 10));
    // Keeps the loop going a little longer, so that a second log-in or a repeated answer has time
    // to show up.
    qx::RunLoop::Main().RunFor(0.2);
    EXPECT_EQ(server.RequestCount(), 1u) << "one log-in, nothing more";
    EXPECT_FALSE(s.IsRunning());
    if (c.kicked) {
      EXPECT_EQ(kicks.codes, std::vector<int>{c.kicked});
    } else {
      EXPECT_TRUE(kicks.codes.empty());
    }
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].no, static_cast<unsigned>(c.no));
    EXPECT_EQ(o.calls[0].code, c.code);
  }
}

TEST_F(SessionTest, ExpiredSessionLogsInAgainAndResends) {
  // The queued reply serves one request. The resent command then gets the usual success, which
  // gives the sequence 200, 100, 200.
  server.QueueReply("200", Reply(200, -2));
  Owner o;
  QXSession s(&o);
  s.Command(200, QXString("p=1"));
  ASSERT_TRUE(WaitCalls(o, 1));
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].Command(), "100");
  EXPECT_EQ(reqs[2].Command(), "200");
  EXPECT_EQ(reqs[2].Param("p"), "1");
  EXPECT_EQ(reqs[2].Param("sid"), "a1b2c3d4e5f60718293a4b5c6d7e8f90");
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].code, 0u);
  // An expiry that persists after the new log-in ends the command instead of looping.
  server.ClearRequests();
  // Unlike a queued reply, the variant stays in force, so the resent command is told again that
  // the session has expired.
  server.SetVariant("200", "expired");
  s.Command(200, QXString(""));
  ASSERT_TRUE(WaitCalls(o, 2));
  qx::RunLoop::Main().RunFor(0.2);
  // The count stops at command, log-in and resend. A loop would have gone on to a fourth request
  // during the extra 0.2 of running.
  EXPECT_EQ(server.RequestCount(), 3u);
  EXPECT_EQ(o.calls[1].code, static_cast<unsigned>(SESSION_LOGIN_REFUSED));
}

TEST_F(SessionTest, VerdictsReachTheOwnerAndTheGlobalListener) {
  // A verdict on a command's own reply goes to the global listener, and the owner still hears
  // its command end once, with the reply to read the errno from as any refusal.
  struct Case { const char* name; int no; int err; bool kicked; };
  // The -10 rows show that the exemption depends on the command number: 100, 110 and 121 keep the
  // errno between themselves and the owner, while 200 and 10 report it.
  const Case kCases[] = {
      {"-4 on a list", 200, -4, true},
      {"-4 on log-in", 100, -4, true},
      {"-10 on a list", 200, -10, true},
      // The SMS-code request is not among the exceptions: a -10 there is a relogin verdict,
      // and the session is free for the next request at once.
      {"-10 on the SMS code", 10, -10, true},
      {"-10 on log-in", 100, -10, false},
      {"-10 on password change", 110, -10, false},
      {"-10 on password retrieval", 121, -10, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    kicks.codes.clear();
    server.SetReply(std::to_string(c.no), Reply(c.no, c.err));
    Owner o;
    QXSession s(&o);
    // Log-in has its own entry point with credentials, so command 100 cannot go through the plain
    // Command call.
    if (c.no == 100) s.LogIn("acme", "alice", "pw", "", "", false);
    else s.Command(c.no, QXString(""));
    // The result is not checked here because the IsRunning check below fails if the wait ran out.
    qx::RunLoop::Main().RunUntil([&] { return !s.IsRunning(); }, 10);
    qx::RunLoop::Main().RunFor(0.05);
    EXPECT_FALSE(s.IsRunning());
    // Comparing the whole vector also catches a verdict that is reported twice.
    EXPECT_EQ(kicks.codes, c.kicked ? std::vector<int>{c.err} : std::vector<int>{});
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].no, static_cast<unsigned>(c.no));
    // Code 0 says that a well-formed reply arrived; the refusal itself is in err. A refused
    // automatic log-in differs, as it ends the command with code 720.
    EXPECT_EQ(o.calls[0].code, 0u);
    EXPECT_EQ(o.calls[0].replyNo, c.no);
    EXPECT_EQ(o.calls[0].err, c.err);
    // Nothing is left in flight: the next command goes out and is answered.
    o.calls.clear();
    server.SetReply("300", Reply(300, 0));
    s.Command(300, QXString(""));
    ASSERT_TRUE(WaitCalls(o, 1));
    EXPECT_EQ(o.calls[0].code, 0u);
  }
}

// An owner may delete its session from inside the answer; the verdict still goes out.
TEST_F(SessionTest, AVerdictSurvivesTheOwnerDeletingTheSession) {
  struct Deleting : IMNotifySession {
    std::unique_ptr<QXSession> session;
    int calls = 0;
    void OnSessionCmd(unsigned, unsigned, TiXmlDocument*) override {
      ++calls;
      // This destroys the session while its own call to the owner is still on the stack, so
      // nothing after that call may touch the session's members.
      session.reset();
    }
  } owner;
  server.SetReply("200", Reply(200, -4));
  owner.session = std::make_unique<QXSession>(&owner);
  owner.session->Command(200, QXString(""));
  // Waits on the owner's counter, since the session pointer is null once the answer has come and
  // IsRunning could not be asked.
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return owner.calls > 0; }, 10));
  qx::RunLoop::Main().RunFor(0.05);
  EXPECT_EQ(owner.calls, 1);
  EXPECT_EQ(kicks.codes, std::vector<int>{-4});
}

TEST_F(SessionTest, ReplyChecks) {
  std::string big = Reply(200, 0);
  // Pads a valid reply to exactly the limit. Taking off "</root>" removes 7 bytes; the comment
  // marks add 4 and 3 and the closing tag 7 again, so the filler is the limit less the reply size
  // less 7.
  std::string fits = big.substr(0, big.size() - 7) + "<!--" +
                     std::string(QXSession::kMaxBody - big.size() - 7, 'x') + "-->" + "</root>";
  ASSERT_EQ(fits.size(), static_cast<size_t>(QXSession::kMaxBody));
  std::string deep;  // unclosed, as a hostile reply would be: only the opening matters
  // At 3 bytes a tag this is 150,000 bytes, well below the 204,800 limit, so the refusal comes
  // from the depth and not from the size.
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  std::string nested;  // the root and 255 levels below it: the deepest allowed
  for (int i = 0; i < 255; ++i) nested += "<a>";
  for (int i = 0; i < 255; ++i) nested += "</a>";
  struct Case { const char* name; Fault fault; unsigned code; };
  // The size and depth limits are tested on both sides: 204,800 bytes and 256 levels pass, one
  // more of either gives 801. An HTTP error status reaches the owner as the code itself.
  const Case kCases[] = {
      {"length 0", Fault::Body(""), 801},
      {"50,000 nested elements", Fault::Body("<root no='200' errno='0'>" + deep), 801},
      {"256 levels", Fault::Body(Reply(200, 0, "", nested)), 0},
      {"257 levels", Fault::Body(Reply(200, 0, "", "<a>" + nested + "</a>")), 801},
      {"length 204,801", Fault::Body(fits + " "), 801},
      {"length 204,800", Fault::Body(fits), 0},
      {"no length", Fault::Chunked(), 801},
      {"bad XML", Fault::Body("<root no='200' errno='0'"), 801},
      {"not XML at all", Fault::Body("hello"), 801},
      {"root without errno", Fault::Body("<root no='200'/>"), 801},
      {"root without no", Fault::Body("<root errno='0'/>"), 704},
      {"status 404", Fault::Status(404), 404},
      {"status 500", Fault::Status(500), 500},
      {"connection dropped", Fault::Drop(), 704},
      {"cut short", Fault::CutAfter(5), 704},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The fault applies to the next request, so it has to be set before the command is sent.
    server.FailNext(c.fault);
    Owner o;
    QXSession s(&o);
    s.Command(200, QXString(""));
    ASSERT_TRUE(WaitCalls(o, 1));
    EXPECT_EQ(o.calls[0].code, c.code);
    EXPECT_FALSE(s.IsRunning());
  }
}

TEST_F(SessionTest, CarrierPageIsAskedAgainSilently) {
  // The first answer has the content type of a WAP page instead of the expected reply; the request
  // after it is answered normally.
  server.FailNext(Fault::ContentType("text/vnd.wap.wml; charset=utf-8"));
  Owner o;
  QXSession s(&o);
  s.Command(200, QXString(""));
  ASSERT_TRUE(WaitCalls(o, 1));
  // The second request is the silent repeat. The owner sees one successful answer and no trace of
  // the first.
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].code, 0u);
}

TEST_F(SessionTest, OfflineAnswers719WithoutSending) {
  QXGlobal::TheOne()->SetOffline(1);
  Owner o;
  QXSession s(&o);
  s.Command(200, QXString(""));
  // There is no wait before this check: when offline, the owner is called from inside Command,
  // before it returns.
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].code, 719u);
  EXPECT_FALSE(s.IsRunning());
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(SessionTest, SecondCommandWhileBusyGets800AndTheFirstGoesOn) {
  // Holds back the first reply so that the session is still busy when the second command is given.
  server.FailNext(Fault::Delay(200));
  Owner o;
  QXSession s(&o);
  s.Command(200, QXString(""));
  s.Command(9, QXString(""));
  // The refusal also arrives from inside Command, so the second command is answered before the
  // first.
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].no, 9u);
  EXPECT_EQ(o.calls[0].code, 800u);
  EXPECT_TRUE(s.IsRunning()) << "the command in flight still runs";
  ASSERT_TRUE(WaitCalls(o, 2));
  EXPECT_EQ(o.calls[1].no, 200u);
  EXPECT_EQ(o.calls[1].code, 0u);
}

TEST_F(SessionTest, TimeOutsEndTheCommand) {
  // A short time-out keeps the test quick, as the silent server would otherwise hold it for the
  // normal waiting time.
  QXNetConnMgr::Instance()->SetTimeout(0.5);
  server.FailNext(Fault::Silence());
  Owner o;
  QXSession s(&o);
  s.Command(200, QXString(""));
  ASSERT_TRUE(WaitCalls(o, 1));
  EXPECT_EQ(o.calls[0].code, 715u);
  // A time-out reported while the body is being sent finishes the command too.
  server.FailNext(Fault::Silence());
  s.CommandPost(300, "", "data", 4);
  // The count includes the silent request above, so 2 means that the post has reached the server
  // and is in flight when OnSend is called.
  ASSERT_TRUE(server.WaitForRequests(2, std::chrono::seconds(5)));
  // Calls the network callback by hand to put the time-out in the sending stage. The owner must be
  // told before it returns, as the next check does not wait.
  s.OnSend(715, 0);
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[1].code, 715u);
  EXPECT_FALSE(s.IsRunning());
  // Lets go of the held requests, so that anything arriving late for the finished commands has a
  // chance to cause a wrong extra answer.
  server.ReleaseSilent();
  qx::RunLoop::Main().RunFor(0.2);
  EXPECT_EQ(o.calls.size(), 2u) << "nothing more after the end";
}

TEST_F(SessionTest, APeerThatStopsReadingTheUploadEndsItWith715) {
  // A listener that never accepts: the kernel takes the first bytes of the body into its
  // buffers, then the upload stalls half-way.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // The kernel completes the connection for a listening socket even without accept, so the client
  // connects and starts to send.
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof(addr);
  // The port was left at 0 in the bind, so the kernel picked a free one; it is read back here to
  // build the server URL.
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  QXSettings::GetInstance()->SetServerUrl(
      ("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/learn").c_str());
  QXNetConnMgr::Instance()->SetTimeout(0.5);
  // 32 MiB is meant to be far more than the socket buffers on both sides hold, so that the upload
  // cannot finish unread.
  std::string body(32 << 20, 'u');
  Owner o;
  QXSession s(&o);
  s.CommandPost(300, "", body.data(), static_cast<int>(body.size()));
  // The result is kept so that the socket is closed before an assertion can leave the test.
  bool ended = WaitCalls(o, 1, 20);
  close(fd);
  ASSERT_TRUE(ended);
  EXPECT_EQ(o.calls[0].code, 715u);
  EXPECT_FALSE(s.IsRunning());
}

TEST_F(SessionTest, OwnerMayDeleteTheSessionFromItsAnswer) {
  // Screens drop their handler (and with it the session) when the answer arrives.
  struct Dropper : IMNotifySession {
    std::unique_ptr<QXSession> session;
    std::vector<unsigned> codes;
    void OnSessionCmd(unsigned, unsigned code, TiXmlDocument*) override {
      codes.push_back(code);
      // The vector belongs to the owner, so the code recorded above stays readable after the
      // session is gone.
      session.reset();
    }
  };
  struct Case { const char* name; std::string fault; bool offline; unsigned code; };
  const Case kCases[] = {
      {"parsed reply", "", false, 0},
      {"bad reply", "<root", false, 801},
      {"HTTP status", "500", false, 500},
      {"offline, answered at once", "", true, SESSION_OFFLINE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // In the fault column "500" stands for a status, an empty string for no fault, and other text
    // is sent as the reply body.
    if (c.fault == "500") server.FailNext(Fault::Status(500));
    else if (!c.fault.empty()) server.FailNext(Fault::Body(c.fault));
    // Set for each case in both directions, so the offline state cannot leak from one row into the
    // next.
    QXGlobal::TheOne()->SetOffline(c.offline ? 1 : 0);
    Dropper d;
    d.session.reset(new QXSession(&d));
    QXList<FormData> form;
    form.append(FormData("desc", "x", FormData::TYPE_TEXT));
    // When offline, the answer comes inside this call, so the session is deleted while its own
    // CommandPost is still running.
    d.session->CommandPost(301, "", form, "drop");
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return !d.codes.empty(); }, 10));
    qx::RunLoop::Main().RunFor(0.05);
    EXPECT_EQ(d.codes, std::vector<unsigned>{c.code});
    // Deleting the session must also leave no entry behind under the sequence name it was posted
    // with.
    EXPECT_EQ(QXSessionSequence::GetInstance()->QueuedCount("drop"), 0);
  }
}

TEST_F(SessionTest, OwnerMayStartTheNextCommandFromItsAnswer) {
  // A list asks for its next page, or a screen retries, from inside the answer: the first
  // command is answered once and the second one goes out whole and is answered once too.
  struct Chainer : IMNotifySession {
    QXSession* session = nullptr;
    std::vector<unsigned> nos, codes;
    void OnSessionCmd(unsigned no, unsigned code, TiXmlDocument*) override {
      nos.push_back(no);
      codes.push_back(code);
      // The size check stops the chain after one more command. The code has to be stored before
      // this call: when offline the second answer arrives nested inside it, finds size 2 and ends;
      // stored later, it would recurse without end.
      if (codes.size() == 1) session->Command(301, QXString("again=1"));
    }
  };
  struct Case { const char* name; std::string fault; bool offline; unsigned first; unsigned second; };
  // The fault hits only the first request, so the second command succeeds. Being offline lasts, so
  // there both commands get the offline code.
  const Case kCases[] = {
      {"parsed reply", "", false, 0, 0},
      {"bad reply", "<root", false, 801, 0},
      {"HTTP status", "500", false, 500, 0},
      {"offline, answered at once", "", true, SESSION_OFFLINE, SESSION_OFFLINE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    if (c.fault == "500") server.FailNext(Fault::Status(500));
    else if (!c.fault.empty()) server.FailNext(Fault::Body(c.fault));
    QXGlobal::TheOne()->SetOffline(c.offline ? 1 : 0);
    Chainer o;
    // Declared after its owner, so it is destroyed first and never holds a pointer to a dead
    // owner.
    QXSession s(&o);
    o.session = &s;
    s.Command(300, QXString("first=1"));
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return o.codes.size() >= 2; }, 10));
    qx::RunLoop::Main().RunFor(0.05);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(o.nos, (std::vector<unsigned>{300, 301}));
    EXPECT_EQ(o.codes, (std::vector<unsigned>{c.first, c.second}));
    EXPECT_FALSE(s.IsRunning());
    if (c.offline) {
      EXPECT_EQ(server.RequestCount(), 0u);
    } else {
      ASSERT_EQ(server.RequestCount(), 2u);
      // Number and parameter are both checked, to show that the second command was not sent with
      // leftovers of the first, such as first=1.
      EXPECT_EQ(server.LastRequest().Param("no"), "301");
      EXPECT_EQ(server.LastRequest().Param("again"), "1");
    }
  }
}

TEST_F(SessionTest, CancelOnIdleChangesNothing) {
  Owner o;
  QXSession s(&o);
  s.Cancel();
  EXPECT_FALSE(s.IsRunning());
  s.Command(200, QXString(""));
  // This time a command is in flight. Cancelling it ends it without any call to the owner, not
  // even with an error code.
  s.Cancel();
  // Gives a reply that is already on its way time to arrive, so the empty call list proves that it
  // was dropped.
  qx::RunLoop::Main().RunFor(0.2);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_FALSE(s.IsRunning());
}

}  // namespace

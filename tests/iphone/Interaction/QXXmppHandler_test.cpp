// The application's XMPP connection against a real prosody: the account from the settings,
// one-shot waiters, the time-out, rooms rejoined after every authentication, no reconnect
// after going offline, and the notice for a text that arrives while the app is not active.
#include "iphone/Interaction/QXXmppHandler.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "iphone/Interaction/QXGroupManager.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/application.h"
#include "tests/iphone/Interaction/chatstore_testutil.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

// gloox's GnuTLS client never frees its certificate credentials and trust list (one set per
// connection attempt); that leak is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  // The leak checker looks for this function by its exact C name and matches each pattern against
  // the frames of a leak's stack. Leaks that pass through these libraries are therefore left out
  // of this test program's report.
  return "leak:gnutls_certificate_allocate_credentials\n"
         "leak:libgnutls.so\n"
         "leak:libtasn1.so\n";
}

namespace {

using qx::test::Prosody;
using qx::test::XmppPeer;

// Counters rather than flags, so that a test can ask for exactly one event. The stream is given
// the object's address, so a test has to remove the delegate before the object goes away.
struct Events : IMXmppStreamDelegate {
  int connects = 0, disconnects = 0, roomJoins = 0;
  void xmppStreamDidConnect() override { ++connects; }
  void xmppStreamDidDisconnect(qx::xmpp::Error) override { ++disconnects; }
  void xmppRoomDidJoin(const std::string&) override { ++roomJoins; }
};

// A loopback listener that accepts and never speaks.
struct SilentListener {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  SilentListener() {
    sockaddr_in a{};
    // The port stays 0 from the initialiser, which makes the system pick a free one; getsockname
    // then reads back which one it was.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // accept is never called. The system completes the TCP handshake for connections waiting in
    // the backlog, so a client gets its connection but no byte in reply.
    listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~SilentListener() { close(fd); }
};

class XmppHandlerTest : public qx::chatstore::test::ChatStoreTest {
 protected:
  // Settings, globals and application are shared by the whole process, so whatever an earlier test
  // left there is cleared first. SignIn comes after the resets so that they cannot undo it.
  void SetUp() override {
    ChatStoreTest::SetUp();
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    qx::ui::Application::shared().reset();
    SignIn("alice");
  }
  void TearDown() override {
    QXSettings::GetInstance()->ResetForTesting();
    qx::ui::Application::shared().reset();
    ChatStoreTest::TearDown();
  }
  // The server is shared between tests and its accounts are added once per process. If one AddUser
  // fails, ready_ stays false and the next call tries again. EXPECT cannot stop the calling test,
  // so callers must check the pointer themselves.
  static Prosody* Server() {
    std::string error;
    Prosody* p = Prosody::Shared(&error);
    if (p && !ready_)
      ready_ = p->AddUser("alice", "alice-pw") && p->AddUser("bob", "bob-pw") &&
               p->AddUser("carol", "carol-pw", Prosody::kOtherDomain);
    EXPECT_NE(nullptr, p) << error;
    return p;
  }
  /// The settings as a log-in reply leaves them for `user` on `server`.
  void Account(const Prosody& server, const std::string& user, const std::string& pw,
               const std::string& domain = Prosody::kDomain) {
    QXSettings* s = QXSettings::GetInstance();
    // The port travels in the same setting as the host name, in the form host:port.
    s->SetXMPPHostname(server.hostPort().c_str());
    s->SetXMPPJid((user + "@" + domain).c_str());
    s->SetXMPPPwd(pw.c_str());
  }
  void Prepare(QXXmppHandler& h, const Prosody& server) {
    h.setCAFile(server.caFile());
    // The first value is the time-out of an attempt and the other two are retry times, kept short
    // so that the tests finish quickly. The CA file is what the server's certificate is checked
    // against.
    h.setTimes(5, 0.2, 0.5);
  }
  // Runs the main loop while it waits, so callbacks delivered there can make the condition true.
  // The result is false if that does not happen within the limit, so callers wrap it in
  // ASSERT_TRUE.
  static bool Wait(const std::function<bool()>& f) { return qx::RunLoop::Main().RunUntil(f, 20); }
  static inline bool ready_ = false;
};

// An unusable account is refused by the return value alone: no attempt is counted and neither
// waiter runs, so a caller has to act on the false.
TEST_F(XmppHandlerTest, IncompleteAccountStartsNothing) {
  struct Case { const char* name; const char* host; const char* jid; const char* pwd; };
  const Case kCases[] = {
      {"no host", "", "u@h", "p"},
      {"no jid", "127.0.0.1", "", "p"},
      {"no password", "127.0.0.1", "u@h", ""},
      {"bad port", "127.0.0.1:99999", "u@h", "p"},
      {"port not a number", "127.0.0.1:52x", "u@h", "p"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXSettings* s = QXSettings::GetInstance();
    s->SetXMPPHostname(c.host);
    s->SetXMPPJid(c.jid);
    s->SetXMPPPwd(c.pwd);
    QXXmppHandler h;
    // One counter serves both waiters, as neither may run.
    int ran = 0;
    EXPECT_FALSE(h.connectWithSuccess([&] { ++ran; }, [&] { ++ran; }));
    // A waiter might be queued instead of called directly, so the loop gets time to run one before
    // the count is checked.
    qx::RunLoop::Main().RunFor(0.1);
    EXPECT_EQ(0, ran);
    EXPECT_EQ(QXXmppHandler::kDisconnected, h.state());
    EXPECT_EQ(0, h.connectCount());
  }
}

TEST_F(XmppHandlerTest, ConnectsAndShowsAvailable) {
  Prosody* server = Server();
  ASSERT_NE(nullptr, server);
  struct Case { const char* name; std::vector<std::string> priorityDomains; const char* priority; };
  const Case kCases[] = {
      {"no priority domains", {}, nullptr},
      {"the account's domain listed", {"example.test", "localhost"}, "24"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // An XMPP server also sends a user's presence to that user's other connected resources, which
    // is how this peer sees the handler come online.
    XmppPeer other(*server, "alice", "alice-pw");  // the same account elsewhere sees presence
    ASSERT_TRUE(other.Connect());
    Account(*server, "alice", "alice-pw");
    QXXmppHandler h;
    Prepare(h, *server);
    h.setPriorityDomains(c.priorityDomains);
    Events ev;
    h.xmppStream().addDelegate(&ev);
    int ok = 0;
    ASSERT_TRUE(h.connectWithSuccess([&] { ++ok; }, nullptr));
    EXPECT_TRUE(h.connect()) << "an attempt runs: YES, nothing new";
    EXPECT_EQ(1, h.connectCount());
    ASSERT_TRUE(Wait([&] { return ok == 1; }));
    EXPECT_EQ(QXXmppHandler::kConnected, h.state());
    EXPECT_EQ(1, ev.connects);
    std::optional<qx::xmpp::Presence> seen;
    ASSERT_TRUE(Wait([&] {
      // An empty type is how XMPP marks available presence. The peer's own address is excluded
      // because its presence comes back to it and would match the same bare jid.
      for (const auto& p : other.presences())
        if (p.from.bare == "alice@localhost" && p.type.empty() &&
            p.from.Full() != other.client().boundJid())  // not the peer's own echo
          seen = p;
      return seen.has_value();
    }));
    EXPECT_EQ("ios", seen->from.resource) << "the client's own resource, not the server's pick";
    EXPECT_EQ("alice@localhost/ios", h.jid());
    // Points into the children of seen, which outlives it. Without a matching domain the element
    // has to be absent, not merely hold another value; "localhost" is second in its list, so
    // looking at the first entry alone would miss it.
    const qx::xmpp::Element* priority = nullptr;
    for (const auto& e : seen->children)
      if (e.name == "priority") priority = &e;
    if (c.priority) {
      ASSERT_NE(nullptr, priority);
      EXPECT_EQ(c.priority, priority->text);
    } else {
      EXPECT_EQ(nullptr, priority);
    }
    // Online already: the waiter runs on the next turn, nothing new starts.
    int again = 0;
    EXPECT_TRUE(h.connectWithSuccess([&] { ++again; }, nullptr));
    ASSERT_TRUE(Wait([&] { return again == 1; }));
    EXPECT_EQ(1, h.connectCount());
    // ev is declared after h and so is destroyed before it; it must be off the delegate list by
    // then.
    h.xmppStream().removeDelegate(&ev);
  }
}

TEST_F(XmppHandlerTest, FailedAttemptsRunEachFailureWaiterOnce) {
  Prosody* server = Server();
  ASSERT_NE(nullptr, server);
  // Declared outside the loop because its port has to stay open until the last row has run.
  SilentListener silent;
  struct Case { const char* name; std::string host, user, pw, domain; double timeout; };
  const Case kCases[] = {
      {"wrong password", server->hostPort(), "alice", "wrong", Prosody::kDomain, 5},
      {"certificate for another name", server->hostPort(), "carol", "carol-pw",
       Prosody::kOtherDomain, 5},
      {"silent listener", "127.0.0.1:" + std::to_string(silent.port), "alice", "alice-pw",
       Prosody::kDomain, 0.5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXSettings* s = QXSettings::GetInstance();
    s->SetXMPPHostname(c.host.c_str());
    s->SetXMPPJid((c.user + "@" + c.domain).c_str());
    s->SetXMPPPwd(c.pw.c_str());
    QXXmppHandler h;
    h.setCAFile(server->caFile());
    h.setTimes(c.timeout, 0.2, 0.5);
    int ok = 0, first = 0, second = 0;
    ASSERT_TRUE(h.connectWithSuccess([&] { ++ok; }, [&] { ++first; }));
    // A second call during the attempt only adds its waiters. The connect count of 1 at the end
    // shows that it started nothing.
    ASSERT_TRUE(h.connectWithSuccess([&] { ++ok; }, [&] { ++second; }));  // both kept
    // Waiting for the sum also ends if one waiter runs twice and the other not at all, which is
    // why the two counts are compared separately below.
    ASSERT_TRUE(Wait([&] { return first + second == 2; }));
    qx::RunLoop::Main().RunFor(1);  // twice the longest retry time set above
    EXPECT_EQ(1, first);
    EXPECT_EQ(1, second);
    EXPECT_EQ(0, ok);
    EXPECT_EQ(QXXmppHandler::kDisconnected, h.state());
    EXPECT_EQ(1, h.connectCount()) << "a failed first attempt is not retried";
  }
}

// A notice is due only when the app is inactive and a one-to-one message with a body arrives. Each
// row but the two that expect a notice breaks one of these conditions.
TEST_F(XmppHandlerTest, NoticeOnlyForATextWhileInactive) {
  Prosody* server = Server();
  ASSERT_NE(nullptr, server);
  XmppPeer bob(*server, "bob", "bob-pw");
  ASSERT_TRUE(bob.Connect());
  const std::string room = "notice@conference.localhost";
  ASSERT_TRUE(bob.CreateRoom(room, ""));
  Account(*server, "alice", "alice-pw");
  QXXmppHandler h;
  Prepare(h, *server);
  qx::RecordingNoticeSink notices;
  h.setLocalNoticeSink(&notices);
  int ok = 0;
  ASSERT_TRUE(h.connectWithSuccess([&] { ++ok; }, nullptr));
  ASSERT_TRUE(Wait([&] { return ok == 1; }));
  QXGroupManager::managerDelegate(&h)->joinWithJid(room, "");
  // Both ends are awaited: bob's view, so that the server will pass his room message on to alice,
  // and the handler's own, so that it treats the room as joined.
  ASSERT_TRUE(bob.WaitForOccupant(room, "alice@localhost", true));
  ASSERT_TRUE(Wait([&] { return h.xmppStream().isJoined(room); }));

  // Records each arrival. Without it, an empty list of notices could simply mean that the message
  // was still on its way.
  struct Received : IMXmppStreamDelegate {
    std::set<std::string> ids;
    void xmppStreamDidReceiveMessage(const qx::xmpp::Message& m) override { ids.insert(m.id); }
  } received;
  h.xmppStream().addDelegate(&received);
  int serial = 0;
  auto send = [&](const char* type, const std::string& to, const char* body) {
    qx::xmpp::Message m;
    m.type = type;
    m.to = to;
    // A new id for each send keeps an earlier arrival from satisfying the wait below.
    m.id = "case-" + std::to_string(++serial);
    // A null body leaves hasBody false, so the stanza has no body element at all, which differs
    // from sending an empty text.
    if (body) {
      m.body = body;
      m.hasBody = true;
    }
    ASSERT_TRUE(bob.Send(m));
    ASSERT_TRUE(Wait([&] { return received.ids.count(m.id) != 0; }));
  };
  struct Case { const char* name; bool active; const char* type; bool toRoom; const char* body;
                const char* storedName; const char* expect; };
  const Case kCases[] = {
      {"active", true, "chat", false, "hi", nullptr, nullptr},
      {"inactive, unknown sender", false, "chat", false, "hi", nullptr,
       "From: bob@localhost\n\nhi"},
      {"inactive, stored name", false, "chat", false, "yo", "Bob B", "From: Bob B\n\nyo"},
      {"room message", false, "groupchat", true, "all", nullptr, nullptr},
      {"no body", false, "chat", false, nullptr, nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::ui::Application::shared().reset();
    if (c.active) qx::ui::Application::shared().launch();
    // The user stays in the store for the rows that follow, so the unknown-sender row has to come
    // before this one. There the jid stands in for the missing name.
    if (c.storedName) {
      auto* u = Ctx()->Insert<QXUserItem>();
      u->setJid("bob@localhost");
      u->setName(c.storedName);
      std::string error;
      ASSERT_TRUE(Ctx()->Save(&error)) << error;
    }
    notices.notices.clear();
    send(c.type, c.toRoom ? room : "alice@localhost", c.body);
    // The id may be recorded before the handler has finished with the message, so queued work is
    // run before the notices are counted.
    qx::RunLoop::Main().RunPending();
    if (c.expect) {
      ASSERT_EQ(1u, notices.notices.size());
      EXPECT_EQ(c.expect, notices.notices[0].alertBody);
      EXPECT_EQ("Ok", notices.notices[0].alertAction);
    } else {
      EXPECT_TRUE(notices.notices.empty());
    }
  }
  h.xmppStream().removeDelegate(&received);
}

TEST_F(XmppHandlerTest, TraceLogCarriesNoSecrets) {
  Prosody* server = Server();
  ASSERT_NE(nullptr, server);
  XmppPeer bob(*server, "bob", "bob-pw");
  ASSERT_TRUE(bob.Connect());
  const std::string room = "secret@conference.localhost";
  ASSERT_TRUE(bob.CreateRoom(room, "r00m-pw"));
  qx::test::TempDir dir;
  const std::string logPath = dir / "log.txt";
  int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  QXLogger* logger = QXLogger::GetLogger();
  // The logger is shared by the process, so its level, type and descriptor are kept and put back
  // once the connection is gone.
  const _LOG_LVL level = logger->GetLevel();
  const _LOG_TYPE type = logger->GetType();
  const int oldFd = logger->ConsoleFd();
  logger->SetLevel(LOG_LVL_T);
  logger->SetType(LOG_TYPE_CONSOLE);
  logger->SetConsoleFd(fd);
  {
    // The inner block destroys the handler before the log goes back to its old descriptor and the
    // file is closed. Anything logged during its destruction thus still lands in the file.
    Account(*server, "alice", "alice-pw");
    QXXmppHandler h;
    Prepare(h, *server);
    int ok = 0;
    ASSERT_TRUE(h.connectWithSuccess([&] { ++ok; }, nullptr));
    ASSERT_TRUE(Wait([&] { return ok == 1; }));
    // Joining with a password puts that password into a stanza, which gives the log a second
    // secret to leave out.
    QXGroupManager::managerDelegate(&h)->joinWithJid(room, "r00m-pw");
    ASSERT_TRUE(Wait([&] { return h.xmppStream().isJoined(room); }));
    h.goOffline();
    ASSERT_TRUE(Wait([&] { return h.state() == QXXmppHandler::kDisconnected; }));
  }
  logger->SetConsoleFd(oldFd);
  logger->SetLevel(level);
  logger->SetType(type);
  close(fd);
  const std::string log = qx::test::ReadFile(logPath);
  // The searches for secrets would also succeed on an empty log. These two checks prove that the
  // log-in and the room join were traced, with their elements visible and only the values missing.
  EXPECT_NE(std::string::npos, log.find("<auth")) << "the wire reached the log";
  EXPECT_NE(std::string::npos, log.find("<password"));
  struct Case { const char* name; const char* secret; };
  const Case kCases[] = {
      {"account password", "alice-pw"},
      {"SASL PLAIN payload", "AGFsaWNlAGFsaWNlLXB3"},  // base64 of "\0alice\0alice-pw"
      {"room password", "r00m-pw"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string::npos, log.find(c.secret));
  }
}

}  // namespace

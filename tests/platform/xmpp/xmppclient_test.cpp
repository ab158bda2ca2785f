// The XMPP layer against a real prosody: verified TLS or nothing, failures named, name
// lookups bounded by the attempt, messages acknowledged, rooms joined and left, reconnects
// after a crash and none after a disconnect.
#include "platform/xmpp/xmppclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

// gloox's GnuTLS client never frees its certificate credentials and trust list (one set per
// connection attempt); that leak is the library's, not ours. A lookup the silent name server
// never answers is abandoned on its own thread by design: at exit it may still hold the
// resolver's send buffer.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gnutls_certificate_allocate_credentials\n"
         "leak:libgnutls.so\n"
         "leak:libtasn1.so\n"
         "leak:__res_context_send\n";
}

namespace qx::xmpp {
namespace {

using qx::test::Prosody;
using qx::test::XmppPeer;

struct Recorder : Listener {
  int authenticated = 0, failed = 0, disconnected = 0;
  Error lastError = Error::kNone;
  std::vector<Message> messages;
  std::vector<std::string> joined, left, sent, sendFailed;
  void OnAuthenticated(const std::string&) override { ++authenticated; }
  void OnConnectFailed(Error e) override { ++failed; lastError = e; }
  void OnDisconnected(Error e) override { ++disconnected; lastError = e; }
  void OnMessage(const Message& m) override { messages.push_back(m); }
  void OnRoomJoined(const std::string& r) override { joined.push_back(r); }
  void OnRoomLeft(const std::string& r, const std::string&) override { left.push_back(r); }
  void OnSent(const std::string& id) override { sent.push_back(id); }
  void OnSendFailed(const std::string& id) override { sendFailed.push_back(id); }
};

// A loopback listener run by a thread: silent, or a server that offers no STARTTLS. It
// records whether an authentication ever arrived.
class FakeServer {
 public:
  explicit FakeServer(bool speak) : speak_(speak) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 4);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  bool sawAuth() const { return sawAuth_; }

 private:
  void Serve() {
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    std::string got;
    char buf[2048];
    bool greeted = false;
    ssize_t n;
    while ((n = read(c, buf, sizeof buf)) > 0) {
      got.append(buf, static_cast<size_t>(n));
      if (got.find("<auth") != std::string::npos) sawAuth_ = true;
      if (speak_ && !greeted && got.find("<stream:stream") != std::string::npos) {
        greeted = true;
        static const char kHello[] =
            "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
            "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='localhost' "
            "version='1.0'><stream:features><mechanisms "
            "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism>"
            "</mechanisms></stream:features>";
        ssize_t w = write(c, kHello, sizeof kHello - 1);
        (void)w;
      }
    }
    close(c);
  }
  bool speak_;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> sawAuth_{false};
  std::thread thread_;
};

// A listener whose queue is full: the kernel drops further connection attempts unanswered,
// as a black-holed address would.
class FullListener {
 public:
  FullListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 0);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    for (int i = 0; i < 4; ++i) {
      int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers_.push_back(c);
    }
  }
  ~FullListener() {
    for (int c : fillers_) close(c);
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1, port_ = 0;
  std::vector<int> fillers_;
};

// A name server on loopback that takes every query and answers none, made the resolver of
// this thread and of the threads it starts while the object lives: the thread moves to a
// mount namespace of its own in which /etc/resolv.conf names that server. Needs the right
// to mount (root in the test container); ok() is false without it.
class SilentNameServer {
 public:
  SilentNameServer() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    for (const char* address : {"127.53.0.53", "127.53.1.53", "127.53.2.53"}) {
      inet_pton(AF_INET, address, &a.sin_addr);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        address_ = address;
        break;
      }
    }
    if (address_.empty()) {
      why_ = std::string("no loopback name server port: ") + std::strerror(errno);
      return;
    }
    // Long enough that a lookup outside the attempt's time-out ends in a resolver failure.
    conf_ = dir_ / "resolv.conf";
    qx::test::WriteFile(conf_, "nameserver " + address_ + "\noptions timeout:5 attempts:1\n");
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(conf_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
      why_ = std::string("cannot give the resolver a private configuration: ") +
             std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SilentNameServer() {
    if (mounted_) umount2("/etc/resolv.conf", MNT_DETACH);
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  qx::test::TempDir dir_;
  std::string conf_, address_, why_;
  int fd_ = -1;
  bool mounted_ = false;
};

class XmppClientTest : public qx::test::LoopTest {
 protected:
  static Prosody* Server() {
    std::string error;
    Prosody* p = Prosody::Shared(&error);
    if (p && !ready_) {
      ready_ = p->AddUser("alice", "alice-pw") && p->AddUser("bob", "bob-pw") &&
               p->AddUser("carol", "carol-pw", Prosody::kOtherDomain);
    }
    EXPECT_NE(nullptr, p) << error;
    return p;
  }
  Settings For(const std::string& user, const std::string& pw,
               const std::string& domain = Prosody::kDomain) {
    Settings s;
    s.host = "127.0.0.1";
    s.port = Server()->port();
    s.jid = user + "@" + domain;
    s.password = pw;
    s.caFile = Server()->caFile();
    s.connectTimeout = 5;
    return s;
  }
  static bool Wait(const std::function<bool()>& f) { return RunLoop::Main().RunUntil(f, 20); }
  static inline bool ready_ = false;
};

TEST_F(XmppClientTest, AttemptsEndAsTheyShould) {
  ASSERT_NE(nullptr, Server());
  FakeServer silent(false), plain(true);
  struct Case { const char* name; Settings settings; Error expect; };
  Settings wrongPw = For("alice", "nope");
  Settings otherName = For("carol", "carol-pw", Prosody::kOtherDomain);
  Settings untrusted = For("alice", "alice-pw");
  untrusted.caFile.clear();
  Settings noTls = For("alice", "alice-pw");
  noTls.port = plain.port();
  Settings quiet = For("alice", "alice-pw");
  quiet.port = silent.port();
  quiet.connectTimeout = 0.5;
  FullListener full;
  Settings unanswered = For("alice", "alice-pw");
  unanswered.port = full.port();
  unanswered.connectTimeout = 0.5;
  const Case kCases[] = {
      {"wrong password", wrongPw, Error::kAuthFailed},
      {"certificate for another name", otherName, Error::kTls},
      {"untrusted CA", untrusted, Error::kTls},
      {"no STARTTLS", noTls, Error::kTls},
      {"silent listener", quiet, Error::kTimedOut},
      {"connection never answered", unanswered, Error::kTimedOut},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    Client client(&r);
    ASSERT_TRUE(client.Connect(c.settings));
    EXPECT_FALSE(client.Connect(c.settings)) << "one attempt at a time";
    ASSERT_TRUE(Wait([&] { return r.failed > 0; }));
    EXPECT_EQ(ErrorName(c.expect), std::string(ErrorName(r.lastError)));
    EXPECT_EQ(0, r.authenticated);
    EXPECT_FALSE(client.reconnectPending());
  }
  EXPECT_FALSE(plain.sawAuth()) << "no password without TLS";
}

TEST_F(XmppClientTest, NameLookupStaysWithinTheAttempt) {
  ASSERT_NE(nullptr, Server());
  {
    // A name the hosts file answers: the attempt goes on to the server.
    Recorder r;
    Client client(&r);
    Settings named = For("alice", "alice-pw");
    named.host = "localhost";
    ASSERT_TRUE(client.Connect(named));
    ASSERT_TRUE(Wait([&] { return r.authenticated + r.failed > 0; }));
    EXPECT_EQ(1, r.authenticated) << ErrorName(r.lastError);
  }
  SilentNameServer dns;
  if (!dns.ok()) GTEST_SKIP() << dns.why();
  // A name the name server never answers: the attempt ends as its time-out or its caller says,
  // not when the resolver gives up.
  struct Case { const char* name; double timeout; bool disconnect; Error expect; };
  const Case kCases[] = {
      {"time-out during the lookup", 0.5, false, Error::kTimedOut},
      {"disconnected during the lookup", 30, true, Error::kRequested},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    Client client(&r);
    Settings s = For("alice", "alice-pw");
    s.host = "im.quorbel.test";
    s.connectTimeout = c.timeout;
    ASSERT_TRUE(client.Connect(s));
    if (c.disconnect) {
      RunLoop::Main().RunFor(0.2);
      client.Disconnect();
    }
    ASSERT_TRUE(Wait([&] { return r.failed > 0; }));
    EXPECT_EQ(ErrorName(c.expect), std::string(ErrorName(r.lastError)));
    EXPECT_EQ(0, r.authenticated);
  }
}

TEST_F(XmppClientTest, MessagesArriveWholeAndAreAcknowledged) {
  ASSERT_NE(nullptr, Server());
  XmppPeer bob(*Server(), "bob", "bob-pw");
  ASSERT_TRUE(bob.Connect());
  Recorder r;
  Client alice(&r);
  ASSERT_TRUE(alice.Connect(For("alice", "alice-pw")));
  ASSERT_TRUE(Wait([&] { return r.authenticated > 0; }));
  EXPECT_NE(std::string::npos, alice.boundJid().find("alice@localhost/"));
  alice.SendPresence("");

  Message m;
  m.type = "chat";
  m.to = bob.jid();
  m.body = "hello";
  m.hasBody = true;
  m.children.push_back(Element{"userinfo", "xmpp:tolvane", {{"id", "7"}, {"icon", "i"}, {"name", "A"}}, "", {}});
  std::string id = alice.SendMessage(m);
  ASSERT_TRUE(Wait([&] { return !r.sent.empty(); }));
  EXPECT_EQ(std::vector<std::string>{id}, r.sent);
  ASSERT_TRUE(Wait([&] { return !bob.messages().empty(); }));
  const Message& got = bob.messages().back();
  EXPECT_EQ("hello", got.body);
  EXPECT_EQ(id, got.id);
  EXPECT_EQ("alice@localhost", got.from.bare);
  const Element* info = got.FindChild("userinfo", "xmpp:tolvane");
  ASSERT_NE(nullptr, info);
  EXPECT_EQ("i", info->Attribute("icon"));  // the server may reorder attributes

  ASSERT_TRUE(bob.SendChat("alice@localhost", "back"));
  ASSERT_TRUE(Wait([&] { return !r.messages.empty(); }));
  EXPECT_EQ("back", r.messages.back().body);
  EXPECT_EQ("bob@localhost", r.messages.back().from.bare);

  alice.Disconnect();
  ASSERT_TRUE(Wait([&] { return r.disconnected > 0; }));
  EXPECT_EQ(ErrorName(Error::kRequested), std::string(ErrorName(r.lastError)));
  EXPECT_FALSE(alice.reconnectPending());
  std::string late = alice.SendMessage(m);
  ASSERT_TRUE(Wait([&] { return !r.sendFailed.empty(); }));
  EXPECT_EQ(std::vector<std::string>{late}, r.sendFailed);
}

TEST_F(XmppClientTest, RoomsJoinAndLeave) {
  ASSERT_NE(nullptr, Server());
  XmppPeer bob(*Server(), "bob", "bob-pw");
  ASSERT_TRUE(bob.Connect());
  const std::string open = "open@conference.localhost", locked = "locked@train.localhost";
  ASSERT_TRUE(bob.CreateRoom(open, ""));
  ASSERT_TRUE(bob.CreateRoom(locked, "s3cret"));
  Recorder r;
  Client alice(&r);
  ASSERT_TRUE(alice.Connect(For("alice", "alice-pw")));
  ASSERT_TRUE(Wait([&] { return r.authenticated > 0; }));
  alice.JoinRoom(open, "alice@localhost", "");
  alice.JoinRoom(locked, "alice@localhost", "wrong");
  ASSERT_TRUE(Wait([&] { return r.joined.size() + r.left.size() >= 2; }));
  EXPECT_TRUE(alice.IsJoined(open));
  EXPECT_FALSE(alice.IsJoined(locked)) << "wrong password";
  alice.JoinRoom(locked, "alice@localhost", "s3cret");
  ASSERT_TRUE(Wait([&] { return alice.IsJoined(locked); }));
  EXPECT_TRUE(bob.WaitForOccupant(locked, "alice@localhost", true));
  EXPECT_FALSE(alice.LeaveRoom("never@conference.localhost")) << "not in it: nothing to leave";
  EXPECT_TRUE(alice.LeaveRoom(open));
  ASSERT_TRUE(Wait([&] { return !alice.IsJoined(open); }));
  EXPECT_TRUE(bob.WaitForOccupant(open, "alice@localhost", false));
}

// A room message's sender is the real JID the room gave for the occupant holding the
// nickname, whatever the nickname says; where the room shows no real JIDs, or the nickname's
// holder did not write the message, there is none.
TEST_F(XmppClientTest, RoomMessagesCarryTheSenderTheRoomVouchesFor) {
  ASSERT_NE(nullptr, Server());
  ASSERT_TRUE(Server()->AddUser("dave", "dave-pw"));
  ASSERT_TRUE(Server()->AddUser("erin", "erin-pw"));
  XmppPeer bob(*Server(), "bob", "bob-pw"), dave(*Server(), "dave", "dave-pw"),
      erin(*Server(), "erin", "erin-pw");
  for (XmppPeer* p : {&bob, &dave, &erin}) ASSERT_TRUE(p->Connect());
  const std::string open = "vouched@conference.localhost", hidden = "hidden@conference.localhost";
  ASSERT_TRUE(bob.CreateRoom(open, ""));
  ASSERT_TRUE(bob.CreateRoom(hidden, "", false));
  auto post = [](XmppPeer& peer, const std::string& room, const std::string& body) {
    Message m;
    m.type = "groupchat";
    m.to = room;
    m.body = body;
    m.hasBody = true;
    return peer.Send(m);
  };
  // History: bob writes, leaves, and erin takes his nickname before alice comes.
  ASSERT_TRUE(post(bob, open, "bob before"));
  ASSERT_TRUE(dave.JoinRoom(open, "bob@localhost"));
  ASSERT_TRUE(dave.JoinRoom(hidden, "lin@localhost"));
  ASSERT_TRUE(bob.client().LeaveRoom(open));
  ASSERT_TRUE(Wait([&] { return !bob.client().IsJoined(open); }));
  ASSERT_TRUE(erin.JoinRoom(open, "bob"));

  XmppPeer alice(*Server(), "alice", "alice-pw");
  ASSERT_TRUE(alice.Connect());
  ASSERT_TRUE(alice.JoinRoom(open, "alice@localhost"));
  ASSERT_TRUE(alice.JoinRoom(hidden, "alice@localhost"));
  ASSERT_TRUE(post(erin, open, "erin live"));
  ASSERT_TRUE(post(dave, open, "dave as bob@localhost"));
  ASSERT_TRUE(post(dave, hidden, "dave unseen"));

  struct Case { const char* body; const char* nick; const char* sender; };
  const Case kCases[] = {
      {"bob before", "bob", ""},  // history under a nickname someone else holds now
      {"erin live", "bob", "erin@localhost"},
      {"dave as bob@localhost", "bob@localhost", "dave@localhost"},
      {"dave unseen", "lin@localhost", ""},  // the room shows no real JIDs
  };
  auto find = [&](const char* body) -> const Message* {
    const Message* got = nullptr;
    for (const Message& m : alice.messages())
      if (m.body == body) got = &m;
    return got;
  };
  // The two rooms deliver apart, and a room may send more than these (its subject, say).
  ASSERT_TRUE(Wait([&] {
    for (const Case& c : kCases)
      if (!find(c.body)) return false;
    return true;
  }));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    const Message* got = find(c.body);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(c.nick, got->from.resource);
    EXPECT_EQ(c.sender, got->occupantJid);
  }
}

// A room that stamps no occupant ids cannot say who wrote its history: a delayed message is
// nobody's, whoever holds its nickname now; live ones are the present holder's. Only what
// came from a room this connection sits in is marked as a room's.
TEST_F(XmppClientTest, HistoryWithoutOccupantIdsIsNobodysAndRoomsAreOnlyThoseJoined) {
  ASSERT_NE(nullptr, Server());
  ASSERT_TRUE(Server()->AddUser("dave", "dave-pw"));
  XmppPeer bob(*Server(), "bob", "bob-pw"), dave(*Server(), "dave", "dave-pw");
  for (XmppPeer* p : {&bob, &dave}) ASSERT_TRUE(p->Connect());
  const std::string room = std::string("noids@") + Prosody::kConferenceWithoutIds;
  const std::string ids = "withids@conference.localhost";
  ASSERT_TRUE(bob.CreateRoom(room, ""));
  ASSERT_TRUE(bob.CreateRoom(ids, ""));
  auto post = [](XmppPeer& peer, const std::string& to, const std::string& body,
                 const std::string& type = "groupchat") {
    Message m;
    m.type = type;
    m.to = to;
    m.body = body;
    m.hasBody = true;
    return peer.Send(m);
  };
  ASSERT_TRUE(post(bob, room, "bob's own history"));
  ASSERT_TRUE(post(bob, ids, "bob's history with ids"));
  // Bob away, dave writes under his JID as nickname, then bob is back.
  ASSERT_TRUE(bob.client().LeaveRoom(room));
  ASSERT_TRUE(Wait([&] { return !bob.client().IsJoined(room); }));
  ASSERT_TRUE(dave.JoinRoom(room, "bob@localhost"));
  ASSERT_TRUE(post(dave, room, "dave under bob's name"));
  ASSERT_TRUE(dave.client().LeaveRoom(room));
  ASSERT_TRUE(Wait([&] { return !dave.client().IsJoined(room); }));
  ASSERT_TRUE(bob.JoinRoom(room, "bob@localhost"));

  XmppPeer alice(*Server(), "alice", "alice-pw");
  ASSERT_TRUE(alice.Connect());
  ASSERT_TRUE(alice.JoinRoom(room, "alice@localhost"));
  ASSERT_TRUE(alice.JoinRoom(ids, "alice@localhost"));
  ASSERT_TRUE(post(bob, room, "bob live"));
  ASSERT_TRUE(post(bob, alice.client().boundJid(), "straight to alice"));
  ASSERT_TRUE(post(bob, room + "/alice@localhost", "a private word", "chat"));

  struct Case { const char* body; const char* sender; bool history, fromRoom; };
  const Case kCases[] = {
      {"bob's own history", "", true, true},
      {"dave under bob's name", "", true, true},
      {"bob's history with ids", "bob@localhost", true, true},
      {"bob live", "bob@localhost", false, true},
      {"straight to alice", "", false, false},
      {"a private word", "", false, true},
  };
  auto find = [&](const char* body) -> const Message* {
    const Message* got = nullptr;
    for (const Message& m : alice.messages())
      if (m.body == body) got = &m;
    return got;
  };
  ASSERT_TRUE(Wait([&] {
    for (const Case& c : kCases)
      if (!find(c.body)) return false;
    return true;
  }));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    const Message* got = find(c.body);
    EXPECT_EQ(c.sender, got->occupantJid);
    EXPECT_EQ(c.history, got->delayStamp.has_value());
    EXPECT_EQ(c.fromRoom, got->fromJoinedRoom);
    if (c.history) {
      EXPECT_TRUE(got->DelayStampFrom(got->from.bare).has_value()) << "the room's own stamp";
    }
  }
}

// The first to join a room makes it; others can enter once the join reports.
TEST_F(XmppClientTest, AJoinThatMakesARoomOpensItToOthers) {
  ASSERT_NE(nullptr, Server());
  XmppPeer bob(*Server(), "bob", "bob-pw");
  ASSERT_TRUE(bob.Connect());
  XmppPeer alice(*Server(), "alice", "alice-pw");
  ASSERT_TRUE(alice.Connect());
  const std::string room = "brandnew@conference.localhost";
  ASSERT_TRUE(alice.JoinRoom(room, "alice@localhost"));
  EXPECT_TRUE(bob.JoinRoom(room, "bob@localhost")) << "the room is not locked";
  EXPECT_TRUE(bob.WaitForOccupant(room, "alice@localhost", true));
}

TEST_F(XmppClientTest, ReconnectsAfterACrashOnlyUntilDisconnected) {
  std::string error;
  std::unique_ptr<Prosody> own = Prosody::Start(&error);
  ASSERT_NE(nullptr, own) << error;
  ASSERT_TRUE(own->AddUser("dave", "dave-pw"));
  Recorder r;
  Client dave(&r);
  Settings s = For("dave", "dave-pw");
  s.port = own->port();
  s.caFile = own->caFile();
  s.reconnectDelay = 0.2;
  s.reconnectInterval = 0.5;
  ASSERT_TRUE(dave.Connect(s));
  ASSERT_TRUE(Wait([&] { return r.authenticated == 1; }));
  own->Kill();
  ASSERT_TRUE(Wait([&] { return r.disconnected == 1; }));
  EXPECT_TRUE(dave.reconnectPending());
  ASSERT_TRUE(own->Restart(&error)) << error;
  ASSERT_TRUE(Wait([&] { return r.authenticated == 2; }));
  dave.Disconnect();
  ASSERT_TRUE(Wait([&] { return r.disconnected == 2; }));
  EXPECT_FALSE(dave.reconnectPending());
  int attempts = dave.attempts();
  RunLoop::Main().RunFor(1);
  EXPECT_EQ(attempts, dave.attempts());
}

TEST_F(XmppClientTest, UnacknowledgedMessagesFailWhenTheStreamEnds) {
  std::string error;
  std::unique_ptr<Prosody> own = Prosody::Start(&error);
  ASSERT_NE(nullptr, own) << error;
  ASSERT_TRUE(own->AddUser("erin", "erin-pw"));
  Recorder r;
  Client erin(&r);
  Settings s = For("erin", "erin-pw");
  s.port = own->port();
  s.caFile = own->caFile();
  s.reconnect = false;
  ASSERT_TRUE(erin.Connect(s));
  ASSERT_TRUE(Wait([&] { return r.authenticated == 1; }));
  Message m;
  m.type = "chat";
  m.to = "erin@localhost";
  m.body = "first";
  m.hasBody = true;
  std::string first = erin.SendMessage(m);
  ASSERT_TRUE(Wait([&] { return r.sent.size() == 1; }));
  EXPECT_EQ(first, r.sent[0]);

  own->Freeze();
  m.body = "second";
  std::string second = erin.SendMessage(m);
  m.body = "third";
  std::string third = erin.SendMessage(m);
  RunLoop::Main().RunFor(0.3);
  EXPECT_EQ(1u, r.sent.size()) << "written is not acknowledged";
  own->Kill();
  ASSERT_TRUE(Wait([&] { return r.disconnected == 1; }));
  EXPECT_EQ((std::vector<std::string>{second, third}), r.sendFailed);
  EXPECT_EQ(1u, r.sent.size());
}

}  // namespace
}  // namespace qx::xmpp

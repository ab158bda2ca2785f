// XMPP handler: refuses to start without a complete account, reports a refused connection to
// its stream delegates on the main loop and is ready to connect again; going offline while
// disconnected is harmless. (Sessions against a live server belong to the chat tests.)
#include "iphone/Interaction/QXXmppHandler.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"

// gloox's GnuTLS client never frees its certificate credentials and trust list (one set per
// connection attempt); that leak is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gnutls_certificate_allocate_credentials\n"
         "leak:libgnutls.so\n"
         "leak:libtasn1.so\n";
}

namespace {

// A loopback port with nothing listening: bound, then closed.
int DeadPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

struct Events : IMXmppStreamDelegate {
  int connects = 0, disconnects = 0, lastError = -1;
  void xmppStreamDidConnect() override { ++connects; }
  void xmppStreamDidDisconnect(int e) override { ++disconnects; lastError = e; }
};

class XmppHandlerTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
  }
  void TearDown() override {
    QXSettings::GetInstance()->ResetForTesting();
    LoopTest::TearDown();
  }
};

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
    EXPECT_FALSE(h.connect());
    EXPECT_EQ(QXXmppHandler::kDisconnected, h.state());
    EXPECT_EQ(0, h.connectCount());
  }
}

TEST_F(XmppHandlerTest, RefusedConnectionReachesTheDelegatesAndAllowsAnother) {
  QXSettings* s = QXSettings::GetInstance();
  s->SetXMPPHostname(("127.0.0.1:" + std::to_string(DeadPort())).c_str());
  s->SetXMPPJid("demo@quorbel.test");
  s->SetXMPPPwd("secret");
  QXXmppHandler h;
  Events ev, removed;
  h.xmppStream().addDelegate(&ev);
  h.xmppStream().addDelegate(&ev);  // once only
  h.xmppStream().addDelegate(&removed);
  h.xmppStream().removeDelegate(&removed);
  EXPECT_EQ(1u, h.xmppStream().delegateCount());

  ASSERT_TRUE(h.connect());
  EXPECT_EQ(QXXmppHandler::kConnecting, h.state());
  EXPECT_FALSE(h.connect()) << "one connection at a time";
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return ev.disconnects > 0; }, 20));
  EXPECT_EQ(QXXmppHandler::kDisconnected, h.state());
  EXPECT_EQ(0, ev.connects);
  EXPECT_EQ(1, ev.disconnects);
  EXPECT_NE(0, ev.lastError);
  EXPECT_EQ(0, removed.disconnects);

  h.goOffline();  // nothing to leave
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return ev.disconnects > 1; }, 20));
  EXPECT_EQ(2, h.connectCount());
}

TEST_F(XmppHandlerTest, GoingOfflineWhileConnectingEndsTheAttempt) {
  QXSettings* s = QXSettings::GetInstance();
  // A listener that accepts and never answers keeps the stream "connecting".
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, listen(fd, 4));
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  s->SetXMPPHostname(("127.0.0.1:" + std::to_string(ntohs(a.sin_port))).c_str());
  s->SetXMPPJid("demo@quorbel.test");
  s->SetXMPPPwd("secret");
  QXXmppHandler h;
  Events ev;
  h.xmppStream().addDelegate(&ev);
  ASSERT_TRUE(h.connect());
  h.goOffline();
  EXPECT_EQ(QXXmppHandler::kDisconnecting, h.state());
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return ev.disconnects > 0; }, 20));
  EXPECT_EQ(QXXmppHandler::kDisconnected, h.state());
  close(fd);
}

}  // namespace

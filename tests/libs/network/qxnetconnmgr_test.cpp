// QXNetConnMgr: connection types from reachability and the proxy setting, the proxy address,
// and the rule that only the learning server's host ever gets the session id.
#include "libs/network/qxnetconnmgr.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/netproxy.h"
#include "platform/foundation/reachability.h"
#include "tests/libs/tools/qxstring_testutil.h"

namespace qx::test {
namespace {

using qx::test::U8;

// Checks how the shared connection manager sorts a connection into 0 for no network or an
// unreachable host, 1 for a proxy and 2 for direct, and when it adds the session id to an address.
// The answers depend on shared state: the reachability override, the proxy setting and the
// manager's own providers and server address. That state is reset before and after each test, so a
// test starts from the defaults and leaves nothing behind for the next one.
class QXNetConnMgrTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    QXNetConnMgr::Instance()->ResetForTesting();
    Reachability::ResetForTesting();
    NetworkProxy::SetProxyForTesting(ProxyConfig{});
  }
};

TEST_F(QXNetConnMgrTest, TypeFollowsReachabilityThenProxy) {
  struct Case {
    const char* name;
    NetworkStatus status;
    const char* proxy;
    int type;
    const char* host;
    int port;
  };
  const Case kCases[] = {
      {"no network, proxy set", NetworkStatus::kNone, "http://gw.example:80", 0, "", 0},
      {"no network, no proxy", NetworkStatus::kNone, "", 0, "", 0},
      {"proxy at port 80", NetworkStatus::kWiFi, "gw.example:80", 1, "gw.example", 80},
      {"proxy as URL", NetworkStatus::kCellular, "http://10.0.0.172:8080/", 1, "10.0.0.172", 8080},
      {"direct", NetworkStatus::kWiFi, "", 2, "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reachability::SetStatusForTesting(c.status);
    NetworkProxy::SetProxyForTesting(ProxyConfig{c.proxy, "", ""});
    QXNetConnMgr* m = QXNetConnMgr::Instance();
    // Reachability is judged before the proxy: with no network the type is 0 even though a proxy
    // is set.
    EXPECT_EQ(c.type, m->CurrentType());
    EXPECT_EQ(c.type, m->CurrentType(QXString("http://server.example/x")));
    if (c.type == 1) {
      QXUrl p = m->Proxy();
      EXPECT_EQ(c.host, U8(p.Host()));
      EXPECT_EQ(c.port, p.Port());
    }
  }
}

TEST_F(QXNetConnMgrTest, PerAddressTypeHonoursNoProxyAndUnreachableHosts) {
  // The middle field, the proxy for https, is empty, and the last one lists the hosts to reach
  // directly.
  NetworkProxy::SetProxyForTesting(ProxyConfig{"http://gw:3128", "", "127.0.0.1,.local"});
  QXNetConnMgr* m = QXNetConnMgr::Instance();
  EXPECT_EQ(1, m->CurrentType(QXString("http://far.example/")));
  EXPECT_EQ(2, m->CurrentType(QXString("http://127.0.0.1:8080/")));
  // The list entry ".local" matches by ending, so "box.local" is reached directly.
  EXPECT_EQ(2, m->CurrentType(QXString("http://box.local/")));
  EXPECT_EQ(2, m->CurrentType(QXString("https://far.example/")));  // no https proxy named
  // An unreachable host outranks the proxy: this address gave 1 above and gives 0 now.
  Reachability::SetHostReachableForTesting("far.example", false);
  EXPECT_EQ(0, m->CurrentType(QXString("http://far.example/")));
}

TEST_F(QXNetConnMgrTest, SessionIdOnlyForTheLearningServer) {
  QXNetConnMgr* m = QXNetConnMgr::Instance();
  m->SetSessionIdProvider([] { return std::string("S1"); });
  struct Case {
    const char* name;
    const char* url;
    const char* expect;
  };
  const Case kCases[] = {
      {"learning host, no query", "http://learn.example/p.png", "http://learn.example/p.png?sid=S1"},
      {"learning host, query", "http://learn.example/p.png?x=1", "http://learn.example/p.png?x=1&sid=S1"},
      {"host in capitals, the default port written", "http://LEARN.example:80/p", "http://LEARN.example:80/p?sid=S1"},
      {"another port", "http://learn.example:8080/p", "http://learn.example:8080/p"},
      {"another scheme", "https://learn.example/p", "https://learn.example/p"},
      {"another host", "http://cdn.example/p.png", "http://cdn.example/p.png"},
      {"a host that only ends alike", "http://evil-learn.example/p", "http://evil-learn.example/p"},
      {"not a URL", "", ""},
      {"fragment stays last", "http://learn.example/p?x=1#top", "http://learn.example/p?x=1&sid=S1#top"},
  };
  // The path "/learn" plays no part in the match, so "/p.png" gets the id as well. Scheme, host
  // and port must agree, with the host compared without regard to case and a written port 80 equal
  // to none for http.
  m->SetLearningServer("http://learn.example/learn");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, U8(m->AddSessionId(QXString(c.url))));
  }
  // The id comes from the server: its bytes cannot add or cut parameters.
  m->SetSessionIdProvider([] { return std::string("a&no=1#x y"); });
  EXPECT_EQ("http://learn.example/p?sid=a%26no%3D1%23x%20y",
            U8(m->AddSessionId(QXString("http://learn.example/p"))));
  // With no learning server named, nothing matches, so the address that just got the id comes back
  // unchanged.
  m->SetLearningServer("");
  EXPECT_EQ("http://learn.example/p", U8(m->AddSessionId(QXString("http://learn.example/p"))));
}

TEST_F(QXNetConnMgrTest, SettingsHaveSafeDefaults) {
  QXNetConnMgr* m = QXNetConnMgr::Instance();
  EXPECT_EQ(30.0, m->Timeout());
  EXPECT_EQ("", m->CaFile());
  EXPECT_FALSE(m->IsOffline());
  // Without a provider the session id is empty.
  EXPECT_EQ("", m->SessionId());
  m->SetTimeout(-1);  // nonsense falls back to the default
  EXPECT_EQ(30.0, m->Timeout());
  m->SetOfflineProvider([] { return true; });
  EXPECT_TRUE(m->IsOffline());
  m->SetConfig(7);
  EXPECT_EQ(7, m->GetConfig());
}

}  // namespace
}  // namespace qx::test

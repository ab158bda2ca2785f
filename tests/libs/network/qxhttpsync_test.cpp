// QXHttpSync against the real loopback server: which replies come back whole, statuses kept
// apart from success, redirects, size ceiling, silence, dropped connections, no network,
// and TLS verified against the test CA.
#include "libs/network/qxhttpsync.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/network/qxnetconnmgr.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/reachability.h"
#include "tests/libs/network/nettest.h"

namespace qx::test {
namespace {

// Runs blocking fetches against a loopback server and checks the result code apart from the HTTP
// status, since a 404 is a completed exchange but no success. The fault table arms the server
// before a call and clears it between rows, so a row meets just its own fault. The other tests
// change shared settings first, such as reachability, the proxy or the CA file, and then look at
// how the same kind of call turns out.
class QXHttpSyncTest : public NetTest {};

TEST_F(QXHttpSyncTest, RepliesAndFailures) {
  const std::string kReply = "<root no=\"7\" errno=\"0\"/>";
  server_.SetReply("7", kReply);
  struct Case {
    const char* name;
    Fault fault;
    bool armed;
    size_t ceiling;
    unsigned code;
    int status;
    bool succeeded;
    std::string body;
  };
  const Case kCases[] = {
      {"ok", Fault(), false, 1024, HTTPC_OK, 200, true, kReply},
      {"404 is not success", Fault::Status(404), true, 1024, HTTPC_OK, 404, false, "404 Not Found\n"},
      {"500 with a body", Fault::Status(500), true, 1024, HTTPC_OK, 500, false, "500 Internal Server Error\n"},
      {"redirect followed", Fault::Redirect(), true, 1024, HTTPC_OK, 200, true, kReply},
      {"chunked", Fault::Chunked(), true, 1024, HTTPC_OK, 200, true, kReply},
      {"cut body", Fault::CutAfter(5), true, 1024, HTTPC_FAILED, 0, false, ""},
      {"dropped", Fault::Drop(), true, 1024, HTTPC_FAILED, 0, false, ""},
      {"over the ceiling", Fault(), false, 10, HTTPC_FAILED, 0, false, ""},
      {"silence", Fault::Silence(), true, 1024, HTTPC_TIMEOUT, 0, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fault left over from the row before would otherwise answer this request.
    server_.ClearFaults();
    if (c.armed) server_.FailNext(c.fault);
    QXHttpSync::Options options;
    // The normal reply is 24 bytes, so a ceiling of 10 makes the fetch fail, and the body comes
    // back empty instead of holding the first 10 bytes.
    options.maxBytes = c.ceiling;
    // The silence row has to wait this limit out before it gets HTTPC_TIMEOUT, so it is kept at
    // one second.
    options.timeoutSec = 1;
    QXSyncReply r = QXHttpSync::Get(server_.Url("/s?no=7"), options);
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.succeeded, r.Succeeded());
    EXPECT_EQ(c.body, r.body);
    // Lets go of a request that the silence row left unanswered before the next row begins.
    server_.ReleaseSilent();
  }
}

TEST_F(QXHttpSyncTest, RefusedAddressesAndNetworks) {
  struct Case { const char* name; std::string url; bool offline; unsigned code; };
  const Case kCases[] = {
      {"file address", "file:///etc/passwd", false, HTTPC_FAILED},
      {"empty", "", false, HTTPC_FAILED},
      {"closed port", "http://127.0.0.1:1/x", false, HTTPC_FAILED},
      {"no network", server_.Url("/s?no=7"), true, HTTPC_NO_NETWORK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The network is forced on for the other rows, so their failure comes from the address itself
    // and not from the state of the test machine.
    Reachability::SetStatusForTesting(c.offline ? NetworkStatus::kNone : NetworkStatus::kWiFi);
    server_.ClearRequests();
    QXSyncReply r = QXHttpSync::Get(c.url);
    EXPECT_EQ(c.code, r.code);
    EXPECT_FALSE(r.Succeeded());
    // The offline row uses a working server address, so a count of zero shows that the call gives
    // up before it sends anything.
    EXPECT_EQ(0u, server_.RequestCount());
  }
  // The override is shared state and would otherwise still hold in later tests.
  Reachability::ResetForTesting();
}

TEST_F(QXHttpSyncTest, ProxySeesTheRequest) {
  TestProxy proxy;
  ASSERT_TRUE(proxy.Start());
  NetworkProxy::SetProxyForTesting(ProxyConfig{proxy.Url(), "", ""});
  server_.SetReply("5", "<r/>");
  QXSyncReply r = QXHttpSync::Get(server_.Url("/x?no=5"));
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ("<r/>", r.body);
  ASSERT_EQ(1u, proxy.Urls().size());
  // The proxy is given the whole address with host and port, not just the path.
  EXPECT_EQ(server_.Url("/x?no=5"), proxy.Urls()[0]);
}

TEST_F(QXHttpSyncTest, TlsIsVerified) {
  TestServer tls;
  ASSERT_TRUE(tls.StartTls()) << tls.LastError();
  tls.SetReply("7", "<r/>");
  // Without the test CA the peer is not trusted.
  EXPECT_EQ(static_cast<unsigned>(HTTPC_FAILED), QXHttpSync::Get(tls.Url("/s?no=7")).code);
  // Nothing but the CA file changes between the two calls, so the first failure came from
  // verification and not from the server.
  QXNetConnMgr::Instance()->SetCaFile(tls.CaFile());
  QXSyncReply r = QXHttpSync::Get(tls.Url("/s?no=7"));
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ("<r/>", r.body);
  tls.Stop();
}

}  // namespace
}  // namespace qx::test

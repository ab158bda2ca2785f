// Shared helpers of the network tests.
#include "tests/libs/network/nettest.h"

#include <cstring>

#include "libs/network/qxnetconnmgr.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"

namespace qx::test {

// Gives the network tests repeatable data, a clean network state and a listener that pulls a body
// through. NetTest resets the shared connection manager, reachability and proxy around each test
// and starts a server. BodyReader works by callbacks: Get sends the request, OnResponse records
// the header and starts reading, and each full OnRead asks for the next portion until a short one
// or a failure sets done_.
std::string MakeBytes(size_t n, unsigned seed) {
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

void NetTest::SetUp() {
  LoopTest::SetUp();
  QXNetConnMgr::Instance()->ResetForTesting();
  QXNetConnMgr::Instance()->SetTimeout(5);
  Reachability::ResetForTesting();
  NetworkProxy::SetProxyForTesting(ProxyConfig{});  // direct, whatever the environment says
  server_.SetFilesDir(files_.path());
  ASSERT_TRUE(server_.Start()) << server_.LastError();
}

void NetTest::TearDown() {
  // The server stops before the shared network state is reset.
  server_.Stop();
  QXNetConnMgr::Instance()->ResetForTesting();
  Reachability::ResetForTesting();
  NetworkProxy::SetProxyForTesting(ProxyConfig{});
  LoopTest::TearDown();
}

bool NetTest::RunUntil(const std::function<bool()>& done, double seconds) {
  return RunLoop::Main().RunUntil(done, seconds);
}

BodyReader::BodyReader(int p, bool follow) : client(this, follow ? 1 : 0), portion(p) {}

void BodyReader::Get(const std::string& url) {
  QXHTTPReqHeader req;
  req.CreateDefault();
  req.SetUrl(QXString(url.c_str()));
  client.Request(req);
}

void BodyReader::OnResponse(unsigned int code, const QXHTTPRspHeader* header) {
  ++responses;
  responseCode = code;
  if (code != 0 || !header) {
    done_ = true;
    return;
  }
  status = header->GetHttpReturn();
  for (auto it = header->Entries().begin(); it != header->Entries().end(); ++it) {
    QXString k(it.key()), v(it.value());
    headers.emplace_back(static_cast<const char*>(k), static_cast<const char*>(v));
  }
  if (!readBody) {
    done_ = true;
    return;
  }
  StartReading();
}

void BodyReader::StartReading() {
  // The client writes into this buffer after Read has returned, so it must not be resized while a
  // read is pending.
  buf_.assign(static_cast<size_t>(portion), '\0');
  client.Read(buf_.data(), portion);
}

void BodyReader::OnRead(unsigned int code, int len) {
  // Bytes are kept before the code is looked at, so any that come with a failure still count.
  if (len > 0) body.append(buf_.data(), static_cast<size_t>(len));
  if (code != 0) {
    readCode = code;
    done_ = true;
    return;
  }
  reads.push_back(len);
  // A short portion marks the end. A body of 8192 bytes read by 4096 therefore needs a third read
  // of length 0.
  if (len < portion) {
    ended = true;
    done_ = true;
    return;
  }
  client.Read(buf_.data(), portion);
}

void BodyReader::OnSend(unsigned int code, int len) {
  (void)code;
  (void)len;
  ++sends;
}

}  // namespace qx::test

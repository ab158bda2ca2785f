// The chat benchmarks' shared set-up and clean-up.
#include "bench/support/chatbench.h"

#include <cstdio>
#include <cstdlib>

#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"

namespace qx::bench {

// The user, host and password go into the shared settings, and the network is marked reachable,
// before the handler is created and told to connect.
std::unique_ptr<QXXmppHandler> ConnectBenchHandler(const qx::test::Prosody& server) {
  SetChatUser("bench@localhost");
  QXSettings::GetInstance()->SetXMPPHostname(server.hostPort().c_str());
  QXSettings::GetInstance()->SetXMPPPwd("bench-pw");
  qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kWiFi);
  auto handler = std::make_unique<QXXmppHandler>();
  handler->setCAFile(server.caFile());
  handler->connect();
  // Signing in goes on while the main loop runs; on a timeout, returning null also destroys the
  // handler.
  if (!qx::RunLoop::Main().RunUntil([&] { return handler->xmppStream().isAuthenticated(); }, 30)) {
    std::fprintf(stderr, "could not connect: %s\n", qx::xmpp::ErrorName(handler->lastError()));
    return nullptr;
  }
  return handler;
}

void EndChatBench(std::unique_ptr<QXXmppHandler>& handler, const std::string& dir) {
  qx::RunLoop::Main().RunFor(0.05);
  // The order matters: the loop runs for 50 ms while the handler still exists, the handler goes
  // before the store is reset, and the files are removed last.
  handler.reset();
  XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
  const std::string rm = "rm -rf '" + dir + "'";
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

}  // namespace qx::bench

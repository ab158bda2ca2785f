// Set-up the chat benchmarks over a server share: the handler signed in as "bench" on a
// prosody of the benchmark's own, and the clean-up after the runs.
#pragma once
#include <memory>
#include <string>

#include "bench/support/chatstore.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "tools/prosody/prosody.h"

namespace qx::bench {

/// A handler signed in as bench@localhost ("bench-pw") on server, SetChatUser done and the
/// network reachable. Null, with the reason on stderr, when it
/// is not authenticated within 30 s. Settings a run needs more of are set before the call.
std::unique_ptr<QXXmppHandler> ConnectBenchHandler(const qx::test::Prosody& server);

/// Lets the last replies land, frees the handler and the chat store, and removes dir.
void EndChatBench(std::unique_ptr<QXXmppHandler>& handler, const std::string& dir);

}  // namespace qx::bench

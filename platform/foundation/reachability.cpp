/*
 * Answers network status questions from state held in memory, without probing the network. The
 * first call to need the status loads it from the environment; setters then override it or list
 * single hosts as unreachable. One mutex guards all of this state, and a status change is
 * announced only after it is released.
 */
#include "platform/foundation/reachability.h"

#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/text.h"

namespace qx {
namespace {

std::mutex g_reachMu;
bool g_loaded = false;
NetworkStatus g_status = NetworkStatus::kWiFi;
std::set<std::string> g_unreachable;

NetworkStatus DefaultStatus() {
  const char* env = std::getenv("QX_NETWORK");
  // Unset or unrecognised values fall through to Wi-Fi.
  std::string v = AsciiLower(env ? env : "");
  if (v == "none" || v == "0") return NetworkStatus::kNone;
  if (v == "cellular" || v == "2") return NetworkStatus::kCellular;
  return NetworkStatus::kWiFi;
}

// Caller holds g_reachMu.
void LoadLocked() {
  if (g_loaded) return;
  g_loaded = true;
  g_status = DefaultStatus();
}

}  // namespace

NetworkStatus Reachability::Status() {
  std::lock_guard<std::mutex> lock(g_reachMu);
  LoadLocked();
  return g_status;
}

NetworkStatus Reachability::StatusForHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(g_reachMu);
  LoadLocked();
  if (g_status == NetworkStatus::kNone || g_unreachable.count(AsciiLower(host))) {
    return NetworkStatus::kNone;
  }
  return g_status;
}

void Reachability::SetStatusForTesting(NetworkStatus status) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(g_reachMu);
    // Loading first makes the comparison use the environment's status and keeps a later load from
    // overwriting the one set here.
    LoadLocked();
    changed = g_status != status;
    g_status = status;
  }
  // Posted outside the lock: observers read Status() again.
  if (changed) {
    NotificationCenter::Default().PostOnMain(
        kReachabilityChangedNotification, nullptr,
        {{"status", std::to_string(static_cast<int>(status))}});
  }
}

void Reachability::SetHostReachableForTesting(const std::string& host, bool reachable) {
  std::lock_guard<std::mutex> lock(g_reachMu);
  if (reachable) {
    g_unreachable.erase(AsciiLower(host));
  } else {
    // Stored in lower case to match the lookup in StatusForHost.
    g_unreachable.insert(AsciiLower(host));
  }
}

void Reachability::ResetForTesting() {
  std::lock_guard<std::mutex> lock(g_reachMu);
  // Clearing the flag makes LoadLocked read QX_NETWORK again.
  g_loaded = false;
  g_unreachable.clear();
  LoadLocked();
}

}  // namespace qx

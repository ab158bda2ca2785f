// Reachability: whether and how the network can be reached (none, Wi-Fi, cellular), as a
// process-wide fact that tests set; changes are announced through the notification centre.
#pragma once
#include <string>

namespace qx {

/// Values match the phone's reachability status codes (0 not reachable, 1 Wi-Fi, 2 cellular).
enum class NetworkStatus { kNone = 0, kWiFi = 1, kCellular = 2 };

/// Posted on the main run loop when the status changes; userInfo "status" is "0", "1" or "2".
inline constexpr const char* kReachabilityChangedNotification =
    "kNetworkReachabilityChangedNotification";

class Reachability {
 public:
  /// Any thread. Wi-Fi unless set otherwise (the machine always has at least loopback), or
  /// as the environment variable QX_NETWORK ("none", "wifi", "cellular") says at first use.
  static NetworkStatus Status();
  static bool IsReachable() { return Status() != NetworkStatus::kNone; }
  /// The status for one host: kNone when the network is down or the host is marked
  /// unreachable, else Status(). Host names compare case-insensitively.
  static NetworkStatus StatusForHost(const std::string& host);

  /// Any thread. Sets the status; a change posts kReachabilityChangedNotification from the
  /// main loop.
  static void SetStatusForTesting(NetworkStatus status);
  /// Marks one host unreachable (or reachable again) while the network stays up.
  static void SetHostReachableForTesting(const std::string& host, bool reachable);
  /// Back to the default status, every host reachable; no notice is posted.
  static void ResetForTesting();
};

}  // namespace qx

// Analytics: the usage-analytics client. No analytics service is reachable, so after Start
// every event is appended as one line to DataRoot()/analytics/events.log, which stands in for
// the service's upload queue.
#pragma once
#include <map>
#include <string>

namespace qx::analytics {

class Analytics {
 public:
  static Analytics& Shared();

  void SetCrashReportEnabled(bool on) { crashReports_ = on; }
  bool crashReportEnabled() const { return crashReports_; }
  void SetAppVersion(const std::string& version) { version_ = version; }

  /// Starts the session: records a "start" line with the key, version, policy and channel.
  /// An empty key, or a key or channel that is not plain text of at most 64 bytes, is refused
  /// (false) and nothing is recorded until a valid start.
  bool StartWithAppKey(const std::string& appKey, int reportPolicy,
                       const std::string& channel = "");
  /// Records that an update check ran (nothing to ask on this platform).
  void CheckUpdate();

  /// Records one event. False (nothing recorded) before Start, or when the id is empty, longer
  /// than kMaxIdBytes or holds control characters.
  bool Event(const std::string& eventId);
  /// Timed events: End records the seconds of Clock time since the matching Begin. An End
  /// without a Begin is refused; a second Begin restarts the timing.
  bool BeginEvent(const std::string& eventId);
  bool EndEvent(const std::string& eventId);

  bool started() const { return started_; }
  std::string LogPath() const;
  /// Back to a fresh, unstarted state; the log file stays (tests).
  void Reset();

  static constexpr size_t kMaxIdBytes = 128;

 private:
  Analytics() = default;
  bool Append(const std::string& line);

  std::map<std::string, double> timed_;
  std::string version_;
  std::string key_;
  bool started_ = false;
  bool crashReports_ = false;
};

}  // namespace qx::analytics

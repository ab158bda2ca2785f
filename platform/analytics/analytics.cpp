// Each line: wall seconds, a kind ("start", "update", "event", "timed") and its fields, tab
// separated through the foundation's field escaping, so no value can break a line.
#include "platform/analytics/analytics.h"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"

namespace qx::analytics {

namespace {
// The limit counts bytes, not characters: 64 bytes hold at most 21 three-byte UTF-8 characters.
// Tabs and line breaks fall below 0x20 and are refused.
bool PlainId(const std::string& s, size_t max) {
  if (s.empty() || s.size() > max) return false;
  // As unsigned char, UTF-8 bytes from 0x80 up pass; as signed values they would be negative and
  // refused as control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}
}  // namespace

Analytics& Analytics::Shared() {
  // Never deleted, so code running during process exit can still use it.
  static Analytics* a = new Analytics();
  return *a;
}

std::string Analytics::LogPath() const { return qx::DataRoot() + "/analytics/events.log"; }

bool Analytics::Append(const std::string& line) {
  std::string dir = qx::DataRoot() + "/analytics";
  if (!qx::MakeDirs(dir)) return false;
  int fd = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = line + "\n";
  // Line and newline go out in one write on an O_APPEND descriptor; a short write counts as
  // failure.
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

bool Analytics::StartWithAppKey(const std::string& appKey, int reportPolicy,
                                const std::string& channel) {
  // Checked before any member changes, so a refused start leaves an earlier session as it was.
  if (!PlainId(appKey, 64) || (!channel.empty() && !PlainId(channel, 64))) return false;
  key_ = appKey;
  started_ = true;
  return Append(qx::JoinRecord({std::to_string(qx::Clock::WallSeconds()), "start", appKey,
                                version_, std::to_string(reportPolicy), channel,
                                crashReports_ ? "crash-reports" : "no-crash-reports"}));
}

void Analytics::CheckUpdate() {
  if (started_) Append(qx::JoinRecord({std::to_string(qx::Clock::WallSeconds()), "update"}));
}

bool Analytics::Event(const std::string& eventId) {
  if (!started_ || !PlainId(eventId, kMaxIdBytes)) return false;
  return Append(qx::JoinRecord({std::to_string(qx::Clock::WallSeconds()), "event", eventId}));
}

bool Analytics::BeginEvent(const std::string& eventId) {
  if (!started_ || !PlainId(eventId, kMaxIdBytes)) return false;
  // Kept in memory only; the log gets its line from EndEvent.
  timed_[eventId] = qx::Clock::Now();
  return true;
}

bool Analytics::EndEvent(const std::string& eventId) {
  auto it = timed_.find(eventId);
  // The id needs no PlainId check here, since only ids that passed it in BeginEvent are in timed_.
  if (!started_ || it == timed_.end()) return false;
  double seconds = qx::Clock::Now() - it->second;
  // Erased before the append, so a Begin is used up even if the write then fails.
  timed_.erase(it);
  char buf[32];
  // Three decimals, never negative: 1.23456 gives "1.235", and -0.5 gives "0.000".
  snprintf(buf, sizeof buf, "%.3f", seconds < 0 ? 0.0 : seconds);
  return Append(qx::JoinRecord({std::to_string(qx::Clock::WallSeconds()), "timed", eventId, buf}));
}

void Analytics::Reset() {
  timed_.clear();
  version_.clear();
  key_.clear();
  started_ = false;
  crashReports_ = false;
}

}  // namespace qx::analytics

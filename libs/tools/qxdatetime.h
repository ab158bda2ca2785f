// QXDateTime: a moment in the platform's absolute time (seconds since 2001-01-01 UTC), taken
// from qx::Clock so tests can move it; log lines read it as Unix seconds.
#pragma once

class QXDateTime {
 public:
  /// Now, by qx::Clock::WallSeconds() (virtual time in tests).
  QXDateTime();
  /// A given moment, as seconds since 2001-01-01 00:00 UTC.
  explicit QXDateTime(double absoluteTime) : m_time(absoluteTime) {}
  /// Whole seconds since 1970-01-01 UTC, truncated to a 32-bit signed integer.
  int getTime() const;
  double AbsoluteTime() const { return m_time; }

  static constexpr double kSince1970 = 978307200.0;  // 2001-01-01 in Unix seconds

 private:
  double m_time;
};

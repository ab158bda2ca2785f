// DateFormatter: the short date texts of the chat lists and bubbles, in the zh_CN forms
// ("HH:mm" today, "昨天", the weekday's name within a week, then "M-d" or "yyyy-M-d"), read
// the same under any process locale. TimeZone: where the days begin, the process's own or a
// fixed offset (tests).
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace qx {

class TimeZone {
 public:
  /// The process's zone (TZ), daylight saving included.
  static TimeZone Local();
  /// A zone `secondsEast` ahead of UTC all year.
  static TimeZone FixedOffset(int secondsEast);

  /// The calendar fields of `t` (seconds since 1970) in this zone.
  std::tm Break(int64_t t) const;
  /// The instant of the same wall-clock time `days` calendar days later (earlier when
  /// negative); the start of the day of `t` with `startOfDay`.
  int64_t Shift(int64_t t, int days, bool startOfDay = false) const;

 private:
  TimeZone(bool local, int offset) : local_(local), offset_(offset) {}
  bool local_;
  int offset_;
};

class DateFormatter {
 public:
  /// Now defaults to Clock::WallSeconds (virtual time in tests).
  explicit DateFormatter(TimeZone zone = TimeZone::Local());
  void setNow(std::function<int64_t()> now) { now_ = std::move(now); }

  /// "HH:mm" after today's midnight; "昨天" after the same moment a day ago; the weekday's
  /// name after the same moment seven days ago; "M-d" in the current year; "yyyy-M-d".
  std::string displayText(double when) const { return format(when, false); }
  /// The same with the time of day: "HH:mm", "昨天 HH:mm", "星期一 HH:mm", "M-d HH:mm ",
  /// "yyyy-M-d HH:mm " (the last two end with a blank).
  std::string displayTextWithTime(double when) const { return format(when, true); }

  static const char* weekdayName(int wday);  // 0 Sunday .. 6 Saturday

 private:
  std::string format(double when, bool withTime) const;
  TimeZone zone_;
  std::function<int64_t()> now_;
};

}  // namespace qx

// Days are counted on the calendar of the chosen zone, never with the C library's locale, so a
// Chinese or English session shows the same texts; only TZ (for the local zone) matters.
#include "platform/foundation/dateformat.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/clock.h"

namespace qx {

namespace {
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

TimeZone TimeZone::Local() { return TimeZone(true, 0); }
TimeZone TimeZone::FixedOffset(int secondsEast) { return TimeZone(false, secondsEast); }

std::tm TimeZone::Break(int64_t t) const {
  std::tm tm{};
  if (local_) {
    std::time_t s = static_cast<std::time_t>(t);
    localtime_r(&s, &tm);
  } else {
    std::time_t s = static_cast<std::time_t>(t + offset_);
    gmtime_r(&s, &tm);
  }
  return tm;
}

int64_t TimeZone::Shift(int64_t t, int days, bool startOfDay) const {
  if (!local_) {
    int64_t wall = t + offset_;
    if (startOfDay) wall = FloorDiv(wall, 86400) * 86400;
    return wall + static_cast<int64_t>(days) * 86400 - offset_;
  }
  std::tm tm = Break(t);
  tm.tm_mday += days;
  if (startOfDay) tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;  // the zone decides for the new day
  return static_cast<int64_t>(std::mktime(&tm));
}

DateFormatter::DateFormatter(TimeZone zone)
    : zone_(zone), now_([] { return Clock::WallSeconds(); }) {}

const char* DateFormatter::weekdayName(int wday) {
  static const char* const kNames[] = {"星期日", "星期一", "星期二", "星期三",
                                       "星期四", "星期五", "星期六"};
  return wday >= 0 && wday < 7 ? kNames[wday] : "";
}

std::string DateFormatter::format(double when, bool withTime) const {
  const int64_t t = static_cast<int64_t>(std::floor(when));
  const int64_t now = now_();
  const std::tm w = zone_.Break(t);
  char hm[8];
  std::snprintf(hm, sizeof hm, "%02d:%02d", w.tm_hour, w.tm_min);
  // A later day (a clock ahead of ours) reads as its date, never as today's hour.
  const bool later = t >= zone_.Shift(now, 1, true);
  if (!later && t > zone_.Shift(now, 0, true)) return hm;
  const std::string time = withTime ? std::string(" ") + hm : std::string();
  if (!later && t > zone_.Shift(now, -1)) return "昨天" + time;
  if (!later && t > zone_.Shift(now, -7)) return weekdayName(w.tm_wday) + time;
  char date[32];
  if (w.tm_year == zone_.Break(now).tm_year)
    std::snprintf(date, sizeof date, "%d-%d", w.tm_mon + 1, w.tm_mday);
  else
    std::snprintf(date, sizeof date, "%d-%d-%d", w.tm_year + 1900, w.tm_mon + 1, w.tm_mday);
  return withTime ? std::string(date) + time + " " : std::string(date);
}

}  // namespace qx

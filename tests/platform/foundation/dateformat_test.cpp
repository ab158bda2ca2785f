#include "platform/foundation/dateformat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

namespace qx {
namespace {

constexpr int kBeijing = 8 * 3600;

// Seconds since 1970 of a wall-clock time at UTC+8.
int64_t At(int y, int mo, int d, int h, int mi, int s = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<int64_t>(timegm(&tm)) - kBeijing;
}

struct Case {
  const char* name;
  int64_t when;
  const char* plain;
  const char* withTime;
};

// Now is Monday 2026-12-14 10:00 in Beijing.
const int64_t kNow = At(2026, 12, 14, 10, 0);
const Case kCases[] = {
    {"today", At(2026, 12, 14, 9, 5), "09:05", "09:05"},
    {"just after midnight", At(2026, 12, 14, 0, 0, 30), "00:00", "00:00"},
    {"23 hours ago, before midnight", kNow - 23 * 3600, "昨天", "昨天 11:00"},
    {"at midnight itself", At(2026, 12, 14, 0, 0), "昨天", "昨天 00:00"},
    {"25 hours ago", kNow - 25 * 3600, "星期日", "星期日 09:00"},
    {"six days and 23 hours ago", kNow - (6 * 24 + 23) * 3600, "星期一", "星期一 11:00"},
    {"exactly seven days ago", kNow - 7 * 86400, "12-7", "12-7 10:00 "},
    {"same year", At(2026, 3, 5, 8, 7), "3-5", "3-5 08:07 "},
    {"new year's day", At(2026, 1, 1, 0, 1), "1-1", "1-1 00:01 "},
    {"last year", At(2025, 12, 31, 23, 59), "2025-12-31", "2025-12-31 23:59 "},
    {"long ago", At(1999, 2, 3, 4, 5), "1999-2-3", "1999-2-3 04:05 "},
    // A clock ahead of ours: later today is today, a later day is never read as today.
    {"later today", At(2026, 12, 14, 23, 59), "23:59", "23:59"},
    {"tomorrow", At(2026, 12, 15, 0, 0), "12-15", "12-15 00:00 "},
    {"a later year", At(2099, 12, 31, 23, 59), "2099-12-31", "2099-12-31 23:59 "},
};

void ExpectTable(const DateFormatter& f) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.displayText(static_cast<double>(c.when)), c.plain);
    EXPECT_EQ(f.displayTextWithTime(static_cast<double>(c.when)), c.withTime);
  }
}

TEST(DateFormatTest, TextsByAgeUnderEveryLocale) {
  DateFormatter f(TimeZone::FixedOffset(kBeijing));
  f.setNow([] { return kNow; });
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C.UTF-8", "zh_CN.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    if (!std::setlocale(LC_ALL, locale)) {
      if (std::string(locale) == "C.UTF-8") ADD_FAILURE() << "no C.UTF-8";
      continue;
    }
    ExpectTable(f);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

// The day boundaries are those of the zone asked for: 01:00 in Beijing is still the day
// before in London.
TEST(DateFormatTest, DaysBeginInTheZoneGiven) {
  const int64_t when = At(2026, 12, 14, 1, 0);
  DateFormatter beijing(TimeZone::FixedOffset(kBeijing));
  DateFormatter london(TimeZone::FixedOffset(0));
  beijing.setNow([] { return kNow; });
  london.setNow([] { return kNow; });
  EXPECT_EQ(beijing.displayText(static_cast<double>(when)), "01:00");
  EXPECT_EQ(london.displayText(static_cast<double>(when)), "昨天");
  EXPECT_EQ(london.displayTextWithTime(static_cast<double>(when)), "昨天 17:00");
}

// The process's own zone (TZ) gives the same table as the fixed offset when it is Beijing.
TEST(DateFormatTest, LocalZoneFollowsTz) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  DateFormatter f(TimeZone::Local());
  f.setNow([] { return kNow; });
  ExpectTable(f);
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(DateFormatTest, WeekdayTableIsFixed) {
  EXPECT_STREQ(DateFormatter::weekdayName(0), "星期日");
  EXPECT_STREQ(DateFormatter::weekdayName(6), "星期六");
  EXPECT_STREQ(DateFormatter::weekdayName(7), "");
  EXPECT_STREQ(DateFormatter::weekdayName(-1), "");
}

}  // namespace
}  // namespace qx

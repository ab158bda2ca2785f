// Chat time stamps. Pinned to the zh_CN names rather than the process locale, so a screen
// reads the same under any locale.
#include "iphone/Interaction/interact/SingleChat/FaceView/BubbleCell/QXChatTimeText.h"

#include <cstdio>
#include <ctime>

namespace qx::chat {

namespace {
std::tm Local(double t) {
  std::time_t s = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&s, &tm);
  return tm;
}
}  // namespace

std::string ChatTimeText(double when, double now, bool withTime) {
  static const char* const kWeekdays[] = {"星期日", "星期一", "星期二", "星期三",
                                          "星期四", "星期五", "星期六"};
  std::tm w = Local(when);
  std::tm n = Local(now);
  std::tm midnight = n;
  midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
  midnight.tm_isdst = -1;
  double todayStart = static_cast<double>(std::mktime(&midnight));
  std::tm next = midnight;
  ++next.tm_mday;
  next.tm_isdst = -1;
  const double tomorrowStart = static_cast<double>(std::mktime(&next));
  char hm[16];
  std::snprintf(hm, sizeof hm, "%02d:%02d", w.tm_hour, w.tm_min);
  std::string time = withTime ? std::string(" ") + hm : std::string();
  // A later day (a clock ahead of ours) reads as its date, never as today's hour.
  const bool later = when >= tomorrowStart;
  if (when > todayStart && !later) return hm;
  if (!later && when > now - 7 * 86400.0) {
    if (when > now - 86400.0) return "昨天" + time;
    return kWeekdays[w.tm_wday] + time;
  }
  char date[40];
  if (w.tm_year != n.tm_year) {
    std::snprintf(date, sizeof date, "%d-%d-%d", w.tm_year + 1900, w.tm_mon + 1, w.tm_mday);
  } else {
    std::snprintf(date, sizeof date, "%d-%d", w.tm_mon + 1, w.tm_mday);
  }
  return withTime ? std::string(date) + time + " " : std::string(date);
}

}  // namespace qx::chat

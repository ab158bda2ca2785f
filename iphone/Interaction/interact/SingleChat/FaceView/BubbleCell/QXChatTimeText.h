// The chat screens' time stamps in the zh_CN forms, in the device's time zone: the time today,
// "昨天" within a day, the weekday within a week, then the date (with the year when it differs).
#pragma once
#include <string>

namespace qx::chat {

/// `when` and `now` in seconds since 1970. With `withTime` false only the day part is shown
/// for dates before today.
std::string ChatTimeText(double when, double now, bool withTime = true);

}  // namespace qx::chat

// QXDateTime over the process clock.
#include "libs/tools/qxdatetime.h"

#include "platform/foundation/clock.h"

// Keeps wall time on the 2001 scale; getTime adds the offset back and clamps before the cast to
// int.
QXDateTime::QXDateTime() : m_time(static_cast<double>(qx::Clock::WallSeconds()) - kSince1970) {}

int QXDateTime::getTime() const {
  double t = m_time + kSince1970;
  if (t >= 2147483647.0) return 2147483647;
  if (t <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(t);
}

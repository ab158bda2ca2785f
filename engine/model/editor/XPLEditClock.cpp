/*
 * Formats the current UTC time as text, taking it from a replaceable clock or, when none is set,
 * from the system.
 */
#include "engine/model/editor/XPLEditClock.h"

#include <atomic>

namespace {
std::atomic<XPLEditClockProc> g_clock{nullptr};
}  // namespace

void XPLSetEditClock(XPLEditClockProc clock) { g_clock.store(clock); }

bool XPLEditTimeStamp(CUnicodeString& text) {
  text.Empty();
  // Loaded once, so the null test and the call see the same pointer.
  XPLEditClockProc clock = g_clock.load();
  const std::time_t now = clock ? clock() : std::time(nullptr);
  std::tm utc{};
  if (!gmtime_r(&now, &utc)) return false;
  text.Format(L"%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
              utc.tm_hour, utc.tm_min, utc.tm_sec);
  return true;
}

// The clock editors stamp dates with: the system's, or one a test puts in its place so a
// stamp can be checked to the second.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <ctime>

typedef std::time_t (*XPLEditClockProc)();
/// Null puts the system clock back.
void XPLSetEditClock(XPLEditClockProc clock);
/// The clock's now as "YYYY-MM-DDThh:mm:ssZ" (UTC, zero-padded); false, with text emptied,
/// when the time has no calendar form.
bool XPLEditTimeStamp(CUnicodeString& text);

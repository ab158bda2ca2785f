// Break opportunities from libunibreak for text that comes from documents. The library
// (1.1) aborts on characters whose classes its tables predate, so those are measured as
// stand-ins that break the same way.
#pragma once
#include <cstddef>

/// One entry per character: 0 must break, 1 may break, 2 no break, 3 inside a character.
void MPSetLineBreaks(const wchar_t* text, size_t length, const char* language, char* breaks);

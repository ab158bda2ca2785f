// Stand-ins for the characters libunibreak 1.1 cannot classify.
#include "engine/layout/complex/MPLineBreak.h"

#include <linebreak.h>

#include <vector>

namespace {

utf32_t StandIn(wchar_t ch) {
  utf32_t c = static_cast<utf32_t>(ch);
  // Regional indicators pair up like letters: no break inside a flag.
  if (c >= 0x1F1E6 && c <= 0x1F1FF) return 'A';
  // Noncharacters and anything past the code space: unknown, broken like letters.
  if (c > 0x10FFFF || (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF)) return 0xFFFD;
  if (c >= 0xD800 && c <= 0xDFFF) return 0xFFFD;
  return c;
}

}  // namespace

void MPSetLineBreaks(const wchar_t* text, size_t length, const char* language, char* breaks) {
  if (length == 0) return;
  std::vector<utf32_t> u(length);
  for (size_t i = 0; i < length; ++i) u[i] = StandIn(text[i]);
  set_linebreaks_utf32(u.data(), length, language, breaks);
}

// UTF-8 walking for the UTF-16 ranges of the text delegates.
#include "platform/ui/controllers/textrange.h"

namespace qx::ui {

namespace {
// Bytes of the character starting at s[i] and its UTF-16 units; a malformed lead or a
// truncated sequence is one byte and one unit, so walking always advances.
void Step(const std::string& s, size_t i, size_t* bytes, size_t* units) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size()) n = 1;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
      n = 1;
      break;
    }
  }
  *bytes = n;
  *units = n == 4 ? 2 : 1;
}
}  // namespace

size_t Utf16Length(const std::string& utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t b, u;
    Step(utf8, i, &b, &u);
    i += b;
    units += u;
  }
  return units;
}

size_t Utf8OffsetOfUtf16(const std::string& utf8, size_t u16) {
  size_t units = 0, i = 0;
  while (i < utf8.size()) {
    size_t b, u;
    Step(utf8, i, &b, &u);
    if (units + u > u16) return i;
    units += u;
    i += b;
  }
  return utf8.size();
}

TextRange ClampRange(TextRange r, size_t length) {
  if (r.location > length) r.location = length;
  if (r.length > length - r.location) r.length = length - r.location;
  return r;
}

std::string ReplaceUtf16Range(const std::string& utf8, TextRange range, const std::string& replacement) {
  range = ClampRange(range, Utf16Length(utf8));
  size_t a = Utf8OffsetOfUtf16(utf8, range.location);
  size_t b = Utf8OffsetOfUtf16(utf8, range.end());
  return utf8.substr(0, a) + replacement + utf8.substr(b);
}

TextRange LastCharacterRange(const std::string& utf8) {
  size_t units = 0, last = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t b, u;
    Step(utf8, i, &b, &u);
    i += b;
    units += u;
    last = u;
  }
  return TextRange(units - last, last);
}

}  // namespace qx::ui

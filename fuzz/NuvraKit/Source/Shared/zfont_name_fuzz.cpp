// Font bytes as the kit's start-up meets them in font files: every name the wrapper reads must
// come back as valid UTF-8 and the metrics must not read outside the face.
#include <cstddef>
#include <cstdint>
#include <string>

#include "NuvraKit/Source/Shared/ZFont.h"

namespace {
bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto font = ZFont::fontWithData(std::string(reinterpret_cast<const char*>(data), size), 12.0f);
  if (!font) return 0;
  for (const std::string* name : {&font->familyName(), &font->postScriptName(),
                                  &font->chnFontName(), &font->engFontName(),
                                  &font->displayName()})
    if (!ValidUtf8(*name)) __builtin_trap();
  if (font->hasChnFontInfo() && font->chnFontName().empty()) __builtin_trap();
  for (int id : {1, 4, 6}) (void)font->copyNameTableEntryForID(id);
  (void)font->copyNameTableForID(4, 2052, 3);
  (void)font->ascender();
  (void)font->capHeight();
  (void)font->xHeight();
  return 0;
}

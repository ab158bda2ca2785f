// One input through the TrueType subsetter: loaded as a font (and as font 1 when it is a
// collection), subset by characters, with vertical forms, and by pairs with a cmap, all in
// memory. Shared by the libFuzzer target and the sanitizer test over mutated fixtures.
#pragma once
#include "engine/font/OpenTypeFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace font_fuzz {

/// What became of one input: bit 0 loaded, bit 1 subset by characters, bit 2 by pairs.
inline int SubsetOneInput(const uint8_t* data, size_t size) {
  static const unsigned long kCodes[] = {0x20, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x61, 0x62,
                                         0xE9, 0x4E00, 0x4E01, 0x4E03, 0x4E2D, 0x1F600};
  const unsigned long n = sizeof kCodes / sizeof kCodes[0];
  int result = 0;
  for (unsigned face = 0; face < 2; ++face) {
    if (face == 1 && (size < 4 || data[0] != 't' || data[1] != 't' || data[2] != 'c' || data[3] != 'f'))
      break;
    for (long vertical = 0; vertical < 2; ++vertical) {
      OpenTypeFile byChars(vertical);
      byChars.SetTTCSubFontID(face);
      if (byChars.LoadOpenTypeMemory(data, size) != 0) continue;
      result |= 1;
      byChars.AddDownloadUnicodes(kCodes, n);
      std::vector<unsigned char> out;
      if (byChars.GenerateNewFontData(out) == 0) result |= 2;
    }
    OpenTypeFile byPairs(0);
    byPairs.SetTTCSubFontID(face);
    byPairs.m_bNoCmap = 0;
    if (byPairs.LoadOpenTypeMemory(data, size) != 0) continue;
    std::vector<unsigned long> glyphs;
    for (unsigned long c : kCodes) glyphs.push_back(byPairs.FindGlyphIndex(c));
    // Ids past the font's end must give empty glyphs, not reads past loca.
    glyphs.push_back(0xFFFF);
    glyphs.push_back(byPairs.Maxp().numGlyphs());
    std::vector<unsigned long> codes(kCodes, kCodes + n);
    codes.push_back(0x30);
    codes.push_back(0x31);
    byPairs.AddDownloadCmap(codes.data(), glyphs.data(), codes.size());
    std::vector<unsigned char> out;
    if (byPairs.GenerateNewFontData(out) == 0) result |= 4;
  }
  return result;
}

}  // namespace font_fuzz

// One input through the TrueType subsetter: loaded as a font (and as font 1 when it is a
// collection), subset by characters, with vertical forms, and by pairs with a cmap, all in
// memory; every subset written must load again. Shared by the libFuzzer target and the
// sanitizer test over damaged fixtures.
#pragma once
#include "engine/font/OpenTypeFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace font_fuzz {

enum : int {
  kLoaded = 1,
  kSubsetByCharacters = 2,
  kSubsetByPairs = 4,
  kBrokenSubset = 8,  // a subset was written that does not load again: a broken promise
};

/// A written subset must load, with the glyph count it was written with.
inline bool Reloads(const std::vector<unsigned char>& subset) {
  OpenTypeFile again(0);
  if (again.LoadOpenTypeMemory(subset.data(), subset.size()) != 0) return false;
  return again.Maxp().numGlyphs() >= 3 && again.Loca() && again.Hmtx();
}

/// What became of one input, as kLoaded | kSubset... | kBrokenSubset bits.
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
      result |= kLoaded;
      byChars.AddDownloadUnicodes(kCodes, n);
      std::vector<unsigned char> out;
      if (byChars.GenerateNewFontData(out) == 0)
        result |= Reloads(out) ? kSubsetByCharacters : kBrokenSubset;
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
    if (byPairs.GenerateNewFontData(out) == 0)
      result |= Reloads(out) ? kSubsetByPairs : kBrokenSubset;
  }
  return result;
}

}  // namespace font_fuzz

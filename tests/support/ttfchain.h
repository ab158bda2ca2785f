// A TrueType font made in memory whose glyphs nest: glyph 1 is a square, glyph k (2 to n)
// a composite of glyph k - 1 alone, so the deepest glyph's composites nest n - 1 levels.
// 'A' maps to the deepest glyph, 'B' to the square. With `shared`, each composite names its
// component twice, so the deepest glyph loads 2^(n-1) squares. Header only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qx::test {

namespace ttfchain {

inline void Put16(std::string& s, unsigned v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
inline void Put32(std::string& s, unsigned long v) {
  Put16(s, (v >> 16) & 0xFFFF);
  Put16(s, v & 0xFFFF);
}
inline void Pad4(std::string& s) {
  while (s.size() % 4) s += '\0';
}
inline unsigned long Checksum(const std::string& t) {
  std::string p = t;
  Pad4(p);
  unsigned long sum = 0;
  for (size_t i = 0; i < p.size(); i += 4)
    sum += (static_cast<unsigned long>(static_cast<unsigned char>(p[i])) << 24) |
           (static_cast<unsigned long>(static_cast<unsigned char>(p[i + 1])) << 16) |
           (static_cast<unsigned long>(static_cast<unsigned char>(p[i + 2])) << 8) |
           static_cast<unsigned char>(p[i + 3]);
  return sum & 0xFFFFFFFFul;
}

}  // namespace ttfchain

inline std::string ChainedCompositeFont(unsigned n, bool shared = false) {
  using namespace ttfchain;
  const unsigned glyphs = n + 1;  // .notdef, the square, the composites
  std::string glyf, loca;
  Put32(loca, 0);  // .notdef: empty
  Put32(loca, 0);
  // The square.
  Put16(glyf, 1);
  Put16(glyf, 100), Put16(glyf, 0), Put16(glyf, 500), Put16(glyf, 400);
  Put16(glyf, 3);  // last point of the contour
  Put16(glyf, 0);  // no instructions
  for (int i = 0; i < 4; ++i) glyf += '\x01';  // on the curve, two-byte coordinates
  const int xs[] = {100, 400, 0, -400}, ys[] = {0, 0, 400, 0};
  for (int x : xs) Put16(glyf, static_cast<unsigned>(x) & 0xFFFF);
  for (int y : ys) Put16(glyf, static_cast<unsigned>(y) & 0xFFFF);
  Pad4(glyf);
  Put32(loca, glyf.size());
  for (unsigned k = 2; k <= n; ++k) {
    Put16(glyf, 0xFFFF);  // -1 contours: a composite
    Put16(glyf, 100), Put16(glyf, 0), Put16(glyf, 500), Put16(glyf, 400);
    const int parts = shared ? 2 : 1;
    for (int part = 0; part < parts; ++part) {
      Put16(glyf, 0x0003 | (part + 1 < parts ? 0x0020 : 0));  // word x, y offsets; more?
      Put16(glyf, k - 1);
      Put16(glyf, 0), Put16(glyf, 0);
    }
    Pad4(glyf);
    Put32(loca, glyf.size());
  }
  std::string head;
  Put32(head, 0x00010000), Put32(head, 0x00010000), Put32(head, 0), Put32(head, 0x5F0F3CF5);
  Put16(head, 0x000B), Put16(head, 1000);
  for (int i = 0; i < 4; ++i) Put32(head, 0);  // created, modified
  Put16(head, 100), Put16(head, 0), Put16(head, 500), Put16(head, 400);
  Put16(head, 0), Put16(head, 8), Put16(head, 2), Put16(head, 1), Put16(head, 0);
  std::string hhea;
  Put32(hhea, 0x00010000), Put16(hhea, 800), Put16(hhea, 0xFF38), Put16(hhea, 0);
  Put16(hhea, 600), Put16(hhea, 100), Put16(hhea, 100), Put16(hhea, 500);
  Put16(hhea, 1), Put16(hhea, 0), Put16(hhea, 0);
  for (int i = 0; i < 4; ++i) Put16(hhea, 0);
  Put16(hhea, 0), Put16(hhea, glyphs);
  std::string hmtx;
  for (unsigned g = 0; g < glyphs; ++g) Put16(hmtx, 600), Put16(hmtx, 100);
  std::string maxp;
  Put32(maxp, 0x00010000), Put16(maxp, glyphs), Put16(maxp, 4), Put16(maxp, 1);
  Put16(maxp, 4), Put16(maxp, 1), Put16(maxp, 2);
  for (int i = 0; i < 6; ++i) Put16(maxp, 0);
  Put16(maxp, 2), Put16(maxp, n > 0xFFFF ? 0xFFFF : n);
  // cmap: format 4, 'A' to the deepest glyph, 'B' to the square.
  std::string sub;
  const unsigned segs = 3;
  Put16(sub, 4), Put16(sub, 16 + 8 * segs), Put16(sub, 0);
  Put16(sub, 2 * segs), Put16(sub, 4), Put16(sub, 1), Put16(sub, 2 * segs - 4);
  Put16(sub, 'A'), Put16(sub, 'B'), Put16(sub, 0xFFFF);  // ends
  Put16(sub, 0);
  Put16(sub, 'A'), Put16(sub, 'B'), Put16(sub, 0xFFFF);  // starts
  Put16(sub, (n - 'A') & 0xFFFF), Put16(sub, (1 - 'B') & 0xFFFF), Put16(sub, 1);  // deltas
  Put16(sub, 0), Put16(sub, 0), Put16(sub, 0);  // range offsets
  std::string cmap;
  Put16(cmap, 0), Put16(cmap, 1), Put16(cmap, 3), Put16(cmap, 1), Put32(cmap, 12);
  cmap += sub;
  std::string post;
  Put32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) Put32(post, 0);
  const std::string family = std::string("\0C\0h\0a\0i\0n", 10);
  std::string name;
  Put16(name, 0), Put16(name, 1), Put16(name, 18);
  Put16(name, 3), Put16(name, 1), Put16(name, 0x409), Put16(name, 1);
  Put16(name, family.size()), Put16(name, 0);
  name += family;

  const std::vector<std::pair<const char*, const std::string*>> tables = {
      {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
      {"loca", &loca}, {"maxp", &maxp}, {"name", &name}, {"post", &post}};
  std::string font;
  Put32(font, 0x00010000), Put16(font, tables.size()), Put16(font, 128), Put16(font, 3);
  Put16(font, tables.size() * 16 - 128);
  size_t offset = 12 + 16 * tables.size();
  std::string body;
  for (const auto& t : tables) {
    font += t.first;
    Put32(font, Checksum(*t.second));
    Put32(font, offset + body.size());
    Put32(font, t.second->size());
    body += *t.second;
    Pad4(body);
  }
  return font + body;
}

}  // namespace qx::test

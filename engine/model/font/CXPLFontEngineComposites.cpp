// The composite check of a font a book brings. FreeType loads a composite glyph by loading
// its components recursively, checking each level against every level above it: a chain of
// a few thousand composites costs seconds for every glyph measured, twenty thousand run out
// of the stack, and a glyph whose components share components loads exponentially many.
// Before a book's face is used, every glyph's composite tree is walked here once, without
// recursion, and a face whose trees are deeper or larger than any real font's is refused.
#include "engine/model/font/XPLFontEngineState.h"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXYScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;

bool LoadTable(FT_Face face, FT_ULong tag, std::vector<unsigned char>& out) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return false;
  out.resize(length);
  return FT_Load_Sfnt_Table(face, tag, 0, out.data(), &length) == 0;
}

uint16_t U16(const std::vector<unsigned char>& t, size_t at) {
  return static_cast<uint16_t>((t[at] << 8) | t[at + 1]);
}

uint32_t U32(const std::vector<unsigned char>& t, size_t at) {
  return (static_cast<uint32_t>(U16(t, at)) << 16) | U16(t, at + 2);
}

// The glyph table and where each glyph lies in it.
struct Glyphs {
  std::vector<unsigned char> glyf, loca;
  unsigned count = 0;
  bool longOffsets = false;

  bool Range(unsigned glyph, size_t& start, size_t& end) const {
    if (glyph >= count) return false;
    if (longOffsets) {
      start = U32(loca, 4 * static_cast<size_t>(glyph));
      end = U32(loca, 4 * static_cast<size_t>(glyph) + 4);
    } else {
      start = 2 * static_cast<size_t>(U16(loca, 2 * static_cast<size_t>(glyph)));
      end = 2 * static_cast<size_t>(U16(loca, 2 * static_cast<size_t>(glyph) + 2));
    }
    return start < end && end <= glyf.size() && end - start >= 10;
  }
};

// A composite being walked: where its next component record starts, and what its components
// walked so far amount to.
struct Frame {
  unsigned glyph;
  size_t next;  // offset in glyf of the next component record; 0 when there is none
  size_t end;
  uint32_t depth = 0;
  uint32_t loads = 1;
};

// The component record at `at` (inside [at, end)): its glyph, and where the next one starts
// (0 after the last, or when the record runs past the glyph).
bool Component(const Glyphs& g, size_t at, size_t end, unsigned& glyph, size_t& next) {
  if (at + 4 > end) return false;
  const uint16_t flags = U16(g.glyf, at);
  glyph = U16(g.glyf, at + 2);
  size_t after = at + 4 + ((flags & kArgsAreWords) ? 4 : 2);
  if (flags & kHaveScale) after += 2;
  else if (flags & kHaveXYScale) after += 4;
  else if (flags & kHaveTwoByTwo) after += 8;
  next = (flags & kMoreComponents) && after < end ? after : 0;
  return after <= end;
}

// The first component record of a composite glyph, 0 for a simple (or empty) one.
size_t FirstComponent(const Glyphs& g, unsigned glyph, size_t& end) {
  size_t start = 0;
  if (!g.Range(glyph, start, end)) return 0;
  const int16_t contours = static_cast<int16_t>(U16(g.glyf, start));
  return contours < 0 ? start + 10 : 0;
}

}  // namespace

bool XPLFontCompositesBounded(FT_Face face) {
  if (!face || !FT_IS_SFNT(face)) return true;
  Glyphs g;
  std::vector<unsigned char> head, maxp;
  if (!LoadTable(face, TTAG_glyf, g.glyf)) return true;  // outlines of another kind
  if (!LoadTable(face, TTAG_loca, g.loca) || !LoadTable(face, TTAG_head, head) ||
      !LoadTable(face, TTAG_maxp, maxp) || head.size() < 54 || maxp.size() < 6)
    return false;  // glyphs FreeType could not place either
  g.longOffsets = U16(head, 50) != 0;
  g.count = U16(maxp, 4);
  const size_t entry = g.longOffsets ? 4 : 2;
  if (g.loca.size() < entry * (static_cast<size_t>(g.count) + 1))
    g.count = g.loca.size() / entry > 0 ? static_cast<unsigned>(g.loca.size() / entry - 1) : 0;

  enum : uint8_t { kNew, kOpen, kDone };
  std::vector<uint8_t> state(g.count, kNew);
  std::vector<uint16_t> depth(g.count, 0);
  std::vector<uint32_t> loads(g.count, 1);
  std::vector<Frame> stack;
  for (unsigned root = 0; root < g.count; ++root) {
    if (state[root] == kDone) continue;
    size_t end = 0;
    const size_t first = FirstComponent(g, root, end);
    if (!first) {
      state[root] = kDone;
      continue;
    }
    stack.push_back(Frame{root, first, end});
    state[root] = kOpen;
    while (!stack.empty()) {
      Frame& top = stack.back();
      unsigned child = 0;
      size_t next = 0;
      if (top.next && Component(g, top.next, top.end, child, next)) {
        top.next = next;
        if (child >= g.count) continue;  // FreeType refuses that component by itself
        if (state[child] == kOpen) return false;  // a composite that contains itself
        if (state[child] == kDone) {
          top.depth = std::max<uint32_t>(top.depth, depth[child]);
          top.loads = std::min<uint32_t>(kMaxGlyphLoads + 1, top.loads + loads[child]);
          if (top.loads > kMaxGlyphLoads) return false;
          continue;
        }
        size_t childEnd = 0;
        const size_t childFirst = FirstComponent(g, child, childEnd);
        if (!childFirst) {
          state[child] = kDone;
          top.loads = std::min<uint32_t>(kMaxGlyphLoads + 1, top.loads + 1);
          if (top.loads > kMaxGlyphLoads) return false;
          continue;
        }
        if (stack.size() >= kMaxCompositeDepth) return false;
        state[child] = kOpen;
        stack.push_back(Frame{child, childFirst, childEnd});
        continue;
      }
      // Every component walked: the composite is one level above its deepest component.
      const Frame done = top;
      stack.pop_back();
      if (done.depth + 1 > kMaxCompositeDepth) return false;  // a shared part made it deep
      state[done.glyph] = kDone;
      depth[done.glyph] = static_cast<uint16_t>(done.depth + 1);
      loads[done.glyph] = done.loads;
      if (!stack.empty()) {
        Frame& parent = stack.back();
        parent.depth = std::max<uint32_t>(parent.depth, done.depth + 1);
        parent.loads = std::min<uint32_t>(kMaxGlyphLoads + 1, parent.loads + done.loads);
        if (parent.loads > kMaxGlyphLoads) return false;
      }
    }
  }
  return true;
}

// The layout records' defaults, the box extent processors lay out in, and the layout-space
// matrices of horizontal and vertical text.
#include "engine/layout/core/MPLayoutDefine.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(MPLayoutDefine, RecordDefaults) {
  __MP_LINEINFO line;
  EXPECT_EQ(-1, line.nTextStart);
  EXPECT_EQ(-1, line.nFirstChar);
  EXPECT_EQ(0, line.nCharCount);
  EXPECT_EQ(0.0, line.dDescent);
  __MP_CHARINFO ch;
  EXPECT_EQ(0u, ch.chCode);
  EXPECT_TRUE(ch.bVisible);
  EXPECT_FALSE(ch.bGenerated);
  EXPECT_EQ(1, ch.nFontSlot);
  EXPECT_EQ(0, ch.nVertGlyph);
  __MP_INITIALSTATEPARA state;
  EXPECT_TRUE(state.bNewParagraph);
  __MP_CONTENTPIECE piece;
  EXPECT_EQ(MP_ALIGN_JUSTIFY, piece.nAlign);
}

TEST(MPLayoutDefine, BoxExtent) {
  struct Case {
    const char* name;
    __MP_BOX box;
    double width, height;
  };
  const Case kCases[] = {
      {"ordinary", {10, 20, 110, 70}, 100, 50},
      {"reversed corners", {100, 50, 20, 10}, 80, 40},
      {"empty", {5, 5, 5, 5}, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __MP_BOX b = MPNormalizeBox(c.box);
    EXPECT_EQ(0.0, b.dX0);
    EXPECT_EQ(0.0, b.dY0);
    EXPECT_DOUBLE_EQ(c.width, b.dX1);
    EXPECT_DOUBLE_EQ(c.height, b.dY1);
  }
}

TEST(MPLayoutDefine, LayoutMatrices) {
  // Vertical: a point along the line (x) goes down the box, lines (y) go right to left.
  __MP_MATRIX h = MPLayoutMatrix(MP_DIRECTION_HORIZONTAL, 300);
  __MP_MATRIX v = MPLayoutMatrix(MP_DIRECTION_VERTICAL, 300);
  auto apply = [](const __MP_MATRIX& m, double x, double y) {
    return std::make_pair(m.dA * x + m.dC * y + m.dE, m.dB * x + m.dD * y + m.dF);
  };
  EXPECT_EQ(std::make_pair(12.0, 34.0), apply(h, 12, 34));
  EXPECT_EQ(std::make_pair(300.0 - 34.0, 12.0), apply(v, 12, 34));
}

}  // namespace

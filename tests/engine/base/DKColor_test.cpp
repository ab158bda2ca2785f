// Colour texts: parsing every colour space, the quad, printing back, CMYK and arithmetic.
#include "engine/base/DKColor.h"

#include <gtest/gtest.h>

namespace {

// Colour texts are parsed, printed back and used in arithmetic through one struct, __DK_COLOR,
// which keeps the numbers as written beside a quad of channels derived from them. The quad is
// limited to 0..255 while the stored numbers are not, so the tests read the quad for the usable
// colour and IntAt for what the text said. No test depends on another having run.
TEST(DKColor, ParseRows) {
  struct Case {
    const wchar_t* text;
    int type;
    int alpha, red, green, blue;
  };
  // Without an A in front alpha is 255, and # marks hex, so #80 gives 128. Real S values and alpha
  // scale by 255 and drop the fraction: 0.5 gives 127.5, hence 127.
  const Case kCases[] = {
      {L"[R 255 0 0]", 2, 255, 255, 0, 0}, {L"R 255 0 0", 2, 255, 255, 0, 0},
      {L"[G 128]", 1, 255, 128, 128, 128}, {L"[AR 128 255 255 255]", 3, 128, 255, 255, 255},
      {L"[R #FF #80 0]", 2, 255, 255, 128, 0}, {L"[R 300 -5 0]", 2, 255, 255, 0, 0},
      {L"[C 0 0 0 0]", 5, 255, 255, 255, 255}, {L"[C 0 0 0 1]", 5, 255, 35, 31, 32},
      {L"[AC 0.5 0 0 0 0]", 6, 127, 255, 255, 255}, {L"[S 1 0.5 0 1]", 4, 255, 255, 127, 0},
      // Reals far out of range are limited, never wrapped through an integer cast.
      {L"[S 1e300 -1e300 2 0]", 4, 255, 255, 0, 255},
      {L"[AC 1e300 0 0 0 0]", 6, 255, 255, 255, 255},
      {L"[AC -1e300 0 0 0 0]", 6, 0, 255, 255, 255},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text);
    __DK_COLOR color;
    ASSERT_EQ(0, ParseColor(c.text, color));
    EXPECT_EQ(c.type, color.type);
    EXPECT_EQ(c.alpha, color.quad.alpha);
    EXPECT_EQ(c.red, color.quad.red);
    EXPECT_EQ(c.green, color.quad.green);
    EXPECT_EQ(c.blue, color.quad.blue);
  }
  __DK_COLOR kept;
  EXPECT_EQ(0, ParseColor(L"[R 300 -5 0]", kept));
  EXPECT_EQ(300, kept.IntAt(0));
  EXPECT_EQ(-5, kept.IntAt(1));
  // A missing value still counts and reads as 0.
  __DK_COLOR partial;
  ASSERT_EQ(0, ParseColor(L"[R 1 2]", partial));
  EXPECT_EQ(3, partial.count);
  EXPECT_EQ(0, partial.IntAt(2));
  EXPECT_EQ(DKR_COLOR_TOOSHORT, ParseColor(L"[]", kept));
  EXPECT_EQ(DKR_COLOR_TOOSHORT, ParseColor(L"R", kept));
  // An unknown letter returns 0 just as success does, so only comparing with a copy shows that
  // nothing was stored.
  __DK_COLOR before = kept;
  EXPECT_EQ(0, ParseColor(L"X 1 2 3", kept));
  EXPECT_TRUE(before == kept);
  EXPECT_EQ(nullptr, Str2Color(L"[]", kept));
}

TEST(DKColor, PrintBack) {
  struct Case {
    const wchar_t* text;
    const wchar_t* out;
  };
  const Case kCases[] = {
      {L"[R 1 2 3]", L"[R 1 2 3]"},
      {L"[AR 1 2 3 4]", L"[AR 1 2 3 4]"},
      {L"[C 0 0.5 1 0]", L"[C 0.000000 0.500000 1.000000 0.000000]"},
      {L"[G 5]", L""},
  };
  for (const Case& c : kCases) {
    __DK_COLOR color;
    ASSERT_EQ(0, ParseColor(c.text, color));
    CUnicodeString out;
    Color2Str(color, out);
    EXPECT_STREQ(c.out, out.GetBuffer());
  }
}

TEST(DKColor, Arithmetic) {
  __DK_COLOR c;
  ARGB2DKColor({255, 250, 10, 0}, c);
  // Channels are limited after adding: red 250 + 10 gives 255, green 10 - 20 gives 0.
  __DK_COLOR sum = ColorAdd(c, {0, 10, -20, 5});
  EXPECT_EQ(255, sum.quad.alpha);
  EXPECT_EQ(255, sum.quad.red);
  EXPECT_EQ(0, sum.quad.green);
  EXPECT_EQ(5, sum.quad.blue);
  __DK_ARGBCOLOR d = ColorSubtract(sum, c);
  EXPECT_EQ(5, d.red);
  EXPECT_EQ(-10, d.green);
  // Differences keep their sign, and scaling drops the fraction: 5 * 0.5 = 2.5 gives 2.
  __DK_ARGBCOLOR half = ColorDiffScale(d, 0.5);
  EXPECT_EQ(-5, half.green);
  EXPECT_EQ(2, half.red);
  __DK_COLOR copy = c;
  EXPECT_TRUE(copy == c);
  RGB2DKColor({300, 1, 2}, copy);
  EXPECT_EQ(255, copy.quad.red);
  EXPECT_EQ(300, copy.IntAt(0));
}

}  // namespace

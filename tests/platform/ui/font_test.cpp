// Text measuring and line breaking with the real Debian fonts.
#include <cmath>
#include <fstream>

#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

class FontTest : public UITest {};

TEST_F(FontTest, FontFilesArePresent) {
  // The other tests here measure with these files; a missing one is named by this trace instead of
  // showing up as odd widths elsewhere.
  for (const std::string& f : FontFiles()) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(std::ifstream(f).good());
  }
}

// Widths are linear in the point size and plain sums of advances, to within 1e-9. Rounding
// advances to whole pixels, or kerning between "a" and "b", would break this.
TEST_F(FontTest, WidthScalesWithSizeAndAddsUp) {
  Font f = Font::systemFont(10), g = Font::systemFont(20);
  double ab = f.widthOf("ab");
  EXPECT_GT(ab, 0);
  EXPECT_NEAR(g.widthOf("ab"), 2 * ab, 1e-9);
  EXPECT_NEAR(f.widthOf("ab"), f.widthOf("a") + f.widthOf("b"), 1e-9);
  EXPECT_GT(Font::boldSystemFont(10).widthOf("abc"), f.widthOf("abc"));
  EXPECT_GT(f.lineHeight(), 10);
  // The descender is measured upwards from the baseline, so it is negative.
  EXPECT_LT(f.descender(), 0);
}

TEST_F(FontTest, ChineseFallsBackToTheCjkFaceWithFullWidthAdvances) {
  Font f = Font::systemFont(16);
  double one = f.widthOf("中");
  EXPECT_NEAR(one, 16, 1.0);  // ideographs are square
  EXPECT_NEAR(f.widthOf("中文字"), 3 * one, 1e-9);
  // A width of 0 means no limit on the line and a line count of 0 no limit on the lines, here and
  // in the tests below.
  TextLayout l = LayoutText("A中", f, 0, 0, LineBreakMode::WordWrap);
  ASSERT_EQ(l.lines.size(), 1u);
  ASSERT_EQ(l.lines[0].glyphs.size(), 2u);
  // One line can mix faces, because the face is chosen per glyph. Glyph 0 is a font's
  // missing-character box, so the last check proves that the fallback face really has the
  // ideograph.
  EXPECT_NE(l.lines[0].glyphs[0].face, l.lines[0].glyphs[1].face);
  EXPECT_NE(l.lines[0].glyphs[1].glyph, 0u);
}

// Widths come from measuring the very text that should fit, plus a little slack against rounding,
// so the rows do not depend on one font's metrics.
TEST_F(FontTest, WrapsAtWordsBetweenIdeographsAndAtNewlines) {
  Font f = Font::systemFont(10);
  double word = f.widthOf("hello");
  struct Case {
    const char* name;
    std::string text;
    double width;
    LineBreakMode mode;
    std::vector<std::string> lines;
  };
  // Word wrap drops the space it breaks at: "hello hello hello" gives "hello hello" and "hello".
  // Where a mark may not start a line, the character before it moves down too: two ideographs fit
  // in "一二？", but ？ would be left alone, so the lines are "一" and "二？".
  const std::vector<Case> kCases = {
      {"words", "hello hello hello", f.widthOf("hello hello") + 1, LineBreakMode::WordWrap,
       {"hello hello", "hello"}},
      {"long word breaks by character", "hellohello", word + 0.5, LineBreakMode::WordWrap,
       {"hello", "hello"}},
      {"char wrap", "hello hello", f.widthOf("hello h") + 0.5, LineBreakMode::CharWrap,
       {"hello h", "ello"}},
      {"char wrap starts no line with a question mark", "一二？", f.widthOf("一二") + 0.5,
       LineBreakMode::CharWrap, {"一", "二？"}},
      {"char wrap starts no line with a closing quote", "一二”", f.widthOf("一二") + 0.5,
       LineBreakMode::CharWrap, {"一", "二”"}},
      {"char wrap ends no line with an opening bracket", "一（二", f.widthOf("一（") + 0.5,
       LineBreakMode::CharWrap, {"一", "（二"}},
      {"ideographs", "一二三四五", f.widthOf("一二") + 0.5, LineBreakMode::WordWrap,
       {"一二", "三四", "五"}},
      {"no break before a full stop", "一二。三", f.widthOf("一二") + 0.5, LineBreakMode::WordWrap,
       {"一", "二。", "三"}},
      {"newline", "ab\ncd", 0, LineBreakMode::WordWrap, {"ab", "cd"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TextLayout l = LayoutText(c.text, f, c.width, 0, c.mode);
    std::vector<std::string> got;
    for (auto& line : l.lines) got.push_back(line.text);
    EXPECT_EQ(got, c.lines);
    // Lines are stacked with no extra space between them, so three lines are exactly three line
    // heights.
    EXPECT_NEAR(l.height, c.lines.size() * f.lineHeight(), 1e-9);
    // The newline row has width 0, no limit, so there is nothing to compare with.
    if (c.width > 0) {
      EXPECT_LE(l.width, c.width);
    }
  }
}

// Regional indicators: the library Debian ships has no pair-table row for their class, so
// each must reach it as a class it has; a pair (one flag) stays whole, a lone one breaks like
// an ideograph. Nor may U+FFFF reach it, its end-of-text mark.
TEST_F(FontTest, RegionalIndicatorsKeepFlagsWholeAndBreakElsewhere) {
  // One entry stands for each code point, not each byte. The last is true in every row, as the end
  // of the text counts as a break. In "a " + flag + " b" a break comes after each space and not
  // before it, hence false, true, false, false, true, true.
  struct Case {
    const char* name;
    std::string text;
    std::vector<bool> breaks;  // after each code point
  };
  // A flag is two code points. The third string is a single indicator, half a pair.
  const std::string cn = "\U0001F1E8\U0001F1F3", us = "\U0001F1FA\U0001F1F8", x = "\U0001F1FD";
  const std::vector<Case> kCases = {
      {"one flag", cn, {false, true}},
      {"two flags", cn + us, {false, true, false, true}},
      {"three indicators: a pair and one", cn + x, {false, true, true}},
      {"a lone indicator", x, {true}},
      {"before a letter", x + "a", {true, true}},
      {"before a digit", x + "1", {true, true}},
      {"before an ideograph", x + "中", {true, true}},
      {"a flag between words", "a " + cn + " b", {false, true, false, false, true, true}},
      {"a flag before a full stop", cn + "。", {false, false, true}},
      {"after an ideograph", "中" + cn, {true, false, true}},
      // The library's own end-of-text mark inside a text.
      {"U+FFFF", "a\xEF\xBF\xBF" "b", {false, false, true}},
  };
  Font f = Font::systemFont(16);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.breaks, LineBreaksAfter(c.text));
    // Laid out and drawn even in lines too narrow for one character.
    TextLayout l = LayoutText(c.text, f, 1, 0, LineBreakMode::WordWrap);
    EXPECT_FALSE(l.lines.empty());
  }
  // In lines too narrow for one flag, nothing splits a pair.
  TextLayout flags = LayoutText(cn + us, f, 1, 0, LineBreakMode::WordWrap);
  ASSERT_EQ(2u, flags.lines.size());
  EXPECT_EQ(cn, flags.lines[0].text);
  EXPECT_EQ(us, flags.lines[1].text);
}

// Labels and fields draw no boxes for what a reader cannot see.
TEST_F(FontTest, InvisibleCharactersDrawNoGlyphAndTakeNoRoom) {
  Font f = Font::systemFont(14);
  for (const char* invisible : {"\xC2\x90", "\xE2\x80\x8B", "\xEF\xBB\xBF", "\xEF\xBF\xBF", "\xC2\xAD", "\x01"}) {
    SCOPED_TRACE(invisible);
    // Two glyphs must remain of the three characters, and the line's text loses the invisible one
    // as well. The width check holds measuring to the same rule as layout, or a label would be
    // sized for something it does not draw.
    const std::string text = std::string("a") + invisible + "b";
    TextLayout l = LayoutText(text, f, 0, 0, LineBreakMode::WordWrap);
    ASSERT_EQ(1u, l.lines.size());
    EXPECT_EQ(2u, l.lines[0].glyphs.size());
    EXPECT_EQ("ab", l.lines[0].text);
    EXPECT_NEAR(f.widthOf("ab"), f.widthOf(text), 1e-9);
  }
}

TEST_F(FontTest, TruncatesTheLastLinePerMode) {
  Font f = Font::systemFont(10);
  double width = f.widthOf("abcdefg");
  // The expected text serves as the row's name in a failure; the checks below look only at where
  // the ellipsis stands.
  struct Case {
    LineBreakMode mode;
    std::string expect;
  };
  const Case kCases[] = {
      {LineBreakMode::TruncateTail, "abcdef…"},
      {LineBreakMode::TruncateHead, "…uvwxyz"},
      {LineBreakMode::TruncateMiddle, "abc…xyz"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expect);
    // One line of seven letters' width must hold the ellipsis too, so fewer letters than that are
    // kept.
    TextLayout l = LayoutText("abcdefghijklmnopqrstuvwxyz", f, width, 1, c.mode);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_TRUE(l.truncated);
    EXPECT_LE(l.lines[0].width, width + 1e-9);
    // The exact split depends on glyph widths; the ellipsis position must follow the mode.
    const std::string& t = l.lines[0].text;
    // The ellipsis is several bytes in UTF-8, so it is compared as a substring and not as one
    // char.
    std::string ell = "…";
    if (c.mode == LineBreakMode::TruncateTail) {
      EXPECT_EQ(t.substr(t.size() - ell.size()), ell);
    }
    if (c.mode == LineBreakMode::TruncateHead) {
      EXPECT_EQ(t.substr(0, ell.size()), ell);
    }
    if (c.mode == LineBreakMode::TruncateMiddle) {
      EXPECT_NE(t.find(ell), std::string::npos);
      // Truncating in the middle must keep both ends of the alphabet.
      EXPECT_EQ(t.front(), 'a');
      EXPECT_EQ(t.back(), 'z');
    }
  }
}

TEST_F(FontTest, MultiLineTruncationKeepsEarlierLines) {
  Font f = Font::systemFont(10);
  // Three ideographs fit on a line. The first line breaks as usual; the five left over do not fit
  // on the second and last one, so it keeps two and gives the room of the third to the ellipsis.
  TextLayout l = LayoutText("一二三四五六七八", f, f.widthOf("一二三") + 0.5, 2, LineBreakMode::TruncateTail);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].text, "一二三");
  EXPECT_EQ(l.lines[1].text, "四五…");
  EXPECT_TRUE(l.truncated);
}

TEST_F(FontTest, SizeWithConstraintLimitsLinesToTheHeight) {
  Font f = Font::systemFont(10);
  std::string text = "一二三四五六七八九十";
  // Ten ideographs, two to a line, make five lines; a height of 0 sets no limit.
  Size unlimited = f.sizeOf(text, Size(f.widthOf("一二") + 0.5, 0));
  EXPECT_NEAR(unlimited.height, 5 * f.lineHeight(), 1e-9);
  // Room for 2.5 lines counts as two: a line that would be cut by the height is left out.
  Size limited = f.sizeOf(text, Size(f.widthOf("一二") + 0.5, 2.5 * f.lineHeight()));
  EXPECT_NEAR(limited.height, 2 * f.lineHeight(), 1e-9);
}

TEST_F(FontTest, InvalidUtf8BecomesReplacementCharacters) {
  Font f = Font::systemFont(10);
  // 0xFF can never occur in UTF-8, and 0xC3 opens a two-byte sequence that "(" cannot finish. Each
  // becomes one replacement character, and the "(" survives as a character of its own.
  TextLayout l = LayoutText(std::string("a\xff\xc3(b"), f, 0, 0, LineBreakMode::WordWrap);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].text, "a\xEF\xBF\xBD\xEF\xBF\xBD(b");
}

TEST_F(FontTest, LabelSizeToFitMatchesMeasuring) {
  auto label = View::make<Label>();
  label->setFont(Font::systemFont(15));
  label->setText("标题 Title");
  label->sizeToFit();
  // Sizes are rounded up to whole points; rounding down could leave the frame a fraction too
  // narrow for its own text.
  EXPECT_EQ(label->frame().width(), std::ceil(Font::systemFont(15).widthOf("标题 Title")));
  EXPECT_EQ(label->frame().height(), std::ceil(Font::systemFont(15).lineHeight()));
}

// A frame fixed for the phone's fonts: a label asked to shrink keeps its whole line inside,
// narrower and shorter, never below half its size; one not asked draws at its own size.
TEST_F(FontTest, ALabelShrinksItsLineIntoItsFrame) {
  struct Case {
    const char* name;
    Rect frame;
    bool width, height;
    double expectAtMost, expectAtLeast;
  };
  const Font bold = Font::boldSystemFont(16);
  // Line height grows in step with the point size, so a 15-point frame allows at most 16 * 15 /
  // lineHeight. In the last row 5 points would need a far smaller font, and shrinking stops at 8,
  // half of 16.
  const Case kCases[] = {
      {"fits: its own size", Rect(0, 0, 200, 40), true, true, 16, 16},
      {"too low, shrink to the height", Rect(0, 0, 200, 15), false, true, 15 * 16 / bold.lineHeight(), 12.8},
      {"too low and narrow", Rect(0, 0, 70, 15), true, true, 15 * 16 / bold.lineHeight(), 12.8},
      {"too low, not asked", Rect(0, 0, 200, 15), true, false, 16, 16},
      {"never below half", Rect(0, 0, 200, 5), false, true, 8, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto label = View::make<Label>(c.frame);
    label->setFont(bold);
    label->setText("我的培训班");
    label->setAdjustsFontSizeToFitWidth(c.width);
    label->setShrinksToFitHeight(c.height);
    // This factor alone would stop at 12 (0.75 * 16); the row that ends at 8 shows that shrinking
    // to the height goes further.
    label->setMinimumScaleFactor(0.75);
    const Font f = label->effectiveFont();
    EXPECT_LE(f.pointSize(), c.expectAtMost + 1e-9);
    EXPECT_GE(f.pointSize(), c.expectAtLeast - 1e-9);
    // At the floor of 8 the line may still be taller than its frame, so only sizes above it must
    // fit.
    if (c.height && f.pointSize() > 8) {
      EXPECT_LE(f.lineHeight(), c.frame.height() + 1e-9);
      EXPECT_FALSE(label->layoutForBounds().truncated);
    }
  }
}

}  // namespace
}  // namespace qx::ui::test

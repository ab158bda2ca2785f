// The keyword registry's tables and value parsers: lengths, colours, font sizes, the font,
// margin and border shorthands, each as a table of written values and what they give.
#include "engine/epub/CE2XPageParserKey.h"
#include "engine/epub/CEKBaseBook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The reference is a pair of pointers into s, not a copy, so the string has to outlive whatever is
// done with it. That is why the loops below put the row's text in a named local first.
EKCSSREF R(const std::wstring& s) { return EKCSSREF(s.data(), s.data() + s.size()); }

class ParserKey : public ::testing::Test {
 protected:
  // key() dereferences a static pointer of CEKBaseBook, so Init has to come first; gtest calls
  // this once, ahead of the first test of the suite.
  static void SetUpTestSuite() { CEKBaseBook::Init(); }
  const CE2XPageParserKey& key() { return *CEKBaseBook::m_psPageParserKey; }
};

}  // namespace

TEST_F(ParserKey, Numbers) {
  struct Case {
    const char* name;
    const wchar_t* text;
    bool ok;
    int unit;
    double value;
  };
  // A number followed by letters that name no known unit still counts, as a plain number: 2rem
  // gives 2, and in 2e the letter has no digits after it, so it is no exponent and goes the same
  // way. A value too big for a double is refused outright: 9e308 is already past the limit of
  // about 1.8e308.
  const Case kCases[] = {
      {"px", L"12px", true, EK_UNIT_PX, 12},
      {"bare number", L"1.5", true, EK_UNIT_NUMBER, 1.5},
      {"percent", L"50%", true, EK_UNIT_PERCENT, 50},
      {"negative fraction em", L"-.5em", true, EK_UNIT_EM, -0.5},
      {"unknown unit keeps the number", L"2rem", true, EK_UNIT_NUMBER, 2},
      {"unit case ignored", L"3PT", true, EK_UNIT_PT, 3},
      {"dangling exponent is a unit", L"2e", true, EK_UNIT_NUMBER, 2},
      {"plus refused", L"+2px", false, 0, 0},
      {"no digit", L"px", false, 0, 0},
      {"keyword", L"auto", false, 0, 0},
      {"empty", L"", false, 0, 0},
      {"overflowing exponent", L"1e999px", false, 0, 0},
      {"largest double refused", L"9e308", false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __EKCSSDVALUE v;
    v.unit = 99;  // a rejected value leaves the field alone
    const std::wstring text = c.text;
    EXPECT_EQ(c.ok, key().SetNumberValue(v, R(text)));
    if (c.ok) {
      EXPECT_EQ(c.unit, v.unit);
      EXPECT_DOUBLE_EQ(c.value, v.value);
    } else {
      // The 99 set above matches no unit expected in the table, so finding it again shows that a
      // refused text wrote nothing to the unit.
      EXPECT_EQ(99, v.unit);
    }
  }
}

TEST_F(ParserKey, FontSizes) {
  struct Case {
    const char* name;
    const wchar_t* text;
    int unit;
    double value;
  };
  // The size words are powers of the ratio 1.2 passed to the call: medium is 1, x-large is two
  // steps up (1.2 * 1.2 = 1.44) and xx-small three steps down (1 / 1.728). The words larger and
  // smaller come out in em instead, one step relative to the size around them, and a plain length
  // does not use the ratio.
  const Case kCases[] = {
      {"medium", L"medium", EK_UNIT_FONTFACTOR, 1.0},
      {"xx-small", L"xx-small", EK_UNIT_FONTFACTOR, 1 / 1.728},
      {"x-large", L"X-Large", EK_UNIT_FONTFACTOR, 1.44},
      {"larger", L"larger", EK_UNIT_EM, 1.2},
      {"smaller", L"smaller", EK_UNIT_EM, 1 / 1.2},
      {"length", L"14pt", EK_UNIT_PT, 14},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __EKCSSDVALUE v;
    const std::wstring text = c.text;
    ASSERT_TRUE(key().SetFontSizeValue(v, R(text), 1.2));
    EXPECT_EQ(c.unit, v.unit);
    // Powers and quotients of 1.2 have no exact binary form, so the comparison allows a small
    // difference that depends on how the value was worked out.
    EXPECT_NEAR(c.value, v.value, 1e-9);
  }
}

TEST_F(ParserKey, Colours) {
  struct Case {
    const char* name;
    const wchar_t* text;
    bool ok;
    int r, g, b;
  };
  // A short hex digit is doubled: #ABC is AA BB CC, or 170, 187, 204. A percentage is scaled to
  // 255 and cut, not rounded, so 50% is 127.5 and gives 127; it may stand beside plain numbers in
  // one rgb(). Parts beyond 255 or 100% make the whole colour fail instead of being clamped.
  const Case kCases[] = {
      {"short hex", L"#ABC", true, 170, 187, 204},
      {"long hex", L"#abcdef", true, 171, 205, 239},
      {"four digits", L"#abcd", false, 0, 0, 0},
      {"not hex", L"#abg", false, 0, 0, 0},
      {"rgb numbers", L"rgb(255,0,0)", true, 255, 0, 0},
      {"rgb percent", L"rgb(100%,0%,0%)", true, 255, 0, 0},
      {"rgb half", L"rgb(50%,0,0)", true, 127, 0, 0},
      {"rgb spaces", L"rgb(1, 2, 3)", true, 1, 2, 3},
      {"rgba", L"rgba(255,0,0,1)", false, 0, 0, 0},
      {"out of range", L"rgb(300,0,0)", false, 0, 0, 0},
      {"over 100 percent", L"rgb(101%,0,0)", false, 0, 0, 0},
      {"two parts", L"rgb(1,2)", false, 0, 0, 0},
      {"grey", L"grey", true, 128, 128, 128},
      {"gray", L"gray", true, 128, 128, 128},
      {"lightgray", L"lightgray", true, 211, 211, 211},
      {"darkslategrey", L"darkslategrey", true, 47, 79, 79},
      {"darkgoldenrod", L"darkgoldenrod", true, 184, 134, 11},
      {"yellowgreen", L"yellowgreen", true, 154, 205, 50},
      {"mediumseagreen", L"mediumseagreen", true, 60, 179, 113},
      {"case ignored", L"WHITE", true, 255, 255, 255},
      {"unknown name", L"blurple", false, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __EKCOLORINFO col;
    // Starting from a set colour gives the rejected rows their point: the call has to put the kind
    // back to EK_COLOR_NONE itself.
    col.kind = EK_COLOR_RGB;
    col.alpha = 0;  // a record reused: every colour read sets its own opacity
    const std::wstring text = c.text;
    EXPECT_EQ(c.ok, key().SetDefaultColor(col, R(text)));
    if (c.ok) {
      EXPECT_EQ(EK_COLOR_RGB, col.kind);
      EXPECT_EQ(255, col.alpha);
      EXPECT_EQ(c.r, col.red);
      EXPECT_EQ(c.g, col.green);
      EXPECT_EQ(c.b, col.blue);
    } else {
      EXPECT_EQ(EK_COLOR_NONE, col.kind) << "a rejected colour leaves it unset";
    }
  }
  // This is the size of the CSS3 list of colour names, where the spellings with grey and gray
  // count separately.
  EXPECT_EQ(147u, key().ColorCount());
}

TEST_F(ParserKey, Keywords) {
  struct Case {
    const char* name;
    EK_CSSTABLE table;
    const wchar_t* word;
    bool found;
    long value;
  };
  // The values are the codes stored in parsed styles and printed by the style dump, so a
  // renumbered table shows up here first. Words match whole, whatever their case: a:link is an
  // entry of its own while a:hover is none, and 550 fails because weights are looked up as words,
  // not as a range.
  const Case kCases[] = {
      {"bold", EK_CSSTAB_FONTWEIGHT, L"Bold", true, 700},
      {"BOLD", EK_CSSTAB_FONTWEIGHT, L"BOLD", true, 700},
      {"500", EK_CSSTAB_FONTWEIGHT, L"500", true, 500},
      {"550", EK_CSSTAB_FONTWEIGHT, L"550", false, 0},
      {"list-item", EK_CSSTAB_DISPLAY, L"list-item", true, 5},
      {"table-column", EK_CSSTAB_DISPLAY, L"table-column", true, 16},
      {"a:link", EK_CSSTAB_TAG, L"a:link", true, 2},
      {"svg:path", EK_CSSTAB_TAG, L"svg:path", true, 107},
      {"a:hover", EK_CSSTAB_TAG, L"a:hover", false, 0},
      {"font-face", EK_CSSTAB_ATRULE, L"@FONT-FACE", true, 1},
      {"ruby-align", EK_CSSTAB_PROPERTY, L"ruby-align", true, 82},
      {"lower-alpha", EK_CSSTAB_LISTSTYLETYPE, L"lower-alpha", true, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long v = 0;
    EXPECT_EQ(c.found, key().FindCSS(c.table, c.word, v));
    if (c.found) {
      EXPECT_EQ(c.value, v);
    }
  }
  EXPECT_EQ(64, key().FindTag(L"P"));
  // A tag lookup has no separate failure result: an unlisted element gets EK_TAG_UNKNOWN, which
  // selectors then carry as their tag.
  EXPECT_EQ(EK_TAG_UNKNOWN, key().FindTag(L"blink"));
  long cp = 0;
  EXPECT_TRUE(key().FindXML(EK_XMLTAB_CHARSET, L"GBK", cp));
  EXPECT_EQ(936, cp);
}

TEST_F(ParserKey, Splitting) {
  struct Case {
    const char* name;
    const wchar_t* text;
    wchar_t sep;
    std::vector<std::wstring> pieces;
  };
  // A separator inside parentheses does not split, which keeps url(a b) in one piece. Runs of
  // spaces give no empty pieces, but a doubled comma is not collapsed: the second one stays at the
  // front of the next piece, as in ",c".
  const Case kCases[] = {
      {"spaces collapse", L"  a   b ", L' ', {L"a", L"b"}},
      {"parentheses kept", L"url(a b) c", L' ', {L"url(a b)", L"c"}},
      {"commas trimmed", L"a , b,,c", L',', {L"a", L"b", L",c"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<EKCSSREF> out;
    const std::wstring text = c.text;
    CE2XPageParserKey::GetGroupStrVec(out, R(text), c.sep, true);
    std::vector<std::wstring> got;
    // The pieces point into text, so they are copied to strings while it is still alive.
    for (const EKCSSREF& r : out) got.emplace_back(r.first, r.second);
    EXPECT_EQ(c.pieces, got);
  }
}

TEST_F(ParserKey, FontShorthand) {
  struct Case {
    const char* name;
    const wchar_t* text;
    int style, weight, sizeUnit;
    double size;
    int lineUnit;
    std::vector<std::wstring> families;
  };
  // Families start after the size and its optional line height, and are split at commas; quotes
  // are dropped and inner spaces kept, so Times New Roman is one name either way. A zero for
  // style, weight or line unit stands for a part the shorthand did not give.
  const Case kCases[] = {
      {"quoted family after the size", L"italic bold 12px/1.5 \"Times New Roman\", serif", 2,
       700, EK_UNIT_PX, 12, EK_UNIT_NUMBER, {L"Times New Roman", L"serif"}},
      {"plain", L"italic bold 12px/1.5 serif", 2, 700, EK_UNIT_PX, 12, EK_UNIT_NUMBER,
       {L"serif"}},
      {"unquoted names with spaces", L"12pt Times New Roman, sans-serif", 0, 0, EK_UNIT_PT, 12,
       0, {L"Times New Roman", L"sans-serif"}},
      {"single quotes", L"bold 1em 'Noto Serif'", 0, 700, EK_UNIT_EM, 1, 0, {L"Noto Serif"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __EKCSSFONTINFO f;
    const std::wstring text = c.text;
    EXPECT_TRUE(key().SetFontVal(f, R(text)));
    EXPECT_EQ(c.style, f.style);
    EXPECT_EQ(c.weight, f.weight);
    EXPECT_EQ(c.sizeUnit, f.size.unit);
    EXPECT_DOUBLE_EQ(c.size, f.size.value);
    EXPECT_EQ(c.lineUnit, f.lineHeight.unit);
    std::vector<std::wstring> fam;
    for (const CUnicodeString& n : f.families) fam.emplace_back(n.GetBuffer());
    EXPECT_EQ(c.families, fam);
  }
}

TEST_F(ParserKey, BoxShorthands) {
  struct Case {
    const char* name;
    const wchar_t* text;
    double left, top, right, bottom;
  };
  // Written values run top, right, bottom, left, while the columns here run left, top, right,
  // bottom. So 1px 2px 3px 4px reads 4, 1, 2, 3. With three values left copies right, with two
  // bottom also copies top, and a fifth is dropped without making the call fail.
  const Case kCases[] = {
      {"one", L"1px", 1, 1, 1, 1},
      {"two", L"1px 2px", 2, 1, 2, 1},
      {"three", L"1px 2px 3px", 2, 1, 2, 3},
      {"four", L"1px 2px 3px 4px", 4, 1, 2, 3},
      {"fifth ignored", L"1px 2px 3px 4px 5px", 4, 1, 2, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __EKCSSDVALUE sides[4];
    const std::wstring text = c.text;
    EXPECT_TRUE(key().SetGroupMarginVal(sides, R(text)));
    EXPECT_DOUBLE_EQ(c.left, sides[EK_SIDE_LEFT].value);
    EXPECT_DOUBLE_EQ(c.top, sides[EK_SIDE_TOP].value);
    EXPECT_DOUBLE_EQ(c.right, sides[EK_SIDE_RIGHT].value);
    EXPECT_DOUBLE_EQ(c.bottom, sides[EK_SIDE_BOTTOM].value);
    for (const __EKCSSDVALUE& s : sides) EXPECT_EQ(EK_UNIT_PX, s.unit);
  }
}

TEST_F(ParserKey, Borders) {
  struct Case {
    const char* name;
    const wchar_t* text;
    int widthKind;
    double width;
    int style;
    int colorKind, red;
  };
  // The parts are told apart by what they are, not by position, so a colour may come first. Kind 1
  // goes with a written length; a keyword such as thick has a kind of its own and leaves the
  // length at 0.
  const Case kCases[] = {
      {"width style colour", L"1px solid red", 1, 1, 5, EK_COLOR_RGB, 255},
      {"keywords, no colour", L"thick dashed", 4, 0, 4, EK_COLOR_NONE, 0},
      {"colour first", L"#f00 double 2pt", 1, 2, 6, EK_COLOR_RGB, 255},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __EKCSSBORDERINFO b;
    const std::wstring text = c.text;
    EXPECT_TRUE(key().SetBorderVal(b, R(text)));
    EXPECT_EQ(c.widthKind, b.widthKind);
    EXPECT_DOUBLE_EQ(c.width, b.width.value);
    EXPECT_EQ(c.style, b.lineStyle);
    EXPECT_EQ(c.colorKind, b.color.kind);
    EXPECT_EQ(c.red, b.color.red);
  }

  // The group form spreads its values like the margin shorthand: of two colours, the first goes to
  // top and bottom, the second to left and right.
  __EKCSSBORDERINFO sides[4];
  const std::wstring colours = L"red blue";
  EXPECT_TRUE(key().SetGroupBorderVal(sides, R(colours), EK_CSS_BORDERCOLOR));
  EXPECT_EQ(255, sides[EK_SIDE_TOP].color.red);
  EXPECT_EQ(255, sides[EK_SIDE_BOTTOM].color.red);
  EXPECT_EQ(255, sides[EK_SIDE_LEFT].color.blue);
  EXPECT_EQ(255, sides[EK_SIDE_RIGHT].color.blue);
  const std::wstring bad = L"solid";
  EXPECT_FALSE(key().SetGroupBorderVal(sides, R(bad), EK_CSS_COLOR));
}

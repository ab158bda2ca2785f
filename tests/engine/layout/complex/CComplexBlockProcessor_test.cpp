// The complex processor over a caller's engine of round metrics: input checks, breaking,
// compression and hanging, justification, indent, spacing, vertical output and groups.
#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "tests/engine/layout/complex/complex_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each case breaks one field of an otherwise good element. The whole call must then answer
// MP_COMPLEX_NO_TEXT and leave no records.
TEST(ComplexInput, UnusableInputGivesNoTextAndLosesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { const char* name; std::vector<__MP_COMPLEXINFO> elements; };
  std::vector<Case> cases;
  cases.push_back({"all pieces empty", {Text(L""), Text(nullptr)}});
  cases.push_back({"no elements", {}});
  __MP_COMPLEXINFO e = Text(L"abc");
  e.font.dFontSize = nan;
  cases.push_back({"NaN font size", {e}});
  e = Text(L"abc");
  // A finite number, so a check for NaN and infinity alone would let it through; the size needs an
  // upper limit as well.
  e.font.dFontSize = 1.5e22;
  cases.push_back({"font size beyond any page", {e}});
  e = Text(L"abc");
  e.font.dFontSize = -12;
  cases.push_back({"negative font size", {e}});
  e = Text(L"abc");
  e.dLetterSpacing = inf;
  cases.push_back({"infinite letter spacing", {e}});
  e = Object(10, 10);
  e.rcBox.dX1 = inf;
  cases.push_back({"infinite object box", {e}});
  e = Text(L"abc");
  e.dMargin[2] = nan;
  cases.push_back({"NaN margin", {e}});
  e = Text(L"abc");
  e.nTextLen = 10;
  cases.push_back({"length past the text's end", {e}});
  e = Text(nullptr);
  e.nType = 7;
  e.nAtomCount = 2;
  cases.push_back({"atoms counted but absent", {e}});
  // Still the element of type 7 from the case before; only the count changes.
  e.nAtomCount = -1;
  cases.push_back({"negative atom count", {e}});
  e = Text(L"abc");
  e.nType = 99;
  cases.push_back({"unknown element type", {e}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout lay;
    EXPECT_EQ(MP_COMPLEX_NO_TEXT, lay.Run(c.elements));
    EXPECT_EQ(0, lay.proc.Enumerator()->GetCharInfosSize());
  }
}

// An element of size 0 is measured at the size the engine holds from the element before it,
// never at what an earlier element of the same face was measured at.
TEST(ComplexInput, AnElementOfNoSizeMeasuresAtTheSizeItFollows) {
  // Glyph widths here are half the font size. "xx" follows size 20 and must step by 10, "xxy"
  // follows size 10 and must step by 5. Widths remembered under the face and the size 0 would give
  // the second run the first run's 10.
  Layout lay(1000);
  lay.engine.keepSizeOnNone = true;
  ASSERT_EQ(MP_COMPLEX_DONE,
            lay.Run({Text(L"aa", 20), Text(L"xx", 0), Text(L"cc", 10), Text(L"xxy", 0)}));
  std::vector<double> x;
  // Collects the pens in text order: entries 0 and 1 are the "xx" at 20, entries 2 to 4 the "xxy"
  // at 10.
  for (const __MP_COMPLEX_CHARINFO& r : lay.Chars())
    if (r.chCode == 'x' || r.chCode == 'y') x.push_back(r.dX);
  ASSERT_EQ(5u, x.size());
  EXPECT_DOUBLE_EQ(10, x[1] - x[0]);  // at 20, the size held after the first element
  EXPECT_DOUBLE_EQ(5, x[3] - x[2]);   // at 10
  EXPECT_DOUBLE_EQ(5, x[4] - x[3]);
}

// A line feed belongs to the line it ends, so it shows up in the first line's text and counts as
// one of the 5 characters.
TEST(ComplexInput, RunWithoutFinalLineFeedEndsAtItsLastCharacter) {
  Layout lay;
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"ab\ncd")}));
  EXPECT_EQ((std::vector<std::wstring>{L"ab\n", L"cd"}), lay.LineTexts());
  EXPECT_EQ(5, lay.proc.Enumerator()->GetCharCount());
}

TEST(ComplexInput, BlankLineStrategyChangesNothing) {
  std::vector<std::vector<double>> results;
  // Two blank lines stand between 'a' and 'b', so a strategy that merged or dropped them would
  // move the second text up and change dY.
  for (int strategy : {MP_BLANKLINE_KEEP, MP_BLANKLINE_MERGE, MP_BLANKLINE_DROP}) {
    Layout lay;
    lay.proc.SetBlankLineStrategy(strategy);
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"a\n\n\nb c")}));
    std::vector<double> r;
    for (const auto& c : lay.Chars()) { r.push_back(c.dX); r.push_back(c.dY); }
    results.push_back(r);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

// The object is 30 x 12. If it turns with the text, its box stays as given with gravity 0; if it
// stands upright, the box becomes 12 x 30 with gravity 3.
TEST(ComplexInput, UprightObjectInVerticalTextSwapsWidthAndHeight) {
  struct Case { const char* name; bool turns; double w, h; };
  const Case kCases[] = {
      {"turns with the text", true, 30, 12},
      {"stands upright", false, 12, 30},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay(200, 200);
    lay.proc.SetLayoutDirection(MP_DIRECTION_VERTICAL);
    __MP_COMPLEXINFO o = Object(30, 12);
    o.bTurnsWithText = c.turns;
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({o}));
    const auto& r = lay.Find(L'@');
    EXPECT_DOUBLE_EQ(c.w, r.rcBox.dX1 - r.rcBox.dX0);
    EXPECT_DOUBLE_EQ(c.h, r.rcBox.dY1 - r.rcBox.dY0);
    EXPECT_EQ(c.turns ? 0 : 3, r.nGravity);
  }
}

// The character code in the record itself changes, so a caller that draws from the records gets
// the brackets. With vertical forms in the font the quotes must stay as they are.
TEST(ComplexInput, QuotesBecomeCornerBracketsOnlyWithoutVerticalForms) {
  struct Case { const char* name; bool forms; wchar_t open, close; };
  const Case kCases[] = {
      {"font without vertical forms", false, 0x300E, 0x300F},
      {"font with vertical forms", true, 0x201C, 0x201D},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay(200, 200);
    if (c.forms) lay.engine.verticalForms = {0x201C, 0x201D};
    lay.proc.SetLayoutDirection(MP_DIRECTION_VERTICAL);
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"\u201C\u4E00\u201D")}));
    ASSERT_EQ(3u, lay.Chars().size());
    EXPECT_EQ(static_cast<uint32_t>(c.open), lay.Chars()[0].chCode);
    EXPECT_EQ(static_cast<uint32_t>(c.close), lay.Chars()[2].chCode);
  }
}

TEST(ComplexInput, CallersGroupAtomsAreLeftAlone) {
  __MP_BASICATOM atoms[2];
  atoms[0].pszText = L"12";
  atoms[0].font.pszFontName = kFace;
  atoms[0].font.dFontSize = 10;
  atoms[0].font.bFlag2 = true;
  atoms[0].font.dFlagSize = 5;
  atoms[1].nKind = 4;
  atoms[1].rcBox = __MP_BOX{0, 0, 4, 4};
  atoms[1].bTurnsWithText = true;
  // Snapshot of the raw bytes before the layout; the group's atoms hold both a text and an object,
  // the two cases in which vertical layout works out new values.
  unsigned char before[sizeof atoms];
  std::memcpy(before, atoms, sizeof atoms);
  Layout lay(200, 200);
  lay.proc.SetLayoutDirection(MP_DIRECTION_VERTICAL);
  __MP_COMPLEXINFO g = Text(nullptr);
  g.nType = 7;
  g.pAtoms = atoms;
  g.nAtomCount = 2;
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"\u4E00"), g}));
  EXPECT_EQ(0, std::memcmp(before, atoms, sizeof atoms));
  // The ideograph, two digits and the object.
  EXPECT_EQ(4, lay.proc.Enumerator()->GetCharCount());
}

// ---- breaking ----

struct BreakCase {
  const char* name;
  int env;
  double width;
  std::vector<__MP_COMPLEXINFO> elements;
  // Expected characters of each line; an object shows as '@'.
  std::vector<std::wstring> lines;
};

// In the first three cases the text needs 40 and the line has 36. Compression takes the missing 4
// out of the full stop, and hanging lets it run over. With neither, the full stop may not start a
// line, so it takes the ideograph before it along to the next.
TEST(ComplexBreaking, LinesEndWhereTheRulesSay) {
  const BreakCase kCases[] = {
      {"closing mark squeezed into the line", MP_CJK_COMPRESS_PUNC, 36,
       {Text(L"\u4E00\u4E8C\u4E09\u3002")}, {L"\u4E00\u4E8C\u4E09\u3002"}},
      {"closing mark without compression or hanging", 0, 36,
       {Text(L"\u4E00\u4E8C\u4E09\u3002")}, {L"\u4E00\u4E8C", L"\u4E09\u3002"}},
      {"closing mark hangs", MP_CJK_HANGING_PUNC, 36,
       {Text(L"\u4E00\u4E8C\u4E09\u3002")}, {L"\u4E00\u4E8C\u4E09\u3002"}},
      {"no break after a slash before a Latin letter", 0, 30,
       {Text(L"xx a/bcd")}, {L"xx ", L"a/bcd"}},
      {"over-long word breaks before the overflowing letter", 0, 22,
       {Text(L"abcdefgh")}, {L"abcd", L"efgh"}},
      {"image after a word is a candidate", 0, 30,
       {Text(L"ab cd"), Object(10, 10)}, {L"ab cd", L"@"}},
      {"image after a tail-forbidden mark is not", 0, 30,
       {Text(L"ab c("), Object(10, 10)}, {L"ab ", L"c(@"}},
  };
  // In the Latin cases letters are 5 wide. "abcdefgh" breaks at 22 because four letters take 20
  // and a fifth would reach 25. "ab cd" and a 10-wide image need 35 of 30: the image moves alone,
  // but after "c(" no break is allowed, so the line goes back to its last space.
  for (const BreakCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay(c.width);
    lay.proc.SetCJKLayoutEnvironment(c.env);
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run(c.elements));
    EXPECT_EQ(c.lines, lay.LineTexts());
  }
}

// Both ways keep all four characters on one line; what differs is the line's end. Squeezed, it
// stops at exactly 36; hanging, the mark keeps its full width and ends 4 past the edge.
TEST(ComplexBreaking, SqueezedAndHangingMarksEndWhereExpected) {
  struct Case { const char* name; int env; double end; };
  const Case kCases[] = {
      {"squeezed to the line length", MP_CJK_COMPRESS_PUNC, 36},
      {"hangs past it", MP_CJK_HANGING_PUNC, 40},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay(36);
    lay.proc.SetCJKLayoutEnvironment(c.env);
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"\u4E00\u4E8C\u4E09\u3002")}));
    ASSERT_EQ(1u, lay.Lines().size());
    EXPECT_DOUBLE_EQ(c.end, lay.Lines()[0].dEndPos);
  }
}

// These lines have room to spare, so halving does not wait for a line to overflow. After a 10-wide
// ideograph a halved full stop puts the quote at 15 instead of 20. In the last case two opening
// marks take 15 together, so the ideograph after them stands at 10 + 15 = 25.
TEST(ComplexBreaking, MarksAreHalvedAtOnce) {
  struct Case { const char* name; int env; const wchar_t* text; wchar_t probe; double x; };
  const Case kCases[] = {
      {"first of two closing marks", MP_CJK_COMPRESS_PUNC, L"\u4E00\u3002\u201D\u4E8C", 0x201D, 15},
      {"marks kept without compression", 0, L"\u4E00\u3002\u201D\u4E8C", 0x201D, 20},
      {"opening mark at the line start", MP_CJK_COMPRESS_PUNC | MP_CJK_HALF_OPENING_MARK,
       L"\u201C\u4E00", 0x4E00, 5},
      {"opening mark at the start without the half flag", MP_CJK_COMPRESS_PUNC, L"\u201C\u4E00",
       0x4E00, 10},
      {"second of two opening marks", MP_CJK_COMPRESS_PUNC, L"\u4E00\uFF08\u300A\u4E8C", 0x4E8C,
       25},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay;
    lay.proc.SetCJKLayoutEnvironment(c.env);
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(c.text)}));
    EXPECT_DOUBLE_EQ(c.x, lay.Find(c.probe).dX);
  }
}

// An ideograph is 10 wide and the line only 5. With permission to continue, each of the two is
// placed on a line of its own, which keeps the layout moving; without it the call reports that
// there is no room and leaves no records.
TEST(ComplexBreaking, FirstCharacterThatDoesNotFit) {
  struct Case { const char* name; bool mayContinue; int result; size_t records; };
  const Case kCases[] = {
      {"placed alone when the caller may continue", true, MP_COMPLEX_DONE, 2},
      {"nothing fits otherwise", false, MP_COMPLEX_NO_ROOM, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay(5);
    lay.proc.SetMayContinue(c.mayContinue);
    EXPECT_EQ(c.result, lay.Run({Text(L"\u4E00\u4E8C")}));
    EXPECT_EQ(c.records, lay.Chars().size());
  }
}

// At full width the five characters take 50 of 60. The marks first get back what compression took,
// so the full stop stands at 20 and the next ideograph would stand at 30. The remaining 10 is
// split over two gaps: 30 + 5 = 35, then 45 + 5 = 50, and the last one ends at 60.
TEST(ComplexBreaking, JustifiedCjkRestoresTheSqueezedMarksFirst) {
  Layout lay(60);
  lay.proc.SetCJKLayoutEnvironment(MP_CJK_COMPRESS_PUNC);
  ASSERT_EQ(MP_COMPLEX_DONE,
            lay.Run({Text(L"\u4E00\uFF0C\u3002\u4E8C\u4E09abcdef", 10, MP_ALIGN_JUSTIFY)}));
  ASSERT_EQ((std::vector<std::wstring>{L"\u4E00\uFF0C\u3002\u4E8C\u4E09", L"abcdef"}),
            lay.LineTexts());
  EXPECT_DOUBLE_EQ(20, lay.Find(0x3002).dX);  // both marks back at full width
  EXPECT_DOUBLE_EQ(35, lay.Find(0x4E8C).dX);  // then the rest shared between the ideographs
  EXPECT_DOUBLE_EQ(50, lay.Find(0x4E09).dX);
  EXPECT_DOUBLE_EQ(60, lay.Lines()[0].dEndPos);
}

// The same line with a ruby group after the squeezed marks: the group's base and reading are
// placed from its box, which moves with the pens when the marks get their width back.
TEST(ComplexBreaking, JustifiedCjkMovesRubyGroupsWithTheirPens) {
  Layout lay(60);
  lay.proc.SetCJKLayoutEnvironment(MP_CJK_COMPRESS_PUNC);
  __MP_BASICATOM base = Atom(L"\u4E8C");
  __MP_BASICATOM note = Atom(L"\u3042");
  // At size 5 the reading is 5 wide over a base of 10, so centred it starts at 35 + 2.5 = 37.5.
  note.font.dFontSize = 5;
  __MP_COMPLEXINFO ruby = Text(nullptr, 10, MP_ALIGN_JUSTIFY);
  ruby.nType = 6;
  // The element points at the local atoms, which have to live until Run returns.
  ruby.pRubyBase = &base;
  ruby.nRubyBaseCount = 1;
  ruby.pRubyText = &note;
  ruby.nRubyTextCount = 1;
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"\u4E00\uFF0C\u3002", 10, MP_ALIGN_JUSTIFY), ruby,
                                      Text(L"\u4E09abcdef", 10, MP_ALIGN_JUSTIFY)}));
  EXPECT_DOUBLE_EQ(20, lay.Find(0x3002).dX);  // both marks back at full width
  // The group stands where the ideograph stood in the line without ruby, its reading over it.
  EXPECT_DOUBLE_EQ(35, lay.Find(0x4E8C).dX);
  EXPECT_NEAR(37.5, lay.Find(0x3042).dX, 1e-9);
  EXPECT_DOUBLE_EQ(50, lay.Find(0x4E09).dX);
}

// "ab cd efg" takes 45 of 50 once the trailing space is left out. The slack of 5 is shared by two
// word starts, 2.5 each: 'c' moves from 15 to 17.5 and 'e' from 30 to 35. Letters inside a word
// keep their step of 5.
TEST(ComplexBreaking, JustifiedLatinSpreadsOnlyAtWordStarts) {
  Layout lay(50);
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"ab cd efg hij", 10, MP_ALIGN_JUSTIFY)}));
  ASSERT_EQ((std::vector<std::wstring>{L"ab cd efg ", L"hij"}), lay.LineTexts());
  struct Probe { wchar_t c; double x; };
  for (const Probe& p : {Probe{'a', 0}, Probe{'b', 5}, Probe{'c', 17.5}, Probe{'d', 22.5},
                         Probe{'e', 35}, Probe{'g', 45}}) {
    SCOPED_TRACE(static_cast<char>(p.c));
    EXPECT_DOUBLE_EQ(p.x, lay.Find(p.c).dX);
  }
  EXPECT_DOUBLE_EQ(0, lay.Find('h').dX);  // the last line is not stretched
}

TEST(ComplexBreaking, JustifiedLatinKeepsADashInItsWord) {
  // UAX #14 allows a break on both sides of an em dash, but the slack goes to the word space.
  Layout lay(55);
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"ab\u2014cd efg hij", 10, MP_ALIGN_JUSTIFY)}));
  ASSERT_EQ((std::vector<std::wstring>{L"ab\u2014cd efg ", L"hij"}), lay.LineTexts());
  struct Probe { wchar_t c; double x; };
  for (const Probe& p : {Probe{0x2014, 10}, Probe{'c', 20}, Probe{'e', 40}, Probe{'g', 50}}) {
    SCOPED_TRACE(static_cast<int>(p.c));
    EXPECT_DOUBLE_EQ(p.x, lay.Find(p.c).dX);
  }
}

// ---- finishing and output ----

TEST(ComplexFinishing, ExactLineHeight) {
  Layout lay;
  __MP_COMPLEXINFO e = Text(L"\u4E00");
  // Mode 1 reads dLineSpacing as a height and not as a factor.
  e.nLineSpacingMode = 1;
  e.dLineSpacing = 30;
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({e}));
  ASSERT_EQ(1u, lay.Lines().size());
  // The font's ascent of 8 and descent of 2 set the ratio in which the 30 is divided: 24 above the
  // baseline and 6 below.
  EXPECT_DOUBLE_EQ(30 * 8.0 / 10.0, lay.Lines()[0].dBaseLine);
  EXPECT_DOUBLE_EQ(30, lay.Lines()[0].dAscent - lay.Lines()[0].dDescent);
}

TEST(ComplexFinishing, ParagraphSpacingTakesTheLarger) {
  struct Case { const char* name; int mode; bool lineBreakElement; double second; };
  const Case kCases[] = {
      // 16 + 4 + max(0.5 x 20, 1.0 x 20) + 16
      {"exact height", 1, false, 56},
      // 8 + 10 + max(0.5, 1.0) x 10
      {"proportional", 0, false, 28},
      {"a line-break element adds none", 0, true, 18},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay;
    // Only the third case leaves out the line feed, because its paragraph is ended by the separate
    // line-break element.
    __MP_COMPLEXINFO a = Text(c.lineBreakElement ? L"\u4E00" : L"\u4E00\n");
    __MP_COMPLEXINFO b = Text(L"\u4E8C");
    a.nLineSpacingMode = b.nLineSpacingMode = c.mode;
    // In mode 1 this is a height of 20, and the paragraph spacing is a multiple of it; in mode 0
    // it is a factor of the 10-high line.
    a.dLineSpacing = b.dLineSpacing = c.mode == 1 ? 20 : 1.0;
    a.dParaSpacing = 0.5;
    b.dParaSpacing = 1.0;
    __MP_COMPLEXINFO lf = Text(nullptr);
    lf.nType = 1;
    // Set so that the case means something: the second baseline must stay at 8 + 10 = 18 although
    // both this element and the text after it ask for spacing.
    lf.dParaSpacing = 1.0;
    std::vector<__MP_COMPLEXINFO> els = {a};
    if (c.lineBreakElement) els.push_back(lf);
    els.push_back(b);
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run(els));
    ASSERT_EQ(2u, lay.Lines().size());
    EXPECT_DOUBLE_EQ(c.second, lay.Lines()[1].dBaseLine);
  }
}

// The two letters take 10, and (100 - 10) / 2 puts them at 45. If the three trailing spaces
// counted, the line would be 25 wide and start at 37.5.
TEST(ComplexFinishing, TrailingSpacesDoNotShiftACentredLine) {
  Layout a, b;
  ASSERT_EQ(MP_COMPLEX_DONE, a.Run({Text(L"ab", 10, MP_ALIGN_CENTER)}));
  ASSERT_EQ(MP_COMPLEX_DONE, b.Run({Text(L"ab   ", 10, MP_ALIGN_CENTER)}));
  EXPECT_DOUBLE_EQ(45, a.Find('a').dX);
  EXPECT_DOUBLE_EQ(45, b.Find('a').dX);
}

// The indent is in multiples of the font size, so 2 gives 20. The two leading spaces add 10 unless
// they are ignored. An indent of 100 would be 1000 wide and is cut to 40, which leaves room for
// one 10-wide ideograph in the 50. A negative indent starts left of the box.
TEST(ComplexFinishing, FirstLineIndent) {
  struct Case { const char* name; const wchar_t* text; double indent; bool ignore; double x; };
  const Case kCases[] = {
      {"leading blanks ignored", L"  \u4E00\u4E8C", 2, true, 20},
      {"leading blanks kept", L"  \u4E00\u4E8C", 2, false, 30},
      {"over-large indent cut", L"\u4E00\u4E8C", 100, false, 40},
      {"negative indent kept", L"\u4E00\u4E8C", -1, false, -10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay(50);
    lay.proc.IgnoreParaFirstBlanksIfIndentExist(c.ignore);
    __MP_COMPLEXINFO e = Text(c.text);
    e.dFirstLineIndent = c.indent;
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({e}));
    EXPECT_DOUBLE_EQ(c.x, lay.Find(0x4E00).dX);
  }
}

// The layout point (10, 20) must land on (80, 10): the pen's way along the line becomes the way
// down the page, and the distance across lines is taken from the right edge, 100 - 20. Lines
// therefore run from right to left.
TEST(ComplexOutput, VerticalMatrix) {
  Layout lay(100, 300);
  lay.proc.SetLayoutDirection(MP_DIRECTION_VERTICAL);
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"\u4E00")}));
  __MP_MATRIX m = lay.proc.Enumerator()->GetTransformMatrix();
  EXPECT_DOUBLE_EQ(80, m.dA * 10 + m.dC * 20 + m.dE);
  EXPECT_DOUBLE_EQ(10, m.dB * 10 + m.dD * 20 + m.dF);
}

// With size 10 and height 10 the corner position is t - 5 + 1 = t - 4. Only style 2 treats the two
// marks differently, so the question mark needs its own expectation.
TEST(ComplexOutput, VerticalPunctuationStyles) {
  struct Case { const char* name; int style; bool fullStopCorner, questionCorner; };
  const Case kCases[] = {
      {"style 0: both in the corner", 0, true, true},
      {"style 2: full stop in the corner, question mark centred", 2, true, false},
      {"style 1: both centred", 1, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay(100, 300);
    lay.proc.SetLayoutDirection(MP_DIRECTION_VERTICAL);
    lay.proc.SetPunctuationVerticalStyle(c.style);
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"\u3002\uFF1F")}));
    const double t = lay.Lines()[0].dBaseLine;
    // Corner: t - size/2 + height/10 with the record's zero glyph metrics; centred: t.
    const auto& stop = lay.Find(0x3002);
    const auto& question = lay.Find(0xFF1F);
    EXPECT_EQ(3, stop.nGravity);
    EXPECT_DOUBLE_EQ(c.fullStopCorner ? t - 4 : t, stop.dY);
    EXPECT_DOUBLE_EQ(c.questionCorner ? t - 4 : t, question.dY);
  }
}

// Both records come from one text element, so the choice is made per character: the letter lies
// along the line (gravity 0, orientation 1) and the ideograph stands upright (gravity 3).
TEST(ComplexOutput, VerticalLatinTurnsIdeographStands) {
  Layout lay(100, 300);
  lay.proc.SetLayoutDirection(MP_DIRECTION_VERTICAL);
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"a\u4E00")}));
  EXPECT_EQ(0, lay.Find('a').nGravity);
  EXPECT_EQ(1, lay.Find('a').nOrientation);
  EXPECT_EQ(3, lay.Find(0x4E00).nGravity);
}

// The count is 10 characters, the line feed and 2 more. One record per character is still there,
// but with code 0, so in this mode only the number of records says something about the text.
TEST(ComplexOutput, CountOnlyGivesDefaultRecordsAndNoLines) {
  Layout lay(30);
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"ab cd efgh\nij")}, true));
  EXPECT_EQ(13u, lay.Chars().size());
  EXPECT_TRUE(lay.Lines().empty());
  EXPECT_EQ(13, lay.proc.Enumerator()->GetCharCount());
  for (const auto& c : lay.Chars()) EXPECT_EQ(0u, c.chCode);
}

// At 20 wide a line holds four letters, so the second line starts at text index 4 with 'e'.
TEST(ComplexOutput, EnumeratorStepsByCharacterAndLine) {
  Layout lay(20);
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"abcdefg")}));
  CComplexBlockLayoutEnumerator* en = lay.proc.Enumerator();
  ASSERT_EQ(2u, lay.Lines().size());
  en->BeginEnum();
  __MP_LINEINFO line;
  en->GetCurrentLine(line);
  EXPECT_EQ(0, line.nTextStart);
  ASSERT_TRUE(en->MoveToNextLine());
  ASSERT_TRUE(en->MoveToNextLine());
  en->GetCurrentLine(line);
  EXPECT_EQ(4, line.nTextStart);
  __MP_COMPLEX_CHARINFO c;
  en->GetCurrentChar(c);
  EXPECT_EQ(static_cast<uint32_t>('e'), c.chCode);
  EXPECT_FALSE(en->MoveToNextLine());
}

// The second ideograph's pen shows which width was used: 15 when the advances are one and a half
// times the widths, else 10. An entry is kept per font identity, even when both agree, but not for
// identity 0 and not when the glyphs measure 0, where no ratio can be formed.
TEST(ComplexFonts, WidthPolicy) {
  struct Case { const char* name; long id; double factor; bool zero; double x; bool entry; };
  const Case kCases[] = {
      {"advances 50 % wider than widths", 7, 1.5, false, 15, true},
      {"advances agree with widths", 7, 1.0, false, 10, true},
      {"a font without identity", 0, 1.5, false, 10, false},
      {"glyphs that measure 0", 7, 1.5, true, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay;
    lay.engine.fontId = c.id;
    lay.engine.advanceFactor = c.factor;
    lay.engine.zeroWidth = c.zero;
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"\u4E00\u4E8C\u4E09")}));
    EXPECT_DOUBLE_EQ(c.x, lay.Find(0x4E8C).dX);
    EXPECT_EQ(c.entry, lay.proc.FontPolicyCount() == 1);
    double v = 0;
    // Looks only at an entry that exists; v keeps its 0 otherwise.
    if (lay.proc.FontPolicy(c.id, &v)) {
      EXPECT_TRUE(std::isfinite(v));
    }
    for (const auto& r : lay.Chars()) EXPECT_TRUE(std::isfinite(r.dX) && std::isfinite(r.dY));
  }
}

TEST(ComplexSafety, TallestBoxLaysOutWithoutOverflow) {
  // Any step that doubles this height, or adds something of the same size to it, gives infinity,
  // which would then spread into the baselines checked below.
  Layout lay(100, std::numeric_limits<double>::max());
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"ab cd ef gh ij kl mn op\nqr")}));
  for (const auto& l : lay.Lines()) EXPECT_TRUE(std::isfinite(l.dBaseLine));
  EXPECT_GT(lay.Lines().size(), 2u);
}

// The engine lives on the stack, so the processor must not delete it, neither when another engine
// is set nor at its own end. Setting it again after InitFontEngine covers the replacement as well
// as the destructor.
TEST(ComplexSafety, CallersEngineOutlivesTheProcessor) {
  FixedEngine engine;
  {
    CComplexBlockProcessor proc(__MP_BOX{0, 0, 100, 100});
    proc.SetCustomFontEngine(&engine);
    proc.InitFontEngine(MP_MEASURE_PIXEL, 72);
    proc.SetCustomFontEngine(&engine);
  }
  EXPECT_EQ(1, engine.Init());  // still alive and usable
}

}  // namespace

namespace {

// The narrowest width is the widest piece that can't be broken, and it includes the blanks after
// it: "a/bc " is 25 and "abc   " is 30. The widest width is that of the longest line without its
// trailing blanks, so the last case gives 15, less than its narrowest.
TEST(ComplexMeasure, WidestUnbreakablePieceAndLine) {
  struct Case { const char* name; const wchar_t* text; double narrow, wide; };
  const Case kCases[] = {
      {"words", L"ab cdef", 20, 35},
      {"a slash binds a path", L"a/bc d", 25, 30},
      {"a hyphen binds its word", L"ab-cd e", 30, 35},
      {"trailing blanks cling", L"abc   ", 30, 15},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // At 1000 wide nothing wraps, so the whole text is the widest line.
    Layout lay(1000);
    lay.proc.SetWidthMeasuring(true);
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(c.text)}));
    EXPECT_DOUBLE_EQ(c.narrow, lay.proc.NarrowestWidth());
    EXPECT_DOUBLE_EQ(c.wide, lay.proc.WidestWidth());
  }
}

}  // namespace

namespace {

// The indent of 20 leaves 30 of the 50, and half a 5-wide space on each side leaves 25. The width
// shrinks from 60 to 25, and the height must follow by the same factor, from 30 to 12.5.
TEST(ComplexFinishing, IndentedImageWiderThanTheRoomKeepsItsProportions) {
  Layout lay(50);
  __MP_COMPLEXINFO o = Object(60, 30);
  o.dFirstLineIndent = 2;
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({o}));
  const auto& r = lay.Find(L'@');
  EXPECT_DOUBLE_EQ(22.5, r.rcBox.dX0);  // indent and half a space
  EXPECT_DOUBLE_EQ(25, r.rcBox.dX1 - r.rcBox.dX0);
  EXPECT_DOUBLE_EQ(12.5, r.rcBox.dY1 - r.rcBox.dY0);
}

}  // namespace

namespace {

TEST(ComplexInput, ElementLookupsGrowWithTheElements) {
  // A paragraph of one-word elements (a <b> or <i> each) several lines long: every element
  // boundary and break candidate looks its element up by position. Scanning every range for
  // each made the layout quadratic in the elements.
  auto steps = [](int n) {
    // All words are built before the first element takes a pointer to one. If the vector grew
    // afterwards, short strings would move together with their characters.
    std::vector<std::wstring> words;
    // The remainder keeps the words at two or three characters, so the large run differs from the
    // small one in the number of elements and hardly in the length of each.
    for (int i = 0; i < n; ++i) words.push_back(L"w" + std::to_wstring(i % 97) + L" ");
    std::vector<__MP_COMPLEXINFO> elements;
    for (const std::wstring& w : words) elements.push_back(Text(w.c_str()));
    Layout lay(100, 1e9);
    EXPECT_EQ(MP_COMPLEX_DONE, lay.Run(elements));
    // Each word ends in one space, so n spaces among the records show that no word was dropped; a
    // layout that stopped early would make the step count look good.
    EXPECT_EQ(static_cast<size_t>(n), [&] {
      size_t spaces = 0;
      for (const __MP_COMPLEX_CHARINFO& c : lay.Chars()) spaces += c.chCode == L' ';
      return spaces;
    }()) << "every word laid out";
    return lay.proc.RangeSteps();
  };
  const long long small = steps(500), large = steps(5000);
  // With a counter stuck at 0 the limit below would hold for any layout.
  ASSERT_GT(small, 0);
  // Ten times the elements cost 10 times the steps in a linear lookup, about 13.7 times in a
  // binary search and 100 times in a full scan, so 15 separates them. Counting steps and not time
  // makes the result the same on any machine.
  EXPECT_LE(large, 15 * small) << "lookups for 500 elements " << small << ", for 5,000 " << large;
}

}  // namespace

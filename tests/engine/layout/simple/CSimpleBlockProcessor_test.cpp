// The simple block processor over a round-number font engine: line filling (compression,
// gaps, tabs, breaks), finishing (hyphenation, alignment, stretching) and the paragraph loop.
#include "engine/layout/simple/CSimpleBlockProcessor.h"

#include "tests/engine/layout/core/layout_testutil.h"
#include "tests/engine/layout/simple/round_engine.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A copy of what the enumerator holds after a run, so it can be read once the processor is gone.
// Lines point into chars by index through nFirstChar and nCharCount.
struct Result {
  int code = 0;
  std::vector<__MP_LINEINFO> lines;
  std::vector<__MP_CHARINFO> chars;
  // Counts source characters only: a generated hyphen is in chars but not here, and a count-only
  // run fills this while lines stays empty.
  long count = 0;
  double Width(size_t i) const { return chars[i].rcBox.dX1 - chars[i].rcBox.dX0; }
  std::wstring LineText(size_t l) const {
    std::wstring s;
    for (int k = 0; k < lines[l].nCharCount; ++k) s += chars[lines[l].nFirstChar + k].chCode;
    return s;
  }
};

struct Options {
  double width = 200, height = 200;
  int cjk = 0;
  MP_ALIGN_TYPE align = MP_ALIGN_LEFT;
  MP_DIRECTION_TYPE direction = MP_DIRECTION_HORIZONTAL;
  double tabStop = -1, indent = -1, lineGap = -1;
  MP_BLANKLINE_STRATEGY blank = MP_BLANKLINE_KEEP;
  MP_HYPHENATION_LANGUAGE hyphen = MP_HYPHENATION_NONE;
};

// Ties a processor to the engine it measures with. The engine is passed by address, and the
// destructor body destroys the processor before the members go, so the engine outlives it.
class Processor {
 public:
  // Both slots get a font of size 10, the base of the numbers below: an ideograph is 10 wide, a
  // Latin letter 5, ascent 8, descent -2 and line distance 12.
  explicit Processor(const Options& s) {
    proc_ = CreateSimpleBlockProcessor(__MP_BOX{0, 0, s.width, s.height}, MP_MEASURE_PIXEL, 72,
                                       &engine_);
    proc_->SetCJKLayoutEnvironment(s.cjk);
    proc_->SetAlignType(s.align);
    proc_->SetLayoutDirection(s.direction);
    proc_->SetTabStop(s.tabStop);
    proc_->SetFirstLineIndent(s.indent);
    proc_->SetLineGap(s.lineGap);
    proc_->SetBlankLineStrategy(s.blank);
    proc_->SetHyphenationLanguage(s.hyphen);
    proc_->LoadFont(MP_CHARSET_WIDE, L"wide", 10);
    proc_->LoadFont(MP_CHARSET_NARROW, L"narrow", 10);
  }
  ~Processor() { DestroySimpleBlockProcessor(proc_); }
  ISimpleBlockProcessor* operator->() { return proc_; }
  CSimpleBlockLayoutEnumerator* Enum() {
    return static_cast<CSimpleBlockProcessor*>(proc_)->Enumerator();
  }
  // Text adds up over calls: unless EndEnum is called in between, a second Run continues below the
  // first and its Result holds both.
  Result Run(const std::wstring& text, bool countOnly = false) {
    Result r;
    r.code = proc_->ProcessText(text.c_str(), countOnly);
    Read(r);
    return r;
  }
  void Read(Result& r) {
    if (!Enum()) return;
    r.lines = Enum()->Lines();
    r.chars = Enum()->Chars();
    r.count = Enum()->GetCharCount();
  }
  RoundEngine engine_;

 private:
  ISimpleBlockProcessor* proc_ = nullptr;
};

Result Lay(const Options& s, const std::wstring& text) {
  Processor p(s);
  return p.Run(text);
}

// In these cases compression halves a mark from 10 to 5. The engine's full stop has bearing 1 and
// ink 3, so its ink ends at 4 and still fits the half cell.
TEST(SimpleFill, CompressionOfAdjacentPunctuation) {
  struct Case {
    const char* name;
    std::wstring text;
    MP_DIRECTION_TYPE direction;
    size_t index;  // the character whose width is checked
    double width;
  };
  // The horizontal pairs are checked at both positions to show which mark gives way: of a full
  // stop and a closing quote the first narrows, of two opening marks the second, and of an opening
  // quote and a full stop neither.
  const Case kCases[] = {
      {"full stop before closing quote narrows", L"\u3002\u201D", MP_DIRECTION_HORIZONTAL, 0, 5},
      {"closing quote after it keeps its width", L"\u3002\u201D", MP_DIRECTION_HORIZONTAL, 1, 10},
      {"second of two opening marks narrows", L"\u201C\u300A", MP_DIRECTION_HORIZONTAL, 1, 5},
      {"first of two opening marks keeps it", L"\u201C\u300A", MP_DIRECTION_HORIZONTAL, 0, 10},
      {"opening quote before full stop", L"\u201C\u3002", MP_DIRECTION_HORIZONTAL, 0, 10},
      {"full stop after opening quote", L"\u201C\u3002", MP_DIRECTION_HORIZONTAL, 1, 10},
      // Vertical cells are the font's line distance (12) long.
      {"vertical exclamation keeps its width", L"\uFF01\u201D", MP_DIRECTION_VERTICAL, 0, 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Options s;
    s.cjk = MP_CJK_COMPRESS_PUNC;
    s.direction = c.direction;
    Result r = Lay(s, c.text);
    ASSERT_EQ(r.code, MP_SIMPLE_DONE);
    ASSERT_GT(r.chars.size(), c.index);
    // Both branches measure along x, because a vertical block is laid out along x as well and
    // turned on the page by its matrix.
    if (c.direction == MP_DIRECTION_HORIZONTAL) EXPECT_DOUBLE_EQ(r.Width(c.index), c.width);
    else EXPECT_DOUBLE_EQ(r.chars[c.index].rcBox.dX1 - r.chars[c.index].rcBox.dX0, c.width);
  }
}

TEST(SimpleFill, LineStartOpeningMarkNeedsItsBit) {
  struct Case {
    const char* name;
    int cjk;
    double width;
  };
  const Case kCases[] = {
      {"compression alone", MP_CJK_COMPRESS_PUNC, 10},
      {"compression and line-start", MP_CJK_COMPRESS_PUNC | MP_CJK_HALF_OPENING_MARK, 5},
      {"line-start without compression", MP_CJK_HALF_OPENING_MARK, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Options s;
    s.cjk = c.cjk;
    // The quote is followed by an ideograph, so no neighbouring mark can cause the narrowing; what
    // is left is its place at the line start.
    Result r = Lay(s, L"\u201C\u4E2D");
    ASSERT_EQ(r.chars.size(), 2u);
    EXPECT_DOUBLE_EQ(r.Width(0), c.width);
    EXPECT_DOUBLE_EQ(r.chars[1].rcBox.dX0, c.width);
  }
}

TEST(SimpleFill, IdeographLatinGap) {
  struct Case {
    const char* name;
    int cjk;
    double wenAdvance;
  };
  // The gap is a quarter of the font size: 10 + 10 / 4 = 12.5.
  const Case kCases[] = {{"gap on", MP_CJK_LATIN_GAP, 12.5}, {"gap off", 0, 10}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Options s;
    s.cjk = c.cjk;
    Result r = Lay(s, L"\u4E2D\u6587abc");
    ASSERT_EQ(r.chars.size(), 5u);
    EXPECT_DOUBLE_EQ(r.chars[2].dX - r.chars[1].dX, c.wenAdvance);
    EXPECT_DOUBLE_EQ(r.chars[3].dX - r.chars[2].dX, 5);  // nothing between a and b
    EXPECT_DOUBLE_EQ(r.chars[1].dX - r.chars[0].dX, 10);  // nor between two ideographs
  }
}

TEST(SimpleFill, TabsBreaksAndBaselines) {
  {
    SCOPED_TRACE("tab stop 2 at size 10, mid-line and at the start");
    Options s;
    s.tabStop = 2;
    Result r = Lay(s, L"a\tb");
    // Tab stops are in font sizes, so 2 gives 20. The letter ends at 5 and the tab runs from there
    // to 25, a fixed advance; a jump to the next multiple of 20 would give 15.
    EXPECT_DOUBLE_EQ(r.chars[2].dX - r.chars[1].dX, 20);
    r = Lay(s, L"\tb");
    EXPECT_DOUBLE_EQ(r.chars[1].dX, 20);
  }
  {
    SCOPED_TRACE("a character wider than the line stands alone");
    Options s;
    // Narrower than one ideograph of 10. A line has to take at least one character even so, or the
    // filling could never move on.
    s.width = 8;
    Result r = Lay(s, L"\u4E2D\u6587");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.LineText(0), L"\u4E2D");
    EXPECT_EQ(r.LineText(1), L"\u6587");
    EXPECT_EQ(r.count, 2);
  }
  {
    SCOPED_TRACE("no break after a slash before Latin");
    Options s;
    s.width = 60;
    std::wstring url = L"see http://example.com/abc/def/ghi/jkl/mno/pqr/stu/vwx";
    Result r = Lay(s, url);
    ASSERT_GT(r.lines.size(), 1u);
    for (size_t l = 1; l < r.lines.size(); ++l) {
      // nTextStart indexes the source text, so the character before it is the last one of the
      // previous line; the check against 0 keeps that index in range.
      int start = r.lines[l].nTextStart;
      ASSERT_GT(start, 0);
      EXPECT_NE(url[start - 1], L'/') << "line " << l;
    }
  }
  {
    SCOPED_TRACE("line gap 1.5");
    Options s;
    s.width = 10;
    s.lineGap = 1.5;
    Result r = Lay(s, L"\u4E2D\u6587");
    ASSERT_EQ(r.lines.size(), 2u);
    // 1.5 x (previous descent depth 2 + ascent 8 + the font's own gap 2).
    EXPECT_DOUBLE_EQ(r.lines[1].dBaseLine - r.lines[0].dBaseLine, 18);
    EXPECT_DOUBLE_EQ(r.lines[0].dBaseLine, 8);
  }
}

TEST(SimpleFill, VerticalCells) {
  struct Case {
    const char* name;
    wchar_t in;
    uint32_t out;
    int turned;
  };
  // The engine reports no vertical glyphs, so marks are turned. Curly quotes are also replaced by
  // corner brackets: the double opening quote gives 0x300E, the single closing one 0x300D.
  const Case kCases[] = {
      {"ideograph upright", L'\u4E2D', 0x4E2D, 0},
      {"Latin letter on its side", L'a', 'a', 1},
      {"quotation mark without a vertical form", L'\u201C', 0x300E, 1},
      {"closing single quote", L'\u2019', 0x300D, 1},
      {"book title mark turned", L'\u300A', 0x300A, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Options s;
    s.direction = MP_DIRECTION_VERTICAL;
    Result r = Lay(s, std::wstring(1, c.in));
    ASSERT_EQ(r.chars.size(), 1u);
    EXPECT_EQ(r.chars[0].chCode, c.out);
    EXPECT_EQ(r.chars[0].nRotated, c.turned);
    EXPECT_EQ(r.count, 1);
  }
}

TEST(SimpleFinish, HyphenationOfLooseJustifiedLines) {
  layout_test::Started lib;
  ASSERT_TRUE(lib.ok());
  struct Case {
    const char* name;
    double width;
    std::wstring text;
    bool hyphen;
  };
  // In 60, "a b " takes 20 and the 13 letters of the long word need 65, so the line would be
  // loose; with 5 for the hyphen, at most 7 letters fit. In 35, "that" needs 20 where 15 are left,
  // but stays whole. In the last case nine letters already fill 45 of 60.
  const Case kCases[] = {
      {"long word pulled in", 60, L"a b extraordinary words", true},
      {"four letters never", 35, L"a b that", false},
      {"tight line left alone", 60, L"abcdefghi extraordinary", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Options s;
    s.width = c.width;
    s.align = MP_ALIGN_JUSTIFY;
    s.hyphen = MP_HYPHENATION_ENGLISH;
    Processor p(s);
    Result r = p.Run(c.text);
    ASSERT_EQ(r.code, MP_SIMPLE_DONE);
    bool generated = false;
    for (const __MP_CHARINFO& ch : r.chars) generated = generated || ch.bGenerated;
    EXPECT_EQ(generated, c.hyphen);
    if (c.hyphen) {
      const __MP_LINEINFO& first = r.lines[0];
      const __MP_CHARINFO& last = r.chars[first.nFirstChar + first.nCharCount - 1];
      EXPECT_TRUE(last.bGenerated);
      EXPECT_EQ(last.chCode, static_cast<uint32_t>('-'));
      EXPECT_LE(last.rcBox.dX1, c.width + 1e-9);
    }
    // Stepping through every character counts source characters only.
    auto* e = p.Enum();
    e->BeginEnum();
    std::wstring source;
    long offsets = 0;
    for (bool more = e->MoveToNextChar(); more; more = e->MoveToNextChar()) {
      __MP_CHARINFO ch;
      e->GetCurrentChar(ch);
      if (!ch.bGenerated) source += static_cast<wchar_t>(ch.chCode);
      ++offsets;
    }
    EXPECT_EQ(source, c.text);
    EXPECT_EQ(r.count, static_cast<long>(c.text.size()));
  }
}

TEST(SimpleFinish, OnlyTheHeadOfALongWordIsLookedAt) {
  layout_test::Started lib;
  ASSERT_TRUE(lib.ok());
  std::wstring word;
  while (word.size() < 80) word += L"hyphenation";
  word.resize(80);
  Options s;
  // Room for 75 letters: after "a b " 71 remain, so with the hyphen 70 letters of the word would
  // fit. The limit of 50 checked below therefore does not come from the width.
  s.width = 5 * 75;
  s.align = MP_ALIGN_JUSTIFY;
  s.hyphen = MP_HYPHENATION_ENGLISH;
  Result r = Lay(s, L"a b " + word);
  ASSERT_GE(r.lines.size(), 2u);
  const __MP_LINEINFO& first = r.lines[0];
  const __MP_CHARINFO& last = r.chars[first.nFirstChar + first.nCharCount - 1];
  ASSERT_TRUE(last.bGenerated);
  // Characters of the word before the hyphen: the line's characters less "a b " and "-".
  EXPECT_LE(first.nCharCount - 5, 50);
}

TEST(SimpleFinish, Alignment) {
  {
    SCOPED_TRACE("right-aligned line ending in spaces");
    Options s;
    s.width = 40;
    s.align = MP_ALIGN_RIGHT;
    // Three letters and five blanks fill the 40 exactly. The c still has to end at 40, so blanks
    // at the line end take no part in the alignment.
    Result r = Lay(s, L"abc     defgh");
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.LineText(0).substr(0, 3), L"abc");
    EXPECT_DOUBLE_EQ(r.chars[2].rcBox.dX1, 40);
    EXPECT_DOUBLE_EQ(r.lines[0].dEndPos, 40);
  }
  {
    SCOPED_TRACE("justified: full lines stretched, the last not");
    Options s;
    // Three ideographs take 30; the 5 left over is spread so that the third ends at 35. The last
    // line keeps its start at 0 and its step of 10.
    s.width = 35;
    s.align = MP_ALIGN_JUSTIFY;
    Result r = Lay(s, L"\u4E00\u4E8C\u4E09\u56DB\u4E94");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(r.chars[2].rcBox.dX1, 35);
    EXPECT_DOUBLE_EQ(r.chars[3].dX, 0);
    EXPECT_DOUBLE_EQ(r.chars[4].dX, 10);
  }
  {
    SCOPED_TRACE("a mark squeezed against its neighbour stays narrow when stretched");
    Options s;
    // The line holds 10 + 5 + 10 + 10 = 35; a fifth character would need 45. Stretching spreads
    // the other 7, and the full stop must keep its 5.
    s.width = 42;
    s.align = MP_ALIGN_JUSTIFY;
    s.cjk = MP_CJK_COMPRESS_PUNC;
    Result r = Lay(s, L"\u4E00\u3002\u201D\u4E8C\u4E09");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.LineText(0), L"\u4E00\u3002\u201D\u4E8C");
    EXPECT_DOUBLE_EQ(r.Width(1), 5);
    EXPECT_DOUBLE_EQ(r.chars[3].rcBox.dX1, 42);
  }
}

TEST(SimpleBlock, BlankLineStrategies) {
  struct Case {
    const char* name;
    MP_BLANKLINE_STRATEGY strategy;
    std::wstring text;
    size_t lines;
  };
  // Between a and b lie two blank paragraphs: keep gives 4 lines, merge leaves one blank for 3,
  // drop leaves none for 2. A paragraph of blanks and tabs counts as blank too.
  const Case kCases[] = {
      {"keep", MP_BLANKLINE_KEEP, L"a\n\n\nb", 4},
      {"merge a run", MP_BLANKLINE_MERGE, L"a\n\n\nb", 3},
      {"drop", MP_BLANKLINE_DROP, L"a\n\n\nb", 2},
      {"a blank first paragraph stays", MP_BLANKLINE_DROP, L"\nb", 2},
      {"spaces make no paragraph", MP_BLANKLINE_DROP, L"a\n \t\nb", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Options s;
    s.blank = c.strategy;
    Processor p(s);
    Result r = p.Run(c.text);
    EXPECT_EQ(r.code, MP_SIMPLE_DONE);
    EXPECT_EQ(r.lines.size(), c.lines);
    EXPECT_EQ(r.count, static_cast<long>(c.text.size()));
    // Blank lines that are dropped still have their characters counted in a line that stays, so
    // the lines together cover the whole source.
    long inLines = 0;
    for (const __MP_LINEINFO& l : r.lines) inLines += l.nCharCount;
    EXPECT_EQ(inLines, static_cast<long>(c.text.size()));
  }
}

TEST(SimpleBlock, FontsSettingsAndBoxes) {
  {
    SCOPED_TRACE("loading only the wide font fills both slots");
    RoundEngine engine;
    ISimpleBlockProcessor* p =
        CreateSimpleBlockProcessor(__MP_BOX{0, 0, 100, 100}, MP_MEASURE_PIXEL, 72, &engine);
    EXPECT_EQ(p->ProcessText(L"ab", false), MP_SIMPLE_INVALID);
    EXPECT_NE(p->LoadFont(MP_CHARSET_WIDE, L"w", 10), 0);
    EXPECT_EQ(p->ProcessText(L"ab\u4E2D", false), MP_SIMPLE_DONE);
    EXPECT_EQ(DestroySimpleBlockProcessor(p), 1);
    EXPECT_EQ(DestroySimpleBlockProcessor(nullptr), 0);
  }
  {
    SCOPED_TRACE("invalid input");
    Processor p{Options()};
    EXPECT_EQ(p->ProcessText(nullptr, false), MP_SIMPLE_INVALID);
    EXPECT_EQ(p->ProcessText(L"", false), MP_SIMPLE_INVALID);
    p->SetBoundingBox(__MP_BOX{5, 5, 5, 50});
    EXPECT_EQ(p->ProcessText(L"a", false), MP_SIMPLE_INVALID);
  }
  {
    SCOPED_TRACE("a font failing while switching");
    Processor p{Options()};
    // Set only now, because the constructor's loads had to succeed. The text mixes both kinds of
    // character to force the switch inside ProcessText.
    p.engine_.failLoads = true;
    EXPECT_EQ(p.Run(L"a\u4E2D").code, MP_SIMPLE_FONT_FAIL);
  }
  {
    SCOPED_TRACE("a second call continues below");
    Processor p{Options()};
    Result a = p.Run(L"first");
    Result b = p.Run(L"second");
    ASSERT_EQ(b.lines.size(), 2u);
    EXPECT_GT(b.lines[1].dBaseLine, b.lines[0].dBaseLine);
    EXPECT_EQ(b.count, 11);
  }
  {
    SCOPED_TRACE("vertical box and matrix");
    Options s;
    s.width = 300;
    s.height = 500;
    s.direction = MP_DIRECTION_VERTICAL;
    Processor p(s);
    Result r = p.Run(L"\u4E2D\u6587");
    // The matrix takes a point (x, y) of the layout to (300 - y, x) on the page: text runs down
    // and columns go from the right edge to the left.
    __MP_MATRIX m = p.Enum()->GetTransformMatrix();
    EXPECT_DOUBLE_EQ(m.dA, 0);
    EXPECT_DOUBLE_EQ(m.dB, 1);
    EXPECT_DOUBLE_EQ(m.dC, -1);
    EXPECT_DOUBLE_EQ(m.dD, 0);
    EXPECT_DOUBLE_EQ(m.dE, 300);
    EXPECT_DOUBLE_EQ(m.dF, 0);
    // Columns are 500 long: 41 cells of 12 fit, the 42nd starts a new column.
    std::wstring col(42, L'\u4E2D');
    // Empties the stored result; otherwise the new text would continue after the two characters
    // already laid out.
    p.Enum()->EndEnum();
    r = p.Run(col);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].nCharCount, 41);
  }
  {
    SCOPED_TRACE("indent only on a new paragraph");
    Options s;
    s.indent = 2;
    Processor p(s);
    Result r = p.Run(L"\u4E2D");
    EXPECT_DOUBLE_EQ(r.chars[0].dX, 20);
    p.Enum()->EndEnum();
    __MP_INITIALSTATEPARA state;
    // Marks the text as the continuation of a paragraph, so the same character that started at 20
    // now starts at 0.
    state.bNewParagraph = false;
    EXPECT_EQ(p->ProcessTextEx(L"\u4E2D", state, false), MP_SIMPLE_DONE);
    r = Result();
    p.Read(r);
    EXPECT_DOUBLE_EQ(r.chars[0].dX, 0);
    p.Enum()->EndEnum();
    r = p.Run(L"  \u4E2D");
    EXPECT_DOUBLE_EQ(r.chars[2].dX, 20);  // leading blanks give way to the indent
  }
}

TEST(SimpleBlock, ParagraphWithoutLineFeedEndsWhenTheBlockIsFull) {
  struct Case {
    const char* name;
    bool countOnly;
  };
  const Case kCases[] = {{"laid out", false}, {"counted", true}};
  std::wstring text;
  for (int i = 0; i < 20000; ++i) text += (i % 7 == 6) ? L' ' : static_cast<wchar_t>(L'a' + i % 26);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Options s;
    s.width = 100;
    s.height = 100;
    Processor p(s);
    Result r = p.Run(text, c.countOnly);
    EXPECT_EQ(r.code, MP_SIMPLE_FULL);
    EXPECT_GT(r.count, 0);
    EXPECT_LT(r.count, 200);
    if (c.countOnly) {
      EXPECT_TRUE(r.lines.empty());
    }
    // Descents are negative, so subtracting one gives the lower edge of the line: a baseline at 92
    // with -2 ends at 94.
    for (const __MP_LINEINFO& l : r.lines) EXPECT_LE(l.dBaseLine - l.dDescent, 100);
  }
}

TEST(SimpleEnumerator, LinesAndOffsets) {
  Options s;
  s.width = 20;
  Processor p(s);
  Result r = p.Run(L"\u4E00\u4E8C\u4E09\u56DB\u4E94");
  ASSERT_EQ(r.lines.size(), 3u);
  auto* e = p.Enum();
  __MP_LINEINFO line;
  EXPECT_TRUE(e->BeginEnum());
  EXPECT_TRUE(e->MoveToNextLine());
  e->GetCurrentLine(line);
  EXPECT_EQ(line.nTextStart, 0);
  EXPECT_TRUE(e->MoveToNextLine());
  e->GetCurrentLine(line);
  EXPECT_EQ(line.nTextStart, 2);
  __MP_CHARINFO ch;
  // Moving to a line also sets the current character to the first one of that line.
  e->GetCurrentChar(ch);
  EXPECT_EQ(ch.chCode, 0x4E09u);
  EXPECT_TRUE(e->MoveToNextLine());
  EXPECT_FALSE(e->MoveToNextLine());
  e->EndEnum();
  EXPECT_EQ(e->GetCharCount(), 0);
  e->BeginEnum();
  EXPECT_FALSE(e->MoveToNextChar());
}

}  // namespace

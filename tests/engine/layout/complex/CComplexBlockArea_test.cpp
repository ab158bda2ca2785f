// How much of a run one area takes: lines that cross the area's bottom, strict areas with and
// without room below them, first areas; and line heights in a tall font, taken from each
// character's own glyph box.
#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "tests/engine/layout/complex/complex_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Four lines of four letters, each line 10 high.
TEST(ComplexArea, LinesThatCrossTheBottom) {
  struct Case {
    const char* name;
    double height;
    bool strict;
    double extra;
    bool firstArea;
    int result;
    long count;
  };
  const Case kCases[] = {
      {"everything fits", 100, false, -1, false, MP_COMPLEX_DONE, 16},
      {"third line does not fit", 25, false, -1, false, MP_COMPLEX_FULL, 8},
      {"not even the first line fits", 5, false, -1, false, MP_COMPLEX_NO_ROOM, 0},
      {"a first area takes its first line anyway", 5, false, -1, true, MP_COMPLEX_FULL, 4},
      {"extra height counts only in strict areas", 25, false, 10, false, MP_COMPLEX_FULL, 8},
      {"strict: everything fits", 100, true, 0, false, MP_COMPLEX_DONE, 16},
      {"strict: the line crossing the bottom is kept", 25, true, -1, false, MP_COMPLEX_FULL, 12},
      {"strict: it is kept when it ends inside the room below", 25, true, 10, false,
       MP_COMPLEX_FULL, 12},
      {"strict: not when it reaches the room's end", 25, true, 5, false, MP_COMPLEX_FULL, 8},
      {"strict: not without room below", 25, true, 0, false, MP_COMPLEX_FULL, 8},
      {"strict: a first line that does not fit is not kept", 5, true, 0, false, MP_COMPLEX_FULL,
       0},
      {"strict: a first line crossing the bottom is kept", 5, true, -1, false, MP_COMPLEX_FULL,
       4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay(20, c.height);
    lay.proc.SetFirstArea(c.firstArea);
    lay.proc.SetExtraHeight(c.extra);
    EXPECT_EQ(c.result, lay.Run({Text(L"abcdefghijklmnop")}, false, c.strict));
    EXPECT_EQ(c.count, lay.proc.Enumerator()->GetCharCount());
    EXPECT_EQ(static_cast<size_t>(c.count / 4), lay.Lines().size());
    for (size_t i = 0; i < lay.Lines().size(); ++i)
      EXPECT_DOUBLE_EQ(8 + 10.0 * static_cast<double>(i), lay.Lines()[i].dBaseLine);
  }
}

// A strict area is how text flows beside a float: the run continues in the next call.
TEST(ComplexArea, StrictAreaResumesWhereItsLinesEnd) {
  Layout lay(20, 25);
  lay.proc.SetExtraHeight(0);
  const wchar_t* text = L"abcdefghijklmnop";
  ASSERT_EQ(MP_COMPLEX_FULL, lay.Run({Text(text)}, false, true));
  long placed = lay.proc.Enumerator()->GetCharCount();
  ASSERT_EQ(8, placed);
  lay.proc.SetExtraHeight(-1);
  ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(text + placed)}, false, true));
  EXPECT_EQ((std::vector<std::wstring>{L"ijkl", L"mnop"}), lay.LineTexts());
}

// A font taller than one and a half of its size would space every line by its full height; in
// tall-font mode the lines take the ascent and descent of the glyphs they hold (the font's
// character metrics for a glyph without a box) and stack on them.
TEST(ComplexFonts, TallFontLinesFollowTheirGlyphBoxes) {
  struct Line { double ascent, descent, baseline; };
  struct Case { const char* name; double maxAscent; std::vector<Line> lines; };
  const Case kCases[] = {
      {"ordinary font: one line height everywhere", 1.2,
       {{12, -2, 8}, {12, -2, 18}, {12, -2, 28}}},
      {"tall font: each line its glyphs' boxes", 1.6,
       {{8, -2, 8}, {12, -5, 22}, {10, -2, 37}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay;
    lay.engine.maxAscent = c.maxAscent;
    lay.engine.charAscent = 1.0;
    lay.engine.boxes[L'A'] = __MP_BOX{0, -0.2, 1, 1.2};
    lay.engine.boxes[L'g'] = __MP_BOX{0, -0.5, 1, 0.8};
    lay.engine.noBox = {L'x'};
    ASSERT_EQ(MP_COMPLEX_DONE, lay.Run({Text(L"ab\nAg\nxb")}));
    ASSERT_EQ(c.lines.size(), lay.Lines().size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE(i);
      const __MP_LINEINFO& l = lay.Lines()[i];
      EXPECT_DOUBLE_EQ(c.lines[i].ascent, l.dAscent);
      EXPECT_DOUBLE_EQ(c.lines[i].descent, l.dDescent);
      EXPECT_DOUBLE_EQ(c.lines[i].baseline, l.dBaseLine);
    }
  }
}

}  // namespace

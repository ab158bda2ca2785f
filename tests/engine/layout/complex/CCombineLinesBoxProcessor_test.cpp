// Combined lines: where the passage splits, fitting to the room left with a start offset,
// justification, and a passage carried over to the next line of the complex processor.
#include "engine/layout/complex/CCombineLinesBoxProcessor.h"
#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "tests/engine/layout/complex/complex_layout.h"

#include <gtest/gtest.h>

#include <linebreak.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The passage's lines, by the records' baselines.
std::vector<std::wstring> Lines(const std::vector<__MP_COMPLEX_CHARLAYOUTINFO>& recs) {
  // The map sorts by baseline, so lines come out in ascending dY, while characters within a line
  // keep their record order. The keys are exact doubles: characters of one line must share
  // precisely the same dY or they would split into two lines.
  std::map<double, std::wstring> byY;
  for (const auto& r : recs) byY[r.dY].push_back(static_cast<wchar_t>(r.chCode));
  std::vector<std::wstring> out;
  for (const auto& kv : byY) out.push_back(kv.second);
  return out;
}

TEST(CombineLines, SplitAndWidth) {
  struct Case {
    const char* name; const wchar_t* text; int lines; int align; double room;
    std::vector<std::wstring> expect; double width;
  };
  // Each ideograph is 10 wide and each Latin letter 5, so "abcdef" gives 30. Three ideographs can
  // split after the first or the second, both half a character from the middle; the later split
  // gives 2 + 1 and a width of 20. A room of 0 sets no limit, while 15 holds one ideograph per
  // line.
  const Case kCases[] = {
      {"split nearest the middle", L"\u4E00\u4E8C\u4E09\u56DB", 2, 0, 0,
       {L"\u4E00\u4E8C", L"\u4E09\u56DB"}, 20},
      {"the later of two equally near", L"\u4E00\u4E8C\u4E09", 2, 0, 0,
       {L"\u4E00\u4E8C", L"\u4E09"}, 20},
      {"three lines balanced", L"\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D", 3, 0, 0,
       {L"\u4E00\u4E8C", L"\u4E09\u56DB", L"\u4E94\u516D"}, 20},
      {"no break: one line holds all", L"abcdef", 2, 0, 0, {L"abcdef"}, 30},
      {"fitted to a smaller room; the rest waits", L"\u4E00\u4E8C\u4E09\u56DB", 2, 0, 15,
       {L"\u4E00", L"\u4E8C"}, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    init_linebreak();
    FixedEngine engine;
    CMPFontEngineDecorator font;
    // Only addresses are passed along, so the engine and the decorator are declared before the
    // processor and outlive it.
    font.SetCustomFontEngine(&engine);
    CCombineLinesBoxProcessor proc;
    proc.SetCustomFontEngine(&font);
    __MP_BASICATOM a = Atom(c.text);
    __MP_COMPLEXINFO e;
    e.nType = 8;
    e.pAtoms = &a;
    e.nAtomCount = 1;
    e.nLineCount = c.lines;
    __MP_BOX box;
    ASSERT_EQ(MP_BOX_DONE, proc.ProcessCombineLines(e, 0, box, c.align, "zh", c.room, false));
    EXPECT_EQ(c.expect, Lines(proc.Records()));
    // The box is as wide as its widest line, even where the last line is shorter.
    EXPECT_DOUBLE_EQ(c.width, box.dX1 - box.dX0);
  }
}

TEST(CombineLines, JustifiedLinesReachTheBoxWidth) {
  init_linebreak();
  FixedEngine engine;
  CMPFontEngineDecorator font;
  font.SetCustomFontEngine(&engine);
  CCombineLinesBoxProcessor proc;
  proc.SetCustomFontEngine(&font);
  __MP_BASICATOM a = Atom(L"\u4E00\u4E8C\u4E09\u56DB\u4E94");
  __MP_COMPLEXINFO e;
  e.nType = 8;
  e.pAtoms = &a;
  e.nAtomCount = 1;
  __MP_BOX box;
  ASSERT_EQ(MP_BOX_DONE, proc.ProcessCombineLines(e, 0, box, MP_ALIGN_JUSTIFY, "zh", 0, false));
  ASSERT_EQ((std::vector<std::wstring>{L"\u4E00\u4E8C\u4E09", L"\u56DB\u4E94"}),
            Lines(proc.Records()));
  const auto& last = proc.Records().back();
  // Two ideographs need 20, and the spare 10 goes between them, moving the last from 10 to 20.
  EXPECT_DOUBLE_EQ(20, last.dX);  // the second line stretched to the box's 30
  // Record 3 opens the second line, after the three of the first; stretching leaves it at the
  // start.
  EXPECT_DOUBLE_EQ(0, proc.Records()[3].dX);
  e.nType = 6;
  EXPECT_EQ(MP_BOX_WRONGKIND, proc.ProcessCombineLines(e, 0, box, 0, "zh", 0, false));
}

TEST(CombineLines, PassageLongerThanTheRoomContinuesOnTheNextLine) {
  FixedEngine engine;
  // At 30 wide, the two plain characters leave 10, enough for one column of the group: two
  // characters stacked. The other four become two columns, 20 wide, on the next line.
  CComplexBlockProcessor proc(__MP_BOX{0, 0, 30, 200});
  proc.SetCustomFontEngine(&engine);
  CComplexBlockProcessor::InitLineBreak();
  __MP_COMPLEXINFO t;
  t.pszText = L"\u4E00\u4E8C";
  t.font.pszFontName = kFace;
  t.font.dFontSize = 10;
  __MP_BASICATOM a = Atom(L"\u4E09\u56DB\u4E94\u516D\u4E03\u516B");
  __MP_COMPLEXINFO g;
  g.nType = 8;
  g.pAtoms = &a;
  g.nAtomCount = 1;
  g.font = t.font;
  std::vector<__MP_COMPLEXINFO> els = {t, g};
  __MP_CBLOCK_INPUTINFO in{els.data(), 2};
  ASSERT_EQ(MP_COMPLEX_DONE, proc.ProcessText(in, false, false));
  const auto& lines = proc.Enumerator()->Lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(4, lines[0].nCharCount);  // two characters and the group's first two
  EXPECT_EQ(4, lines[1].nCharCount);  // the group's other four
  // 2 plain + 6 grouped: carrying over neither drops nor repeats a character.
  EXPECT_EQ(8, proc.Enumerator()->GetCharCount());
}

}  // namespace

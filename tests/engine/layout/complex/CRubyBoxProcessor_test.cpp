// Ruby boxes: which line is aligned and how, stacking order, count-only, and the records a
// ruby group adds to the complex processor's results.
#include "engine/layout/complex/CRubyBoxProcessor.h"
#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "tests/engine/layout/complex/complex_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Lays out one ruby group, a base atom with an annotation atom, using metrics where an ideograph
// is 10 wide and a Latin letter 5, then checks positions, line order and box size. The fixture
// wires engine to decorator to box processor; a test calls ProcessContent before reading
// Annotation(), Base() and box. The element points at the fixture's own atoms, so a Ruby must not
// be copied. The last test sends a group through the complex processor instead.
struct Ruby {
  FixedEngine engine;
  CMPFontEngineDecorator font;
  CRubyBoxProcessor proc;
  __MP_BASICATOM base, note;
  __MP_COMPLEXINFO e;
  __MP_BOX box;
  Ruby(const wchar_t* b, const wchar_t* n, int align, int position = 1) {
    font.SetCustomFontEngine(&engine);
    proc.SetCustomFontEngine(&font);
    base = Atom(b);
    note = Atom(n);
    e.nType = 6;
    e.pRubyBase = &base;
    e.nRubyBaseCount = 1;
    e.pRubyText = &note;
    e.nRubyTextCount = 1;
    e.nRubyAlign = align;
    e.nRubyPosition = position;
  }
  std::vector<double> Xs(const std::vector<__MP_COMPLEX_CHARLAYOUTINFO>& line) {
    std::vector<double> x;
    for (const auto& r : line) x.push_back(r.dX);
    return x;
  }
};

TEST(RubyBox, TheNarrowerLineIsAligned) {
  struct Case {
    const char* name; const wchar_t* base; const wchar_t* note; int align; bool countOnly;
    std::vector<double> noteX, baseX; double width;
  };
  // Four ideographs make 40 and abc makes 15, leaving 25 spare: centring shifts by 12.5, right
  // alignment by 25, and distributing adds 12.5 after each letter but the last, giving 0, 17.5,
  // 35. With ab the spare 30 is 15 per letter, half on each side: 7.5, then 7.5 + 5 + 15 = 27.5.
  const Case kCases[] = {
      {"centred", L"\u4E00\u4E8C\u4E09\u4E94", L"abc", 0, false, {12.5, 17.5, 22.5},
       {0, 10, 20, 30}, 40},
      {"right", L"\u4E00\u4E8C\u4E09\u4E94", L"abc", 2, false, {25, 30, 35}, {0, 10, 20, 30}, 40},
      {"distributed letters: 0, d/2, d", L"\u4E00\u4E8C\u4E09\u4E94", L"abc", 3, false,
       {0, 17.5, 35}, {0, 10, 20, 30}, 40},
      {"distributed letters, one letter centred", L"\u4E00\u4E8C\u4E09\u4E94", L"a", 3, false,
       {17.5}, {0, 10, 20, 30}, 40},
      {"distributed space: half gaps at the ends", L"\u4E00\u4E8C\u4E09\u4E94", L"ab", 4, false,
       {7.5, 27.5}, {0, 10, 20, 30}, 40},
      {"a wider annotation aligns the base", L"\u4E00", L"abcd", 0, false, {0, 5, 10, 15}, {5},
       20},
      {"count-only moves nothing", L"\u4E00\u4E8C\u4E09\u4E94", L"abc", 3, true, {0, 5, 10},
       {0, 10, 20, 30}, 40},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Ruby r(c.base, c.note, c.align);
    ASSERT_EQ(MP_BOX_DONE, r.proc.ProcessContent(r.e, r.box, c.countOnly));
    // Exact equality works here because the expected positions are multiples of 0.5, which doubles
    // hold exactly.
    EXPECT_EQ(c.noteX, r.Xs(r.proc.Annotation()));
    EXPECT_EQ(c.baseX, r.Xs(r.proc.Base()));
    EXPECT_DOUBLE_EQ(c.width, r.box.dX1 - r.box.dX0);
  }
}

TEST(RubyBox, PositionChoosesTheUpperLine) {
  struct Case { const char* name; int position; bool baseOnTop; };
  const Case kCases[] = {{"position 0: base on top", 0, true},
                         {"position 1: annotation on top", 1, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Ruby r(L"\u4E00", L"a", 0, c.position);
    ASSERT_EQ(MP_BOX_DONE, r.proc.ProcessContent(r.e, r.box, false));
    // Y grows downward, so the smaller dY is the upper line.
    EXPECT_EQ(c.baseOnTop, r.proc.Base()[0].dY < r.proc.Annotation()[0].dY);
    EXPECT_DOUBLE_EQ(20, r.box.dY1 - r.box.dY0);  // two lines of a 10-high font
  }
}

TEST(RubyBox, OtherElementTypesLeaveTheBoxAlone) {
  Ruby r(L"\u4E00", L"a", 0);
  r.e.nType = 7;
  // Known values go in first so that a rewritten right edge would show.
  r.box = __MP_BOX{1, 2, 3, 4};
  EXPECT_EQ(MP_BOX_WRONGKIND, r.proc.ProcessContent(r.e, r.box, false));
  EXPECT_DOUBLE_EQ(3, r.box.dX1);
}

TEST(RubyBox, GroupCountsOneSourceCharacterPerMember) {
  FixedEngine engine;
  CComplexBlockProcessor proc(__MP_BOX{0, 0, 200, 200});
  proc.SetCustomFontEngine(&engine);
  __MP_BASICATOM base = Atom(L"\u4E00\u4E8C"), note = Atom(L"abc");
  __MP_COMPLEXINFO g;
  g.nType = 6;
  g.pRubyBase = &base;
  g.nRubyBaseCount = 1;
  g.pRubyText = &note;
  g.nRubyTextCount = 1;
  g.font = base.font;
  __MP_CBLOCK_INPUTINFO in{&g, 1};
  ASSERT_EQ(MP_COMPLEX_DONE, proc.ProcessText(in, false, false));
  // Two base characters and three annotation letters make five records, and the source count and
  // the line's count include both.
  EXPECT_EQ(5, proc.Enumerator()->GetCharInfosSize());
  EXPECT_EQ(5, proc.Enumerator()->GetCharCount());
  ASSERT_EQ(1u, proc.Enumerator()->Lines().size());
  EXPECT_EQ(5, proc.Enumerator()->Lines()[0].nCharCount);
}

}  // namespace

// Text units and selected pieces: which share a row, where spaces and new lines go, fake-bold
// repeats dropped, hyphenated words joined at a row's end, and merged row boxes.
#include "engine/page/text/CSelText.h"
#include "engine/page/text/CTextUnit.h"
#include "engine/page/text/CXPLText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

/// A measured run: one character per unit of width from x0, ends at each character's end.
std::unique_ptr<XPLTextRun> MakeRun(const wchar_t* text, double x0, double y0, double x1,
                                    double y1) {
  // For "ab" from 10 to 20 each character is 5 wide and the ends are 15 and 20. The ends run along
  // x even when a test uses the run as a vertical one. The width is not divided for an empty text,
  // which would be a division by zero.
  auto run = std::make_unique<XPLTextRun>();
  run->text = text;
  run->box = {x0, y0, x1, y1};
  const double w = run->text.empty() ? 0 : (x1 - x0) / run->text.size();
  for (size_t i = 0; i < run->text.size(); ++i) run->ends.push_back(x0 + w * (i + 1));
  return run;
}

// Pieces are added in reading order, and one call builds the joined text and the boxes under three
// switches. The cases vary gap, row, direction and switches to fix what is put between two
// neighbours.
TEST(CSelTextArray, SpacesNewLinesAndRepeats) {
  struct Piece {
    __DK_BOX box;
    unsigned rotation;
    const wchar_t* text;
  };
  // The three flags go to the call in the order given here, and boxes is the number of boxes
  // expected back, which falls below the number of pieces when they merge or a repeat is dropped.
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    bool spaces, newLines, merge;
    const wchar_t* text;
    unsigned boxes;
  };
  // Two letters over a width of 10 have a mean width of 5, so a space needs a gap above 0.35 x 5 =
  // 1.75: a gap of 2 gets one and a gap of 1 does not. Between rows a new line wins over a space
  // when both are asked for. For the 90 degree pieces the gap is measured along y, from 20 to 22.
  const Case kCases[] = {
      {"gap 2 over 0.35 of mean width 5",
       {{{10, 0, 20, 10}, 0, L"ab"}, {{22, 0, 32, 10}, 0, L"cd"}}, true, false, false, L"ab cd", 2},
      {"gap 1 under it", {{{10, 0, 20, 10}, 0, L"ab"}, {{21, 0, 31, 10}, 0, L"cd"}},
       true, false, false, L"abcd", 2},
      {"fake bold drawn a tenth to the right",
       {{{10, 0, 30, 10}, 0, L"bold"}, {{12, 0, 32, 10}, 0, L"bold"}}, true, true, true, L"bold",
       1},
      {"two rows with new lines", {{{0, 0, 10, 10}, 0, L"ab"}, {{0, 20, 10, 30}, 0, L"cd"}},
       true, true, false, L"ab\ncd", 2},
      {"two rows, spaces only after a letter",
       {{{0, 0, 10, 10}, 0, L"ab"}, {{0, 20, 10, 30}, 0, L"cd"}}, true, false, false, L"ab cd", 2},
      {"two rows of CJK get nothing",
       {{{0, 0, 10, 10}, 0, L"\u4E2D"}, {{0, 20, 10, 30}, 0, L"\u6587"}}, true, false, false,
       L"\u4E2D\u6587", 2},
      {"rows joined bare", {{{0, 0, 10, 10}, 0, L"ab"}, {{0, 20, 10, 30}, 0, L"cd"}},
       false, false, false, L"abcd", 2},
      {"0 and 90 never one row",
       {{{0, 0, 10, 10}, 0, L"ab"}, {{11, 0, 21, 10}, 90, L"cd"}}, true, true, true,
       L"ab\ncd", 2},
      {"close pieces merge into one row box",
       {{{10, 0, 20, 10}, 0, L"ab"}, {{22, 0, 32, 10}, 0, L"cd"}}, false, false, true, L"abcd", 1},
      {"far pieces on a row stay apart",
       {{{10, 0, 20, 10}, 0, L"ab"}, {{60, 0, 70, 10}, 0, L"cd"}}, false, false, true, L"abcd", 2},
      {"vertical gap along y", {{{0, 10, 10, 20}, 90, L"ab"}, {{0, 22, 10, 32}, 90, L"cd"}},
       true, false, false, L"ab cd", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CSelTextArray a;
    for (const Piece& p : c.pieces) a.Add(p.box, p.rotation, p.text);
    const __DK_BOX* boxes = nullptr;
    unsigned count = 0, length = 0;
    const wchar_t* text = nullptr;
    a.GetData(boxes, count, text, length, c.spaces, c.newLines, c.merge);
    ASSERT_NE(nullptr, text);
    // The string is built from pointer and length, so the check also covers the reported length.
    EXPECT_EQ(std::wstring(c.text), std::wstring(text, length));
    EXPECT_EQ(c.boxes, count);
  }
  CSelTextArray empty;
  // All four outputs start with values that are not empty, so the checks show that the call resets
  // them when there are no pieces, rather than leaving them alone.
  const __DK_BOX* boxes = reinterpret_cast<const __DK_BOX*>(1);
  unsigned count = 9, length = 9;
  const wchar_t* text = L"x";
  empty.GetData(boxes, count, text, length, true, true, true);
  EXPECT_EQ(nullptr, boxes);
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(0u, count + length);
}

// The last argument decides whether a repeat is dropped, and leaving it out drops repeats. The
// second piece lies 1 to the right on a width of 10, the same tenth as a fake-bold copy. Calling
// twice on one array also shows that the first call does not use up the pieces.
TEST(CSelTextArray, RepeatsCanBeKept) {
  // Two pieces of one match that look like a fake-bold pair: both characters are kept.
  CSelTextArray a;
  a.Add({10, 0, 20, 10}, 0, L"o");
  a.Add({11, 0, 21, 10}, 0, L"o");
  const __DK_BOX* boxes = nullptr;
  unsigned count = 0, length = 0;
  const wchar_t* text = nullptr;
  a.GetData(boxes, count, text, length, false, false, true, false);
  EXPECT_EQ(std::wstring(L"oo"), std::wstring(text, length));
  a.GetData(boxes, count, text, length, false, false, true);
  EXPECT_EQ(std::wstring(L"o"), std::wstring(text, length));
}

// The second piece sits 1 lower but still on the first row, so the merged box reaches from 0 to 11
// in height and from 10 to 32 in width. The third piece is a row of its own and keeps its own box.
TEST(CSelTextArray, MergedBoxIsTheUnionOfARow) {
  CSelTextArray a;
  a.Add({10, 0, 20, 10}, 0, L"ab");
  a.Add({22, 1, 32, 11}, 0, L"cd");
  a.Add({0, 30, 5, 40}, 0, L"e");
  const __DK_BOX* boxes = nullptr;
  unsigned count = 0, length = 0;
  const wchar_t* text = nullptr;
  a.GetData(boxes, count, text, length, false, false, true);
  ASSERT_EQ(2u, count);
  EXPECT_EQ(10, boxes[0].x0);
  EXPECT_EQ(0, boxes[0].y0);
  EXPECT_EQ(32, boxes[0].x1);
  EXPECT_EQ(11, boxes[0].y1);
  EXPECT_EQ(30, boxes[1].y0);
}

// Whether two runs share a row depends on their boxes and direction, while a repeat also needs
// equal text. Both questions are asked of units without a matrix, so the run boxes count as they
// are.
TEST(CTextUnit, RowsAndRepeats) {
  struct Case {
    const char* name;
    __DK_BOX a, b;
    int dirA, dirB;
    bool sameRow;
  };
  // In the first row the bottoms 10 and 12 differ by 2, within half of the smaller height 9. The
  // small run's bottom is 8 away from the tall one's, yet it counts because it lies inside the
  // tall run's height. For direction 90 the columns are compared across x, so being far apart in y
  // does not matter.
  const Case kCases[] = {
      {"bottoms within half the smaller height", {0, 0, 10, 10}, {20, 3, 30, 12}, 0, 0, true},
      {"small run inside a tall one", {0, 0, 10, 20}, {20, 8, 30, 12}, 0, 0, true},
      {"next line", {0, 0, 10, 10}, {0, 12, 10, 22}, 0, 0, false},
      {"0 and 90", {0, 0, 10, 10}, {0, 0, 10, 10}, 0, 90, false},
      {"columns side by side", {0, 0, 10, 50}, {3, 60, 12, 90}, 90, 90, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto ra = MakeRun(L"ab", c.a.x0, c.a.y0, c.a.x1, c.a.y1);
    auto rb = MakeRun(L"cd", c.b.x0, c.b.y0, c.b.x1, c.b.y1);
    // A unit is given a plain pointer to its run, so the runs are kept in variables that outlive
    // the units.
    CTextUnit a(nullptr, ra.get(), nullptr, c.dirA), b(nullptr, rb.get(), nullptr, c.dirB);
    EXPECT_EQ(c.sameRow, a.IsSameRow(b));
  }
  // The second run is the first moved right by 2, a tenth of its width of 20. The third has the
  // same text but lies clear of it, and the fourth has the second's box but another last letter,
  // so only the second is a repeat.
  auto r1 = MakeRun(L"bold", 10, 0, 30, 10);
  auto r2 = MakeRun(L"bold", 12, 0, 32, 10);
  auto r3 = MakeRun(L"bold", 40, 0, 60, 10);
  auto r4 = MakeRun(L"bolt", 12, 0, 32, 10);
  CTextUnit u1(nullptr, r1.get(), nullptr, 0), u2(nullptr, r2.get(), nullptr, 0);
  CTextUnit u3(nullptr, r3.get(), nullptr, 0), u4(nullptr, r4.get(), nullptr, 0);
  EXPECT_TRUE(u1.IsRepeatOverlap(u2, false));
  EXPECT_FALSE(u1.IsRepeatOverlap(u3, false));
  EXPECT_FALSE(u1.IsRepeatOverlap(u4, false));
}

TEST(CTextUnit, RowsCompareWhereRunsLieOnThePage) {
  // The same run box under two matrices: one moved 500 down. In their own coordinates they
  // coincide; on the page they are two rows.
  auto r1 = MakeRun(L"top", 0, 0, 30, 10);
  auto r2 = MakeRun(L"low", 0, 0, 30, 10);
  __DK_MATRIX down;
  down.f = 500;
  CTextUnit a(nullptr, r1.get(), nullptr, 0), b(nullptr, r2.get(), &down, 0);
  EXPECT_FALSE(a.IsSameRow(b));
  // The bounding box is given in page coordinates, so the run's own top of 0 becomes 500.
  EXPECT_EQ(500, b.GetBoundingRect().y0);
  // A quarter turn makes a left-to-right run read downwards on the page.
  __DK_MATRIX turn;
  // This matrix sends the step (1, 0) to (0, 1), along y. The unit is still created with direction
  // 0, so the 90 checked below must come from the matrix.
  turn.a = 0, turn.b = 1, turn.c = -1, turn.d = 0;
  CTextUnit c(nullptr, r1.get(), &turn, 0);
  EXPECT_EQ(90, c.GetPageDir());
}

// A unit may have to change its text at the end of a row, depending on its neighbours, and within
// a row when the next run is far enough away. The first part covers row ends and the second the
// gap inside a row.
TEST(CTextUnit, TrailingSpacesAndRowEnds) {
  struct Case {
    const char* name;
    const wchar_t* first;
    const wchar_t* previous;  // before first in its row, or null
    const wchar_t* next;      // first of the next row, or null
    const wchar_t* text;
  };
  // A hyphen is dropped only between letters, so "inter-" before "national" loses it, while "a-"
  // before "-b" keeps it and gets no space either. When the run is the hyphen alone, the letter
  // before it has to come from the previous unit. Otherwise a space is added, except between CJK
  // characters, after an existing space or with no next row.
  const Case kCases[] = {
      {"hyphenated word joins", L"inter-", nullptr, L"national", L"inter"},
      {"year then word", L"2008", nullptr, L"was", L"2008 "},
      {"CJK then CJK", L"\u4E2D", nullptr, L"\u6587", L"\u4E2D"},
      {"full stop then word", L"end.", nullptr, L"Next", L"end. "},
      {"hyphen alone after a letter", L"-", L"inter", L"national", L""},
      {"hyphen before a digit-less dash", L"a-", nullptr, L"-b", L"a-"},
      {"no next row", L"word", nullptr, nullptr, L"word"},
      {"ends in a space", L"word ", nullptr, L"next", L"word "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto run = MakeRun(c.first, 0, 0, 60, 10);
    // The previous run lies to the left on the same row and the next one a row lower. Where a case
    // names no neighbour, an empty run is built but a null pointer is passed instead of its unit.
    auto prevRun = MakeRun(c.previous ? c.previous : L"", -60, 0, -5, 10);
    auto nextRun = MakeRun(c.next ? c.next : L"", 0, 20, 60, 30);
    CTextUnit unit(nullptr, run.get(), nullptr, 0);
    CTextUnit previous(nullptr, prevRun.get(), nullptr, 0);
    CTextUnit next(nullptr, nextRun.get(), nullptr, 0);
    unit.AdjustRowEnd(c.previous ? &previous : nullptr, c.next ? &next : nullptr);
    EXPECT_EQ(std::wstring(c.text), unit.GetText());
  }

  auto ab = MakeRun(L"ab", 10, 0, 20, 10);
  auto cd = MakeRun(L"cd", 22, 0, 32, 10);
  CTextUnit a(nullptr, ab.get(), nullptr, 0), b(nullptr, cd.get(), nullptr, 0);
  // The gap from 20 to 22 is above 0.35 of the mean width 5, so a space is added and the call
  // answers true.
  EXPECT_TRUE(a.AdjustTrailingSpace(b));
  EXPECT_EQ(L"ab ", a.GetText());
  // The original length goes on counting only the run's own characters, so the added space can be
  // told apart from real text.
  EXPECT_EQ(2u, a.GetOriginalLength());
  EXPECT_EQ(22, a.GetBoundingRect().x1);  // up to the next run, not past it
  EXPECT_TRUE(a.AdjustTrailingSpace(b));  // once only
  EXPECT_EQ(L"ab ", a.GetText());
  // A gap of 1 stays under the limit of 1.75. A new unit is needed for this, because the earlier
  // one already carries its space.
  auto near = MakeRun(L"cd", 21, 0, 31, 10);
  CTextUnit a2(nullptr, ab.get(), nullptr, 0), c(nullptr, near.get(), nullptr, 0);
  EXPECT_FALSE(a2.AdjustTrailingSpace(c));
  // A vertical unit and a horizontal one are not neighbours on a row, so no space is added
  // although the gap is the same as above.
  CTextUnit v(nullptr, ab.get(), nullptr, 90);
  EXPECT_FALSE(v.AdjustTrailingSpace(b));
}

}  // namespace

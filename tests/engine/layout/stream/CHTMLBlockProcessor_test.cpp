// The HTML processor over the round-metric engine: margins that add up, indents, floats that
// carry several paragraphs, inline pictures that become blocks, the measuring pass and the
// gravity matrices.
#include "engine/layout/stream/CHTMLBlockProcessor.h"
#include "tests/engine/layout/complex/fixed_engine.h"
#include "tests/engine/layout/stream/piece_stream.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using namespace stream_test;

struct Html {
  FixedEngine engine;
  PieceList list;
  IHTMLBlockProcessor* iface = nullptr;
  CHTMLBlockProcessor* proc = nullptr;

  explicit Html(double w = 100, double h = 300) {
    iface = CreateHTMLBlockProcessor(__MP_BOX{0, 0, w, h}, MP_MEASURE_PIXEL, 72, &list,
                                     &PieceList::Read, &engine);
    proc = static_cast<CHTMLBlockProcessor*>(iface);
  }
  ~Html() { EXPECT_EQ(1, DestroyHTMLBlockProcessor(iface)); }
  int Run(std::vector<__MP_CONTENTPIECE> pieces) {
    list.pieces = std::move(pieces);
    list.next = 0;
    return iface->ProcessContent();
  }
  const std::vector<__MP_PIECEATOMINFO>& Atoms() { return proc->Enumerator()->Atoms(); }
  const std::vector<__MP_PIECELINEINFO>& Lines() { return proc->Enumerator()->PieceLines(); }
};

__MP_CONTENTPIECE Para(int pos, const wchar_t* text, double l, double r, double t, double b) {
  __MP_CONTENTPIECE p = Text(pos, text);
  p.dMarginLeft = l;
  p.dMarginRight = r;
  p.dMarginTop = t;
  p.dMarginBottom = b;
  return p;
}

TEST(HTMLBlockProcessor, MarginsAddUpAndIndentsMustFit) {
  struct Case {
    const char* name;
    std::vector<__MP_CONTENTPIECE> pieces;
    std::vector<double> tops, starts;  // of each piece line
  };
  __MP_CONTENTPIECE box = Box(0, 20, 10);
  box.dMarginTop = 7;
  box.dMarginBottom = 3;
  const Case kCases[] = {
      {"the first box gets its top margin", {box}, {0}, {0}},
      {"the first paragraph gets its top margin", {Para(0, L"ab", 0, 0, 5, 0)}, {5}, {0}},
      {"bottom and top margins add", {Para(0, L"ab", 0, 0, 0, 4), Kind(2, 2),
                                      Para(3, L"cd", 0, 0, 6, 0)}, {0, 20}, {0, 0}},
      {"indents that fit", {Para(0, L"ab", 10, 10, 0, 0)}, {0}, {10}},
      {"indents wider than the box are ignored", {Para(0, L"ab", 60, 50, 0, 0)}, {0}, {0}},
      {"indents exactly as wide as the box are ignored", {Para(0, L"ab", 40, 60, 0, 0)}, {0},
       {0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Html h;
    ASSERT_EQ(MP_STREAM_DONE, h.Run(c.pieces));
    ASSERT_EQ(c.tops.size(), h.Lines().size());
    for (size_t i = 0; i < c.tops.size(); ++i) {
      // A box's line includes its margins; its atom starts at the margin.
      double top = h.Lines()[i].nAtomCount == 1 && h.Atoms()[0].nAtomType == 4
                       ? h.Atoms()[0].rcBox.dY0 - 7
                       : h.Lines()[i].dTop;
      EXPECT_DOUBLE_EQ(c.tops[i], top);
      EXPECT_DOUBLE_EQ(c.starts[i], h.Lines()[i].dStartPos);
    }
  }
  Html h;
  ASSERT_EQ(MP_STREAM_DONE, h.Run({box}));
  EXPECT_DOUBLE_EQ(7, h.Atoms()[0].rcBox.dY0);
}

TEST(HTMLBlockProcessor, ParagraphsFlowBesideOneFloat) {
  Html h(100, 300);
  __MP_CONTENTPIECE f = Box(0, 40, 30, 0, MP_ALIGN_LEFT);
  ASSERT_EQ(MP_STREAM_DONE,
            h.Run({f, Para(1, L"ab cd", 0, 0, 0, 0), Kind(6, 2), Para(7, L"ef gh", 0, 0, 0, 0),
                   Kind(12, 2), Para(13, L"ij kl", 0, 0, 0, 0), Kind(18, 2),
                   Para(19, L"mn op", 0, 0, 0, 0)}));
  const auto& lines = h.Lines();
  ASSERT_EQ(5u, lines.size());
  // Three one-line paragraphs beside the float (its bottom at 30), the fourth below it.
  for (size_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(40, lines[i].dStartPos);
    EXPECT_DOUBLE_EQ(10.0 * static_cast<double>(i - 1), lines[i].dTop);
  }
  EXPECT_DOUBLE_EQ(0, lines[4].dStartPos);
  EXPECT_GE(lines[4].dTop, 30 - 1e-9);
  EXPECT_EQ(3, lines[0].nWrapCount);
}

TEST(HTMLBlockProcessor, TallInlinePicturesBecomeBlocks) {
  struct Case {
    const char* name;
    bool textFirst;
    double w, h;
    bool block;
  };
  const Case kCases[] = {
      {"over three fonts tall after text", true, 20, 31, true},
      {"under three fonts tall after text", true, 20, 29, false},
      {"before any text, wider than half the box", false, 60, 10, true},
      {"before any text, tall but narrow", false, 40, 90, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Html h(100, 300);
    std::vector<__MP_CONTENTPIECE> pieces;
    if (c.textFirst) pieces.push_back(Text(0, L"ab"));
    pieces.push_back(Box(2, c.w, c.h, 2));
    if (!c.textFirst) pieces.push_back(Text(3, L"ab"));
    ASSERT_EQ(MP_STREAM_DONE, h.Run(pieces));
    // A block has a piece line of its own holding just the picture.
    bool alone = false;
    size_t first = 0;
    for (const __MP_PIECELINEINFO& l : h.Lines()) {
      if (l.nAtomCount == 1 && h.Atoms()[first].nAtomType == 4) alone = true;
      first += static_cast<size_t>(l.nAtomCount);
    }
    EXPECT_EQ(c.block, alone);
    EXPECT_EQ(c.block ? 2u : 1u, h.Lines().size());
  }
}

TEST(HTMLBlockProcessor, MeasuringKeepsTheCallersBox) {
  Html h(100, 300);
  h.iface->SetBoundingBox(__MP_BOX{0, 0, 80, 300});
  // Latin letters are 5 wide. Each run's widest unbreakable piece (a word with the blank that
  // clings to it: 45 and 55) and the picture with its margins (30) give the least of them;
  // the widest line is the first one, 20 letters.
  __MP_CONTENTPIECE pic = Box(40, 20, 20);
  pic.dMarginLeft = 4;
  pic.dMarginRight = 6;
  h.list.pieces = {Text(0, L"abcdefgh ij klm nopq\nrs"), Kind(23, 5), Text(24, L"tuvwxyzabc de")};
  double narrow = -1, wide = -1;
  __MP_INITIALSTATEPARA state;
  ASSERT_EQ(MP_STREAM_DONE, h.iface->ProcessContentNotForcedBreakLine(state, narrow, wide));
  EXPECT_DOUBLE_EQ(45, narrow);
  EXPECT_DOUBLE_EQ(100, wide);
  h.list.pieces.push_back(pic);
  h.list.next = 0;
  ASSERT_EQ(MP_STREAM_DONE, h.iface->ProcessContentNotForcedBreakLine(state, narrow, wide));
  EXPECT_DOUBLE_EQ(30, narrow);
  EXPECT_DOUBLE_EQ(100, wide);
  // The next layout is back in the caller's 80-wide box.
  EXPECT_DOUBLE_EQ(80, h.proc->LayoutBox().dX1);
  EXPECT_DOUBLE_EQ(300, h.proc->LayoutBox().dY1);
  h.list.next = 0;
  ASSERT_EQ(MP_STREAM_DONE, h.iface->ProcessContent());
  ASSERT_GT(h.Lines().size(), 2u);
  for (const __MP_PIECELINEINFO& l : h.Lines()) EXPECT_LE(l.dEndPos, 80 + 1e-9);
  // Without a callback nothing is measured.
  CHTMLBlockProcessor bare(__MP_BOX{0, 0, 10, 10});
  EXPECT_EQ(MP_STREAM_NOT_READY, bare.ProcessContentNotForcedBreakLine(state, narrow, wide));
}

TEST(HTMLBlockProcessor, GravityToMatrix) {
  struct Case {
    const char* name;
    int gravity, rotation;
    std::vector<double> m;
  };
  const Case kCases[] = {
      {"upright", 0, 0, {1, 0, 0, 1, 0, 0}},
      {"quarter turn", 1, 0, {0, 1, -1, 0, 0, 0}},
      {"half turn", 2, 0, {-1, 0, 0, -1, 0, 0}},
      {"three quarters", 3, 0, {0, -1, 1, 0, 0, 0}},
      {"unknown gravity", 9, 0, {1, 0, 0, 1, 0, 0}},
      {"quarter turn less a quarter", 1, 90, {1, 0, 0, 1, 0, 0}},
      {"a rotation that is no quarter", 1, 45, {1, 0, 0, 1, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CHTMLBlockLayoutEnumerator en;
    en.SetRotation(c.rotation);
    __MP_MATRIX m = en.GravityToMatrix(c.gravity);
    EXPECT_EQ(c.m, (std::vector<double>{m.dA, m.dB, m.dC, m.dD, m.dE, m.dF}));
  }
  CHTMLBlockLayoutEnumerator en;
  EXPECT_EQ(0.0, en.GetLayoutHeight());
}

TEST(HTMLBlockProcessor, TallBoxDoesNotOverflow) {
  // The EPUB driver lays a chapter out in a box as tall as a double goes, with its own CJK
  // environment.
  Html h(100, 300);
  h.iface->SetBoundingBox(__MP_BOX{0, 0, 100, std::numeric_limits<double>::max()});
  h.iface->SetCJKLayoutEnvironment(13);
  ASSERT_EQ(MP_STREAM_DONE, h.Run({Para(0, L"one paragraph", 0, 0, 5, 5), Box(13, 20, 20),
                                   Para(14, L"and another", 0, 0, 5, 5)}));
  ASSERT_EQ(3u, h.Lines().size());
  EXPECT_LT(h.Lines().back().dBottom, 200);
  EXPECT_DOUBLE_EQ(h.Lines().back().dBottom, h.proc->Enumerator()->GetLayoutHeight());
}

}  // namespace

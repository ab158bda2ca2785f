// The stream processor over a caller's engine of round metrics (a CJK character one font size
// wide, a Latin one half, lines one size tall): refusals and broken pieces, stacking and
// scaling of boxes, vertical boxes, text beside floats, count-only areas and the page-by-page
// resume of a long stream.
#include "engine/layout/core/MPInitialize.h"
#include "engine/layout/stream/CStreamBlockProcessor.h"
#include "tests/engine/layout/complex/fixed_engine.h"
#include "tests/engine/layout/stream/piece_stream.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace stream_test {
const wchar_t kFace[] = L"fixed";
}

namespace {

using namespace stream_test;

// Holds a processor with the engine and the piece list it reads from. Both are handed over by
// address; the destructor body destroys the processor while they still exist.
struct Layout {
  FixedEngine engine;
  PieceList list;
  IStreamBlockProcessor* iface = nullptr;
  CStreamBlockProcessor* proc = nullptr;
  int result = 0;

  explicit Layout(double w = 100, double h = 200, MP_DIRECTION_TYPE d = MP_DIRECTION_HORIZONTAL) {
    iface = CreateStreamBlockProcessor(__MP_BOX{0, 0, w, h}, MP_MEASURE_PIXEL, 72, &list,
                                       &PieceList::Read, &engine);
    proc = static_cast<CStreamBlockProcessor*>(iface);
    proc->SetLayoutDirection(d);
  }
  ~Layout() { EXPECT_EQ(1, DestroyStreamBlockProcessor(iface)); }
  int Run(std::vector<__MP_CONTENTPIECE> pieces) {
    list.pieces = std::move(pieces);
    list.next = 0;
    result = iface->ProcessContent();
    return result;
  }
  const std::vector<__MP_PIECEATOMINFO>& Atoms() { return proc->Enumerator()->Atoms(); }
  const std::vector<__MP_PIECELINEINFO>& Lines() { return proc->Enumerator()->PieceLines(); }
};

// Lines that share some width never share height.
void ExpectNoOverlap(const std::vector<__MP_PIECELINEINFO>& lines) {
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const __MP_PIECELINEINFO &a = lines[i], &b = lines[j];
      // The tolerance lets lines touch: one ending at 10 and the next starting at 10 do not
      // overlap.
      bool across = a.dStartPos < b.dEndPos - 1e-6 && b.dStartPos < a.dEndPos - 1e-6;
      bool down = a.dTop < b.dBottom - 1e-6 && b.dTop < a.dBottom - 1e-6;
      EXPECT_FALSE(across && down) << "lines " << i << " and " << j << " overlap";
    }
}

TEST(StreamBlockProcessor, RefusalsAndBrokenPieces) {
  // Static, like the records after it, because the pieces in the cases hold pointers to them.
  static const wchar_t kShort[] = L"ab";
  static __MP_BASICATOM item;
  static __MP_COMBINELINESGROUP overConsumed;
  overConsumed.pItems = &item;
  overConsumed.nCount = 1;
  overConsumed.nConsumed = 2;
  static __MP_HORINVERGROUP negative;
  negative.nCount = -1;
  // Takes a good piece by value and spoils one field, so each case fails for a single reason. The
  // lambdas capture nothing, which lets them pass as plain function pointers.
  auto with = [](__MP_CONTENTPIECE p, void (*f)(__MP_CONTENTPIECE&)) {
    f(p);
    return p;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  (void)nan;
  struct Case {
    const char* name;
    double w, h;
    std::vector<__MP_CONTENTPIECE> pieces;
    int expect;
    int calls;  // -1: any
  };
  // An area without size is refused before the first read (0 calls), a first piece of kind 2, 5 or
  // 9 ends the run with nothing laid out, and a malformed piece gives MP_STREAM_NOT_READY.
  // Malformed pieces are caught as they are read, so the last case makes a second call and keeps
  // the three atoms of the good text.
  const Case kCases[] = {
      {"callback answers false at once", 100, 200, {}, MP_STREAM_NOTHING, 1},
      {"zero width", 0, 200, {Text(0, L"abc")}, MP_STREAM_NOT_READY, 0},
      {"zero height", 100, 0, {Text(0, L"abc")}, MP_STREAM_NOT_READY, 0},
      {"a kind-2 piece first", 100, 200, {Kind(0, 2), Text(1, L"abc")}, MP_STREAM_NOTHING, 1},
      {"a kind-5 piece first", 100, 200, {Kind(0, 5), Text(1, L"abc")}, MP_STREAM_NOTHING, 1},
      {"a kind-9 piece first", 100, 200, {Kind(0, 9), Text(1, L"abc")}, MP_STREAM_NOTHING, 1},
      {"a length past the text", 100, 200,
       {with(Text(0, kShort), [](__MP_CONTENTPIECE& p) { p.nTextLen = 40; })},
       MP_STREAM_NOT_READY, 1},
      {"a length below -1", 100, 200,
       {with(Text(0, kShort), [](__MP_CONTENTPIECE& p) { p.nTextLen = -7; })},
       MP_STREAM_NOT_READY, 1},
      {"a negative font size", 100, 200, {Text(0, L"abc", -10)}, MP_STREAM_NOT_READY, 1},
      {"a NaN margin", 100, 200,
       {with(Box(0, 10, 10), [](__MP_CONTENTPIECE& p) {
         p.dMarginTop = std::numeric_limits<double>::quiet_NaN();
       })},
       MP_STREAM_NOT_READY, 1},
      {"a negative margin", 100, 200,
       {with(Box(0, 10, 10), [](__MP_CONTENTPIECE& p) { p.dMarginLeft = -3; })},
       MP_STREAM_NOT_READY, 1},
      {"an infinite object", 100, 200,
       {with(Box(0, 10, 10), [](__MP_CONTENTPIECE& p) {
         p.rcObject.dY1 = std::numeric_limits<double>::infinity();
       })},
       MP_STREAM_NOT_READY, 1},
      {"an object turned inside out", 100, 200,
       {with(Box(0, 10, 10), [](__MP_CONTENTPIECE& p) { p.rcObject.dX1 = -5; })},
       MP_STREAM_NOT_READY, 1},
      {"a group without its record", 100, 200, {Kind(0, 6)}, MP_STREAM_NOT_READY, 1},
      {"a group count below zero", 100, 200,
       {with(Kind(0, 7), [](__MP_CONTENTPIECE& p) { p.pGroup = &negative; })},
       MP_STREAM_NOT_READY, 1},
      {"more consumed than the group holds", 100, 200,
       {with(Kind(0, 8), [](__MP_CONTENTPIECE& p) { p.pGroup = &overConsumed; })},
       MP_STREAM_NOT_READY, 1},
      {"a broken piece after good text keeps the text", 100, 200,
       {Text(0, L"abc"), Text(3, L"d", -1)}, MP_STREAM_NOT_READY, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout l(c.w, c.h);
    EXPECT_EQ(c.expect, l.Run(c.pieces));
    if (c.calls >= 0) {
      EXPECT_EQ(c.calls, l.list.calls);
    }
    if (c.calls == 0) continue;
    ASSERT_NE(nullptr, l.iface->GetLayoutEnumerator());
    if (c.expect == MP_STREAM_NOTHING || c.calls == 1) {
      EXPECT_TRUE(l.Atoms().empty());
    } else {
      EXPECT_EQ(3u, l.Atoms().size());  // the good text before the broken piece
    }
  }
  // Without a callback nothing is read and no enumerator exists.
  CStreamBlockProcessor bare(__MP_BOX{0, 0, 100, 100});
  EXPECT_EQ(MP_STREAM_NOT_READY, bare.ProcessContent());
  EXPECT_EQ(nullptr, bare.GetLayoutEnumerator());
}

TEST(StreamBlockProcessor, BoxesStackAndScale) {
  struct Case {
    const char* name;
    std::vector<__MP_CONTENTPIECE> pieces;
    int expect;
    size_t atoms;
    __MP_BOX last;  // the last atom's box
  };
  auto margins = [](__MP_CONTENTPIECE p, double l, double r, double t, double b) {
    p.dMarginLeft = l;
    p.dMarginRight = r;
    p.dMarginTop = t;
    p.dMarginBottom = b;
    return p;
  };
  // Scaling takes the smaller ratio: 400 x 300 in 100 x 200 gives 0.25 against 0.67, hence 100 x
  // 75; 150 x 800 gives 0.67 against 0.25, hence 37.5 x 200. A box too tall is scaled only as the
  // first item; later it fills the area and is not laid out. Between boxes the larger margin
  // counts: 10 + max(3, 5) = 15. Centring 10 + 20 + 30 leaves 40 free, so the box starts at 20 +
  // 10 = 30.
  const Case kCases[] = {
      {"the first item gets no top spacing", {margins(Box(0, 20, 10), 0, 0, 7, 3)},
       MP_STREAM_DONE, 1, {0, 0, 20, 10}},
      {"the next box takes the larger spacing",
       {margins(Box(0, 20, 10), 0, 0, 0, 3), margins(Box(1, 20, 10), 0, 0, 5, 0)},
       MP_STREAM_DONE, 2, {0, 15, 20, 25}},
      {"an over-tall first box is scaled to the height", {Box(0, 50, 400)}, MP_STREAM_DONE, 1,
       {0, 0, 25, 200}},
      {"the same box later fills the area", {Box(0, 20, 10), Box(1, 50, 400)}, MP_STREAM_FULL, 1,
       {0, 0, 20, 10}},
      {"too wide scales by the width", {Box(0, 400, 40)}, MP_STREAM_DONE, 1, {0, 0, 100, 10}},
      {"too wide and tall: the width limits more", {Box(0, 400, 300)}, MP_STREAM_DONE, 1,
       {0, 0, 100, 75}},
      {"too wide and tall: the height limits more", {Box(0, 150, 800)}, MP_STREAM_DONE, 1,
       {0, 0, 37.5, 200}},
      {"right aligned keeps its right margin out", {margins(Box(0, 20, 10, 1, 1), 4, 6, 0, 0)},
       MP_STREAM_DONE, 1, {80, 0, 100, 10}},
      {"centred between its margins", {margins(Box(0, 20, 10, 1, 2), 10, 30, 0, 0)},
       MP_STREAM_DONE, 1, {30, 0, 50, 10}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout l(100, 200);
    EXPECT_EQ(c.expect, l.Run(c.pieces));
    ASSERT_EQ(c.atoms, l.Atoms().size());
    const __MP_BOX& b = l.Atoms().back().rcBox;
    EXPECT_DOUBLE_EQ(c.last.dX0, b.dX0);
    EXPECT_DOUBLE_EQ(c.last.dY0, b.dY0);
    EXPECT_DOUBLE_EQ(c.last.dX1, b.dX1);
    EXPECT_DOUBLE_EQ(c.last.dY1, b.dY1);
    EXPECT_EQ(4, l.Atoms().back().nAtomType);
    EXPECT_EQ(static_cast<long>(c.atoms), l.proc->Enumerator()->GetAtomCount());
  }
}

TEST(StreamBlockProcessor, VerticalBoxTurnsItsMargins) {
  Layout l(100, 200, MP_DIRECTION_VERTICAL);
  __MP_CONTENTPIECE p = Box(5, 30, 40, 1, MP_ALIGN_JUSTIFY);
  p.dMarginLeft = 1;
  p.dMarginRight = 2;
  p.dMarginTop = 3;
  p.dMarginBottom = 4;
  ASSERT_EQ(MP_STREAM_DONE, l.Run({p}));
  // The matrix takes a layout point (x, y) to (100 - y, x) on the page: 100 is the width of the
  // area, and lines stack from its right edge.
  __MP_MATRIX m = l.proc->Enumerator()->GetTransformMatrix();
  EXPECT_EQ((std::vector<double>{0, 1, -1, 0, 100, 0}),
            (std::vector<double>{m.dA, m.dB, m.dC, m.dD, m.dE, m.dF}));
  ASSERT_EQ(1u, l.Atoms().size());
  const __MP_PIECEATOMINFO& a = l.Atoms()[0];
  // Left becomes the old top, top the old right, right the old bottom, bottom the old left;
  // the extent swaps.
  EXPECT_EQ(3, a.nGravity);
  // Along the line: the turned left margin 3, then the height 40, ending at 43; with the turned
  // right margin 4 the line ends at 47.
  EXPECT_DOUBLE_EQ(3, a.rcBox.dX0);
  EXPECT_DOUBLE_EQ(43, a.rcBox.dX1);
  EXPECT_DOUBLE_EQ(0, a.rcBox.dY0);
  EXPECT_DOUBLE_EQ(30, a.rcBox.dY1);
  const __MP_PIECELINEINFO& line = l.Lines()[0];
  EXPECT_EQ(5, line.nTextPos);
  EXPECT_DOUBLE_EQ(0, line.dStartPos);
  EXPECT_DOUBLE_EQ(47, line.dEndPos);
  // Across the line: the turned top margin 2 lies above the area, since the first item gets no
  // spacing, and the width 30 plus the turned bottom margin 1 gives 31.
  EXPECT_DOUBLE_EQ(-2, line.dTop);
  EXPECT_DOUBLE_EQ(31, line.dBottom);
}

TEST(StreamBlockProcessor, TextBesideAFloat) {
  // 30 + 5 of float leave 65: six CJK characters a line beside it (four after the indent of
  // the paragraph's first line), ten below; three lines pass the float's bottom.
  static const wchar_t kLong[] =
      L"\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00"
      L"\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00"
      L"\u4e00\u4e00\u4e00\u4e00";
  // The 16 characters before the line feed fill the three lines beside the float exactly, 4 + 6 +
  // 6. The line feed therefore falls where the float ends, and the 12 that follow open a paragraph
  // with its indent of 20.
  static const wchar_t kBreakAtNewline[] =
      L"\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00"
      L"\u4e00\u4e00\u4e00\u4e00\n\u4e8c\u4e8c\u4e8c\u4e8c\u4e8c\u4e8c"
      L"\u4e8c\u4e8c\u4e8c\u4e8c\u4e8c\u4e8c";
  struct Case {
    const char* name;
    const wchar_t* text;
    bool indentBelow;  // the first line below the float starts a paragraph
  };
  const Case kCases[] = {
      {"the break falls inside a paragraph", kLong, false},
      {"the break falls on a new line", kBreakAtNewline, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout l(100, 200);
    __MP_CONTENTPIECE f = Box(0, 30, 25, 0, MP_ALIGN_LEFT);
    f.dMarginRight = 5;
    f.dMarginTop = 4;  // above the area: the first item gets no spacing
    __MP_CONTENTPIECE t = Text(1, c.text);
    // In font sizes: 2 x 10 = 20, which leaves 45 of 65 on the first line, room for four
    // characters.
    t.dParaFirstLineIndent = 2;
    ASSERT_EQ(MP_STREAM_DONE, l.Run({f, t}));
    const auto& lines = l.Lines();
    ASSERT_GE(lines.size(), 5u);
    int beside = 0;
    EXPECT_DOUBLE_EQ(0, lines[1].dTop);
    for (size_t i = 1; i < lines.size(); ++i) {
      // Lines beside the float start at 0, 10 and 20; the third reaches to 30, past the bottom at
      // 25, but started above it.
      if (lines[i].dTop < 25) {
        ++beside;
        EXPECT_GE(lines[i].dStartPos, 35 - 1e-9);
      } else {
        EXPECT_GE(lines[i].dTop, 25 - 1e-9);
      }
    }
    EXPECT_EQ(3, beside);
    // The float's own piece line records how many lines run beside it.
    EXPECT_EQ(beside, lines[0].nWrapCount);
    // lines[0] belongs to the float, hence the 1. The indent is expected here only if a paragraph
    // begins; a paragraph cut by the float goes on at 0.
    const __MP_PIECELINEINFO& below = lines[1 + static_cast<size_t>(beside)];
    EXPECT_DOUBLE_EQ(c.indentBelow ? 20 : 0, below.dStartPos);
    ExpectNoOverlap(lines);
    // Every character once, in order, after the float's own atom.
    for (size_t i = 0; i < l.Atoms().size(); ++i)
      EXPECT_EQ(static_cast<int>(i), l.Atoms()[i].nTextPos);
  }
}

TEST(StreamBlockProcessor, FloatAsWideAsTheAreaPushesEveryRunBelow) {
  Layout l(100, 300);
  // Takes the full width, so no line fits beside it. Text has to start at 34 or lower, the height
  // 30 plus the bottom margin 4, and the wrap count stays 0.
  __MP_CONTENTPIECE f = Box(0, 100, 30, 0, MP_ALIGN_LEFT);
  f.dMarginBottom = 4;
  ASSERT_EQ(MP_STREAM_DONE,
            l.Run({f, Text(1, L"first paragraph of several words here"), Kind(38, 5),
                   Text(39, L"second paragraph follows it without overlap")}));
  const auto& lines = l.Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(0, lines[0].nWrapCount);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i].dTop, 34 - 1e-9);
  ExpectNoOverlap(lines);
}

TEST(StreamBlockProcessor, CountOnlyKeepsTheCountWithoutGeometry) {
  std::vector<__MP_CONTENTPIECE> pieces = {Text(0, L"some words to lay out in lines"),
                                           Box(30, 20, 20), Text(31, L"and more words")};
  Layout full(60, 200);
  ASSERT_EQ(MP_STREAM_DONE, full.Run(pieces));
  Layout count(60, 200);
  // Filled by hand, because Run calls ProcessContent, which takes no count-only flag.
  count.list.pieces = pieces;
  __MP_INITIALSTATEPARA state;
  ASSERT_EQ(MP_STREAM_DONE, count.iface->ProcessContentEx(state, true));
  EXPECT_EQ(full.proc->Enumerator()->GetAtomCount(), count.proc->Enumerator()->GetAtomCount());
  EXPECT_TRUE(count.Lines().empty());
  for (const __MP_PIECEATOMINFO& a : count.Atoms())
    if (a.nAtomType == 0) {
      EXPECT_EQ(0u, a.chCode);
    }
}

TEST(StreamBlockProcessor, EnumeratorStepsByAtomAndByLine) {
  // Ten characters of 5 fill a line exactly: "aaaa bbbb " takes positions 10 to 19, "cccc" starts
  // at 20 and the picture at 24 has a line of its own.
  Layout l(50, 200);
  ASSERT_EQ(MP_STREAM_DONE, l.Run({Text(10, L"aaaa bbbb cccc"), Box(24, 10, 10)}));
  CStreamBlockLayoutEnumerator* en = l.proc->Enumerator();
  ASSERT_EQ(3, en->GetLineCount());
  en->BeginEnum();
  std::vector<int> starts;
  __MP_PIECELINEINFO line;
  while (en->MoveToNextPieceLine()) {
    __MP_PIECEATOMINFO a;
    en->GetCurrentAtom(a);
    en->GetCurrentPieceLine(line);
    // Moving to a line also moves the atom cursor to its first atom, and both carry the same
    // position.
    EXPECT_EQ(line.nTextPos, a.nTextPos);
    starts.push_back(a.nTextPos);
  }
  EXPECT_EQ((std::vector<int>{10, 20, 24}), starts);
  en->BeginEnum();
  long n = 0;
  while (en->MoveToNextAtom()) ++n;
  EXPECT_EQ(static_cast<long>(l.Atoms().size()), n);
}

// Keeps the library initialised for the life of the test that hyphenates; MP_Destroy is called
// only if initialising worked.
struct Library {
  bool ok = false;
  Library() {
    std::string dir = qx::test::SourceDir() + "/engine/resources";
    ok = MP_Initialize(std::wstring(dir.begin(), dir.end()).c_str()) == 1;
  }
  ~Library() {
    if (ok) MP_Destroy();
  }
};

// The hyphen ends its line, so it keeps the position of the character before it.
TEST(StreamBlockProcessor, GeneratedHyphenTakesThePreviousPosition) {
  Library lib;
  ASSERT_TRUE(lib.ok);
  Layout l(50, 200);
  l.proc->SetHyphenationLanguage(MP_HYPHENATION_ENGLISH);
  // "ab cd " takes positions 100 to 105 and 30 of the 50. Of the long word, "hy" (106 and 107) and
  // the hyphen go into the rest, so the next line starts at 108.
  __MP_CONTENTPIECE t = Text(100, L"ab cd hyphenation");
  t.nParaAlign = MP_ALIGN_JUSTIFY;
  ASSERT_EQ(MP_STREAM_DONE, l.Run({t}));
  const auto& lines = l.Lines();
  ASSERT_EQ(2u, lines.size());
  const __MP_PIECEATOMINFO& hyphen = l.Atoms()[static_cast<size_t>(lines[0].nAtomCount - 1)];
  ASSERT_EQ(static_cast<uint32_t>('-'), hyphen.chCode);
  const __MP_PIECEATOMINFO& next = l.Atoms()[static_cast<size_t>(lines[0].nAtomCount)];
  EXPECT_EQ(108, next.nTextPos);
  EXPECT_EQ(107, hyphen.nTextPos);
  EXPECT_EQ(next.nTextPos, lines[1].nTextPos);
  // The text has 17 characters; the generated hyphen is not counted, so the count can still serve
  // as a distance in the source.
  EXPECT_EQ(17, l.proc->Enumerator()->GetAtomCount());
}

// A long stream of CJK and Latin paragraphs with pictures, laid out page by page: the pages
// together hold every character once and in order, as one unbounded area does.
std::vector<std::wstring> MakeTexts() {
  std::vector<std::wstring> texts;
  // A fixed seed gives the same texts in each run, so a failure can be repeated.
  unsigned seed = 12345;
  // Unsigned arithmetic may wrap. The upper bits are used because the low bits of such a generator
  // repeat after a few steps.
  auto rnd = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < 300; ++i) {
    std::wstring s;
    int n = 3 + static_cast<int>(rnd() % 40);
    for (int k = 0; k < n; ++k) {
      unsigned r = rnd() % 10;
      if (r < 4) s.push_back(static_cast<wchar_t>(0x4e00 + rnd() % 200));
      else if (r < 5) s.push_back(L' ');
      else s.push_back(static_cast<wchar_t>('a' + rnd() % 26));
    }
    // About one text in three ends its paragraph; the others run on into the next piece.
    if (rnd() % 3 == 0) s.push_back(L'\n');
    texts.push_back(s);
  }
  return texts;
}

// The pieces point into texts and into the static group, so texts must outlive the result.
// Positions run on without a hole: a text takes its length, a picture 1, a group its 60
// characters, which lets the caller expect each number once.
std::vector<__MP_CONTENTPIECE> MakeStream(const std::vector<std::wstring>& texts,
                                          bool combined) {
  // Longer than a line holds: the group is set over several lines and pages.
  static const std::wstring kCombined(60, L'\u4e09');
  static __MP_BASICATOM items[1];
  items[0].pszText = kCombined.c_str();
  items[0].font.pszFontName = kFace;
  items[0].font.dFontSize = 10;
  static __MP_COMBINELINESGROUP group;
  group.pItems = items;
  group.nCount = 1;
  group.nLineCount = 2;
  std::vector<__MP_CONTENTPIECE> pieces;
  int pos = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (combined && i % 10 == 3) {
      __MP_CONTENTPIECE g = Kind(pos, 8);
      g.pGroup = &group;
      pieces.push_back(g);
      pos += 60;
      continue;
    }
    if (i % 25 == 7) {
      // i % 50 is 7 or 32 here: the first gives a float 47 wide, the other a stacked picture 72
      // wide.
      pieces.push_back(Box(pos, 40 + static_cast<double>(i % 50), 30, i % 50 == 7 ? 0 : 1));
      pos += 1;
      continue;
    }
    __MP_CONTENTPIECE t = Text(pos, texts[i].c_str());
    t.nTextLen = static_cast<int>(texts[i].size());
    pieces.push_back(t);
    pos += t.nTextLen;
  }
  return pieces;
}

// Appends to out, so the positions of successive pages gather in one list.
std::vector<int> RealPositions(const std::vector<__MP_PIECEATOMINFO>& atoms, size_t from,
                               std::vector<int>* out) {
  for (size_t i = from; i < atoms.size(); ++i) {
    bool generated = atoms[i].nAtomType == 0 && atoms[i].chCode == '-' && i + 1 < atoms.size() &&
                     atoms[i + 1].nTextPos == atoms[i].nTextPos;
    if (!generated) out->push_back(atoms[i].nTextPos);
  }
  return *out;
}

TEST(StreamBlockProcessor, PagesResumeWhereTheLastOneStopped) {
  const std::vector<std::wstring> texts = MakeTexts();
  struct Case {
    const char* name;
    MP_DIRECTION_TYPE direction;
    bool combined;
  };
  const Case kCases[] = {{"horizontal", MP_DIRECTION_HORIZONTAL, false},
                         {"vertical", MP_DIRECTION_VERTICAL, false},
                         {"with combined lines", MP_DIRECTION_HORIZONTAL, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FixedEngine engine;
    ResumingStream stream;
    stream.pieces = MakeStream(texts, c.combined);
    const int total = stream.pieces.back().nTextPos + ResumingStream::Size(stream.pieces.back());
    std::unique_ptr<CStreamBlockProcessor> proc(new CStreamBlockProcessor(__MP_BOX{0, 0, 120, 150}));
    proc->SetCustomFontEngine(&engine);
    proc->SetLayoutDirection(c.direction);
    proc->SetReadContentStreamProc(&stream, &ResumingStream::Read);
    std::vector<int> paged;
    int pages = 0, r = MP_STREAM_FULL;
    __MP_INITIALSTATEPARA state;
    while (r == MP_STREAM_FULL && pages < 2000) {
      // Reading resumes at the position where the previous page stopped, which may lie inside a
      // piece.
      stream.Rewind(stream.start);
      r = proc->ProcessContentEx(state, false);
      ASSERT_TRUE(r == MP_STREAM_DONE || r == MP_STREAM_FULL) << r << " on page " << pages;
      // Counts the positions laid out on this page, so start plus this is where the next page
      // begins; 0 would repeat the same page for ever.
      long laid = proc->Enumerator()->GetAtomCount();
      ASSERT_GT(laid, 0) << "page " << pages << " made no progress";
      // The atoms are read from index 0 on each page, because a new call replaces those of the one
      // before.
      RealPositions(proc->Enumerator()->Atoms(), 0, &paged);
      // The next page starts a paragraph only where this one ended one.
      int next = stream.start + static_cast<int>(laid);
      // Stays true when the page ends after a picture or a group. If it ends inside or at the end
      // of a text, the character before next decides: a line feed starts a paragraph, any other
      // continues it.
      state.bNewParagraph = true;
      for (const __MP_CONTENTPIECE& p : stream.pieces)
        if (p.nPieceType == 0 && p.nTextPos < next && next <= p.nTextPos + p.nTextLen)
          state.bNewParagraph = p.pszText[next - p.nTextPos - 1] == L'\n';
      stream.start = next;
      ++pages;
    }
    EXPECT_EQ(MP_STREAM_DONE, r);
    EXPECT_GT(pages, 20);
    // Some pages ended inside a combined-lines group and the next resumed from its record.
    if (c.combined) {
      EXPECT_GT(stream.resumed.size(), 0u);
    }
    std::vector<int> expect;
    // Comparing with 0 to total - 1 in order catches a character that is lost, doubled or out of
    // place at a page break.
    for (int i = 0; i < total; ++i) expect.push_back(i);
    EXPECT_EQ(expect, paged);
    // One unbounded area holds the same characters.
    stream.Rewind(0);
    // Only the direction in which lines stack is opened up: x for vertical text, y for horizontal.
    // The line length stays 150 or 120 as on the pages.
    proc->SetBoundingBox(c.direction == MP_DIRECTION_VERTICAL ? __MP_BOX{0, 0, 1e9, 150}
                                                              : __MP_BOX{0, 0, 120, 1e9});
    ASSERT_EQ(MP_STREAM_DONE, proc->ProcessContent());
    std::vector<int> whole;
    RealPositions(proc->Enumerator()->Atoms(), 0, &whole);
    EXPECT_EQ(expect, whole);
  }
}

TEST(StreamBlockProcessor, SkipProcessedAtomsFromTheRun) {
  static const wchar_t kLine[] = L"abc\ndef";
  static __MP_BASICATOM items[2];
  items[0].pszText = L"xy";
  items[1].nKind = 4;
  struct Case {
    const char* name;
    int kind;
    long skip;
    size_t left;      // pieces left in the run
    int firstPos;     // position of the first one left
    bool newline;
    int consumed;     // combined lines: what the group records
  };
  // The text covers positions 0 to 6, with the line feed at 3, and the second piece starts at 7.
  // Skipping 2 or 4 cuts the text; 7 removes it. The group adds 3 positions, two letters and one
  // item of kind 4: skipping 9 leaves it with 2 consumed, skipping 10 removes it.
  const Case kCases[] = {
      {"inside a text", 0, 2, 2, 2, false, 0},
      {"just after a new line", 0, 4, 2, 4, true, 0},
      {"a whole text ending the run's first piece", 0, 7, 1, 7, false, 0},
      {"into a combined-lines group", 8, 9, 1, 9, false, 2},
      {"a whole ruby group", 6, 10, 0, 0, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CStreamBlockProcessor proc(__MP_BOX{0, 0, 100, 100});
    // Built anew for each case, since skipping writes into the combined group's record.
    __MP_RUBYGROUP ruby;
    ruby.pBase = items;
    ruby.nBaseCount = 2;
    ruby.pRuby = items;
    ruby.nRubyCount = 0;
    __MP_COMBINELINESGROUP combined;
    combined.pItems = items;
    combined.nCount = 2;
    std::vector<__MP_CONTENTPIECE>& run = proc.Core().MutableRun();
    run.clear();
    __MP_CONTENTPIECE t = Text(0, kLine);
    t.nTextLen = 7;
    run.push_back(t);
    __MP_CONTENTPIECE g = Kind(7, c.kind == 0 ? 1 : c.kind);
    g.pGroup = c.kind == 8 ? static_cast<void*>(&combined) : static_cast<void*>(&ruby);
    run.push_back(g);
    // Starts as the opposite of what is expected, so a call that leaves it untouched fails.
    bool newline = !c.newline;
    proc.Core().SkipProcessedAtoms(c.skip, &newline);
    EXPECT_EQ(c.newline, newline);
    ASSERT_EQ(c.left, run.size());
    if (c.left) {
      EXPECT_EQ(c.firstPos, run.front().nTextPos);
    }
    if (c.kind == 8) {
      // The group stays in the run; nConsumed tells how many of its positions are done.
      EXPECT_EQ(c.consumed, combined.nConsumed);
    }
  }
}

}  // namespace

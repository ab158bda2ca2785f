// The complex processor over content pieces, the stream and HTML processors' input: each piece
// lays out as the element it stands for, only the fields of its kind count, unreadable pieces
// give no text, and every call starts afresh.
#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "tests/engine/layout/complex/complex_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A null text gives length 0, which makes this the base for the other kinds as well. The text is
// borrowed, so it must outlive the layout call.
__MP_CONTENTPIECE TextPiece(const wchar_t* text) {
  __MP_CONTENTPIECE p;
  p.nPieceType = 0;
  p.pszText = text;
  p.nTextLen = text ? static_cast<int>(std::char_traits<wchar_t>::length(text)) : 0;
  p.font.pszFontName = kFace;
  p.font.dFontSize = 10;
  p.nParaAlign = MP_ALIGN_LEFT;
  p.dTabWidth = 0;
  return p;
}

// The group pointer is untyped: the kind alone decides which record it is read as (6 ruby, 7
// horizontal in vertical, 8 combined lines), so the two must match. Leaving it null makes a group
// without its record.
__MP_CONTENTPIECE KindPiece(int kind, void* group = nullptr) {
  __MP_CONTENTPIECE p = TextPiece(nullptr);
  p.nPieceType = kind;
  p.pGroup = group;
  return p;
}

// Everything a character record tells, in one comparable row.
std::vector<double> Rows(Layout& lay) {
  // Rows are compared exactly, so two runs agree only if each coordinate is the same double; a NaN
  // anywhere would make a row differ even from itself.
  std::vector<double> out;
  for (const __MP_COMPLEX_CHARINFO& c : lay.Chars()) {
    out.insert(out.end(), {double(c.chCode), double(c.bVisible), double(c.bGenerated), c.dX, c.dY,
                           double(c.nVertGlyph), c.dScale, double(c.nKind), c.rcBox.dX0,
                           c.rcBox.dY0, c.rcBox.dX1, c.rcBox.dY1, double(c.nElement),
                           double(c.nGravity), double(c.nOrientation)});
  }
  for (const __MP_LINEINFO& l : lay.Lines()) {
    out.insert(out.end(), {double(l.nTextStart), double(l.nFirstChar), double(l.nCharCount),
                           l.dStartPos, l.dEndPos, l.dBaseLine, l.dAscent, l.dDescent});
  }
  // The character count goes in as well, because it can't be read off the records: generated ones
  // are not part of it.
  out.push_back(double(lay.proc.Enumerator()->GetCharCount()));
  return out;
}

// One run of every kind, once as pieces and once as the elements they stand for. The pieces
// also carry values their kind does not read (an image's spacings, a text's box, a group's
// margins, a line break's text); the elements leave those at their defaults.
struct MixedRun {
  // The arrays and group records belong to this object, and both Pieces() and Elements() hand out
  // pointers into it. It must therefore outlive the layouts, and a copy would still point at the
  // first object's arrays.
  __MP_BASICATOM base[1] = {Atom(L"\u6F22\u5B57")};
  __MP_BASICATOM note[1] = {Atom(L"\u304B\u3093\u3058")};
  __MP_BASICATOM digits[1] = {Atom(L"12")};
  __MP_BASICATOM passage[1] = {Atom(L"\u4E00\u4E8C\u4E09\u56DB\u4E94")};
  __MP_RUBYGROUP ruby;
  __MP_HORINVERGROUP horInVer;
  __MP_COMBINELINESGROUP combined;

  MixedRun() {
    ruby.pBase = base;
    ruby.nBaseCount = 1;
    ruby.pRuby = note;
    ruby.nRubyCount = 1;
    ruby.nAlign = 3;
    horInVer.pItems = digits;
    horInVer.nCount = 1;
    horInVer.bFitToLine = false;
    combined.pItems = passage;
    combined.nCount = 1;
    combined.nLineCount = 3;
    // One character of the five-character passage counts as already placed, which leaves 4.
    // Elements() says the same with nStartOffset.
    combined.nConsumed = 1;
  }

  std::vector<__MP_CONTENTPIECE> Pieces() {
    std::vector<__MP_CONTENTPIECE> run;
    __MP_CONTENTPIECE t = TextPiece(L"ab\tcd ef");
    t.nParaAlign = MP_ALIGN_JUSTIFY;
    t.dParaFirstLineIndent = 1;
    t.dParaLineSpacing = 1.5;
    t.dParaSpaceBefore = 0.5;
    t.dTabWidth = 3;
    t.dLetterSpacing = 1;
    t.dWordSpacing = 2;
    // From here on the fields are decoys that a text piece must not read. The alignment, for one,
    // has to come from nParaAlign (justify) and not from nAlign (right).
    t.rcObject = __MP_BOX{0, 0, 50, 50};
    t.dMarginTop = 9;
    t.nObjVAlign = 1;
    t.nBaselinePerMille = 10;
    t.bTurnWithText = false;
    t.nAlign = MP_ALIGN_RIGHT;
    run.push_back(t);
    __MP_CONTENTPIECE lf = KindPiece(1);
    // If this text were read, the run would count 29 characters instead of 26.
    lf.pszText = L"zzz";
    lf.nTextLen = 3;
    lf.rcObject = __MP_BOX{0, 0, 5, 5};
    run.push_back(lf);
    __MP_CONTENTPIECE image = KindPiece(4);
    image.rcObject = __MP_BOX{0, 0, 20, 10};
    image.dMarginLeft = 1;
    image.dMarginRight = 2;
    image.dMarginTop = 3;
    image.dMarginBottom = 4;
    // Above the range on purpose: the matching element has 1000, so the piece's value must be cut
    // to that.
    image.nBaselinePerMille = 1500;
    image.bTurnWithText = false;
    // Spacings, tab width and text are decoys for an image; the margins and the box above are
    // read.
    image.dLetterSpacing = 7;
    image.dWordSpacing = 4;
    image.dTabWidth = 3;
    image.pszText = L"qq";
    image.nTextLen = 2;
    run.push_back(image);
    for (int kind : {6, 7, 8}) {
      // Each kind gets the address of its own record type, since nothing in the piece itself tells
      // the types apart.
      __MP_CONTENTPIECE g = KindPiece(kind, kind == 6   ? static_cast<void*>(&ruby)
                                            : kind == 7 ? static_cast<void*>(&horInVer)
                                                        : static_cast<void*>(&combined));
      // Margins, box, letter spacing and text are decoys on a group, whose content comes from its
      // record alone.
      g.dMarginLeft = g.dMarginTop = 5;
      g.rcObject = __MP_BOX{0, 0, 30, 30};
      g.dLetterSpacing = 3;
      g.pszText = L"qq";
      g.nTextLen = 2;
      run.push_back(g);
    }
    run.push_back(TextPiece(L"\u4E00\u3002end"));
    return run;
  }

  // The same run in the same order as Pieces(), with only the fields that count. A change to one
  // list needs the same change in the other, or the rows differ.
  std::vector<__MP_COMPLEXINFO> Elements() {
    std::vector<__MP_COMPLEXINFO> run;
    __MP_COMPLEXINFO t = Text(L"ab\tcd ef", 10, MP_ALIGN_JUSTIFY);
    t.dFirstLineIndent = 1;
    t.dLineSpacing = 1.5;
    t.dParaSpacing = 0.5;
    t.dTabWidth = 3;
    t.dLetterSpacing = 1;
    t.dWordSpacing = 2;
    run.push_back(t);
    // A null text still carries the font and alignment that Text() sets, matching what KindPiece
    // gives the line break and the groups.
    __MP_COMPLEXINFO lf = Text(nullptr);
    lf.nType = 1;
    run.push_back(lf);
    __MP_COMPLEXINFO image = Object(20, 10);
    image.dMargin[0] = 1;
    image.dMargin[1] = 2;
    image.dMargin[2] = 3;
    image.dMargin[3] = 4;
    // The piece says 1500; this is the value it must be cut to.
    image.nBaselinePos = 1000;
    image.bTurnsWithText = false;
    run.push_back(image);
    __MP_COMPLEXINFO r = Text(nullptr);
    r.nType = 6;
    r.pRubyBase = base;
    r.nRubyBaseCount = 1;
    r.pRubyText = note;
    r.nRubyTextCount = 1;
    r.nRubyAlign = 3;
    run.push_back(r);
    __MP_COMPLEXINFO h = Text(nullptr);
    h.nType = 7;
    h.pAtoms = digits;
    h.nAtomCount = 1;
    h.bFitToLine = false;
    run.push_back(h);
    __MP_COMPLEXINFO c = Text(nullptr);
    c.nType = 8;
    c.pAtoms = passage;
    c.nAtomCount = 1;
    c.nLineCount = 3;
    c.nStartOffset = 1;
    run.push_back(c);
    run.push_back(Text(L"\u4E00\u3002end"));
    return run;
  }
};

TEST(ComplexPieces, LayOutAsTheElementsTheyStandFor) {
  struct Case { const char* name; MP_DIRECTION_TYPE direction; double width; bool countOnly; };
  const Case kCases[] = {
      {"horizontal", MP_DIRECTION_HORIZONTAL, 100, false},
      {"horizontal, narrow", MP_DIRECTION_HORIZONTAL, 35, false},
      {"vertical", MP_DIRECTION_VERTICAL, 100, false},
      {"count only", MP_DIRECTION_HORIZONTAL, 60, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MixedRun run;
    // Two separate processors, set up alike, so neither run can profit from what the other left
    // behind.
    Layout pieces(c.width), elements(c.width);
    for (Layout* lay : {&pieces, &elements}) {
      lay->proc.SetLayoutDirection(c.direction);
      lay->proc.SetCJKLayoutEnvironment(MP_CJK_COMPRESS_PUNC | MP_CJK_LATIN_GAP);
    }
    ASSERT_EQ(MP_COMPLEX_DONE, pieces.RunPieces(run.Pieces(), true, c.countOnly));
    ASSERT_EQ(MP_COMPLEX_DONE, elements.Run(run.Elements(), c.countOnly));
    EXPECT_EQ(Rows(elements), Rows(pieces));
    // 8 text characters, the line break, the image, 2 + 3 ruby, 2 digits, 4 of the passage
    // left after its start offset, and 5 of the last text.
    EXPECT_EQ(26, pieces.proc.Enumerator()->GetCharCount());
  }
}

// The box goes in 30 wide and 12 high and must come out 12 wide and 30 high. Objects are recorded
// under the code '@', and gravity 3 marks a record that stands upright.
TEST(ComplexPieces, UprightImageInVerticalTextTurnsItsBoxAndMargins) {
  Layout lay(200, 200);
  lay.proc.SetLayoutDirection(MP_DIRECTION_VERTICAL);
  __MP_CONTENTPIECE image = KindPiece(4);
  image.rcObject = __MP_BOX{0, 0, 30, 12};
  image.bTurnWithText = false;
  ASSERT_EQ(MP_COMPLEX_DONE, lay.RunPieces({image}));
  const __MP_COMPLEX_CHARINFO& r = lay.Find(L'@');
  EXPECT_DOUBLE_EQ(12, r.rcBox.dX1 - r.rcBox.dX0);
  EXPECT_DOUBLE_EQ(30, r.rcBox.dY1 - r.rcBox.dY0);
  EXPECT_EQ(3, r.nGravity);
}

TEST(ComplexPieces, UnreadablePiecesGiveNoText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  static const wchar_t kShort[] = L"ab";
  __MP_BASICATOM good[1] = {Atom(L"\u4E00")};
  __MP_BASICATOM longAtom[1] = {Atom(kShort)};
  // Claims nine characters where the NUL follows after two, so a check of the length has to stop
  // at the NUL instead of reading on to the ninth.
  longAtom[0].nTextLen = 9;
  __MP_BASICATOM absentText[1] = {Atom(L"x")};
  absentText[0].pszText = nullptr;
  absentText[0].nTextLen = 2;
  __MP_BASICATOM nanBox[1] = {Atom(L"x")};
  nanBox[0].rcBox.dX1 = nan;
  __MP_BASICATOM infSize[1] = {Atom(L"x")};
  infSize[0].font.dFontSize = inf;

  // One record of each type, so that the helper below can fill all three alike and let the kind
  // choose.
  struct Group {
    __MP_RUBYGROUP ruby;
    __MP_HORINVERGROUP horInVer;
    __MP_COMBINELINESGROUP combined;
  };
  struct Case {
    const char* name;
    std::vector<__MP_CONTENTPIECE> pieces;
  };
  std::vector<Case> cases;
  std::vector<std::unique_ptr<Group>> groups;
  auto group = [&](int kind, const __MP_BASICATOM* atoms, int count, int consumed = 0) {
    // Each Group has its own heap block because the pieces keep pointers into it; stored by value,
    // the records would move when the vector grows.
    groups.emplace_back(new Group());
    Group& g = *groups.back();
    g.ruby.pBase = g.horInVer.pItems = g.combined.pItems = atoms;
    g.ruby.nBaseCount = g.horInVer.nCount = g.combined.nCount = count;
    g.combined.nConsumed = consumed;
    void* record = kind == 6   ? static_cast<void*>(&g.ruby)
                   : kind == 7 ? static_cast<void*>(&g.horInVer)
                               : static_cast<void*>(&g.combined);
    return KindPiece(kind, record);
  };

  cases.push_back({"no pieces", {}});
  cases.push_back({"all pieces empty", {TextPiece(L""), TextPiece(nullptr)}});
  // The variable p is set anew before each case, so no bad field carries over from one to the
  // next.
  __MP_CONTENTPIECE p = TextPiece(kShort);
  p.nTextLen = 10;
  cases.push_back({"text length past the text's end", {p}});
  p = TextPiece(nullptr);
  p.nTextLen = 4;
  cases.push_back({"text length without a text", {p}});
  p = TextPiece(L"abc");
  p.font.dFontSize = nan;
  cases.push_back({"NaN font size", {p}});
  p = TextPiece(L"abc");
  p.dWordSpacing = -inf;
  cases.push_back({"infinite word spacing", {p}});
  p = TextPiece(L"abc");
  p.dParaLineSpacing = nan;
  cases.push_back({"NaN paragraph line spacing", {p}});
  p = KindPiece(4);
  p.rcObject = __MP_BOX{0, 0, inf, 10};
  cases.push_back({"infinite image box", {p}});
  p = KindPiece(3);
  p.rcObject = __MP_BOX{0, 0, 10, 10};
  p.dMarginBottom = nan;
  cases.push_back({"NaN object margin", {p}});
  for (int kind : {6, 7, 8}) cases.push_back({"group without its record", {KindPiece(kind)}});
  cases.push_back({"ruby atoms counted but absent", {group(6, nullptr, 2)}});
  cases.push_back({"negative atom count", {group(7, good, -1)}});
  // 65537 atoms are claimed but only one exists, so the count has to be refused before the atoms
  // are read.
  cases.push_back({"atom count past any book", {group(8, good, (1 << 16) + 1)}});
  cases.push_back({"atom text length past its end", {group(7, longAtom, 1)}});
  cases.push_back({"atom text length without a text", {group(6, absentText, 1)}});
  cases.push_back({"NaN atom box", {group(8, nanBox, 1)}});
  cases.push_back({"infinite atom font size", {group(7, infSize, 1)}});
  // The passage has one character, so offset 2 lies past it. An offset equal to the length is
  // valid, as the last test of this file shows.
  cases.push_back({"start offset past the passage", {group(8, good, 1, 2)}});
  cases.push_back({"negative start offset", {group(8, good, 1, -1)}});
  p = TextPiece(L"abc");
  p.nPieceType = 42;
  cases.push_back({"unknown piece kind", {p}});
  // One unreadable piece voids the whole run: the text and the line break before it must not be
  // laid out either.
  cases.push_back({"a bad piece after good ones", {TextPiece(L"abc"), KindPiece(1), KindPiece(7)}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout lay;
    // The result alone is not enough; no records or lines may be left for a caller to walk.
    EXPECT_EQ(MP_COMPLEX_NO_TEXT, lay.RunPieces(c.pieces));
    EXPECT_EQ(0, lay.proc.Enumerator()->GetCharInfosSize());
    EXPECT_TRUE(lay.Lines().empty());
  }
}

TEST(ComplexPieces, CallersPiecesAndAtomsAreLeftAlone) {
  __MP_BASICATOM atoms[2] = {Atom(L"12"), Atom(L"")};
  atoms[0].font.bFlag2 = true;
  atoms[0].font.dFlagSize = 5;
  atoms[0].bTurnsWithText = true;
  atoms[1].nKind = 4;
  atoms[1].rcBox = __MP_BOX{0, 0, 4, 6};
  atoms[1].dMargin[0] = 1;
  __MP_HORINVERGROUP g;
  g.pItems = atoms;
  g.nCount = 2;
  std::vector<__MP_CONTENTPIECE> run = {TextPiece(L"\u4E00"), KindPiece(7, &g)};
  // Byte copies taken after the set-up and before the layout, so any write to a caller's field
  // shows, even one to a field this test does not name.
  unsigned char before[sizeof atoms], groupBefore[sizeof g];
  std::memcpy(before, atoms, sizeof atoms);
  std::memcpy(groupBefore, &g, sizeof g);
  std::vector<__MP_CONTENTPIECE> runBefore = run;
  Layout lay(200, 200);
  // Vertical direction matters here, as it is where groups and objects get turned and a layout
  // could be tempted to write the result back into the atoms.
  lay.proc.SetLayoutDirection(MP_DIRECTION_VERTICAL);
  ASSERT_EQ(MP_COMPLEX_DONE, lay.RunPieces(run));
  EXPECT_EQ(0, std::memcmp(before, atoms, sizeof atoms));
  EXPECT_EQ(0, std::memcmp(groupBefore, &g, sizeof g));
  EXPECT_EQ(0, std::memcmp(runBefore.data(), run.data(), run.size() * sizeof run[0]));
  // One ideograph, the two digits and the image atom make 4; the atom's empty text adds nothing.
  EXPECT_EQ(4, lay.proc.Enumerator()->GetCharCount());
}

TEST(ComplexPieces, StartStateDecidesTheFirstLineIndent) {
  struct Case { const char* name; bool newParagraph; double firstX, secondLineX; };
  const Case kCases[] = {
      {"a new paragraph is indented", true, 20, 0},
      {"a paragraph carried on from the last area is not", false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layout lay(40);
    // Ideographs are 10 wide. With the indent of 2 x 10 the first line holds two of the six,
    // without it four; the second line starts at 0 either way.
    __MP_CONTENTPIECE t = TextPiece(L"\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D");
    t.dParaFirstLineIndent = 2;
    ASSERT_EQ(MP_COMPLEX_DONE, lay.RunPieces({t}, c.newParagraph));
    EXPECT_DOUBLE_EQ(c.firstX, lay.Find(0x4E00).dX);
    EXPECT_DOUBLE_EQ(c.secondLineX, lay.Chars()[lay.Lines()[1].nFirstChar].dX);
  }
}

// Everything one call leaves behind (the area used, the guessed language, the measured
// widths, the cached element and font) is gone by the next: a reused processor answers as a
// new one would.
TEST(ComplexPieces, EveryCallStartsAfresh) {
  std::vector<__MP_CONTENTPIECE> first = {TextPiece(L"The quick brown fox jumps over it. "),
                                          KindPiece(1), TextPiece(L"Bigger")};
  first[2].font.dFontSize = 30;
  std::vector<__MP_CONTENTPIECE> second = {TextPiece(L"\u4E00\u4E8C \u4E09ab cd\u56DB")};
  // At 25 high the area has room for two lines of 10, so the long first run stops with
  // MP_COMPLEX_FULL and leaves a partly used state behind.
  Layout reused(40, 25), fresh(40, 25);
  reused.proc.SetWidthMeasuring(true);
  EXPECT_EQ(MP_COMPLEX_FULL, reused.RunPieces(first));
  // Measuring is switched off before the second call, so the two widths checked at the end must be
  // back at 0 and not hold the first run's values.
  reused.proc.SetWidthMeasuring(false);
  ASSERT_EQ(MP_COMPLEX_DONE, reused.RunPieces(second, false));
  ASSERT_EQ(MP_COMPLEX_DONE, fresh.RunPieces(second, false));
  EXPECT_EQ(Rows(fresh), Rows(reused));
  EXPECT_EQ(fresh.proc.CurrentBaseline(), reused.proc.CurrentBaseline());
  EXPECT_EQ(0, reused.proc.NarrowestWidth());
  EXPECT_EQ(0, reused.proc.WidestWidth());
}

TEST(ComplexPieces, CombinedLinesResumeAtTheirStartOffset) {
  __MP_BASICATOM passage[1] = {Atom(L"\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D")};
  // Offset 6 is the whole passage: nothing is left to place, yet the call still succeeds with a
  // count of 0.
  for (int consumed : {0, 2, 5, 6}) {
    SCOPED_TRACE(consumed);
    __MP_COMBINELINESGROUP g;
    g.pItems = passage;
    g.nCount = 1;
    g.nConsumed = consumed;
    Layout lay(200);
    ASSERT_EQ(MP_COMPLEX_DONE, lay.RunPieces({KindPiece(8, &g)}));
    EXPECT_EQ(6 - consumed, lay.proc.Enumerator()->GetCharCount());
    std::wstring placed;
    for (const __MP_COMPLEX_CHARINFO& c : lay.Chars())
      if (c.chCode != L'@') placed.push_back(static_cast<wchar_t>(c.chCode));
    // Records coded '@' were left out above, so this compares the passage's own characters: at
    // offset 2, the last four of six.
    EXPECT_EQ(std::wstring(passage[0].pszText + consumed), placed);
    EXPECT_EQ(consumed, g.nConsumed);  // the caller's record is the caller's to move on
  }
}

}  // namespace

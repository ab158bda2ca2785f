// Text units: runs parsed with their kerning gaps and clusters, laid out glyph by glyph
// (advances, directions, glyph positions), hit tests and the text with its spaces.
#include "tests/engine/page/text/text_fixture.h"

#include <cmath>

namespace {

using text_test::Parsed;
using text_test::Res;

// The attrs string goes inside the opening tag after Size, so a case can add ReadDirection or
// CharDirection there, and body is placed raw between the tags. Font 2 is the Latin font that Res
// declares.
std::string Text(const std::string& attrs, const std::string& body) {
  return "<Text ID='5' Font='2' Size='10' " + attrs + ">" + body + "</Text>";
}

// A kerning entry is stored as the number of characters before the gap and its value, so "ab",
// -120, "cd" gives {2, -120}. An entry survives only with a character on both sides. Entries at
// the same position merge into one, as 100 and 200 after "a" become {1, 300}.
TEST(CXPLText, KerningEntriesAtTheEndsDropAndNeighboursAdd) {
  struct Case {
    const char* name;
    const char* content;
    std::vector<std::pair<uint32_t, int32_t>> expect;
  };
  const Case kCases[] = {
      {"between characters", "ab<Kerning>-120</Kerning>cd", {{2, -120}}},
      {"before the first character", "<Kerning>50</Kerning>ab", {}},
      {"after the last character", "ab<Kerning>50</Kerning>", {}},
      {"two adjacent add up", "a<Kerning>100</Kerning><Kerning>200</Kerning>b", {{1, 300}}},
      {"both ends and one inside", "<Kerning>9</Kerning>a<Kerning>7</Kerning>b<Kerning>5</Kerning>",
       {{1, 7}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parsed p(Res(Text("", std::string("<TextCode x='0' y='10'>") + c.content + "</TextCode>")));
    ASSERT_EQ(0, p.result);
    CXPLText* text = p.Text();
    ASSERT_NE(nullptr, text);
    XPLTextRun* run = text->GetTextCodeByIndex(0);
    ASSERT_NE(nullptr, run);
    std::vector<std::pair<uint32_t, int32_t>> got;
    // Only position and value are compared; the entry's space and offset fields are left to the
    // hit test and gap tests below.
    for (const XEK_TEXTKERNING& k : run->kernings) got.emplace_back(k.position, k.value);
    EXPECT_EQ(c.expect, got);
  }
}

// CharDistance replaces the font's advance with a fixed step. With 5, the four characters of "a b"
// and "c" end at 5, 10, 15 and 20 past x, so CharSpace, WordSpace and the 900 gap add nothing. An
// AdvancedPosition on glyph 0 still counts: it leaves the first end at 5 and moves the second from
// 10 to 10 + em.
TEST(CXPLText, CharDistanceIgnoresSpacingButNotGlyphAdjustments) {
  // A glyph adjustment of 1000 is the font size: 10 pt in document units.
  const double em = Parsed(Res("")).context.FontSize2DocUnit(10);
  struct Case {
    const char* name;
    std::string body;
    std::vector<double> ends;  // minus x
  };
  const Case kCases[] = {
      {"fixed advance over spaces and gaps",
       "<TextCode x='2' y='10' CharDistance='5' CharSpace='2' WordSpace='3'>a b<Kerning>900"
       "</Kerning>c</TextCode>",
       {5, 10, 15, 20}},
      {"spacing without a fixed advance",
       "<TextCode x='2' y='10' CharSpace='2' WordSpace='3'>ab</TextCode>", {}},
      {"a glyph adjustment still applies",
       "<CGTransform CodePosition='0' GlyphCount='1'><Glyphs>[0]</Glyphs>"
       "<AdvancedPosition>[0 1000]</AdvancedPosition></CGTransform>"
       "<TextCode x='2' y='10' CharDistance='5'>ab</TextCode>",
       {5, 5 + 5 + em}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parsed p(Res(Text("", c.body)));
    ASSERT_EQ(0, p.result);
    CXPLText* text = p.Text();
    ASSERT_NE(nullptr, text);
    __DK_BOX box;
    // The boundary is calculated before the ends are read, and the run must then report itself as
    // measured.
    EXPECT_EQ(1, text->CalcBoundary(nullptr, box));
    XPLTextRun* run = text->GetTextCodeByIndex(0);
    ASSERT_TRUE(run->Measured());
    // An empty list marks the case whose exact ends depend on the font. It gets a lower bound only
    // and skips the size comparison, which would otherwise expect no ends at all.
    if (c.ends.empty()) {
      // Font advances plus CharSpace: every step is wider than 2.
      EXPECT_GT(run->ends[1] - run->ends[0], 2.0);
      continue;
    }
    ASSERT_EQ(c.ends.size(), run->ends.size());
    // The ends are absolute coordinates, so the run's x of 2 is taken off before comparing with
    // the table.
    for (size_t i = 0; i < c.ends.size(); ++i) EXPECT_NEAR(c.ends[i], run->ends[i] - 2, 0.001) << i;
  }
}

// The glyph table has one element per character. A cluster puts its glyphs on its first character
// and leaves count 0 on the others, so three characters drawn by glyph 68 give counts 1, 0, 0 and
// a single reported position.
TEST(CXPLText, ClustersMapCharactersToGlyphs) {
  const std::string three =
      "<CGTransform CodePosition='0' CodeCount='3' GlyphCount='1'><Glyphs>[68]</Glyphs>"
      "</CGTransform><TextCode x='0' y='10'>abc</TextCode>";
  Parsed p(Res(Text("", three)));
  ASSERT_EQ(0, p.result);
  XPLTextRun* run = p.Text()->GetTextCodeByIndex(0);
  ASSERT_EQ(3u, run->glyphTable.size());
  EXPECT_EQ(1, run->glyphTable[0].count);
  EXPECT_EQ(68u, run->glyphTable[0].glyphs[0].index);
  EXPECT_EQ(0, run->glyphTable[1].count);
  EXPECT_EQ(0, run->glyphTable[2].count);
  __DK_POS* positions = nullptr;
  int count = 0;
  ASSERT_EQ(0, p.Text()->GetTextCodeGlyphPositions(0, positions, count));
  EXPECT_EQ(1, count);
  // The call hands over an array that the caller has to release with the matching Free function,
  // here and after each later call.
  CXPLText::FreeTextCodeGlyphPositions(positions);
  // This test never calls CalcBoundary, so the run has to be laid out by the time its glyph
  // positions have been returned.
  ASSERT_TRUE(run->Measured());
  // The cluster's whole advance falls on its first character. The other two add no width, so all
  // three ends coincide.
  EXPECT_EQ(run->ends[0], run->ends[1]);
  EXPECT_EQ(run->ends[0], run->ends[2]);

  struct Case {
    const char* name;
    std::string cluster;
    // In the second case GlyphCount says 3 but only glyph 70 is listed, so "b" yields one glyph
    // and the total is 1 + 1 + 1 = 3. The two rejected clusters also give 3, one glyph for each
    // character of "abc".
    int glyphs;     // positions reported
    long logged;    // 0: none
  };
  const Case kCases[] = {
      {"two glyphs for three characters",
       "<CGTransform CodePosition='0' CodeCount='3' GlyphCount='2'><Glyphs>[68 69]</Glyphs>"
       "</CGTransform>", 2, 0},
      {"an adjustment past the listed glyphs is ignored",
       "<CGTransform CodePosition='1' GlyphCount='3'><Glyphs>[70]</Glyphs>"
       "<AdvancedPosition>[2 500 40 40]</AdvancedPosition>"
       "<AdvancedPosition>[7 500]</AdvancedPosition></CGTransform>", 3, 0},
      {"a cluster outside the run", "<CGTransform CodePosition='3' GlyphCount='1'/>", 3, 1031},
      {"a cluster without glyphs", "<CGTransform CodePosition='0' GlyphCount='0'/>", 3, 1031},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parsed q(Res(Text("", c.cluster + "<TextCode x='0' y='10'>abc</TextCode>")));
    // A rejected cluster does not fail the parse: the result stays 0, a code goes to the log and
    // the characters keep their own glyphs. CodePosition 3 is rejected because the valid indices
    // of "abc" are 0 to 2.
    ASSERT_EQ(0, q.result);
    EXPECT_EQ(c.logged != 0, std::find(q.codes.begin(), q.codes.end(), c.logged) != q.codes.end());
    ASSERT_EQ(0, q.Text()->GetTextCodeGlyphPositions(0, positions, count));
    EXPECT_EQ(c.glyphs, count);
    CXPLText::FreeTextCodeGlyphPositions(positions);
  }
  // The second case is parsed again to compare two views of one cluster: the glyph table used for
  // layout, cut to the listed glyphs, and the exported transform, which keeps the declared count.
  Parsed past(Res(Text("", kCases[1].cluster + "<TextCode x='0' y='10'>abc</TextCode>")));
  const XPLTextRun::Element& e = past.Text()->GetTextCodeByIndex(0)->glyphTable[1];
  ASSERT_EQ(1u, e.glyphs.size());
  // The adjustment of 500 names glyph 2, which the list does not reach, so it must not end up on
  // the one glyph that exists.
  EXPECT_EQ(0.0f, e.glyphs[0].advance);
  XEK_TRANSFORM* transforms = nullptr;
  ASSERT_EQ(0, past.Text()->GetTextCodeTransform(0, transforms, count));
  ASSERT_EQ(1, count);
  // The export reports all three declared glyphs and fills the unlisted ones with index 0. The
  // adjustment for glyph 2 is kept here because 2 is below the declared count, while 7 is not.
  EXPECT_EQ(3, transforms[0].glyphCount);
  EXPECT_EQ(70u, transforms[0].glyphs[0]);
  EXPECT_EQ(0u, transforms[0].glyphs[2]);  // the list was shorter: never read past it
  EXPECT_EQ(2, transforms[0].positions[0].glyph);
  EXPECT_EQ(500.0f, transforms[0].positions[0].advance);
  EXPECT_EQ(0.0f, transforms[0].positions[1].advance);  // index 7 is no glyph of the cluster
  // The release takes the count as well as the array, so count must still hold what
  // GetTextCodeTransform returned.
  CXPLText::FreeTextCodeTransform(transforms, count);
}

// A cluster applies to the next TextCode only, and its CodePosition counts from the start of that
// run: position 1 before "cd" is "d". The third run has no cluster in front of it and so gets no
// glyph table. A coordinate that is left out is taken from the previous run's start, not from
// where its text ended, so the second run is again at 5, 7.
TEST(CXPLText, EachRunTakesTheClustersBeforeItAndContinuesThePoint) {
  Parsed p(Res(Text("",
                    "<CGTransform CodePosition='0' GlyphCount='1'><Glyphs>[40]</Glyphs>"
                    "</CGTransform><TextCode x='5' y='7'>ab</TextCode>"
                    "<CGTransform CodePosition='1' GlyphCount='2'><Glyphs>[41 42]</Glyphs>"
                    "</CGTransform><TextCode>cd</TextCode><TextCode y='9'>e</TextCode>")));
  ASSERT_EQ(0, p.result);
  CXPLText* text = p.Text();
  ASSERT_EQ(3, text->GetTextCodeCount());
  struct Case {
    const char* name;
    int run;
    double x, y;
    std::vector<int> counts;  // glyphs per character; empty: no glyph table
  };
  const Case kCases[] = {
      {"first run", 0, 5, 7, {1, 1}},
      {"second run continues the point", 1, 5, 7, {1, 2}},
      {"third run keeps x, takes its y", 2, 5, 9, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const XPLTextRun* run = text->GetTextCodeByIndex(c.run);
    EXPECT_EQ(c.x, run->x);
    EXPECT_EQ(c.y, run->y);
    std::vector<int> counts;
    for (const XPLTextRun::Element& e : run->glyphTable) counts.push_back(e.count);
    EXPECT_EQ(c.counts, counts);
  }
  EXPECT_EQ(40u, text->GetTextCodeByIndex(0)->glyphTable[0].glyphs[0].index);
  EXPECT_EQ(42u, text->GetTextCodeByIndex(1)->glyphTable[1].glyphs[1].index);
}

// The two directions are separate: ReadDirection moves the pen from glyph to glyph, and
// CharDirection stays 0 when only ReadDirection is given, as the right to left case shows.
TEST(CXPLText, DirectionsMoveThePenAndShapeTheBoxes) {
  struct Case {
    const char* name;
    const char* attrs;
    int read, charDir;
    int axis;   // 0 x, 1 y
    int sign;   // the pen's way along the axis
  };
  const Case kCases[] = {
      {"left to right", "", 0, 0, 0, 1},
      {"an odd angle reads as 0", "ReadDirection='45' CharDirection='45'", 0, 0, 0, 1},
      {"downward", "ReadDirection='90' CharDirection='90'", 90, 90, 1, 1},
      {"right to left", "ReadDirection='180'", 180, 0, 0, -1},
      {"upward", "ReadDirection='270' CharDirection='270'", 270, 270, 1, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parsed p(Res(Text(c.attrs, "<TextCode x='50' y='50'>abc</TextCode>")));
    ASSERT_EQ(0, p.result);
    CXPLText* text = p.Text();
    EXPECT_EQ(c.read, text->GetReadDir());
    EXPECT_EQ(c.charDir, text->GetCharDir());
    __DK_POS* pos = nullptr;
    int count = 0;
    ASSERT_EQ(0, text->GetTextCodeGlyphPositions(0, pos, count));
    ASSERT_EQ(3, count);
    for (int i = 1; i < 3; ++i) {
      // Multiplying the step by the sign makes travel in the expected direction positive. Going
      // upward, y shrinks and the sign is -1, so the product is positive again; the 0.5 threshold
      // also rejects glyphs stacked on one point.
      const double step = c.axis == 0 ? pos[i].x - pos[i - 1].x : pos[i].y - pos[i - 1].y;
      EXPECT_GT(step * c.sign, 0.5) << i;
    }
    CXPLText::FreeTextCodeGlyphPositions(pos);
    const XPLTextRun* run = text->GetTextCodeByIndex(0);
    // Coordinates grow downward, so an upward run starting at y 50 has its box above that line,
    // with y1 at the pen. For such a run the ends hold y values and decrease from character to
    // character.
    if (c.read == 270) {
      // The boxes extend upward from the pen.
      EXPECT_LT(run->box.y0, 50 - 1);
      EXPECT_NEAR(50, run->box.y1, 0.001);
      EXPECT_LT(run->ends[2], run->ends[0]);
    }
  }
}

TEST(CXPLText, HitTestsFindCharacters) {
  struct Case {
    const char* name;
    const char* attrs;
    bool vertical;
  };
  const Case kCases[] = {
      {"read 0", "", false},
      {"read 270", "ReadDirection='270' CharDirection='270'", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fixed advance of 4 makes each character's cell known without font metrics. The middle of
    // character 1 is at x 50 + 4 + 2 = 56, or at y 50 - 4 - 2 = 44 when reading upward.
    Parsed p(Res(Text(c.attrs, "<TextCode x='50' y='50' CharDistance='4'>abcd</TextCode>")));
    CXPLText* text = p.Text();
    __DK_BOX box;
    text->CalcBoundary(nullptr, box);
    for (int i = 0; i < 4; ++i) {
      // The middle of character i along the reading direction, across its middle.
      __DK_POS pt = c.vertical ? __DK_POS{(box.x0 + box.x1) / 2, 50 - 4.0 * i - 2}
                               : __DK_POS{50 + 4.0 * i + 2, (box.y0 + box.y1) / 2};
      // Starting from -2 tells an output that was never written apart from both a real index and
      // the -1 of a miss.
      int runIndex = -2, charIndex = -2;
      EXPECT_EQ(0, text->GetTextCodeFromPt(pt, nullptr, runIndex, charIndex));
      EXPECT_EQ(0, runIndex);
      EXPECT_EQ(i, charIndex);
      // HitTestInTextCode takes a device point and the matrix that led to it, so a point doubled
      // along with the zoom must find the same character.
      __DK_MATRIX zoom;
      zoom.a = zoom.d = 2;
      __DK_POS onDevice{pt.x * 2, pt.y * 2};
      EXPECT_EQ(i, text->HitTestInTextCode(onDevice, zoom, text->GetTextCodeByIndex(0), false, false));
      // With a and d at 0 the matrix has no inverse, so the point cannot be taken back to document
      // units and the answer is -1 even for a point that lies on a character.
      __DK_MATRIX singular;
      singular.a = singular.d = 0;
      EXPECT_EQ(-1, text->HitTestInTextCode(pt, singular, text->GetTextCodeByIndex(0), false, false));
    }
    // A miss has to overwrite both outputs with -1, so they start at 0, which would read as a hit.
    int runIndex = 0, charIndex = 0;
    text->GetTextCodeFromPt(__DK_POS{0, 0}, nullptr, runIndex, charIndex);
    EXPECT_EQ(-1, runIndex);
    EXPECT_EQ(-1, charIndex);
  }
}

// The first flag of HitTestInTextCode moves a hit to the last character of its cluster; the second
// counts wide gaps as characters of their own.
TEST(CXPLText, HitsSnapToTheEndOfAClusterAndCountSpaces) {
  Parsed p(Res(Text("", "<CGTransform CodePosition='1' CodeCount='2' GlyphCount='1'>"
                        "<Glyphs>[70]</Glyphs></CGTransform>"
                        "<TextCode x='0' y='50' CharDistance='4'>abcd</TextCode>"
                        "<TextCode x='0' y='150'>ab<Kerning>900</Kerning>cd</TextCode>")));
  CXPLText* text = p.Text();
  __DK_BOX box;
  text->CalcBoundary(nullptr, box);
  const XPLTextRun* cluster = text->GetTextCodeByIndex(0);
  const double mid = (cluster->box.y0 + cluster->box.y1) / 2;
  const __DK_MATRIX id;
  // Characters 1 and 2 share one glyph, and this point lies between its two edges. The plain test
  // answers with the first character of the cluster, the snapping one with the last.
  const double inCluster = (cluster->ends[0] + cluster->ends[1]) / 2;
  EXPECT_EQ(cluster->ends[1], cluster->ends[2]);
  EXPECT_EQ(1, text->HitTestInTextCode(__DK_POS{inCluster, mid}, id, cluster, false, false));
  EXPECT_EQ(2, text->HitTestInTextCode(__DK_POS{inCluster, mid}, id, cluster, true, false));
  // Just past the cluster is "d", which has a glyph to itself, so snapping leaves the index at 3.
  const double last = cluster->ends[2] + 0.1;
  EXPECT_EQ(3, text->HitTestInTextCode(__DK_POS{last, mid}, id, cluster, true, false));

  const XPLTextRun* gap = text->GetTextCodeByIndex(1);
  ASSERT_TRUE(gap->kernings[0].space);
  const double y = (gap->box.y0 + gap->box.y1) / 2;
  // The end of "b" does not include the gap: the gap begins at ends[1] and is as wide as the
  // kerning's offset, which is in document units, unlike its value.
  const double gapStart = gap->ends[1], gapEnd = gap->ends[1] + gap->kernings[0].offset;
  struct Case {
    const char* name;
    double x;
    // Inside the gap both columns say 2 but mean different things: without spaces 2 is "c", which
    // takes the gap before it, and with spaces 2 is the gap itself. From there on the spaced index
    // is one higher, so "c" becomes 3.
    long plain, spaced;
  };
  const Case kCases[] = {
      {"before the gap", gap->ends[0] + 0.1, 1, 1},
      {"in the gap", (gapStart + gapEnd) / 2, 2, 2},
      {"after the gap", gapEnd + 0.1, 2, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.plain, text->HitTestInTextCode(__DK_POS{c.x, y}, id, gap, false, false));
    EXPECT_EQ(c.spaced, text->HitTestInTextCode(__DK_POS{c.x, y}, id, gap, false, true));
  }
}

// Only a sufficiently wide positive gap turns into a space in the text: 600 does, 100 and -600 do
// not. GetTextLength has to count that space too, giving 5 for "ab cd".
TEST(CXPLText, AWideGapReadsAsASpace) {
  struct Case {
    const char* name;
    int gap;
    const wchar_t* text;
  };
  const Case kCases[] = {
      {"wide gap", 600, L"ab cd"},
      {"narrow gap", 100, L"abcd"},
      {"negative gap", -600, L"abcd"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parsed p(Res(Text("", "<TextCode x='0' y='10'>ab<Kerning>" + std::to_string(c.gap) +
                              "</Kerning>cd</TextCode>")));
    CXPLText* text = p.Text();
    __DK_BOX box;
    text->CalcBoundary(nullptr, box);
    const XPLTextRun* run = text->GetTextCodeByIndex(0);
    std::wstring s;
    run->GetTextString(s);
    EXPECT_EQ(std::wstring(c.text), s);
    EXPECT_EQ(std::wcslen(c.text), run->GetTextLength());
    if (c.gap == 600) {
      // The range of the space is the gap itself; the character after it starts past it.
      const __DK_BOX space = text->GetTextBoundary(run, 2, 2, true);
      EXPECT_NEAR(run->ends[1], space.x0, 0.001);
      EXPECT_NEAR(run->ends[1] + run->kernings[0].offset, space.x1, 0.001);
      const __DK_BOX after = text->GetTextBoundary(run, 3, 3, true);
      EXPECT_NEAR(space.x1, after.x0, 0.001);
      // Index 3 counts the space and so means "c", while the ends have no entry for a space. The
      // right edge of "c" is therefore ends[2].
      EXPECT_NEAR(run->ends[2], after.x1, 0.001);
    }
  }
}

// Under CharDistance the four characters end at 4 * 10 = 40 whatever the gaps say, so the pen
// positions cannot reveal a space. It has to come from the kerning entries, and both of them still
// show up in the text.
TEST(CXPLText, GapsInAFixedAdvanceRunStillReadAsSpaces) {
  Parsed p(Res(Text("", "<TextCode x='0' y='10' CharDistance='10'>ab<Kerning>600</Kerning>c"
                        "<Kerning>600</Kerning>d</TextCode>")));
  CXPLText* text = p.Text();
  __DK_BOX box;
  text->CalcBoundary(nullptr, box);
  const XPLTextRun* run = text->GetTextCodeByIndex(0);
  EXPECT_NEAR(40, run->ends[3], 0.001);  // the gaps move nothing
  std::wstring s;
  run->GetTextString(s);
  EXPECT_EQ(L"ab c d", s);
}

// The enumerator begins in front of its starting run: Current is null until the first MoveNext. A
// walk from run 1 includes run 1 itself, and after the last run MoveNext goes on returning false.
TEST(CXPLText, RunEnumeratorWalksFromAGivenRun) {
  Parsed p(Res(Text("", "<TextCode x='0' y='10'>a</TextCode><TextCode>b</TextCode>"
                        "<TextCode>c</TextCode>")));
  CXPLText* text = p.Text();
  struct Case {
    const char* name;
    int from;  // -1: no run
    std::wstring walked;
  };
  const Case kCases[] = {{"from the head", 0, L"abc"}, {"from the middle", 1, L"bc"},
                         {"from nothing", -1, L""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLSingleTCEnum walk(text, text->GetTextCodeByIndex(c.from));
    EXPECT_EQ(nullptr, walk.Current());
    std::wstring walked;
    while (walk.MoveNext()) walked += walk.Current()->text;
    EXPECT_EQ(c.walked, walked);
    EXPECT_FALSE(walk.MoveNext());
  }
}

// Res declares fonts 2 and 3 only, so font 99 cannot be found. Neither this nor the negative size
// stops the parse: both are logged, the size reads as 0 and the run's text stays available.
TEST(CXPLText, MissingFontAndNegativeSizeAreLogged) {
  Parsed p(Res("<Text ID='5' Font='99' Size='-3'><TextCode x='0' y='10'>a</TextCode></Text>"));
  ASSERT_EQ(0, p.result);
  EXPECT_NE(p.codes.end(), std::find(p.codes.begin(), p.codes.end(), XPL_LOG_TEXTFONT));
  EXPECT_NE(p.codes.end(), std::find(p.codes.begin(), p.codes.end(), XPL_LOG_TEXTSIZE));
  EXPECT_EQ(0, p.Text()->GetFontSize());
  XEK_TEXTCODE out;
  // The unit has one run, so index 1 is past the end and this overload reports it through its
  // return code, 5, rather than a null pointer.
  EXPECT_EQ(5, p.Text()->GetTextCodeByIndex(1, out));
  EXPECT_EQ(0, p.Text()->GetTextCodeByIndex(0, out));
  EXPECT_STREQ(L"a", out.text);
}

}  // namespace

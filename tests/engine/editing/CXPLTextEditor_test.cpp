// The text unit editor on a new page of a copied package: the "Text" element by version and
// settings, glyph transforms checked before their arrays are read, batches that lay each run
// out once, the characters a subset font is given, and a saved text read back.
#include "engine/editing/CXPLTextEditor.h"

#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/font/CXPLFontDownloader.h"
#include "engine/page/text/CXPLText.h"
#include "engine/storage/CXSLEmbeddedFontCluster.h"
#include "tests/engine/editing/graphic_unit_testutil.h"

#include <functional>
#include <string>
#include <vector>

using edit_test::Narrow;
using edit_test::UnitXML;

namespace {

// These tests drive CXPLTextEditor on a real page and check the text both in memory and as
// written. The fixture adds one font, and NewText makes a text with its editor, sets that font at
// size 12 and appends the runs given. The write table compares whole elements, while other tests
// look at the run state behind them: rotation, glyph clusters, measures and boundary. The last two
// go through the package, one reading back the embedded font subset and the other the saved text.
XEK_TEXTCODE Code(double x, double y, const wchar_t* text) {
  XEK_TEXTCODE code;
  code.x = x;
  code.y = y;
  code.text = text;
  return code;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again: "aa" with "a" to "ab" gives "abab". The pattern must not be empty, because find
// would then match at every position and the loop would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

class TextEditorTest : public edit_test::PageUnitTest {
 protected:
  void SetUp() override {
    PageUnitTest::SetUp();
    font_ = AddFont();
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests use font_
    // without checking it.
    ASSERT_NE(nullptr, font_);
  }
  CXPLText* NewText(CXPLTextEditor*& editor) { return AddUnit<CXPLText>(XEK_UNIT_TEXT, editor); }
  /// A text in the font at size 12 with the runs.
  CXPLText* NewText(CXPLTextEditor*& editor, const std::vector<XEK_TEXTCODE>& runs) {
    CXPLText* text = NewText(editor);
    // The ASSERT macros need a function that returns void, so a failure here is passed on as null
    // and each caller asserts on the result.
    if (!text) return nullptr;
    EXPECT_EQ(0, editor->SetFont(font_));
    editor->SetFontSize(12);
    for (const XEK_TEXTCODE& run : runs) EXPECT_EQ(0, editor->AddTextCode(run));
    return text;
  }

  CXPLFont* font_ = nullptr;
};

TEST_F(TextEditorTest, WriteTable) {
  struct Row {
    const char* name;
    // Both objects are passed because some states, such as font 0 or a kerning entry, are put
    // straight into the text and not through the editor.
    std::function<void(CXPLTextEditor&, CXPLText&)> set;
    KTVF_VERSION version;
    long rc;
    std::string xml;  // ID and FONT stand for the unit's and the font's ids
  };
  auto kerning = [](CXPLTextEditor& e, CXPLText& t) {
    // Drops the "x" run that each case starts with, so that "ABCD" becomes run 0. Position 2 then
    // splits it into "AB" and "CD" around the kerning value.
    e.RemoveTextCodeByIndex(0);
    e.AddTextCode(Code(0, 0, L"ABCD"));
    XEK_TEXTKERNING k;
    k.position = 2;
    k.value = -50;
    t.GetTextCodeByIndex(0)->kernings.push_back(k);
  };
  const Row rows[] = {
      {"repeated origins carry no position",
       [](CXPLTextEditor& e, CXPLText&) {
         // The second run repeats both coordinates and is written with neither; the third differs
         // only in x, so just x="15" appears.
         e.RemoveTextCodeByIndex(0);
         e.AddTextCode(Code(10, 20, L"a"));
         e.AddTextCode(Code(10, 20, L"b"));
         e.AddTextCode(Code(15, 20, L"c"));
       },
       0x102, 0,
       "<Text ID=\"ID\" Font=\"FONT\" Size=\"12\"><TextCode x=\"10\" y=\"20\">a</TextCode>"
       "<TextCode>b</TextCode><TextCode x=\"15\">c</TextCode></Text>"},
      {"kerning cuts the content at 1.2", kerning, 0x102, 0,
       "<Text ID=\"ID\" Font=\"FONT\" Size=\"12\"><TextCode x=\"0\" y=\"0\">AB"
       "<Kerning>-50</Kerning>CD</TextCode></Text>"},
      {"kerning is left out at 1.1", kerning, 0x101, 0,
       "<Text ID=\"ID\" Font=\"FONT\" Size=\"12\"><TextCode x=\"0\" y=\"0\">ABCD</TextCode>"
       "</Text>"},
      {"size 0 after the attributes before it",
       [](CXPLTextEditor& e, CXPLText&) { e.SetFontSize(0); }, 0x102, XPLR_TXED_NOSIZE,
       "<Text ID=\"ID\" Font=\"FONT\"/>"},
      {"no runs", [](CXPLTextEditor& e, CXPLText&) { e.RemoveTextCodeByIndex(0); }, 0x102,
       XPLR_TXED_NORUNS, "<Text/>"},
      {"no font", [](CXPLTextEditor&, CXPLText& t) { t.m_nFont = 0; }, 0x102, XPLR_TXED_NOFONT,
       "<Text ID=\"ID\"/>"},
      {"stroke, no fill, directions",
       [](CXPLTextEditor& e, CXPLText&) {
         e.SetStroke(true);
         e.SetFill(false);
         // 45 is stored as 0, as the rotation test below shows, so no reading direction is
         // expected in the XML, while 270 is kept and written.
         e.SetReadDir(45);
         e.SetCharDir(270);
       },
       0x102, 0,
       "<Text ID=\"ID\" Font=\"FONT\" Size=\"12\" Stroke=\"true\" Fill=\"false\" "
       "CharDirection=\"270\"><TextCode x=\"1\" y=\"2\">x</TextCode></Text>"},
      {"scale within 0.0001 of 1", [](CXPLTextEditor& e, CXPLText&) { e.SetHScale(1.00005); },
       0x102, 0,
       "<Text ID=\"ID\" Font=\"FONT\" Size=\"12\"><TextCode x=\"1\" y=\"2\">x</TextCode></Text>"},
      {"scale at 1.1", [](CXPLTextEditor& e, CXPLText&) { e.SetHScale(0.8); }, 0x101, 0,
       "<Text ID=\"ID\" Font=\"FONT\" Size=\"12\" HScale=\"0.8\"><TextCode x=\"1\" y=\"2\">x"
       "</TextCode></Text>"},
      {"scale at 1.0", [](CXPLTextEditor& e, CXPLText&) { e.SetHScale(0.8); }, 0x100, 0,
       "<Text ID=\"ID\" Font=\"FONT\" Size=\"12\"><TextCode x=\"1\" y=\"2\">x</TextCode></Text>"},
      {"escaped content",
       [](CXPLTextEditor& e, CXPLText&) {
         // Covers three kinds of escape: the angle bracket becomes an entity, the backslash is
         // doubled, and the newline becomes a backslash with four hex digits, 000A. The d after
         // them is the run's own last letter.
         XEK_TEXTCODE run = Code(1, 2, L"a<b\\c\nd");
         run.hasCharDistance = true;
         run.charDistance = 3.5;
         run.underLine = true;
         e.SetTextCodeByIndex(0, run);
       },
       0x102, 0,
       "<Text ID=\"ID\" Font=\"FONT\" Size=\"12\"><TextCode x=\"1\" y=\"2\" CharDistance=\"3.5\" "
       "UnderLine=\"true\">a&lt;b\\\\c\\000Ad</TextCode></Text>"},
      {"glyph transforms precede their run",
       [](CXPLTextEditor& e, CXPLText&) {
         // The run needs two characters before the transform is set, since a code count of 2 would
         // reach past the one-character "x" and be refused.
         e.SetTextCodeByIndex(0, Code(1, 2, L"fi"));
         uint32_t glyphs[] = {12, 34};
         // Glyph 1 and advance 500 lead the expected list "[1 500 0 0]"; the two zeros are values
         // left at their defaults.
         XEK_TRANSFORM::Position advance;
         advance.glyph = 1;
         advance.advance = 500;
         XEK_TRANSFORM t;
         t.codeCount = 2;
         t.glyphCount = 2;
         // This array is a local of the lambda and is gone by the time the XML is written, so the
         // case holds only if the editor keeps its own copy.
         t.glyphs = glyphs;
         t.positionCount = 1;
         t.positions = &advance;
         ASSERT_EQ(0, e.SetCGTransformByIndex(0, &t, 1));
       },
       0x102, 0,
       "<Text ID=\"ID\" Font=\"FONT\" Size=\"12\"><CGTransform CodePosition=\"0\" "
       "CodeCount=\"2\" GlyphCount=\"2\"><Glyphs>[12 34]</Glyphs><AdvancedPosition>"
       "[1 500 0 0]</AdvancedPosition></CGTransform><TextCode x=\"1\" y=\"2\">fi</TextCode>"
       "</Text>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLTextEditor* editor = nullptr;
    CXPLText* text = NewText(editor, {Code(1, 2, L"x")});
    ASSERT_NE(nullptr, text);
    row.set(*editor, *text);
    long rc = -1;
    const std::string xml = UnitXML(L"Text", editor, 16, row.version, &rc);
    EXPECT_EQ(row.rc, rc);
    std::string expected = Replace(row.xml, "FONT", std::to_string(font_->GetID()));
    // The quotes are part of the pattern so that only the placeholder value is replaced; a bare ID
    // would also match the attribute name in ID="ID".
    expected = Replace(expected, "\"ID\"", "\"" + std::to_string(text->GetID()) + "\"");
    EXPECT_EQ(expected, xml);
  }
}

TEST_F(TextEditorTest, DirectionsNormaliseAndRebuildTheRotation) {
  CXPLTextEditor* editor = nullptr;
  CXPLText* text = NewText(editor, {Code(0, 0, L"x")});
  ASSERT_NE(nullptr, text);
  editor->SetReadDir(45);
  EXPECT_EQ(0, text->GetReadDir());
  // Taken as a copy, because a reference could show the rebuilt matrix and make the last
  // comparison pointless.
  const __DK_MATRIX upright = *text->GetCharRotation();
  editor->SetCharDir(270);
  EXPECT_EQ(270, text->GetCharDir());
  __DK_MATRIX expected;
  CharDir2RotateMatrix(270, expected);
  const __DK_MATRIX& m = *text->GetCharRotation();
  EXPECT_FLOAT_EQ(expected.a, m.a);
  EXPECT_FLOAT_EQ(expected.b, m.b);
  EXPECT_FLOAT_EQ(expected.c, m.c);
  EXPECT_FLOAT_EQ(expected.d, m.d);
  // Shows that the matrix really changed, which the comparison with the helper's result would not
  // prove by itself if both were upright.
  EXPECT_NE(upright.b, m.b);
}

// Every record is checked against the run before any glyph or advance is read, and a bad
// one changes nothing.
TEST_F(TextEditorTest, TransformsAreCheckedBeforeTheirArraysAreRead) {
  CXPLTextEditor* editor = nullptr;
  CXPLText* text = NewText(editor, {Code(0, 0, L"abc")});
  ASSERT_NE(nullptr, text);
  uint32_t glyphs[] = {5, 6};
  XEK_TRANSFORM::Position far;
  far.glyph = 2;  // the record has two glyphs
  struct Case {
    const char* name;
    std::function<void(XEK_TRANSFORM&)> bend;
  };
  // The run "abc" has positions 0 to 2, so 3 is the first position past it and 4 the first count
  // too large. The cases on missing arrays leave a count above zero with no array behind it.
  const Case cases[] = {
      {"code position past the run", [](XEK_TRANSFORM& t) { t.codePosition = 3; }},
      {"negative code position", [](XEK_TRANSFORM& t) { t.codePosition = -1; }},
      {"code count past the run", [](XEK_TRANSFORM& t) { t.codeCount = 4; }},
      {"no glyph", [](XEK_TRANSFORM& t) { t.glyphCount = 0; }},
      {"glyphs missing", [](XEK_TRANSFORM& t) { t.glyphs = nullptr; }},
      {"advances missing", [](XEK_TRANSFORM& t) { t.positionCount = 1; }},
      {"advance of a glyph it does not have",
       [&](XEK_TRANSFORM& t) {
         t.positionCount = 1;
         t.positions = &far;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XEK_TRANSFORM good;
    good.glyphCount = 2;
    good.glyphs = glyphs;
    XEK_TRANSFORM bad = good;
    c.bend(bad);
    // The good record comes first, so an editor that stored records while still checking them
    // would leave one cluster behind and fail the check for an empty list.
    const XEK_TRANSFORM both[] = {good, bad};
    EXPECT_EQ(DKR_INVALIDARG, editor->SetCGTransformByIndex(0, both, 2));
    EXPECT_TRUE(text->GetTextCodeByIndex(0)->clusters.empty());
  }
  EXPECT_EQ(DKR_INVALIDARG, editor->SetCGTransformByIndex(0, nullptr, 1));
  XEK_TRANSFORM good;
  good.glyphCount = 2;
  good.glyphs = glyphs;
  EXPECT_EQ(DKR_INVALIDARG, editor->SetCGTransformByIndex(1, &good, 1));  // no second run
  ASSERT_EQ(0, editor->SetCGTransformByIndex(0, &good, 1));
  // The run draws and subsets through the glyphs as a reader would map them.
  const XPLTextRun* run = text->GetTextCodeByIndex(0);
  // The table has one entry for each of the three characters, and both glyphs hang on the first.
  ASSERT_EQ(3u, run->glyphTable.size());
  ASSERT_EQ(2, run->glyphTable[0].count);
  EXPECT_EQ(5u, run->glyphTable[0].glyphs[0].index);
  EXPECT_EQ(6u, run->glyphTable[0].glyphs[1].index);
  XEK_TRANSFORM* out = nullptr;
  int count = 0;
  ASSERT_EQ(0, text->GetTextCodeTransform(0, out, count));
  ASSERT_EQ(1, count);
  EXPECT_EQ(2, out[0].glyphCount);
  EXPECT_EQ(5u, out[0].glyphs[0]);
  EXPECT_EQ(6u, out[0].glyphs[1]);
  // The records were handed out by GetTextCodeTransform and must go back through this call with
  // the count it gave.
  IXEKText::FreeTextCodeTransform(out, count);
  // Replacing them leaves one transform, not two.
  ASSERT_EQ(0, editor->SetCGTransformByIndex(0, &good, 1));
  // The transform is held in two places, the run's clusters and the text's own list, and a
  // replacement has to clear the old one from both.
  EXPECT_EQ(1u, text->GetTextCodeByIndex(0)->clusters.size());
  EXPECT_EQ(1u, text->m_pTransforms.size());
}

// The converter's road: one run per character inside a batch. No run is laid out before
// EndUpdate, each once there, and an append outside the batch lays out only its own run, so
// the work grows with the number of runs, not with its square.
TEST_F(TextEditorTest, BatchLaysEachRunOutOnce) {
  CXPLTextEditor* editor = nullptr;
  CXPLText* text = NewText(editor, {});
  ASSERT_NE(nullptr, text);
  // A copy of the box, so that it can be compared with the boundary while the batch is still open.
  const __DK_BOX before = *text->GetBoundary();
  constexpr int kRuns = 10000;
  editor->BeginUpdate();
  // Lays out 100 columns 6 apart and 100 rows 14 apart. The last column starts at x = 10 + 99 * 6
  // = 604 and the last row at y = 20 + 99 * 14 = 1406, which gives the lower limits checked for
  // the boundary after EndUpdate.
  for (int i = 0; i < kRuns; ++i)
    ASSERT_EQ(0, editor->AddTextCode(Code(10 + (i % 100) * 6, 20 + (i / 100) * 14, L"m")));
  // The size applies to all runs, and changing it inside the batch must not cause a layout either.
  editor->SetFontSize(10);
  ASSERT_EQ(kRuns, text->GetTextCodeCount());
  int laidOut = 0;
  for (int i = 0; i < kRuns; ++i) laidOut += text->GetTextCodeByIndex(i)->Measured() ? 1 : 0;
  EXPECT_EQ(0, laidOut);
  EXPECT_EQ(before.x1, text->GetBoundary()->x1);

  editor->EndUpdate();
  // A mark past each run's measures: laying a run out again drops it.
  for (int i = 0; i < kRuns; ++i) {
    XPLTextRun* run = text->GetTextCodeByIndex(i);
    ASSERT_TRUE(run->Measured()) << i;
    // One character gives one end. This must hold before the mark is added, because a size of 2
    // later on is read as proof that the mark survived.
    ASSERT_EQ(1u, run->ends.size());
    run->ends.push_back(-1);
  }
  EXPECT_GT(text->GetBoundary()->x1, 600);
  EXPECT_GT(text->GetBoundary()->y1, 20 + 99 * 14);

  for (int i = 0; i < 10; ++i) ASSERT_EQ(0, editor->AddTextCode(Code(0, 0, L"n")));
  int again = 0;
  // A run laid out again by one of the ten appends would be back to one end and be counted here.
  for (int i = 0; i < kRuns; ++i) again += text->GetTextCodeByIndex(i)->ends.size() != 2 ? 1 : 0;
  EXPECT_EQ(0, again);
  for (int i = kRuns; i < kRuns + 10; ++i) EXPECT_TRUE(text->GetTextCodeByIndex(i)->Measured());
}

// A lead surrogate that ends a run names no character: the runs after it still give theirs
// to the subset font.
TEST_F(TextEditorTest, LoneLeadSurrogateDoesNotEndTheCollection) {
  CXPLTextEditor* editor = nullptr;
  // 0xD83D is the first half of a UTF-16 pair and needs a second half after it, but here the
  // terminating 0 follows.
  const wchar_t cut[] = {L'A', 0xD83D, 0};
  CXPLText* text = NewText(editor, {Code(0, 0, cut), Code(10, 0, L"BC"), Code(20, 0, L"BD")});
  ASSERT_NE(nullptr, text);
  CXPLFontDownloader downloader(Context());
  // The cluster must exist before the font is registered in it, and the font must be registered
  // before its characters are collected; FlushData then writes the result.
  const long cluster = downloader.CreateNewEFC(Part());
  ASSERT_GT(cluster, 0);
  downloader.RegisterFont(cluster, font_);
  ASSERT_TRUE(downloader.HasFont(font_->GetID()));
  editor->DownloadCharacters(&downloader);
  downloader.m_bEmbedAll = false;  // written as the subset of the characters collected
  ASSERT_EQ(0, downloader.FlushData());

  ASSERT_TRUE(font_->IsEmbeddedFontCluster());
  const CUnicodeString location = font_->m_pEmbeddedFont->m_pCluster->m_strBaseLoc;
  const std::string bytes = Entry(location);
  ASSERT_NE("<none>", bytes) << Narrow(location);
  // The reader loads from a stream, so the entry's bytes are copied into one in memory, which is
  // released through Destroy after the load.
  auto* stream = new CEosDynamicMemoryStream();
  ASSERT_EQ(0, stream->Open(DK_OPENMODE_RECREATE));
  ASSERT_EQ(0, stream->WriteData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                 bytes.size()));
  stream->Close();
  CXSLEmbeddedFontCluster reader;
  ASSERT_EQ(0, reader.Load(stream));
  stream->Destroy();
  DK_EFCFONT subset;
  ASSERT_EQ(0, reader.GetFont(1, subset));
  // B occurs in two runs but counts once, and the lone surrogate adds nothing. A collection that
  // stopped at the surrogate would have only A.
  EXPECT_EQ(4u, subset.pairCount);  // A, B, C, D
}

// What the editor builds is what the package holds: runs, positions and settings read back.
TEST_F(TextEditorTest, SavedTextReadsBack) {
  CXPLTextEditor* editor = nullptr;
  // The second run repeats the first one's origin and is saved without a position, so reading must
  // restore 10, 20 from the run before. The third tests a fractional x, an inherited y and
  // characters that need escaping.
  CXPLText* text =
      NewText(editor, {Code(10, 20, L"x y"), Code(10, 20, L"z"), Code(15.5, 20, L"<&>")});
  ASSERT_NE(nullptr, text);
  editor->SetCharDir(90);
  editor->SetFill(false);
  uint32_t glyphs[] = {41, 42};
  XEK_TRANSFORM::Position advance;
  advance.glyph = 1;
  advance.advance = 250;
  advance.yOffset = -3;
  XEK_TRANSFORM transform;
  // Starts at the space in "x y" and covers two characters, ending exactly at the run's end (1 + 2
  // = 3).
  transform.codePosition = 1;
  transform.codeCount = 2;
  transform.glyphCount = 2;
  transform.glyphs = glyphs;
  transform.positionCount = 1;
  transform.positions = &advance;
  ASSERT_EQ(0, editor->SetCGTransformByIndex(0, &transform, 1));
  // The ids are noted before the save because the text is looked up by id afterwards and its font
  // is compared by id.
  const long id = text->GetID();
  const long fontId = font_->GetID();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));

  auto* read = ReadBack<CXPLText>(XEK_UNIT_TEXT, id);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(fontId, read->m_nFont);
  EXPECT_EQ(12, read->GetFontSize());
  EXPECT_EQ(90, read->GetCharDir());
  EXPECT_FALSE(read->GetFill());
  ASSERT_EQ(3, read->GetTextCodeCount());
  const struct {
    double x, y;
    const wchar_t* text;
  } want[] = {{10, 20, L"x y"}, {10, 20, L"z"}, {15.5, 20, L"<&>"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    XEK_TEXTCODE run;
    ASSERT_EQ(0, read->GetTextCodeByIndex(i, run));
    EXPECT_EQ(want[i].x, run.x);
    EXPECT_EQ(want[i].y, run.y);
    // Wrapped in strings so that the characters are compared and not the pointers.
    EXPECT_EQ(std::wstring(want[i].text), std::wstring(run.text));
  }
  XEK_TRANSFORM* out = nullptr;
  int count = 0;
  ASSERT_EQ(0, read->GetTextCodeTransform(0, out, count));
  ASSERT_EQ(1, count);
  EXPECT_EQ(1, out[0].codePosition);
  EXPECT_EQ(2, out[0].codeCount);
  ASSERT_EQ(2, out[0].glyphCount);
  EXPECT_EQ(41u, out[0].glyphs[0]);
  EXPECT_EQ(42u, out[0].glyphs[1]);
  ASSERT_EQ(1, out[0].positionCount);
  EXPECT_EQ(1, out[0].positions[0].glyph);
  EXPECT_EQ(250, out[0].positions[0].advance);
  EXPECT_EQ(-3, out[0].positions[0].yOffset);
  IXEKText::FreeTextCodeTransform(out, count);
  // The transform belongs to run 0 alone, so asking for run 1 fails. The records behind out were
  // freed just above and are not read again.
  EXPECT_EQ(DKR_FAILED, read->GetTextCodeTransform(1, out, count));  // none of its own
}

}  // namespace

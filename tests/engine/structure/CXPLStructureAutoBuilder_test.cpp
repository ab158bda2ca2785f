// Paragraphs built from fixed pages: the row tally, picture placement, paragraph separation
// and styles on rows made in memory; and a generated book without a flow structure
// (autobuild_fixtures.py) read through its document's seam: paragraphs per page, styles, pictures,
// a page without boxes, long reading with the cache forced low, and rebuilding.
#include "engine/structure/CXPLStructureAutoBuilder.h"

#include "engine/editing/CXPLTextEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/text/CTextUnit.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLAutoBuildParagraph.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLFlowRender.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "tests/engine/model/ktvf_testutil.h"
#include "tests/engine/page/text/text_fixture.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- Rows in memory

__DK_FONT Font(int id, double size) {
  // Only id and size are set. Tests that depend on the face name or the style fill those in
  // themselves.
  __DK_FONT f;
  f.m_nID = id;
  f.m_dSize = size;
  return f;
}

// Makes a text row with an empty unit list and, if a font is given, one tally entry of weight 10.
// The tally keeps the font's address, so the font must outlive the row; callers declare it before
// the processor.
std::unique_ptr<__XPLRowInPage> TextRow(double x0, double y0, double x1, double y1,
                                        DK_READ_DIRECT dir, const __DK_FONT* font) {
  auto row = std::make_unique<__XPLRowInPage>();
  row->kind = __XPLRowInPage::kKindText;
  row->box = __DK_BOX{x0, y0, x1, y1};
  row->readDir = dir;
  row->units = std::make_unique<std::vector<std::unique_ptr<CTextUnit>>>();
  if (font) row->tally.AddFont(font, 10, nullptr);
  return row;
}

TEST(AutoBuildRows, TallyKeepsThreeFontsAndLetsPendingWeightTakeTheWeakestSlot) {
  const __DK_FONT a = Font(1, 10), b = Font(2, 10), c = Font(3, 10), d = Font(4, 10),
                  e = Font(5, 10);
  // Weights 5, 3 and 4 fill the three slots. The fourth font's 2 does not beat the weakest, b with
  // 3, and is only held as pending. The fifth font's 2 brings the held weight to 4, so it takes
  // b's slot with its own weight of 2, and pending returns to 0.
  XPLRowFontSelect tally;
  tally.AddFont(&a, 5, nullptr);
  tally.AddFont(&b, 3, nullptr);
  tally.AddFont(&c, 4, nullptr);
  tally.AddFont(&d, 2, nullptr);
  EXPECT_EQ(3, tally.used);
  EXPECT_EQ(2, tally.pending);
  EXPECT_EQ(&b, tally.fonts[1]);
  tally.AddFont(&e, 2, nullptr);
  EXPECT_EQ(&e, tally.fonts[1]);
  EXPECT_EQ(2, tally.weights[1]);
  EXPECT_EQ(0, tally.pending);
  tally.AddFont(&a, 1, nullptr);  // same unit id: adds up
  EXPECT_EQ(6, tally.weights[0]);
  // The result is a slot index, not a font: slot 0 leads with 6 against 2 and 4. A tally without
  // fonts gives -1, and a null font leaves it empty whatever weight comes with it.
  EXPECT_EQ(0, tally.Dominant());
  XPLRowFontSelect empty;
  EXPECT_EQ(-1, empty.Dominant());
  empty.AddFont(nullptr, 9, nullptr);
  EXPECT_EQ(0, empty.used);
}

TEST(AutoBuildRows, PictureGoesRightAfterTheNearestRow) {
  const __DK_FONT f = Font(1, 10);
  SABPieceProcessor::Paragraphs out;
  SABPieceProcessor processor(out, nullptr, 1);
  CXPLPageBlock block;  // only for a picture piece to hold
  block.m_nFlag = 1;
  processor.AddPageBlock(&block);
  ASSERT_EQ(1u, processor.Rows().size());
  // The block has no content to take a box from, so the picture row gets one by hand. Its top is
  // at 200: the row at 100 is 100 away, the one at 205 is 5 away plus a small share for its offset
  // of 50 in x, and the one at 400 is 200 away. The picture therefore moves from index 0 to index
  // 2, behind the row at 205.
  processor.Rows()[0]->box = __DK_BOX{0, 200, 10, 210};
  processor.AppendRow(TextRow(0, 100, 50, 110, 0, &f));   // measure 100
  processor.AppendRow(TextRow(50, 205, 90, 215, 0, &f));  // measure 5 + 0.5
  processor.AppendRow(TextRow(0, 400, 90, 410, 0, &f));
  processor.OrderImagePieces();
  const auto& rows = processor.Rows();
  ASSERT_EQ(4u, rows.size());
  EXPECT_EQ(100, rows[0]->box.y0);
  EXPECT_EQ(205, rows[1]->box.y0);
  EXPECT_TRUE(rows[2]->IsPicture());
  EXPECT_EQ(400, rows[3]->box.y0);
}

TEST(AutoBuildRows, OfEquallyNearRowsTheFirstTakesThePicture) {
  const __DK_FONT f = Font(1, 10);
  SABPieceProcessor::Paragraphs out;
  SABPieceProcessor processor(out, nullptr, 1);
  processor.AppendRow(TextRow(0, 90, 50, 100, 0, &f));
  processor.AppendRow(TextRow(0, 110, 50, 120, 0, &f));
  CXPLPageBlock block;
  block.m_nFlag = 1;
  processor.AddPageBlock(&block);
  // The tops at 90 and 110 are both 10 away from the picture's 100. The earlier row wins the tie,
  // so the picture goes from index 2 to index 1.
  processor.Rows()[2]->box = __DK_BOX{0, 100, 10, 110};
  processor.OrderImagePieces();
  EXPECT_TRUE(processor.Rows()[1]->IsPicture());
}

struct SeparationCase {
  const char* name;
  __DK_BOX previous, current;
  DK_READ_DIRECT previousDir, currentDir;
  double previousSize, currentSize;
  bool split;
};

// The pairs of cases close in on each limit. A row reaching 31 past the previous row's end splits
// at height 10, while 30, exactly three heights, does not. A size difference of 0.95 is still
// accepted and 0.96 is not. Directions 0 and 180 are both horizontal and stay together, 0 and 90
// do not. For vertical rows the reach is measured down the page, 131 against 100, and compared
// with the width of 10.
TEST(AutoBuildRows, SeparationByShortRowEndOrientationAndSize) {
  const SeparationCase kCases[] = {
      {"reach 31 over height 10", {0, 0, 100, 10}, {0, 20, 131, 30}, 0, 0, 10, 10, true},
      {"reach 30 over height 10", {0, 0, 100, 10}, {0, 20, 130, 30}, 0, 0, 10, 10, false},
      {"sizes 10.0 and 10.95", {0, 0, 100, 10}, {0, 20, 100, 30}, 0, 0, 10.0, 10.95, false},
      {"sizes 10.0 and 10.96", {0, 0, 100, 10}, {0, 20, 100, 30}, 0, 0, 10.0, 10.96, true},
      {"direction 90 after 0", {0, 0, 100, 10}, {0, 20, 10, 30}, 0, 90, 10, 10, true},
      {"direction 180 after 0", {0, 0, 100, 10}, {0, 20, 100, 30}, 0, 180, 10, 10, false},
      {"vertical reach down", {0, 0, 10, 100}, {20, 0, 30, 131}, 90, 90, 10, 10, true},
  };
  for (const SeparationCase& c : kCases) {
    const __DK_FONT a = Font(1, c.previousSize), b = Font(2, c.currentSize);
    SABPieceProcessor::Paragraphs out;
    SABPieceProcessor processor(out, nullptr, 1);
    processor.AppendRow(
        TextRow(c.previous.x0, c.previous.y0, c.previous.x1, c.previous.y1, c.previousDir, &a));
    processor.AppendRow(
        TextRow(c.current.x0, c.current.y0, c.current.x1, c.current.y1, c.currentDir, &b));
    processor.TrySeparateParagraphs();
    // The mark sits on the row that begins a new paragraph, so a split shows on the second row and
    // the first one stays unmarked.
    EXPECT_FALSE(processor.Rows()[0]->newParagraph) << c.name;
    EXPECT_EQ(c.split, processor.Rows()[1]->newParagraph) << c.name;
  }
}

TEST(AutoBuildRows, StylesShareFaceSizeFlagsAndColourButNotTheFontUnit) {
  CXPLStyleTable table;
  XPLAutoBuildStyles styles(&table);
  ASSERT_NE(nullptr, styles.GetDefaultStyle());
  EXPECT_EQ(1u, table.GetStyleCount());
  // Fonts a and b differ in id and by 0.00005 in size, and must still share one style. The other
  // two have the same face and size but other style values, so the table ends with four styles:
  // the default, the shared one, and one each for 17 and 18.
  __DK_FONT a = Font(1, 10), b = Font(2, 10.00005), bold = Font(3, 10), both = Font(4, 10);
  a.m_pFaceName = b.m_pFaceName = bold.m_pFaceName = both.m_pFaceName = L"Face";
  bold.m_nStyle = 17;
  both.m_nStyle = 18;
  CXPLPieceStyle* first = styles.GetPieceStyle(&a, nullptr, true);
  EXPECT_EQ(first, styles.GetPieceStyle(&b, nullptr, true));
  CXPLPieceStyle* neither = styles.GetPieceStyle(&bold, nullptr, true);
  CXPLPieceStyle* bi = styles.GetPieceStyle(&both, nullptr, true);
  EXPECT_NE(first, neither);
  EXPECT_EQ(4u, table.GetStyleCount());
  EXPECT_EQ(0, neither->GetFontStyle(0)->m_nWeight);
  EXPECT_EQ(0, neither->GetFontStyle(0)->m_nStyle);
  EXPECT_EQ(1, bi->GetFontStyle(0)->m_nWeight);
  EXPECT_EQ(1, bi->GetFontStyle(0)->m_nStyle);
  EXPECT_EQ(styles.GetDefaultStyle(), styles.GetPieceStyle(nullptr, nullptr, true));
  __DK_FONT c = Font(5, 11);
  // With the last argument false no style is added: size 11 has no match in the table, so the
  // default comes back. A null font gives the default even when adding is allowed.
  EXPECT_EQ(styles.GetDefaultStyle(), styles.GetPieceStyle(&c, nullptr, false));
}

struct BuilderCall {
  const char* name;
  long expect;
};

// The order of the calls matters. RebuildAll is refused until Start has been given a root. The
// first request through a provider without a document finds no page, reports that the paragraph
// was not reached and marks reading as finished; the next request gets the finished code instead.
// ParseToEnd still succeeds, since the end is where it was to go, and RebuildAll opens reading
// again.
TEST(AutoBuilder, WithoutPagesReadingEndsAtOnce) {
  CXPLStyleTable table;
  CXPLStructureAutoBuilder builder(&table);
  CXPLPageProvider none(nullptr);
  EXPECT_EQ(XPLR_AUTOBUILD_REBUILD, builder.RebuildAll());  // not started
  EXPECT_EQ(DKR_INVALIDARG, builder.Start(nullptr));
  CXPLStructureRoot root;
  ASSERT_EQ(0, builder.Start(&root));
  const BuilderCall kCalls[] = {
      {"no provider", XPLR_AUTOBUILD_NOPROVIDER},
      {"first request", XPLR_AUTOBUILD_NOTREACHED},
      {"again after finishing", XPLR_AUTOBUILD_FINISHED},
  };
  EXPECT_EQ(kCalls[0].expect, builder.ParseToParagraph(0, nullptr)) << kCalls[0].name;
  EXPECT_EQ(kCalls[1].expect, builder.ParseToParagraph(0, &none)) << kCalls[1].name;
  EXPECT_TRUE(builder.IsFinished());
  EXPECT_EQ(kCalls[2].expect, builder.ParseToParagraph(0, &none)) << kCalls[2].name;
  EXPECT_EQ(0, builder.ParseToEnd(&none));
  EXPECT_EQ(0u, builder.GetParaCount());
  EXPECT_EQ(nullptr, builder.GetParagraph(0));
  EXPECT_FALSE(builder.IsEmpty());
  EXPECT_EQ(0, builder.RebuildAll());
  EXPECT_FALSE(builder.IsFinished());
}

// ---- A generated book without a flow structure

struct Expected {
  unsigned paragraphs = 0;
  // Leaves out the default style, so the tests compare the table's count with this number plus
  // one.
  unsigned styles = 0;
  unsigned boxless = 0;
  std::map<long, unsigned> perPage;  // page id -> paragraphs
  std::map<long, int> pictureAfter;  // page id -> paragraph within the page (-1 none)
  // One kind for each paragraph of the page, in page order; index k here is the same paragraph as
  // k in pictureAfter.
  std::map<long, std::vector<std::string>> kinds;
};

const std::string& Books() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    const int rc = qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                            "/tests/engine/structure/autobuild_fixtures.py " +
                                            made->path() + " 30",
                                        &out);
    EXPECT_EQ(0, rc) << out;
    return made;
  }();
  return dir->path();
}

// The expectations file is the script's own small JSON; read the few numbers it holds.
unsigned NumberAfter(const std::string& json, const std::string& key, size_t& at) {
  // The cursor is both input and output: the search starts there, and it is left on the first
  // digit. The added 4 covers two quotes, the colon and the space, so "page" moves it by 8. If the
  // key is missing, the cursor becomes npos and the result is 0; stol stops by itself at the first
  // character after the number.
  at = json.find("\"" + key + "\": ", at);
  if (at == std::string::npos) return 0;
  at += key.size() + 4;
  return static_cast<unsigned>(std::stol(json.substr(at)));
}

// The cursor only moves forward, so the order in the file matters: the total stands before the
// pages, and each page gives its id, paragraph count, picture position and list of kinds in turn.
// Boxless and styles are looked up from the start again, so they may stand anywhere.
Expected ReadExpected() {
  std::ifstream in(Books() + "/autobuild.ktvf.json");
  std::stringstream text;
  text << in.rdbuf();
  const std::string json = text.str();
  Expected e;
  size_t at = 0;
  e.paragraphs = NumberAfter(json, "paragraphs", at);
  for (;;) {
    size_t page = json.find("\"page\": ", at);
    if (page == std::string::npos) break;
    at = page;
    const long id = NumberAfter(json, "page", at);
    e.perPage[id] = NumberAfter(json, "paragraphs", at);
    // 17 is the length of the quoted key with its colon and space: 13 letters and underscore plus
    // 4. The value is read with stoi and not through NumberAfter, because it can be -1 and
    // NumberAfter returns an unsigned number.
    at = json.find("\"picture_after\": ", at) + 17;
    e.pictureAfter[id] = std::stoi(json.substr(at));
    size_t open = json.find('[', at), close = json.find(']', at);
    std::string list = json.substr(open + 1, close - open - 1);
    // Takes the quoted words out of the list one by one. Continuing after the closing quote keeps
    // that quote from being read as the start of the next word.
    for (size_t q = list.find('"'); q != std::string::npos; q = list.find('"', q)) {
      const size_t end = list.find('"', q + 1);
      e.kinds[id].push_back(list.substr(q + 1, end - q - 1));
      q = end + 1;
    }
    at = close;
  }
  at = 0;
  e.boxless = NumberAfter(json, "boxless", at);
  at = 0;
  e.styles = NumberAfter(json, "styles", at);
  return e;
}

class AutoBuildBook : public ::testing::Test {
 protected:
  // The hooks are added before the engine starts, and this happens once for the whole suite. Each
  // test only opens and destroys its own file.
  static void SetUpTestSuite() {
    XEKAddStartHook(XPLStructureStartHook());
    XEKAddStartHook(MPEngineStartHook());
    XEKAddStartHook(XPLEditingStartHook());  // a page edited under the built flow
    text_test::StartEngine();
  }
  void TearDown() override {
    if (file_) XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
  }
  // Call it once in a test: it overwrites file_, and TearDown destroys only the file stored there
  // last.
  CXPLDocument* OpenDoc() {
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    EXPECT_EQ(0, file->Open(ktvf_test::W(Books() + "/autobuild.ktvf").c_str(), 0));
    file_ = static_cast<CXPLKTVFFile*>(file);
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, 0));
    return static_cast<CXPLDocument*>(doc);
  }
  /// The built structure; with boxless, one page in the middle of the book has no boxes (the
  /// document's physical box gone, as an editor may leave it).
  CXPLStructureRoot* Open(bool boxless = false) {
    doc_ = OpenDoc();
    if (!doc_) return nullptr;
    // Done before the structure is asked for, so no page is read into the flow with the old box.
    // The expectations file counts without the boxless page, so tests that compare with it must
    // open the book with true.
    if (boxless && doc_->m_pCommonData) doc_->m_pCommonData->m_area.m_pPhysicalBox.reset();
    return static_cast<CXPLStructureRoot*>(doc_->GetAutoBuildStructureDoc());
  }
  static CXPLStructureAutoBuilder* Builder(CXPLStructureRoot* root) {
    return dynamic_cast<CXPLStructureAutoBuilder*>(root->GetParagraphSource());
  }
  // Gives -1 for a paragraph on no page as well as for one on several, so checking for -1 also
  // checks that no paragraph spans two pages.
  static long PageOf(const CXPLAutoBuildParagraph* p) {
    std::set<long> ids;
    p->CollectPageIDs(ids);
    return ids.size() == 1 ? *ids.begin() : -1;
  }
  /// A page laid out from a position, drawn on a bitmap when one is given.
  static long LayOut(CXPLStructureRoot* root, __DK_FLOWPOSITION from,
                     __DK_FLOWRENDERRESULT& result, __DK_OUTPUTBITMAP* bitmap = nullptr) {
    // Without a bitmap only the layout is computed, in the same area of 480 by 800. The caller
    // goes on to the next page by passing the result's posEnd as the new start.
    __DK_FLOWRENDEROPTION option;
    option.pDevice = bitmap;
    option.bLayoutOnly = bitmap == nullptr;
    option.rcPaint = __DK_BOX{0, 0, 480, 800};
    option.posStart = from;
    option.dStartOffset = 0;
    option.nAlignMode = DK_FLOWALIGN_REACHINSIDE;
    option.dPartialRowLimit = 65536.0;
    return root->Render(option, result);
  }

  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
};

TEST_F(AutoBuildBook, ParagraphsFollowThePagesCuesAndNeverSpanTwoPages) {
  const Expected e = ReadExpected();
  ASSERT_GT(e.paragraphs, 100u);
  CXPLStructureRoot* root = Open(true);
  ASSERT_NE(nullptr, root);
  CXPLStructureAutoBuilder* builder = Builder(root);
  ASSERT_NE(nullptr, builder);
  EXPECT_FALSE(root->IsEmpty());

  // Pages are read only as far as asked.
  EXPECT_EQ(XPLR_AUTOBUILD_NOPROVIDER, builder->ParseToParagraph(0, nullptr));
  CXPLPageProvider provider(doc_);
  ASSERT_EQ(0, builder->ParseToParagraph(0, &provider));
  // Asking for paragraph 0 reads the whole first page and nothing beyond it, so the count is
  // already that of the page with the lowest id.
  EXPECT_EQ(e.perPage.begin()->second, builder->GetParaCount());

  // A page without boxes in the middle does not stop the rest.
  EXPECT_EQ(0, root->ParseToEnd());
  EXPECT_TRUE(builder->IsFinished());
  ASSERT_EQ(e.paragraphs, builder->GetParaCount());
  EXPECT_EQ(std::vector<unsigned>{e.boxless}, builder->SkippedPages());
  // An index equal to the count lies one past the last paragraph and gets the finished code; the
  // last valid index is already built and succeeds although reading has ended.
  EXPECT_EQ(XPLR_AUTOBUILD_FINISHED, builder->ParseToParagraph(e.paragraphs, &provider));
  EXPECT_EQ(0, builder->ParseToParagraph(e.paragraphs - 1, &provider));

  // Paragraphs are visited in flow order, so each page's list is in page order and index k lines
  // up with the expected kinds.
  std::map<long, std::vector<CXPLAutoBuildParagraph*>> byPage;
  for (unsigned i = 0; i < e.paragraphs; ++i) {
    CXPLAutoBuildParagraph* p = builder->GetBuiltParagraph(i);
    const long page = PageOf(p);
    ASSERT_NE(-1, page) << "paragraph " << i;
    byPage[page].push_back(p);
  }
  ASSERT_EQ(e.perPage.size(), byPage.size());
  for (const auto& [page, count] : e.perPage) {
    const auto& paragraphs = byPage[page];
    ASSERT_EQ(count, paragraphs.size()) << "page " << page;
    for (size_t k = 0; k < paragraphs.size(); ++k) {
      const XPLDispPieceList* pieces = paragraphs[k]->GetDispPieceList();
      ASSERT_NE(nullptr, pieces);
      const std::string& kind = e.kinds.at(page)[k];
      // A page without a picture has -1 here, which no k equals.
      const bool picture = static_cast<int>(k) == e.pictureAfter.at(page);
      std::set<double> sizes;
      unsigned images = 0;
      for (size_t n = 0; n < pieces->size(); ++n) {
        CXPLDispPiece* piece = (*pieces)[n];
        if (piece->GetType() == XPL_DISPPIECE_IMAGE) {
          ++images;
          // The picture follows the first row of its paragraph, so it is piece 1. A paragraph of
          // kind "block" is exempt from the position check, but must still hold exactly one
          // picture.
          if (kind != "block") { EXPECT_EQ(1u, n) << "page " << page << " picture after row 1"; }
        } else {
          ASSERT_EQ(XPL_DISPPIECE_TEXT, piece->GetType());
          auto* text = static_cast<CXPLDispTextPiece*>(piece);
          EXPECT_GT(text->GetText().Length(), 0u);
          EXPECT_NE(nullptr, text->GetStyle());
          sizes.insert(text->GetFontSize());
        }
      }
      EXPECT_EQ(picture || kind == "block" ? 1u : 0u, images) << "page " << page << " " << k;
      if (kind == "mixed") {
        // Both sizes in one paragraph: the difference of 0.95 is the largest that the separation
        // cases above still accept.
        EXPECT_EQ((std::set<double>{10.0, 10.95}), sizes) << "page " << page;
      }
    }
  }
  // One style for each distinct face, size and colour, and the default one.
  EXPECT_EQ(e.styles + 1, root->GetStyleTableObj()->GetStyleCount());
}

TEST_F(AutoBuildBook, LongReadingWithTheCacheForcedLowShowsTextOnEveryPage) {
  const Expected e = ReadExpected();
  CXPLStructureRoot* root = Open(true);
  ASSERT_NE(nullptr, root);
  CXPLStructureAutoBuilder* builder = Builder(root);
  root->SetCacheLimitOverride(400);
  // In the second pass reading starts over at paragraphs whose pieces were evicted during the
  // first, so the pieces have to be made again from the pages, not just kept.
  for (int pass = 0; pass < 2; ++pass) {
    for (unsigned i = 0; i < e.paragraphs; ++i) {
      CXPLPageProvider provider(doc_);
      ASSERT_EQ(0, builder->ParseToParagraph(i, &provider));
      IXPLParagraph* p = root->GetFullParsedParagraph(&provider, i);
      ASSERT_NE(nullptr, p);
      ASSERT_NE(nullptr, p->GetDispPieceList()) << "pass " << pass << " paragraph " << i;
      EXPECT_GT(p->GetElementCount(), 0u) << "pass " << pass << " paragraph " << i;
    }
    // The cache did evict: the first paragraph's pieces went.
    EXPECT_EQ(nullptr, builder->GetBuiltParagraph(0)->GetDispPieceList());
  }
  // And the flow lays out to its end, every page with rows.
  __DK_FLOWPOSITION at;
  for (int pass = 0; pass < 2; ++pass) {
    at = __DK_FLOWPOSITION();
    int pages = 0;
    // The cap ends the loop if the layout never reports the end of the document.
    for (; pages < 2000; ++pages) {
      __DK_FLOWRENDERRESULT result;
      ASSERT_EQ(0, LayOut(root, at, result)) << "pass " << pass << " page " << pages;
      ASSERT_GT(result.nRowCount, 0u) << "pass " << pass << " page " << pages;
      at = result.posEnd;
      if (result.bDocEnd) break;
    }
    // The counter is not raised on the page that ends the flow, so a value of 6, the smallest that
    // passes, means seven pages were laid out.
    EXPECT_GT(pages, 5);
  }
}

// Paragraphs the cache has let go of still lie on their pages: going to a fixed page read
// long before finds its first paragraph, and a page-id request over all paragraphs names every
// page, with the cache forced low so that nearly every paragraph is evicted by then.
TEST_F(AutoBuildBook, PagesOfEvictedParagraphsAreStillFound) {
  const Expected e = ReadExpected();
  CXPLStructureRoot* root = Open(true);
  ASSERT_NE(nullptr, root);
  CXPLStructureAutoBuilder* builder = Builder(root);
  root->SetCacheLimitOverride(400);
  std::map<long, unsigned> firstOnPage;  // page id: its first paragraph
  for (unsigned i = 0; i < e.paragraphs; ++i) {
    CXPLPageProvider provider(doc_);
    ASSERT_EQ(0, builder->ParseToParagraph(i, &provider));
    ASSERT_NE(nullptr, root->GetFullParsedParagraph(&provider, i));
    // emplace leaves an existing entry alone, so later paragraphs of the same page do not replace
    // its first one.
    firstOnPage.emplace(PageOf(builder->GetBuiltParagraph(i)), i);
  }
  ASSERT_EQ(e.perPage.size(), firstOnPage.size());
  // Without an eviction the checks below would pass on pieces still in the cache and show nothing
  // about evicted paragraphs.
  ASSERT_EQ(nullptr, builder->GetBuiltParagraph(0)->GetDispPieceList()) << "nothing evicted";

  std::set<long> ids;
  ASSERT_EQ(0, root->CollectParaRangePageIDs(0, e.paragraphs, ids));
  std::set<long> expected;
  for (const auto& [page, count] : e.perPage) expected.insert(page);
  EXPECT_EQ(expected, ids);

  for (const auto& [page, first] : firstOnPage) {
    SCOPED_TRACE("page id " + std::to_string(page));
    __DK_FLOWPOSITION pos;
    // The map is keyed by page id, while GetFlowPosition takes a page number, hence the
    // conversion. The answer must be the very start of the page's first paragraph, element 0.
    ASSERT_EQ(0, root->GetFlowPosition(doc_->GetPageNumByID(page), pos));
    EXPECT_EQ(first, pos.nParaIndex);
    EXPECT_EQ(0u, pos.nElemIndex);
  }
}

TEST_F(AutoBuildBook, RebuildAllReadsFromPageOneWithAFreshDefaultStyle) {
  const Expected e = ReadExpected();
  CXPLStructureRoot* root = Open(true);
  ASSERT_NE(nullptr, root);
  CXPLStructureAutoBuilder* builder = Builder(root);
  EXPECT_EQ(0, root->ParseToEnd());
  CXPLStyleTable* table = root->GetStyleTableObj();
  // The table object stays the same while its styles are replaced. The table pointer can be used
  // afterwards, but style pointers taken before this call must not be.
  ASSERT_EQ(0, root->RebuildAll());
  EXPECT_EQ(0u, builder->GetParaCount());
  EXPECT_FALSE(builder->IsFinished());
  // The default style was destroyed with the table's styles; a new one stands in the table.
  ASSERT_EQ(1u, table->GetStyleCount());
  // A null font asks the builder for its default style. It must be the one now in the table, which
  // shows that the builder did not hold on to the destroyed style.
  CXPLPieceStyle* fallback = builder->GetStyles()->GetPieceStyle(nullptr, nullptr, true);
  EXPECT_EQ(table->GetStyle(0), fallback);
  ASSERT_NE(nullptr, fallback->GetFontStyle(0));
  EXPECT_EQ(12.0, fallback->GetFontStyle(0)->m_dSize);

  CXPLPageProvider provider(doc_);
  ASSERT_EQ(0, builder->ParseToParagraph(0, &provider));
  EXPECT_EQ(1, PageOf(builder->GetBuiltParagraph(0)));
  // Page 1 drawn after the rebuild: its pieces name only styles of the table as it is now.
  std::vector<uint32_t> pixels(480 * 800, 0xFFFFFFFFu);
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = 480;
  bitmap.height = 800;
  bitmap.format = DK_BITMAP_OPAQUE;
  bitmap.rowBytes = 4 * 480;
  bitmap.resolution = 96;
  bitmap.pixels = pixels.data();
  __DK_FLOWRENDERRESULT result;
  EXPECT_EQ(0, LayOut(root, __DK_FLOWPOSITION(), result, &bitmap));
  EXPECT_GT(result.nRowCount, 0u);
  // The bitmap starts out entirely white, so a single pixel of another value shows that something
  // was drawn.
  EXPECT_NE(pixels.end(), std::find_if(pixels.begin(), pixels.end(),
                                       [](uint32_t p) { return p != 0xFFFFFFFFu; }));
  EXPECT_EQ(0, root->ParseToEnd());
  EXPECT_EQ(e.paragraphs, builder->GetParaCount());
  EXPECT_EQ(e.styles + 1, table->GetStyleCount());
}

// The built flow is the pages' text as it was read: a page edited afterwards shows in it once
// the page data is reloaded (or the text-delimiter option changes), with its styles made anew.
TEST_F(AutoBuildBook, AReloadBuildsThePagesAgainAsTheyAreNow) {
  // Opened with its boxes intact, because the counts are compared only with those of this same
  // book before the edit, not with the expectations file.
  CXPLStructureRoot* root = Open();
  ASSERT_NE(nullptr, root);
  CXPLStructureAutoBuilder* builder = Builder(root);
  ASSERT_EQ(0, root->ParseToEnd());
  const unsigned paragraphs = builder->GetParaCount();
  CXPLStyleTable* table = root->GetStyleTableObj();
  const unsigned styles = table->GetStyleCount();
  // Reads from the start of paragraph 0 to the start of paragraph 1. After a reload this is also
  // the first request, so it makes the builder read page 1 again. Each character is cut down to a
  // char, which suits plain ASCII text only, and the buffer goes back to the root that supplied
  // it.
  auto FirstParagraph = [&]() {
    const wchar_t* text = nullptr;
    unsigned length = 0;
    EXPECT_EQ(0, root->GetTextContent(__DK_FLOWPOSITION{0, 0}, __DK_FLOWPOSITION{1, 0}, text,
                                      length));
    std::string out;
    for (unsigned i = 0; i < length; ++i) out += static_cast<char>(text[i]);
    root->FreeTextContent(text);
    return out;
  };
  const std::string before = FirstParagraph();

  struct Case {
    const char* name;
    const wchar_t* word;  // in none of the book's rows
    std::function<void()> reload;
  };
  // Each case writes a different word, so the second cannot pass on text left by the first. Both
  // words have five letters and replace the same five characters, so one "before" serves both
  // comparisons.
  const Case kCases[] = {
      {"all page data reloaded", L"zebra", [&] { EXPECT_EQ(0, root->ReloadAllPageData()); }},
      {"text delimiter changed", L"mango",
       [&] { root->SetTextDelimiterOption(!root->GetTextDelimiterOption()); }},
  };
  // The first row of page 1's first text unit begins with the word instead, through its
  // editor; the row keeps its length, so the paragraphs keep their shape.
  auto* unit = dynamic_cast<CXPLText*>(
      XPLLookUpBaseUnit(doc_->GetResourceCollection(), 100000, XEK_UNIT_TEXT));
  ASSERT_NE(nullptr, unit);
  auto* editor = dynamic_cast<CXPLTextEditor*>(unit->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string word(c.word, c.word + std::wcslen(c.word));
    ASSERT_EQ(std::string::npos, before.find(word));
    XEK_TEXTCODE row;
    ASSERT_EQ(0, unit->GetTextCodeByIndex(0, row));
    // Works on a copy, and row.text then points into it, so the string has to live until the
    // editor call has returned. The length check before the replacement makes sure that the row
    // keeps its length.
    std::wstring text(row.text);
    ASSERT_GT(text.size(), word.size());
    text.replace(0, word.size(), c.word);
    row.text = text.c_str();
    ASSERT_EQ(0, editor->SetTextCodeByIndex(0, row));
    c.reload();
    const std::string after = FirstParagraph();
    EXPECT_EQ(word + before.substr(word.size()), after);
    // The reload dropped the built paragraphs and FirstParagraph needs only the beginning, so the
    // rest must be read before the totals can be compared.
    EXPECT_EQ(0, root->ParseToEnd());
    EXPECT_EQ(paragraphs, builder->GetParaCount());
    EXPECT_EQ(styles, table->GetStyleCount());
  }
}

TEST_F(AutoBuildBook, TheBuiltStructureIsMadeOnceAndKept) {
  CXPLDocument* doc = OpenDoc();
  ASSERT_NE(nullptr, doc);
  IXEKStructureDoc* built = doc->GetAutoBuildStructureDoc();
  ASSERT_NE(nullptr, built);
  // A second request must return the same pointer, not a newly built structure. The built one is
  // also kept apart from GetStructureDoc, which stays null for this book.
  EXPECT_EQ(built, doc->GetAutoBuildStructureDoc());
  EXPECT_EQ(DK_STRUCTURE_BUILT, static_cast<CXPLStructureRoot*>(built)->GetMode());
  EXPECT_EQ(nullptr, doc->GetStructureDoc());  // the book stores no structure
}

}  // namespace

// Reflowed pages of generated books (flow_render_books.py) drawn on the cairo device: forward
// walks that show every element once, backwards pages that end where the forward ones ended,
// pixels only inside the reported rows, first pages against goldens, the render edge cases,
// taps on a vertical page, and a long walk with the paragraph cache forced to evict.
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLFlowLayoutEngine.h"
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
#include <memory>
#include <string>
#include <vector>

namespace {

// Both fields of a position hold this value once a page has reached the end of the book. It is
// larger than any real paragraph index, so it must not be used to index a table; Flat tests for it
// first.
constexpr uint32_t kEnd = 0xFFFFFFFFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr double kSlack = 3;  // pixels

// The generator script runs on the first call and its directory serves the whole process. The
// TempDir object is not deleted, so the returned path stays valid for later tests. A failing
// script is recorded here with its output, but the path is returned all the same. The -B flag
// keeps Python from writing bytecode files into the source tree.
const std::string& Books() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    const int rc =
        qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                 "/tests/engine/structure/flow_render_books.py " + made->path(),
                             &out);
    EXPECT_EQ(0, rc) << out;
    return made;
  }();
  return dir->path();
}

/// A white bitmap of the caller's size.
struct Bitmap {
  // bmp.pixels points into words, so words must not be resized, and a copied Bitmap would still
  // draw into the first one's memory; pass it by pointer or reference. Rows are packed without
  // padding, one 32-bit word per pixel, which is what At relies on for its index.
  Bitmap(int w, int h) : words(static_cast<size_t>(w) * h, kWhite) {
    bmp.width = w;
    bmp.height = h;
    bmp.format = DK_BITMAP_OPAQUE;
    bmp.rowBytes = 4 * w;
    bmp.resolution = 96;
    bmp.pixels = words.data();
  }
  void Clear() { std::fill(words.begin(), words.end(), kWhite); }
  uint32_t At(int x, int y) const { return words[static_cast<size_t>(y) * bmp.width + x]; }
  std::vector<uint32_t> words;
  __DK_OUTPUTBITMAP bmp;
};

struct Page {
  // Starts at -1 so that a page nobody rendered cannot pass for a successful one, whose code is 0.
  long rc = -1;
  __DK_FLOWRENDERRESULT result;
};

// Compares both fields exactly, so the end mark equals only another end mark. It lives in the
// unnamed namespace, where gtest's own templates would not find it for EXPECT_EQ; the tests
// therefore write EXPECT_TRUE(a == b) and print the positions with Str.
bool operator==(const __DK_FLOWPOSITION& a, const __DK_FLOWPOSITION& b) {
  return a.nParaIndex == b.nParaIndex && a.nElemIndex == b.nElemIndex;
}

std::string Str(const __DK_FLOWPOSITION& p) {
  return std::to_string(p.nParaIndex) + "," + std::to_string(p.nElemIndex);
}

class FlowRender : public ::testing::Test {
 protected:
  // The hooks are added before the engine is started, and that order has to stay. gtest calls this
  // once for each suite, so it runs again for the parameterised suite derived from this fixture,
  // and the calls must bear being repeated in one process.
  static void SetUpTestSuite() {
    XEKAddStartHook(XPLStructureStartHook());
    XEKAddStartHook(MPEngineStartHook());
    text_test::StartEngine();
  }
  // Tests that open several books call this by hand between them, because Open overwrites file_
  // without destroying the file it held. Clearing file_ makes the later call by gtest do nothing.
  // The root obtained from Open must not be used afterwards.
  void TearDown() override {
    if (file_) XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
  }
  /// The started structure root of a book, laid out in vertical lines when asked.
  CXPLStructureRoot* Open(const std::string& name, bool vertical = false) {
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    EXPECT_EQ(0, file->Open(ktvf_test::W(Books() + "/" + name).c_str(), 0)) << name;
    file_ = static_cast<CXPLKTVFFile*>(file);
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, 0));
    // The checks above are EXPECTs and do not stop a test, so a missing document or structure is
    // handed back as null and callers assert on it before going on.
    if (!doc) return nullptr;
    auto* root =
        static_cast<CXPLStructureRoot*>(static_cast<CXPLDocument*>(doc)->GetStructureDoc());
    if (!root) return nullptr;
    // The direction is stored in the book's style table before anything is laid out. Render takes
    // a vertical flag of its own, which only picks the edge the page starts from, so both calls
    // must be given the same value.
    if (vertical && root->GetStyleTableObj()) root->GetStyleTableObj()->SetLayoutDirection(1);
    return root;
  }

  /// A page as the reader kit asks for it (whole rows, the first row reaching into the page
  /// at its start), drawn into bitmap unless it is null.
  static Page Render(CXPLStructureRoot* root, __DK_FLOWPOSITION from, Bitmap* bitmap,
                     __DK_BOX paint = __DK_BOX{0, 0, 480, 800}, bool vertical = false,
                     double limit = 65536.0) {
    __DK_FLOWRENDEROPTION option;
    option.pDevice = bitmap ? &bitmap->bmp : nullptr;
    // Without a device this has to be set, as a render with neither a device nor bLayoutOnly is
    // refused with XPLR_FLOWRENDER_NOTARGET.
    option.bLayoutOnly = bitmap == nullptr;
    option.rcPaint = paint;
    option.posStart = from;
    // Vertical lines advance from right to left, so their page starts at the right edge: 480 for
    // the default box and 580 for a box from 100 to 580. Horizontal lines start at the top edge.
    option.dStartOffset = vertical ? paint.x1 : paint.y0;
    option.nAlignMode = DK_FLOWALIGN_REACHINSIDE;
    // The default of 65536 is far larger than any page here and leaves out the row cut by the page
    // end, while 0 lets it be drawn. The rows reported and the end position are the same for both
    // values.
    option.dPartialRowLimit = limit;
    option.nSmoothFlag = DK_SMOOTH_TEXT;
    Page page;
    page.rc = root->Render(option, page.result);
    return page;
  }

  /// The page that ends just before `before`.
  static Page RenderBack(CXPLStructureRoot* root, __DK_FLOWPOSITION before,
                         __DK_BOX paint = __DK_BOX{0, 0, 480, 800}) {
    // The second record takes no start offset here, so no vertical flag is needed; the direction
    // comes from the style table. A fraction of 1.0 leaves out cut rows just as the large limit in
    // Render does, which lets pages from the two functions be compared.
    __DK_FLOWRENDEROPTION2 option;
    option.bLayoutOnly = true;
    option.rcPaint = paint;
    // In this mode the position is an exclusive end: the element at `before` belongs to the
    // following page, and the result's posEnd comes back equal to it.
    option.posStart = before;
    option.nRenderMode = DK_FLOWRENDER_BEFORESTART;
    option.dPartialRowFraction = 1.0;
    Page page;
    page.rc = root->Render(option, page.result);
    return page;
  }

  /// The page boxes of the rows the last render reported.
  static std::vector<__DK_BOX> RowBoxes(CXPLStructureRoot* root) {
    std::vector<__DK_BOX> boxes;
    const CXPLFlowLayoutEngine* engine = root->GetFlowLayoutEngine();
    // The render state describes the latest render of this root, so the boxes must be taken before
    // the next one. Its rows are the range from firstRow up to, but not including, firstRow +
    // rowCount in the engine's row list. ToPage turns their flow coordinates into page coordinates
    // using the origin and offset kept in the same state.
    const CXPLStructureRoot::FlowRenderState& state = root->GetRenderState();
    for (int r = state.firstRow; r < state.firstRow + state.rowCount; ++r) {
      const __XPL_FLOWLAYOUTROWINFO& row = engine->GetRows()[r];
      boxes.push_back(engine->ToPage(row.left, row.top, row.right, row.bottom, state.crossOrigin,
                                     state.flowOffset));
    }
    return boxes;
  }

  /// Pixels drawn outside every box grown by kSlack (glyph edges smoothed, ink of upright
  /// characters a little beyond their cells).
  static long PixelsOutside(const Bitmap& bitmap, const std::vector<__DK_BOX>& boxes) {
    long outside = 0;
    for (int y = 0; y < bitmap.bmp.height; ++y) {
      for (int x = 0; x < bitmap.bmp.width; ++x) {
        if (bitmap.At(x, y) == kWhite) continue;
        bool inside = false;
        for (const __DK_BOX& b : boxes) {
          // A pixel covers the span from x to x + 1, hence the + 1 against the near edges. With a
          // slack of 3, a box from 10 to 20 accepts columns 6 to 23. An empty box list accepts
          // nothing, so every pixel that is not white is counted; the edge cases use that to show
          // that nothing was drawn.
          if (x + 1 >= b.x0 - kSlack && x <= b.x1 + kSlack && y + 1 >= b.y0 - kSlack &&
              y <= b.y1 + kSlack) {
            inside = true;
            break;
          }
        }
        if (!inside) ++outside;
      }
    }
    return outside;
  }

  /// Elements before each paragraph, and the total after the last.
  static std::vector<uint64_t> ElementOffsets(CXPLStructureRoot* root) {
    // The whole book is parsed first so that the paragraph count read below is final.
    root->ParseToEnd();
    CXPLPageProvider pages(root->GetDocument());
    // Running sums with one entry more than there are paragraphs: paragraphs of 3, 0 and 5
    // elements give 0, 3, 3, 8. Paragraph p then covers offsets[p] up to offsets[p + 1], and a
    // paragraph that cannot be loaded counts as empty.
    std::vector<uint64_t> offsets{0};
    const unsigned count = root->GetParagraphSource()->GetParaCount();
    for (unsigned p = 0; p < count; ++p) {
      IXPLParagraph* paragraph = root->GetFullParsedParagraph(&pages, p);
      offsets.push_back(offsets.back() + (paragraph ? paragraph->GetElementCount() : 0));
    }
    return offsets;
  }

  // Turns a position into one number so that page lengths can be subtracted. With offsets 0, 3, 3,
  // 8 the position 2,4 becomes 3 + 4 = 7, and the end mark becomes the total, 8. Other paragraph
  // indexes must lie within the table, since no bound is checked.
  static uint64_t Flat(const std::vector<uint64_t>& offsets, const __DK_FLOWPOSITION& p) {
    if (p.nParaIndex == kEnd) return offsets.back();
    return offsets[p.nParaIndex] + p.nElemIndex;
  }

  CXPLKTVFFile* file_ = nullptr;
};

// The name serves both as the test's name and as the golden image's file name, with spaces turned
// into underscores, so renaming a case means renaming its image as well.
struct BookCase {
  const char* name;
  const char* book;
  bool vertical;
};

const BookCase kBooks[] = {
    {"latin", "latin.ktvf", false},
    {"cjk", "cjk.ktvf", false},
    {"latin vertical", "latin.ktvf", true},
    {"cjk vertical", "cjk.ktvf", true},
};

}  // namespace

class FlowRenderBook : public FlowRender, public ::testing::WithParamInterface<BookCase> {};

TEST_P(FlowRenderBook, ForwardWalkShowsEveryElementOnceAndBackwardsPagesEndTheSame) {
  const BookCase& c = GetParam();
  {
    CXPLStructureRoot* root = Open(c.book, c.vertical);
    ASSERT_NE(nullptr, root);
    const std::vector<uint64_t> offsets = ElementOffsets(root);
    ASSERT_GT(offsets.back(), 0u);
    Bitmap bitmap(480, 800);
    std::vector<Page> pages;
    __DK_FLOWPOSITION at;
    uint64_t shown = 0;
    // The bound ends the walk if a book never reports its end; the check of bDocEnd after the loop
    // then fails.
    for (int n = 0; n < 2000; ++n) {
      // Ink left from the page before would otherwise be counted as lying outside this page's
      // rows.
      bitmap.Clear();
      Page page = Render(root, at, &bitmap, __DK_BOX{0, 0, 480, 800}, c.vertical);
      ASSERT_EQ(0, page.rc) << "page " << n;
      const __DK_FLOWRENDERRESULT& r = page.result;
      ASSERT_GT(r.nRowCount, 0u) << "page " << n << " from " << Str(at);
      // Each start is the end of the page before. Together with the sum below this shows that
      // nothing is skipped or shown twice: the page lengths add up to the book's total only if the
      // pages join without gap or overlap.
      EXPECT_TRUE(r.posStart == at)
          << "page " << n << ": " << Str(r.posStart) << " from " << Str(at);
      EXPECT_EQ(n == 0, r.bDocBegin) << "page " << n;
      ASSERT_GT(Flat(offsets, r.posEnd), Flat(offsets, r.posStart)) << "page " << n;
      shown += Flat(offsets, r.posEnd) - Flat(offsets, r.posStart);
      EXPECT_EQ(0, PixelsOutside(bitmap, RowBoxes(root))) << "page " << n;
      pages.push_back(page);
      at = r.posEnd;
      if (r.bDocEnd) break;
    }
    ASSERT_TRUE(pages.back().result.bDocEnd);
    EXPECT_EQ(kEnd, pages.back().result.posEnd.nParaIndex);
    EXPECT_EQ(offsets.back(), shown);
    EXPECT_GT(pages.size(), 2u);

    // The last page is left out because its end is the end mark and not the start of a further
    // page. For the others, going back from a page's end must find the same start that the forward
    // walk used.
    for (size_t n = 0; n + 1 < pages.size(); ++n) {
      __DK_BOX paint{0, 0, 480, 800};
      Page back = RenderBack(root, pages[n].result.posEnd, paint);
      ASSERT_EQ(0, back.rc);
      EXPECT_TRUE(back.result.posStart == pages[n].result.posStart)
          << "page " << n << " back from " << Str(pages[n].result.posEnd) << " starts at "
          << Str(back.result.posStart) << ", forwards at " << Str(pages[n].result.posStart);
      EXPECT_TRUE(back.result.posEnd == pages[n].result.posEnd) << "page " << n;
    }
  }
}

TEST_P(FlowRenderBook, FirstPageMatchesItsGolden) {
  const BookCase& c = GetParam();
  CXPLStructureRoot* root = Open(c.book, c.vertical);
  ASSERT_NE(nullptr, root);
  Bitmap bitmap(480, 800);
  Page page = Render(root, __DK_FLOWPOSITION(), &bitmap, __DK_BOX{0, 0, 480, 800}, c.vertical);
  ASSERT_EQ(0, page.rc);
  EXPECT_TRUE(page.result.bDocBegin);
  EXPECT_GT(page.result.nRowCount, 5u);
  // The case "latin vertical" is compared with latin_vertical.png.
  std::string name = c.name;
  std::replace(name.begin(), name.end(), ' ', '_');
  text_test::ExpectGoldenPage(bitmap.words, 480, 800,
                              "tests/engine/structure/golden/" + name + ".png");
}

INSTANTIATE_TEST_SUITE_P(Books, FlowRenderBook, ::testing::ValuesIn(kBooks),
                         [](const ::testing::TestParamInfo<BookCase>& info) {
                           // gtest accepts only letters, digits and underscores in these names, so
                           // the spaces must go.
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST_F(FlowRender, EdgeCases) {
  const __DK_FLOWPOSITION start;
  {
    SCOPED_TRACE("an empty structure");
    CXPLStructureRoot* root = Open("empty.ktvf");
    ASSERT_NE(nullptr, root);
    Bitmap bitmap(480, 800);
    Page page = Render(root, start, &bitmap);
    EXPECT_EQ(0, page.rc);
    EXPECT_EQ(0u, page.result.nRowCount);
    EXPECT_TRUE(page.result.posStart == start);
    // An empty book is no error. The end stays at the start position and does not turn into the
    // end mark, and both document flags are set.
    EXPECT_TRUE(page.result.posEnd == start);
    EXPECT_TRUE(page.result.bDocBegin);
    EXPECT_TRUE(page.result.bDocEnd);
    EXPECT_EQ(0, PixelsOutside(bitmap, {}));
    TearDown();
  }
  {
    SCOPED_TRACE("a start past the end");
    CXPLStructureRoot* root = Open("latin.ktvf");
    ASSERT_NE(nullptr, root);
    const __DK_FLOWPOSITION past{100000, 3};
    Bitmap bitmap(480, 800);
    Page page = Render(root, past, &bitmap);
    EXPECT_EQ(0, page.rc);
    EXPECT_EQ(0u, page.result.nRowCount);
    // A position beyond the book is handed back unchanged with no rows. Only the end flag is set,
    // so a caller walking forwards stops here.
    EXPECT_TRUE(page.result.posStart == past);
    EXPECT_TRUE(page.result.posEnd == past);
    EXPECT_FALSE(page.result.bDocBegin);
    EXPECT_TRUE(page.result.bDocEnd);
    EXPECT_EQ(0, PixelsOutside(bitmap, {}));
    TearDown();
  }
  {
    SCOPED_TRACE("a book shorter than a page");
    CXPLStructureRoot* root = Open("short.ktvf");
    ASSERT_NE(nullptr, root);
    Bitmap bitmap(480, 800);
    Page page = Render(root, start, &bitmap);
    EXPECT_EQ(0, page.rc);
    // Every row the engine laid out fits on the page, so the result must count them all, and both
    // fields of the end position take the end mark.
    EXPECT_EQ(root->GetFlowLayoutEngine()->GetRows().size(), page.result.nRowCount);
    EXPECT_TRUE(page.result.bDocBegin);
    EXPECT_TRUE(page.result.bDocEnd);
    EXPECT_EQ(kEnd, page.result.posEnd.nParaIndex);
    EXPECT_EQ(kEnd, page.result.posEnd.nElemIndex);
    const std::vector<__DK_BOX> rows = RowBoxes(root);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(0, rows.front().y0, 0.001);
    TearDown();
  }
}

TEST_F(FlowRender, LayoutOnlyFillsTheResultWithoutADevice) {
  CXPLStructureRoot* root = Open("latin.ktvf");
  ASSERT_NE(nullptr, root);
  const __DK_FLOWPOSITION from{3, 40};
  Bitmap bitmap(480, 800);
  Page drawn = Render(root, from, &bitmap);
  Page counted = Render(root, from, nullptr);
  ASSERT_EQ(0, drawn.rc);
  ASSERT_EQ(0, counted.rc);
  EXPECT_GT(counted.result.nRowCount, 0u);
  EXPECT_EQ(drawn.result.nRowCount, counted.result.nRowCount);
  EXPECT_TRUE(drawn.result.posStart == counted.result.posStart);
  EXPECT_TRUE(drawn.result.posEnd == counted.result.posEnd);
  // The row holding the element starts the page.
  EXPECT_EQ(3u, counted.result.posStart.nParaIndex);
  EXPECT_LE(counted.result.posStart.nElemIndex, 40u);
  EXPECT_EQ(static_cast<int>(counted.result.nRowCount), root->GetRenderState().rowCount);

  __DK_FLOWRENDEROPTION option;
  option.rcPaint = __DK_BOX{0, 0, 480, 800};
  __DK_FLOWRENDERRESULT result;
  EXPECT_EQ(XPLR_FLOWRENDER_NOTARGET, root->Render(option, result));
  // The device is still missing at this point, so this also fixes the order of the checks: a bad
  // scale is reported before a missing target.
  option.dScale = 0;
  EXPECT_EQ(XPLR_FLOWRENDER_SCALE, root->Render(option, result));
  option.dScale = 1;
  // From here on a missing device is allowed, so the refusals below come from the one field each
  // step spoils. Each step first puts the previous field right.
  option.bLayoutOnly = true;
  option.nDPI = 0;
  EXPECT_EQ(DKR_INVALIDARG, root->Render(option, result));
  option.nDPI = 96;
  // The top edge at 800 lies below the bottom edge at 0, and a box turned over like this is
  // refused.
  option.rcPaint = __DK_BOX{0, 800, 480, 0};
  EXPECT_EQ(DKR_INVALIDARG, root->Render(option, result));
  __DK_FLOWRENDEROPTION2 two;
  two.bLayoutOnly = true;
  two.rcPaint = __DK_BOX{0, 0, 480, 800};
  two.nRenderMode = 3;
  EXPECT_EQ(DKR_INVALIDARG, root->Render(two, result));
}

/// Rows drawn whole or cut at the page end, by the partial-row limit of either option record.
TEST_F(FlowRender, PartialRowLimits) {
  struct Case {
    const char* name;
    bool vertical;
    __DK_BOX paint;
    int w, h;
  };
  // The page's extent is the same for both horizontal boxes, 800, although the second lies from
  // 100 to 900. A limit worked out from the box's far edge instead of its extent would show up as
  // a difference between the cases.
  const Case cases[] = {
      {"horizontal at 0", false, __DK_BOX{0, 0, 480, 800}, 480, 800},
      {"horizontal at 100", false, __DK_BOX{0, 100, 480, 900}, 480, 1000},
      {"vertical at 100", true, __DK_BOX{100, 0, 580, 800}, 580, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXPLStructureRoot* root = Open("latin.ktvf", c.vertical);
    ASSERT_NE(nullptr, root);
    const __DK_FLOWPOSITION from{7, 0};
    Bitmap whole(c.w, c.h), cut(c.w, c.h), byFraction(c.w, c.h), byWholeFraction(c.w, c.h);
    Page a = Render(root, from, &whole, c.paint, c.vertical, 65536.0);
    // Taken from the render without cut rows. The second render reports the same rows, so these
    // boxes serve for both bitmaps.
    const std::vector<__DK_BOX> rows = RowBoxes(root);
    Page b = Render(root, from, &cut, c.paint, c.vertical, 0.0);
    ASSERT_EQ(0, a.rc);
    ASSERT_EQ(0, b.rc);
    EXPECT_EQ(a.result.nRowCount, b.result.nRowCount);
    EXPECT_TRUE(a.result.posEnd == b.result.posEnd);
    EXPECT_EQ(0, PixelsOutside(whole, rows));
    // The cut row is drawn but not counted among the reported rows, so its ink falls outside their
    // boxes.
    EXPECT_GT(PixelsOutside(cut, rows), 0) << "the row cut by the page end is drawn";

    // The second record's fraction is of the page's extent, wherever the page lies.
    __DK_FLOWRENDEROPTION2 two;
    two.pDevice = &byFraction.bmp;
    two.rcPaint = c.paint;
    two.posStart = from;
    two.nRenderMode = DK_FLOWRENDER_FROMSTART;
    two.dPartialRowFraction = 0;
    two.nSmoothFlag = DK_SMOOTH_TEXT;
    __DK_FLOWRENDERRESULT result;
    ASSERT_EQ(0, root->Render(two, result));
    EXPECT_TRUE(result.posEnd == a.result.posEnd);
    // The comparison is exact to the pixel: the second record sets neither a start offset nor an
    // align mode, yet must place the page just as the first record did.
    EXPECT_TRUE(byFraction.words == cut.words);
    two.pDevice = &byWholeFraction.bmp;
    two.dPartialRowFraction = 1;
    ASSERT_EQ(0, root->Render(two, result));
    EXPECT_TRUE(byWholeFraction.words == whole.words);
    TearDown();
  }
}

/// A paint box away from the device's origin gives the page it gives at the origin, moved.
TEST_F(FlowRender, PaintBoxAwayFromTheOriginGivesTheSameRows) {
  struct Case {
    const char* name;
    bool vertical;
    int dx, dy;
  };
  const Case cases[] = {{"horizontal, y 100", false, 0, 100}, {"vertical, x 100", true, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXPLStructureRoot* root = Open("cjk.ktvf", c.vertical);
    ASSERT_NE(nullptr, root);
    const __DK_FLOWPOSITION from{12, 5};
    Bitmap atOrigin(480, 800), moved(480 + c.dx, 800 + c.dy);
    Page a = Render(root, from, &atOrigin, __DK_BOX{0, 0, 480, 800}, c.vertical);
    Page b = Render(
        root, from, &moved,
        __DK_BOX{static_cast<double>(c.dx), static_cast<double>(c.dy), 480.0 + c.dx, 800.0 + c.dy},
        c.vertical);
    ASSERT_EQ(0, a.rc);
    ASSERT_EQ(0, b.rc);
    EXPECT_GT(a.result.nRowCount, 0u);
    EXPECT_EQ(a.result.nRowCount, b.result.nRowCount);
    EXPECT_TRUE(a.result.posStart == b.result.posStart);
    EXPECT_TRUE(a.result.posEnd == b.result.posEnd);
    long differing = 0;
    // Pixel 0,0 of the first bitmap is matched with 0,100 or 100,0 of the second. The shifts are
    // whole pixels, so the smoothed glyph edges come out the same and no tolerance is needed; a
    // fractional shift would change them.
    for (int y = 0; y < 800; ++y)
      for (int x = 0; x < 480; ++x) differing += atOrigin.At(x, y) != moved.At(x + c.dx, y + c.dy);
    EXPECT_EQ(0, differing);
    TearDown();
  }
}

/// Taps at the middle of each shown element's box name that element, in vertical lines too.
TEST_F(FlowRender, NearestElementOfTappedPoints) {
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    CXPLStructureRoot* root = Open("cjk.ktvf", vertical);
    ASSERT_NE(nullptr, root);
    Page page = Render(root, __DK_FLOWPOSITION{20, 0}, nullptr, __DK_BOX{0, 0, 480, 800}, vertical);
    ASSERT_EQ(0, page.rc);
    const CXPLFlowLayoutEngine* engine = root->GetFlowLayoutEngine();
    const CXPLStructureRoot::FlowRenderState& state = root->GetRenderState();
    int tapped = 0;
    for (int r = state.firstRow; r < state.firstRow + state.rowCount; ++r) {
      const __XPL_FLOWLAYOUTROWINFO& row = engine->GetRows()[r];
      for (int e = row.firstAtom; e < row.firstAtom + row.atomCount; ++e) {
        const __XPL_FLOWLAYOUTATOMINFO& atom = engine->GetAtoms()[e];
        // An element with hardly any width has its middle on the edge of its neighbour, where the
        // nearest element is not clear, so such elements are not tapped.
        if (!atom.visible || atom.right - atom.left < 1) continue;
        const __DK_BOX box = engine->ToPage(atom.left, atom.top, atom.right, atom.bottom,
                                            state.crossOrigin, state.flowOffset);
        const __DK_POS middle{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
        int elem = -1;
        // The origin and offset must be those used for ToPage above, since this call undoes that
        // mapping. The answer is an index into the engine's whole element list, the same numbering
        // as e, and not an element index within a paragraph.
        ASSERT_EQ(0, engine->GetNearestElemIndex(middle, state.firstRow, state.rowCount,
                                                 state.crossOrigin, state.flowOffset, elem));
        EXPECT_EQ(e, elem) << "row " << r << " at " << middle.x << "," << middle.y;
        ++tapped;
      }
    }
    // Guards against a loop that passes because it tapped next to nothing.
    EXPECT_GT(tapped, 100);
    TearDown();
  }
}

/// A long book walked forwards while the paragraph cache may keep only a few paragraphs: the
/// pages still join up and end at the document's end (and the sanitizers see no freed piece
/// touched).
TEST_F(FlowRender, LongWalkWithTheCacheForcedLow) {
  CXPLStructureRoot* root = Open("long.ktvf");
  ASSERT_NE(nullptr, root);
  // Set before the first render, so the low limit holds for the whole walk.
  root->SetCacheLimitOverride(600);
  __DK_FLOWPOSITION at;
  int pages = 0;
  for (; pages < 5000; ++pages) {
    Page page = Render(root, at, nullptr);
    ASSERT_EQ(0, page.rc) << "page " << pages;
    ASSERT_GT(page.result.nRowCount, 0u) << "page " << pages;
    ASSERT_TRUE(page.result.posStart == at) << "page " << pages;
    at = page.result.posEnd;
    if (page.result.bDocEnd) break;
  }
  EXPECT_EQ(kEnd, at.nParaIndex);
  // The loop breaks before the counter goes up, so it holds the index of the last page: 2000 means
  // 2001 pages. Running into the bound of 5000 is caught by the check of the end mark above.
  EXPECT_GE(pages, 2000);
}

/// A paragraph range laid out whole from an element inside its first paragraph, drawn only
/// inside its rows; a range without elements gives no rows.
TEST_F(FlowRender, RenderRangeLaysOutTheParagraphsFromTheStartElement) {
  CXPLStructureRoot* root = Open("latin.ktvf");
  ASSERT_NE(nullptr, root);
  const std::vector<uint64_t> offsets = ElementOffsets(root);
  Bitmap bitmap(480, 2000);
  __DK_FLOWRENDERRANGEOPTION option;
  option.pDevice = &bitmap.bmp;
  option.rcPaint = __DK_BOX{0, 0, 480, 2000};
  option.posStart = __DK_FLOWPOSITION{2, 30};
  option.posEnd = __DK_FLOWPOSITION{4, 0};
  option.nSmoothFlag = DK_SMOOTH_TEXT;
  __DK_FLOWRENDERRANGERESULT result;
  ASSERT_EQ(0, root->RenderRange(option, result));
  const CXPLFlowLayoutEngine* engine = root->GetFlowLayoutEngine();
  ASSERT_GT(result.nRowCount, 0u);
  EXPECT_EQ(engine->GetRows().size(), result.nRowCount);
  // Every element from the start to the end of paragraph 4, once.
  EXPECT_EQ(offsets[5] - offsets[2] - 30, engine->GetAtoms().size());
  // The state records where the layout begins, here element 30 of paragraph 2, so the engine's
  // first element is not the paragraph's first.
  EXPECT_EQ(30u, root->GetRenderState().elemOffset);
  EXPECT_EQ(2u, root->GetRenderState().firstPara);
  EXPECT_EQ(0, PixelsOutside(bitmap, RowBoxes(root)));

  option.dScale = 0;
  EXPECT_EQ(XPLR_FLOWRANGE_SCALE, root->RenderRange(option, result));
  option.dScale = 1;
  option.pDevice = nullptr;
  EXPECT_EQ(XPLR_FLOWRANGE_NOTARGET, root->RenderRange(option, result));
  TearDown();

  CXPLStructureRoot* empty = Open("empty.ktvf");
  ASSERT_NE(nullptr, empty);
  // The device was set to null above, so the reused option needs this to be accepted.
  option.bLayoutOnly = true;
  option.posStart = option.posEnd = __DK_FLOWPOSITION();
  ASSERT_EQ(0, empty->RenderRange(option, result));
  EXPECT_EQ(0u, result.nRowCount);
}

/// The counting layout fits as many elements into a page as the full layout of the same box.
TEST_F(FlowRender, CountingLayoutAgreesWithTheFullOne) {
  for (const char* name : {"latin.ktvf", "cjk.ktvf"}) {
    SCOPED_TRACE(name);
    CXPLStructureRoot* root = Open(name);
    ASSERT_NE(nullptr, root);
    // Nothing is rendered in this test, so the engine has to be created first and then given its
    // style table, resolution, scale and box by hand.
    ASSERT_TRUE(root->InitFlowLayoutEngine());
    CXPLFlowLayoutEngine& engine = *root->GetFlowLayoutEngine();
    // The provider releases its pages before the book closes.
    auto pagesOwner = std::make_unique<CXPLPageProvider>(root->GetDocument());
    CXPLPageProvider& pages = *pagesOwner;
    std::vector<CXPLDispPiece*> pieces;
    const int total = static_cast<int>(root->GetDispPiecesInRange(&pages, 0, 12, pieces));
    ASSERT_GT(total, 0);
    engine.SetStyleTable(root->GetStyleTableObj());
    engine.SetResolution(96);
    engine.SetScale(1);
    engine.SetBoxSize(480, 800);
    for (const int start : {0, 17, 400}) {
      int count = -1;
      bool more = false;
      ASSERT_EQ(0, engine.ProcessPiecesFast(&pages, &pieces, start, count, more));
      // From the second start on, the engine still holds the elements of the full layout before,
      // so this also shows that the counting call drops them.
      EXPECT_TRUE(engine.GetAtoms().empty());
      ASSERT_EQ(0, engine.ProcessPieces(&pages, &pieces, start, 0, true));
      EXPECT_EQ(static_cast<int>(engine.GetAtoms().size()), count) << "from " << start;
      // There is more whenever the page holds less than what remains. With 1000 elements, a start
      // at 400 and 250 that fit, 250 is below 600, so more is true.
      EXPECT_EQ(count < total - start, more) << "from " << start;
    }
    int count = -1;
    bool more = true;
    // A start beyond the last element is no error. Both outputs begin with the opposite of what is
    // expected, so the call must really write them.
    EXPECT_EQ(0, engine.ProcessPiecesFast(&pages, &pieces, 1000000, count, more));
    EXPECT_EQ(0, count);
    EXPECT_FALSE(more);
    engine.SetScale(0);
    EXPECT_EQ(DKR_INVALIDARG, engine.ProcessPieces(&pages, &pieces, 0, 0, true));
    pagesOwner.reset();
    TearDown();
  }
}

TEST_F(FlowRender, ReloadPageDataDropsTheChangedPagesParagraphs) {
  CXPLStructureRoot* root = Open("latin.ktvf");
  ASSERT_NE(nullptr, root);
  ASSERT_EQ(0, Render(root, __DK_FLOWPOSITION(), nullptr).rc);
  // This pointer is used across the reloads below: the paragraph object stays, and only its piece
  // list is dropped.
  IXPLParagraph* first = root->GetParagraphSource()->GetParagraph(0);
  ASSERT_NE(nullptr, first->GetDispPieceList());
  // Page ids begin at 1, so 0 names no page. A refused reload must leave the pieces as they were.
  EXPECT_EQ(XPLR_RELOADPAGE_NOPAGE, root->ReloadPageData(0));
  EXPECT_EQ(XPLR_RELOADPAGE_NOPAGE, root->ReloadPageData(100000));
  EXPECT_NE(nullptr, first->GetDispPieceList());
  EXPECT_EQ(0, root->ReloadPageData(1));
  EXPECT_EQ(nullptr, first->GetDispPieceList());
  // The rows were laid out from the dropped pieces, so they have to go with them.
  EXPECT_TRUE(root->GetFlowLayoutEngine()->GetRows().empty());
  // The next page is built again from the pages.
  Page page = Render(root, __DK_FLOWPOSITION(), nullptr);
  EXPECT_EQ(0, page.rc);
  EXPECT_GT(page.result.nRowCount, 0u);
  // The render above built the pieces again, which is what gives the checks after this call
  // something to find gone.
  EXPECT_EQ(0, root->ReloadAllPageData());
  EXPECT_TRUE(root->GetFlowLayoutEngine()->GetRows().empty());
  EXPECT_TRUE(root->GetLaidOutPieces().empty());
  EXPECT_EQ(nullptr, first->GetDispPieceList());
}

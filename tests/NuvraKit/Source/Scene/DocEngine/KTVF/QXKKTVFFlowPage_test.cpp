// The line model of a reflowed page of the reader book: rows under points with their
// tolerances, words, runs and punctuation under a finger, a row's text, and characters beyond
// the first plane.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlowPage.h"

#include <algorithm>
#include <mutex>

#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlow.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "engine/structure/XPLFlowRender.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"

namespace {

using ktvf_test::KtvfTest;

// Writes a position as "paragraph,element", so a failed comparison prints both numbers.
std::string PosText(const __DK_FLOWPOSITION& p) {
  return std::to_string(p.nParaIndex) + "," + std::to_string(p.nElemIndex);
}

// Lays out pages of the reflow book and builds line models from them, without drawing. Shared
// settings are cleared on both sides of each test so that one test's reading settings can't change
// another's rows.
class QXKKTVFFlowPageTest : public KtvfTest {
 protected:
  void SetUp() override {
    KtvfTest::SetUp();
    // Cleared before the engine opens, so that the book is laid out with fresh settings.
    QXKSettingData::destroy();
    engine_ = ktvf_test::Open("reader_reflow.ktvf");
    ASSERT_NE(nullptr, engine_);
    ASSERT_NE(nullptr, engine_->ktvfFlow());
  }
  void TearDown() override {
    // The engine goes first, while the settings still exist; only then are they destroyed.
    engine_.reset();
    QXKSettingData::destroy();
    KtvfTest::TearDown();
  }
  /// The line model of the page laid out from (para, elem).
  std::unique_ptr<QXKKTVFFlowPage> PageAt(uint32_t para, uint32_t elem) {
    // The view is 320 x 480 points. Where the layout begins is decided by posStart, not by the
    // page number 1.
    QXKKTVFDocPageData request = ktvf_test::Page(1, 320, 480);
    request.posStart.nParaIndex = para;
    request.posStart.nElemIndex = elem;
    QXKKTVFFlow* flow = engine_->ktvfFlow();
    flow->applyReflowProperty();
    // Held until the function returns, so it covers both the render and the building of the line
    // model from its result.
    std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().renderPageLock());
    __DK_FLOWRENDEROPTION option;
    __DK_BOX paint;
    int w = 0, h = 0;
    // Fills the paint box that the next call and dStartOffset depend on, so it has to come first.
    QXKDocEngineBuilder::getRenderPageSize(request.rcPage.size, &paint, &w, &h, 0);
    // Sets the common options; the fields assigned after it are this helper's own and must follow,
    // or the call could overwrite them.
    flow->setBaseReflowRenderOption(&option, paint);
    option.bLayoutOnly = true;
    option.posStart = request.posStart;
    option.dStartOffset = paint.y0;
    option.nAlignMode = DK_FLOWALIGN_REACHINSIDE;
    __DK_FLOWRENDERRESULT result;
    // A nonzero code means the layout failed. The tests assert on the null pointer before they use
    // the page.
    if (flow->structDoc()->Render(option, result) != 0) return nullptr;
    return std::make_unique<QXKKTVFFlowPage>(result, flow->structDoc());
  }
  /// The centre of the first text element showing `c`, searched from row `from`.
  static bool Find(const QXKKTVFFlowPage& page, uint32_t c, qx::ui::Point* at, size_t from = 0) {
    // Rows are searched from top to bottom and elements in stored order, so the first match wins.
    // If there is none, the function returns false and leaves the point as it was.
    for (size_t l = from; l < page.lines().size(); ++l) {
      const KTVFLineInfo& line = page.lines()[l];
      for (const KTVFFlowElemInfo& e : line.elems)
        if (e.nElemType == QXKFlowHitText && e.chText == c) {
          *at = qx::ui::Point(e.nStartX + e.nWidth / 2.0, line.rcRow.y() + line.rcRow.height() / 2);
          return true;
        }
    }
    return false;
  }

  std::unique_ptr<QXKKTVFEngine> engine_;
};

// Four units to the left of a row or above it still count as that row, while five to the left
// don't. Points above the first row or below the last are drawn to the nearest end row.
TEST_F(QXKKTVFFlowPageTest, RowsUnderPointsKeepTheirTolerances) {
  std::unique_ptr<QXKKTVFFlowPage> page = PageAt(0, 0);
  ASSERT_NE(nullptr, page);
  ASSERT_GE(page->lines().size(), 3u);
  // The second row is used because it has a neighbour on both sides, hence the minimum of three
  // rows.
  const qx::ui::Rect second = page->lines()[1].rcRow;
  const qx::ui::Rect last = page->lines().back().rcRow;
  struct Case {
    const char* name;
    qx::ui::Point p;
    int row;
  };
  const Case kCases[] = {
      {"inside", {second.x() + 2, second.y() + second.height() / 2}, 1},
      {"4 left of the row", {second.x() - 4, second.y() + second.height() / 2}, 1},
      {"4 above the row", {second.x() + 2, second.y() - 4}, 1},
      {"above the first row", {10, page->lines()[0].rcRow.y() - 40}, 0},
      {"below the last row", {last.x() + 2, last.y() + last.height() + 200},
       static_cast<int>(page->lines().size()) - 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.row, page->getLineIndexByPoint(c.p));
  }
  // Five left of the row is no row at all.
  EXPECT_NE(1, page->getLineIndexByPoint({second.x() - 5, second.y() + second.height() / 2}));

  // A finger below the last row selects in the last row.
  __DK_FLOWPOSITION start, end;
  // One unit past the first element's left edge puts the finger over that element horizontally,
  // though it is 200 units too low. Outputs that aren't needed are passed as null.
  ASSERT_TRUE(page->getSentenceByPoint({page->lines().back().elems.front().nStartX + 1.0,
                                        last.y() + last.height() + 200},
                                       nullptr, &start, &end, nullptr, nullptr));
  EXPECT_EQ(page->lines().back().nParaIndex, start.nParaIndex);
}

TEST_F(QXKKTVFFlowPageTest, WordsRunsAndPunctuationUnderAFinger) {
  std::unique_ptr<QXKKTVFFlowPage> page = PageAt(0, 0);
  ASSERT_NE(nullptr, page);
  // Paragraph 0 is "alpha, beta 12ab"; paragraph 3 is 水山书，文A字𠀀。
  struct Case {
    const char* name;
    uint32_t tap;
    const char* start;
    const char* end;
  };
  // Both positions are inclusive. In "alpha, beta 12ab" the comma is element 5, "beta" covers 7 to
  // 10 and "12ab" 12 to 15. Each tap character is looked up from the top, so 'e' lands in "beta",
  // as "alpha" has none.
  const Case kCases[] = {
      {"a comma alone", ',', "0,5", "0,5"},
      {"a word up to the space", 'e', "0,7", "0,10"},
      {"digits and letters together", '2', "0,12", "0,15"},
      {"Chinese up to the full-width comma", 0x5c71, "3,0", "3,2"},
      {"Chinese between a comma and a Latin letter", 0x6587, "3,4", "3,4"},
      {"the full-width comma alone", 0xff0c, "3,3", "3,3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::ui::Point at;
    ASSERT_TRUE(Find(*page, c.tap, &at));
    __DK_FLOWPOSITION start, end;
    qx::ui::Point a, b;
    qx::ui::Rect rc;
    ASSERT_TRUE(page->getSentenceByPoint(at, &rc, &start, &end, &a, &b));
    EXPECT_EQ(c.start, PosText(start));
    EXPECT_EQ(c.end, PosText(end));
    // The selection's box must reach at least from the start point to the end point.
    EXPECT_LE(rc.x(), a.x);
    EXPECT_GE(rc.x() + rc.width(), b.x);
  }
  // A space between words selects nothing.
  qx::ui::Point space;
  // Starts at row 1 and so passes over any space in the first row.
  ASSERT_TRUE(Find(*page, ' ', &space, 1));
  EXPECT_FALSE(page->getSentenceByPoint(space, nullptr, nullptr, nullptr, nullptr, nullptr));
  // The space is still a text element to the hit test, although it yields no selection.
  EXPECT_EQ(QXKFlowHitText, page->hitTestAtPoint(space));
}

TEST_F(QXKKTVFFlowPageTest, RowTextAndTheWholePage) {
  std::unique_ptr<QXKKTVFFlowPage> page = PageAt(0, 0);
  ASSERT_NE(nullptr, page);
  std::string joined;
  for (int row = 0; row < 2; ++row) {
    std::string text;
    qx::ui::Rect rc;
    // With -1 for paragraph and element, the row index alone picks the line.
    ASSERT_TRUE(page->getLineTextContent(-1, -1, row, &rc, &text));
    EXPECT_GT(rc.width(), 0);
    joined += text;
  }
  // Spaces are removed before comparing, so the check doesn't depend on which row holds the space
  // at a line break.
  joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
  EXPECT_EQ("alpha,beta12ab", joined);
  // A row index past the end is refused, and null outputs are accepted.
  EXPECT_FALSE(page->getLineTextContent(-1, -1, 999, nullptr, nullptr));

  __DK_FLOWPOSITION start, end;
  ASSERT_TRUE(page->getSelectAll(&start, &end, nullptr, nullptr));
  EXPECT_EQ("0,0", PosText(start));
  __DK_FLOWPOSITION last;
  ASSERT_TRUE(page->getLastElem(&last, nullptr));
  // Select-all and the last-element lookup are separate calls that must agree on where the page
  // ends.
  EXPECT_EQ(PosText(last), PosText(end));
  qx::ui::Rect rc;
  EXPECT_TRUE(page->getPosbyParaIndexElemIndex(0, 0, &rc));
  EXPECT_FALSE(page->getPosbyParaIndexElemIndex(9999, 0, &rc));
}

// U+20000 takes two units in UTF-16, 0xD840 and 0xDC00. The line model must hold it as one element
// with the full code point, or a tap could select half a character.
TEST_F(QXKKTVFFlowPageTest, ACharacterBeyondTheFirstPlaneIsOneElement) {
  // Starting at paragraph 3 brings the character, its element 7, into the second row, which is
  // read below as row 1.
  std::unique_ptr<QXKKTVFFlowPage> page = PageAt(3, 0);
  ASSERT_NE(nullptr, page);
  qx::ui::Point at;
  EXPECT_TRUE(Find(*page, 0x20000, &at));
  // Covers the whole surrogate range on every row, so a pair split anywhere on the page is caught.
  for (const KTVFLineInfo& line : page->lines())
    for (const KTVFFlowElemInfo& e : line.elems)
      EXPECT_FALSE(e.chText >= 0xD800 && e.chText <= 0xDFFF) << "a surrogate half";
  std::string text;
  ASSERT_TRUE(page->getLineTextContent(-1, -1, 1, nullptr, &text));
  EXPECT_NE(std::string::npos, text.find("\U00020000"));
}

}  // namespace

// Selection on a PDF page through the fixed strategy: the word under a finger (letters, a full
// stop alone, Chinese text up to a wide gap), nothing on white space, lines between two
// points, the whole page, and the overlap rule.
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFSelectPage.h"

#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/PDF/pdftestbook.h"

namespace {

class QXKPDFSelectPageTest : public PDFBookTest {
 protected:
  void SetUp() override {
    PDFBookTest::SetUp();
    page_.words = {{"Hello", 72, 100, 24, false},
                   {"world.", 150, 100, 24, false},
                   {"\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97", 72, 300, 24, true},
                   {"\xe6\xb5\x8b\xe8\xaf\x95", 300, 300, 24, true}};
    qx::testpdf::Doc d;
    d.pages.push_back(page_);
    boxes_ = qx::testpdf::WordBoxes(page_);
    ASSERT_EQ(QXKOpenOK, engine_.openBookfromPath(Book("sel.pdf", d)));
    data_.nPageNumber = 1;
    data_.rcPage = {0, 0, 612, 792};  // one view point a page unit
  }
  void TearDown() override {
    engine_.closeBook();  // documents go before the engine stops
    PDFBookTest::TearDown();
  }
  // The view point of a page point.
  static qx::ui::Point V(double x, double y) { return {x, 792 - y}; }

  qx::testpdf::Page page_;
  std::vector<qx::testpdf::Box> boxes_;
  QXKPDFEngine engine_;
  QXKDocPageData data_;
};

TEST_F(QXKPDFSelectPageTest, WordUnderAFinger) {
  const qx::testpdf::Box& hello = boxes_[0];
  const qx::testpdf::Box& world = boxes_[1];
  const qx::testpdf::Box& cjk = boxes_[2];
  struct Case { const char* name; qx::ui::Point tap; const char* expect; bool samePoints; };
  const Case kCases[] = {
      {"inside an English word", V(world.left + 20, world.cy()), "world", false},
      {"its first letter", V(hello.left + 2, hello.cy()), "Hello", false},
      {"on the full stop", V(world.right - 1, world.bottom + 2), ".", true},
      {"Chinese up to the wide gap", V(cjk.left + 30, cjk.cy()),
       "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97", false},
      {"white space", V(400, 500), nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::ui::Point start(-1, -1), end(-1, -1);
    std::unique_ptr<QXKPageTextObject> word =
        engine_.pdfFixed()->getWordByPoint(data_, c.tap, &start, &end, false);
    if (!c.expect) {
      EXPECT_EQ(nullptr, word);
      continue;
    }
    ASSERT_NE(nullptr, word);
    EXPECT_EQ(c.expect, word->strContent);
    EXPECT_EQ(word->textRectArray.size(), word->srcRectArray.size());
    EXPECT_EQ(c.samePoints, start == end);
    EXPECT_GE(start.x, 0);
  }
}

TEST_F(QXKPDFSelectPageTest, LinesAndWholePage) {
  const qx::testpdf::Box& hello = boxes_[0];
  const qx::testpdf::Box& cjk = boxes_[2];
  std::unique_ptr<QXKPageTextObject> lines = engine_.pdfFixed()->hitTestByLine(
      data_, V(hello.left + 1, hello.cy()), V(cjk.left + 30, cjk.cy()));
  ASSERT_NE(nullptr, lines);
  EXPECT_EQ(0u, lines->strContent.find("Hello"));
  EXPECT_NE(std::string::npos, lines->strContent.find("\xe4\xb8\xad\xe6\x96\x87"));
  ASSERT_EQ(2u, lines->textRectArray.size());
  // View rectangles lie where the words are, y downwards.
  EXPECT_NEAR(792 - hello.top, lines->textRectArray[0].y(), 6);
  // Page rectangles run from the upper-left corner down: y grows upwards, the height is negative.
  EXPECT_NEAR(hello.top, lines->srcRectArray[0].y(), 6);
  EXPECT_NEAR(hello.bottom, lines->srcRectArray[0].y() + lines->srcRectArray[0].height(), 6);

  qx::ui::Point start, end;
  std::unique_ptr<QXKPageTextObject> all =
      engine_.pdfFixed()->getWordByPoint(data_, {1, 1}, &start, &end, true);
  ASSERT_NE(nullptr, all);
  EXPECT_EQ(qx::ui::Point(0, 0), start);
  EXPECT_EQ(qx::ui::Point(612, 792), end);
  EXPECT_NE(std::string::npos, all->strContent.find("\xe6\xb5\x8b\xe8\xaf\x95"));

  QXKDocPageData none = data_;
  none.nPageNumber = 2;
  EXPECT_EQ(nullptr, engine_.pdfFixed()->hitTestByLine(none, {0, 0}, {600, 700}));
}

TEST(QXKPDFSelectPageOverlap, Table) {
  struct Case { const char* name; double s1, e1, s2, e2, expect; };
  const Case kCases[] = {
      {"partly", 0, 10, 5, 20, 6},
      {"apart", 0, 10, 11, 20, 0},
      {"touching", 0, 10, 10, 20, 1},
      {"inside", 0, 10, 2, 3, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, QXKPDFSelectPage::intersectline(c.s1, c.e1, c.s2, c.e2));
  }
}

}  // namespace

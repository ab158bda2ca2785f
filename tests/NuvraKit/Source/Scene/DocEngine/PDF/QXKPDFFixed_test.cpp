// Fixed PDF pages: the search loop and its context marks, crop rectangles with parity, page and
// view coordinates both ways, and a page's zoom.
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFFixed.h"

#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/PDF/pdftestbook.h"

namespace {

// Checks the fixed-page side of an open PDF: searching, crop rectangles, conversion between view
// and page coordinates, and zoom. Most tests open a generated book in a QXKPDFEngine and work
// through the engine or the QXKPDFFixed it hands out. One builds its own QXKPDFFixed over a
// counting document to see that pages are given back. The search keeps its progress in the request
// dictionary, so the same dictionary has to be passed in again for the next step.
class QXKPDFFixedTest : public PDFBookTest {};

TEST_F(QXKPDFFixedTest, SearchStepsPageByPageUntilTheEnd) {
  qx::testpdf::Doc d;
  for (const char* text : {"alpha here", "nothing", "twice alpha and ALPHA"}) {
    qx::testpdf::Page p;
    p.words.push_back({text, 72, 100, 18, false});
    d.pages.push_back(p);
  }
  d.outlines = {{"Start", 1, -1}, {"End", 3, -1}};
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(Book("s.pdf", d)));
  engine.performOutlineInBackground();
  // The outline is built in the background, and the hits are expected to carry its titles, so the
  // search starts after the build has ended.
  engine.waitForOutline();
  QXKDictionary request;
  request["title"] = "alpha";
  request["isEnd"] = false;
  std::vector<long long> pages;
  std::vector<std::string> catalog;
  int steps = 0;
  // The cap of 10 steps keeps a search that never sets isEnd from hanging the test.
  while (!request["isEnd"].integer() && steps < 10) {
    engine.searchingFor(&request);
    ++steps;
    // The array must hold the hits of the latest step alone; if it kept older ones, page 1 would
    // be collected again in later steps.
    for (const QXKDictionary& hit : std::get<QXKArray>(request["searchResultsArray"].v)) {
      pages.push_back(hit.at("page").integer());
      catalog.push_back(hit.count("catalogInfo") ? hit.at("catalogInfo").string() : "-");
      EXPECT_FALSE(std::get<QXKArray>(hit.at("rects").v).empty());
    }
  }
  // One step a page, including page 2, which has no hit. Page 3 gives two hits because case is
  // ignored.
  EXPECT_EQ(3, steps);
  EXPECT_EQ(3, request["page"].integer());  // left at the last page
  EXPECT_EQ((std::vector<long long>{1, 3, 3}), pages);
  EXPECT_EQ((std::vector<std::string>{"Start", "End", "End"}), catalog);
}

TEST_F(QXKPDFFixedTest, ContextMarks) {
  qx::testpdf::Doc d;
  for (const char* text : {"aaaaaaaaaaaaaaaaaaaaNEEDLEbbbbbbbbbbbbbbbbbbbbcc", "needle first"}) {
    qx::testpdf::Page p;
    p.words.push_back({text, 20, 100, 10, false});
    d.pages.push_back(p);
  }
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(Book("c.pdf", d)));
  struct Case { const char* name; int page; std::string text; long long begin; };
  // Up to 20 characters are kept on either side, with dots where text was cut. On page 1 the match
  // begins at 3 dots + 20 letters = 23, and the final "cc" is dropped. On page 2 nothing precedes
  // the match and the rest fits, so there are no dots and it begins at 0.
  const Case kCases[] = {
      {"20 and 20 around", 1, "...aaaaaaaaaaaaaaaaaaaaNEEDLEbbbbbbbbbbbbbbbbbbbb...", 23},
      {"at the page's start", 2, "needle first", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKDictionary request;
    request["title"] = "needle";
    if (c.page != 1) request["page"] = c.page;  // no "page" searches page 1
    engine.searchingFor(&request);
    const QXKArray& hits = std::get<QXKArray>(request["searchResultsArray"].v);
    ASSERT_EQ(1u, hits.size());
    EXPECT_EQ(c.text, hits[0].at("contentText").string());
    EXPECT_EQ(c.begin, hits[0].at("matchbegin").integer());
    EXPECT_EQ(6, hits[0].at("matchlength").integer());
  }
}

TEST_F(QXKPDFFixedTest, CropsWithParity) {
  std::string path = dir_ / "crop.pdf";
  // Boxes are written as two corners but read back as origin and size: page 4's {50, 60, 550, 760}
  // becomes {50, 60, 500, 700}.
  ASSERT_TRUE(qx::testpdf::WriteCropped(path, 600, 800,
                                        {{0, 0, 600, 800}, {0, 0, 600, 800}, {0, 0, 600, 800},
                                         {50, 60, 550, 760}}));
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(path));
  QXKPDFFixed* fixed = engine.pdfFixed();
  NuvraKitCropsInfo crops;
  crops.eCropsType = 2;
  crops.rcCropsOdd = {0, 0, 300, 400};
  crops.rcCropsEven = {100, 100, 300, 400};
  struct Case { const char* name; bool parity; int type, page; qx::ui::Rect expect; };
  const Case kCases[] = {
      {"parity: even page", true, 2, 2, {100, 100, 300, 400}},
      {"parity: odd page", true, 2, 3, {0, 0, 300, 400}},
      {"no parity: odd crop on even pages", false, 2, 2, {0, 0, 300, 400}},
      {"no crop: the file's crop box", true, 0, 4, {50, 60, 500, 700}},
      {"page past the end", true, 0, 5, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    crops.isParityEnabled = c.parity;
    fixed->setCropsInfo(crops);
    // The crop type passed here decides, not the one stored in crops: type 0 gives the file's own
    // box while eCropsType stays 2.
    EXPECT_EQ(c.expect, fixed->getPageRectByPageNumber(c.type, c.page));
  }
}

TEST_F(QXKPDFFixedTest, CoordinatesBothWays) {
  std::string path = dir_ / "k.pdf";
  ASSERT_TRUE(qx::testpdf::WriteCropped(path, 600, 800, {{100, 200, 400, 600}}));
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(path));
  QXKPDFFixed* fixed = engine.pdfFixed();
  // R = (100, 200, 300, 400) in a 150 x 200 cell: two page units a view point.
  qx::ui::Rect view(0, 0, 150, 200);
  // The page's y axis points up, so the top of the view is the top edge of R: 200 + 400 = 600. The
  // view's far corner lands at (100 + 150 * 2, 600 - 200 * 2) = (400, 200).
  EXPECT_EQ(qx::ui::Point(100, 600), fixed->deviceToLogicalPoint({0, 0}, view, 1));
  EXPECT_EQ(qx::ui::Point(400, 200), fixed->deviceToLogicalPoint({150, 200}, view, 1));
  EXPECT_EQ(qx::ui::Point(0, 0), fixed->logicalToDevicePoint({100, 600}, view, 1));
  struct Case { const char* name; qx::ui::Rect viewRect, pageRect; };
  // A page rectangle's y is its lower edge. For "inside", x = 100 + 30 * 2 = 160 and y = 600 - (50
  // + 10) * 2 = 480, with size 80 x 20.
  const Case kCases[] = {
      {"top-left corner", {0, 0, 10, 20}, {100, 560, 20, 40}},
      {"inside", {30, 50, 40, 10}, {160, 480, 80, 20}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::ui::Rect page = fixed->deviceToLogicalRect(c.viewRect, view, 1);
    EXPECT_EQ(c.pageRect, page);
    EXPECT_EQ(c.viewRect, fixed->logicalToDeviceRect(page, view, 1));
  }
  EXPECT_EQ(qx::ui::Point(), fixed->deviceToLogicalPoint({1, 1}, view, 2));  // no page 2
  QXKDocPageData data;
  data.rcPage = view;
  fixed->setDocZoomScale(&data);
  // The zoom is view points over page units: 150 / 300.
  EXPECT_FLOAT_EQ(0.5f, data.dDocZoomScale);
}

TEST_F(QXKPDFFixedTest, EveryPageTakenIsHandedBack) {
  qx::testpdf::Doc d = qx::testpdf::Plain(4, "word in a line.");
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(Book("h.pdf", d)));
  CountingDoc counting(engine.pdfDoc());
  // Built on the counting wrapper, not taken from the engine, so the pages it loads go through the
  // counter. Declared last of the three, it is also destroyed first.
  QXKPDFFixed fixed(&counting, 4);
  QXKDocPageData data;
  data.rcPage = {0, 0, 612, 792};
  qx::ui::Point s, e;
  // Runs from 0 to 5 on a four-page book, so the refused pages at both ends are checked for
  // balance as well.
  for (int n = 0; n <= 5; ++n) {
    SCOPED_TRACE(n);
    data.nPageNumber = n;
    fixed.getPageRectByPageNumber(0, n);
    fixed.setDocZoomScale(&data);
    fixed.hitTestByLine(data, {0, 0}, {600, 700});
    fixed.getWordByPoint(data, {80, 155}, &s, &e, false);  // on "word"
    fixed.getWordByPoint(data, {80, 130}, &s, &e, true);
    fixed.logicalToDeviceRect({1, 2, 3, 4}, data.rcPage, n);
    QXKDictionary request;
    request["title"] = "word";
    request["page"] = n;
    fixed.searchingFor(&request);
    // Results are ignored above; what matters is that no call leaves a page held, whether it
    // succeeded, found nothing or was refused.
    EXPECT_EQ(0, counting.held);
  }
}

TEST_F(QXKPDFFixedTest, FactoryMakesThePDFEngine) {
  // The maker has to be registered before the factory is asked for a PDF engine.
  QXKPDFEngine::registerMaker();
  std::unique_ptr<QXKDocEngine> engine = QXKDocEngine::createEngineWithType(QXKDocPDF);
  // A null engine also casts to null, so this stops the test before docType is called on it.
  ASSERT_NE(nullptr, dynamic_cast<QXKPDFEngine*>(engine.get()));
  EXPECT_EQ(QXKDocPDF, engine->docType());
}

}  // namespace

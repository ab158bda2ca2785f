// The PDF engine adapter over generated books: open results with passwords, document facts,
// page sizes and pixel sizes for each fit, a page a few points wide as mutool draws it, parts,
// refused pages and sizes, paging, and two threads drawing one book.
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "tests/NuvraKit/Source/Scene/DocEngine/PDF/pdftestbook.h"

namespace {

// Drives QXKPDFEngine from open to close over small PDFs that the tests write themselves. A test
// builds a file through Book or a qx::testpdf writer, opens it with openBookfromPath, then fills a
// QXKDocPageData and checks the image, size or neighbouring page the engine gives for it. Refusals
// count as much as successes, so bad passwords, pages out of range and oversized zooms sit in the
// same tables as valid input. The last two tests use the engine from more than one thread and join
// those threads before reading what they wrote.
class QXKPDFEngineTest : public PDFBookTest {};

TEST_F(QXKPDFEngineTest, OpenResults) {
  std::string plain = Book("plain.pdf", qx::testpdf::Plain(4));
  std::string locked = dir_ / "locked.pdf", text = dir_ / "text.pdf";
  ASSERT_TRUE(qx::testpdf::Encrypt(plain, locked, "secret", "owner"));
  ASSERT_TRUE(qx::test::WriteFile(text, "plain words, not a PDF"));
  // A null password pointer means none was given, while this empty string is a password that was
  // tried. Both must end in QXKOpenNeedsPassword.
  const std::string wrong = "wrong", right = "secret", empty;
  struct Case { const char* name; std::string path; const std::string* password; int expect;
                unsigned pages; bool annotations; };
  const Case kCases[] = {
      {"plain", plain, nullptr, QXKOpenOK, 4, true},
      {"locked, no password", locked, nullptr, QXKOpenNeedsPassword, 0, false},
      {"locked, wrong password", locked, &wrong, QXKOpenNeedsPassword, 0, false},
      {"locked, empty password", locked, &empty, QXKOpenNeedsPassword, 0, false},
      {"locked, right password", locked, &right, QXKOpenOK, 4, false},
      {"text named .pdf", text, nullptr, QXKOpenFailed, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKPDFEngine engine;
    // Cleared before the open, so a true afterwards can come only from the open itself. The plain
    // book turns it on; the book opened with "secret" and the failed opens leave it false.
    engine.enableAnnotation = false;
    EXPECT_EQ(c.expect, engine.openBookfromPath(c.path, c.password));
    EXPECT_EQ(c.pages, engine.nTotalPageNumber());
    EXPECT_EQ(c.annotations, engine.enableAnnotation);
    EXPECT_EQ(c.expect == QXKOpenOK, engine.hasFixedStrategy());
    // Closing has to succeed after a failed open too, and must leave neither a document nor a file
    // object behind.
    EXPECT_TRUE(engine.closeBook());
    EXPECT_EQ(nullptr, engine.pdfDoc());
    EXPECT_EQ(nullptr, engine.fileOp());
  }
}

TEST_F(QXKPDFEngineTest, SecondOpenReplacesTheFirstBook) {
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(Book("a.pdf", qx::testpdf::Plain(2))));
  // No closeBook comes between the two opens, so the second one has to drop the first book: the
  // count goes from 2 to 5 and the path changes with it.
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(Book("b.pdf", qx::testpdf::Plain(5))));
  EXPECT_EQ(5u, engine.nTotalPageNumber());
  EXPECT_EQ(dir_ / "b.pdf", engine.filePath());
}

TEST_F(QXKPDFEngineTest, DocInfoIsPdfinfos) {
  qx::testpdf::Doc d = qx::testpdf::Plain(3);
  d.title = "Title \xf0\xa0\x80\x80";
  d.author = "Author";
  std::string with = Book("with.pdf", d), without = Book("without.pdf", qx::testpdf::Plain(2));
  // Confirms through a separate tool that the generated file really carries an author entry, so an
  // empty author from the engine could not be blamed on the test book.
  std::string info = qx::testpdf::Run("pdfinfo " + with);
  ASSERT_NE(std::string::npos, info.find("Author"));
  struct Case { const char* name; std::string path, title, author; long long number; };
  const Case kCases[] = {
      {"with metadata", with, "Title \xf0\xa0\x80\x80", "Author", 3},
      {"without", without, "", "", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKPDFEngine engine;
    ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(c.path));
    QXKDictionary doc;
    engine.getDocInfo(&doc);
    EXPECT_EQ(c.title, doc["title"].string());
    EXPECT_EQ(c.author, doc["author"].string());
    EXPECT_EQ("", doc["publisher"].string());
    EXPECT_EQ(c.number, doc["number"].integer());
    EXPECT_EQ(nullptr, engine.getCover());
  }
}

TEST_F(QXKPDFEngineTest, PixelSizesFollowTheFit) {
  qx::testpdf::Doc d = qx::testpdf::Plain(3);
  d.pages[1].width = 400;
  d.pages[1].height = 300;
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(Book("fit.pdf", d)));
  struct Case { const char* name; int page; qx::ui::Rect view; int fit; bool part;
                qx::ui::Rect rcPart; int w, h; qx::ui::Size size; };
  // View sizes are cut to whole points and pixels are twice that. Page 1 is 612 x 792: in a
  // 768-wide view its height is 792 * 768 / 612 = 993.9, cut to 993, so the image is 1536 x 1986.
  // In 800 x 800 the height limits it: 612 * 800 / 792 = 618.2, giving 618 and 1236 pixels. Fit
  // type 1 ignores the height, so 1035 points overflow the 800.
  const Case kCases[] = {
      {"wider page fills the width", 1, {0, 0, 768, 1024}, 0, false, {}, 1536, 1986, {768, 993}},
      {"narrower page fills the height", 1, {0, 0, 800, 800}, 0, false, {}, 1236, 1600,
       {618, 800}},
      {"fit type 1 always fills the width", 1, {0, 0, 800, 800}, 1, false, {}, 1600, 2070,
       {800, 1035}},
      {"same aspect at scale 2", 2, {0, 0, 800, 600}, 0, false, {}, 1600, 1200, {800, 600}},
      {"a part has the part's size times the scale", 1, {0, 0, 768, 1024}, 0, true,
       {100, 100, 200, 150}, 400, 300, {768, 993}},
      {"page 0", 0, {0, 0, 768, 1024}, 0, false, {}, 0, 0, {}},
      {"page count + 1", 4, {0, 0, 768, 1024}, 0, false, {}, 0, 0, {}},
      {"a part without width", 1, {0, 0, 768, 1024}, 0, true, {10, 10, 0, 50}, 0, 0,
       {768, 993}},
      {"a zoom past the pixel caps", 1, {0, 0, 100000, 140000}, 0, false, {}, 0, 0,
       {100000, 129411}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKDocPageData page;
    page.nPageNumber = c.page;
    page.rcPage = c.view;
    page.nFitType = c.fit;
    page.bDrawPart = c.part;
    page.rcPart = c.rcPart;
    // Starting at -1 shows that a refused page writes 0 into both sizes instead of leaving them
    // untouched.
    int w = -1, h = -1;
    std::unique_ptr<uint8_t[]> px = engine.getPageImageBytes(page, &w, &h);
    EXPECT_EQ(c.w, w);
    EXPECT_EQ(c.h, h);
    EXPECT_EQ(c.w > 0, px != nullptr);
    // This call knows nothing of parts or pixel caps, so a part still reports the whole page's 768
    // x 993, and the huge zoom reports its size although its image is refused.
    qx::ui::Size size = engine.getPageSizeToView(c.page, c.view, c.fit);
    EXPECT_EQ(c.size.width, size.width);
    EXPECT_EQ(c.size.height, size.height);
  }
}

TEST_F(QXKPDFEngineTest, TinyPageIsShownWholeAsMutoolDrawsIt) {
  // 3.84 points square, as image-to-PDF converters make them, in four quarters (one white).
  std::string book = dir_ / "tiny.pdf";
  // PDF's y axis points up, so red is the bottom-left quarter, blue the top-right and green the
  // top-left; the bottom-right stays white. With four different quarters, a flipped, shifted or
  // cropped page cannot match.
  ASSERT_TRUE(qx::testpdf::WritePainted(
      book, 3.84, 3.84,
      "1 0 0 rg 0 0 1.92 1.92 re f 0 0 1 rg 1.92 1.92 1.92 1.92 re f "
      "0 0.6 0 rg 0 1.92 1.92 1.92 re f"));
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(book));
  QXKDocPageData page;
  page.nPageNumber = 1;
  page.rcPage = {0, 0, 384, 384};
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> px = engine.getPageImageBytes(page, &w, &h);
  ASSERT_TRUE(px);
  ASSERT_EQ(768, w);  // 384 points at scale 2
  ASSERT_EQ(768, h);
  int mw = 0, mh = 0;
  // The resolution that makes 3.84 points 768 pixels wide: 72 * 768 / 3.84 = 14400 dots per inch.
  std::vector<uint8_t> expect = qx::testpdf::MutoolPixels(book, 1, 72.0 * 768 / 3.84, &mw, &mh);
  ASSERT_EQ(768, mw);
  ASSERT_EQ(768, mh);
  int differing = 0;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    // The engine's pixels take four bytes and mutool's three, in red, green, blue order, so the
    // index steps differ and the first and third channels are compared crosswise.
    const uint8_t* ours = &px[i * 4];  // blue, green, red
    const uint8_t* theirs = &expect[i * 3];
    if (std::abs(ours[2] - theirs[0]) > 2 || std::abs(ours[1] - theirs[1]) > 2 ||
        std::abs(ours[0] - theirs[2]) > 2)
      ++differing;
  }
  // The limit is 768 * 4 = 3072 of 589824 pixels, room for a band two pixels wide along both lines
  // that divide the page.
  EXPECT_LT(differing, w * 4) << "at most the pixels along the quarters' edges";
}

TEST_F(QXKPDFEngineTest, PartIsTheMatchingPieceOfThePage) {
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(Book("p.pdf", qx::testpdf::Plain(1))));
  // 612 x 792 in a 612 x 792 view at scale 2: one point is two pixels both ways.
  QXKDocPageData page;
  // The page number stays at its default, which must mean page 1 for this one-page book to be
  // drawn.
  page.rcPage = {0, 0, 612, 792};
  int w, h;
  std::unique_ptr<uint8_t[]> whole = engine.getPageImageBytes(page, &w, &h);
  ASSERT_TRUE(whole);
  ASSERT_EQ(1224, w);
  page.bDrawPart = true;
  // Given in view points, so at two pixels a point the part starts at pixel (120, 140) and
  // measures 400 x 200. The comparison below shifts into the whole image by that same offset.
  page.rcPart = {60, 70, 200, 100};
  int pw, ph;
  std::unique_ptr<uint8_t[]> part = engine.getPageImageBytes(page, &pw, &ph);
  ASSERT_TRUE(part);
  ASSERT_EQ(400, pw);
  ASSERT_EQ(200, ph);
  int differ = 0, dark = 0;
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      uint8_t a = part[(static_cast<size_t>(y) * pw + x) * 4];
      uint8_t b = whole[(static_cast<size_t>(y + 140) * w + x + 120) * 4];
      // Small differences in the smoothing of letter edges are let through; a step above 64 counts
      // as a different pixel.
      differ += std::abs(a - b) > 64;
      dark += a < 128;
    }
  }
  EXPECT_GT(dark, 100);  // "Page 1" lies in that piece
  // Measured against the dark pixels instead of the whole area, because a mostly white piece would
  // match almost any other white piece.
  EXPECT_LT(differ, dark / 10);
}

TEST_F(QXKPDFEngineTest, PagingAndPositions) {
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(Book("n.pdf", qx::testpdf::Plain(5))));
  struct Case { const char* name; int page, action, expect; };
  const Case kCases[] = {
      {"next", 2, 1, 3},        {"next from the last", 5, 1, -1}, {"previous", 2, 0, 1},
      {"previous from 1", 1, 0, -1}, {"same", 4, 2, 4},          {"unknown action", 2, 7, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKDocPageData page;
    page.nPageNumber = c.page;
    std::unique_ptr<QXKDocPageData> next = engine.getDocPageDatafrom(page, c.action);
    // A null result stands for no such page and is turned into -1, so that refusals fit in the
    // same table.
    EXPECT_EQ(c.expect, next ? next->nPageNumber : -1);
  }
  QXKDictionary position;
  QXKDocPageData page;
  page.nPageNumber = 3;
  ASSERT_TRUE(engine.getPositionfromData(&page, &position));
  EXPECT_EQ(5, position["totalNumber"].integer());
  EXPECT_EQ(3, position["page"].integer());
  QXKDictionary go;
  go["page"] = 4;
  // The position dictionary is the input here and the page data the output: page goes from 3 to 4.
  engine.gotoPosition(&page, go);
  EXPECT_EQ(4, page.nPageNumber);
}

TEST_F(QXKPDFEngineTest, TwoThreadsDrawOneBook) {
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(Book("t.pdf", qx::testpdf::Plain(6))));
  std::atomic<int> drawn{0};
  auto work = [&](int t) {
    for (int i = 0; i < 4; ++i) {
      QXKDocPageData page;
      // Thread 0 draws pages 1, 3, 5, 1 and thread 1 draws 2, 4, 6, 2. They share the engine but
      // not a page, and both come back to a page they drew before.
      page.nPageNumber = 1 + (i * 2 + t) % 6;
      page.rcPage = {0, 0, 200, 260};
      int w, h;
      if (engine.getPageImageBytes(page, &w, &h)) ++drawn;
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  EXPECT_EQ(8, drawn.load());
}

TEST_F(QXKPDFEngineTest, APageStillDrawingIsStoppedRatherThanWaitedOut) {
  // Forty thousand fills of the whole page draw for over half a minute.
  std::string content;
  // Black and white alternate, so each fill covers the one before it.
  for (int i = 0; i < 40000; ++i) content += std::to_string(i % 2) + " g 0 0 612 792 re f\n";
  const std::string book = dir_ / "slow.pdf";
  ASSERT_TRUE(qx::testpdf::WritePainted(book, 612, 792, content));
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(book));
  // Lets the wait loop end even if the drawing finishes or fails before IsRendering is seen as
  // true; without it the loop could spin forever.
  std::atomic<bool> done{false};
  std::unique_ptr<uint8_t[]> px;
  std::thread render([&] {
    QXKDocPageData page;
    page.nPageNumber = 1;
    page.rcPage = {0, 0, 200, 260};
    int w = 0, h = 0;
    px = engine.getPageImageBytes(page, &w, &h);
    done = true;
  });
  while (!engine.pdfDoc()->IsRendering() && !done) std::this_thread::yield();
  // Called only once drawing has been seen to start, so the stop meets a page in progress.
  engine.abortRendering();
  // The join must come before px is read, since px is a plain pointer written by the render
  // thread.
  render.join();
  EXPECT_EQ(nullptr, px) << "a stopped page gives no image";
  EXPECT_TRUE(engine.closeBook());
}

}  // namespace

// The PDF document against generated books, checked by qpdf, pdfinfo and mutool: opening with
// and without passwords, metadata, pixels inside the known word boxes only, rotated pages as
// mutool draws them, text, search, outline, the page cache, the pixel caps and two threads
// drawing one document.
#include "platform/pdf/dpkdoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/platform/pdf/testpdf.h"
#include "tests/support/testenv.h"

namespace {

using qx::testpdf::Box;

// Opens small generated PDFs and compares what the engine reports and draws with the known layout
// or with the answers of qpdf, pdfinfo and mutool. The fixture starts the engine and makes one
// document object, into which Open can load several books in turn. RenderInto wraps the caller's
// pixels as a bitmap for one page box, and Render calls it with a white buffer. Page positions
// count upwards from the bottom left while pixel rows count down from the top, so comparisons
// between the two flip y. Pages taken with GetPage are handed back with ReleasePage.
std::wstring W(const char* s) {
  std::wstring out;
  for (const char* p = s; *p; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}

class DPKDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, DPK_Initialize(L"/res/"));
    ASSERT_EQ(0, DPK_CreateDoc(&doc_));
  }
  void TearDown() override {
    DPK_DestroyDoc(&doc_);
    // Destroying takes the address of the pointer and must clear it, so that no stale document
    // stays behind. It comes before the engine is stopped.
    EXPECT_EQ(nullptr, doc_);
    DPK_Destroy();
  }
  // Returns the code of OpenDoc unchanged, since several tests expect a refusal. W widens byte by
  // byte, which is enough for plain ASCII paths; the password goes as bytes with its length.
  long Open(const std::string& path, const std::string& password = "") {
    std::wstring w = W(path.c_str());
    return doc_->OpenDoc(w.c_str(), password.c_str(), password.size());
  }
  // 612 x 792 pixels at zoom 1 of page n's media box, white before drawing.
  std::vector<uint8_t> Render(int n, int w = 612, int h = 792, double zoom = 1) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
    // An empty result stands for a failed render, so callers check for that before they index the
    // pixels.
    if (RenderInto(n, px, w, h, 612, 792, zoom) != DPKR_DRAWN) px.clear();
    return px;
  }
  // Draws the page box [0, boxW] x [0, boxH] of page n over px, w x h pixels as the caller
  // filled them.
  long RenderInto(int n, std::vector<uint8_t>& px, int w, int h, int boxW, int boxH,
                  double zoom = 1) {
    // The bitmap only points at px: the drawing lands in the caller's vector, which must already
    // hold w x h x 4 bytes.
    __DK_BITMAPINFO b;
    b.lWidth = w;
    b.lHeight = h;
    // The stride is in bytes, four for each pixel, with no padding between rows.
    b.lStride = w * 4;
    b.pbyData = px.data();
    __DK_RENDERINFO info;
    info.nPageNum = n;
    info.pBitmap = &b;
    info.x0 = 0;
    info.y0 = 0;
    info.x1 = boxW;
    info.y1 = boxH;
    // The zoom has to fit the buffer: 306 x 396 pixels hold the 612 x 792 box at 0.5.
    info.dZoomX = info.dZoomY = zoom;
    return doc_->RenderPage(info, nullptr);
  }

  qx::test::TempDir dir_;
  IDPKDoc* doc_ = nullptr;
};

// Leaves the fixture out because its SetUp would start the engine. It also relies on the tests
// before it having undone their own starts.
TEST(DPKCreate, NeedsAStartedEngine) {
  // Any value but null would do. It is never followed; it only proves that a refused creation
  // clears the caller's pointer.
  IDPKDoc* doc = reinterpret_cast<IDPKDoc*>(&doc);
  EXPECT_EQ(DPKR_NOT_STARTED, DPK_CreateDoc(&doc));
  EXPECT_EQ(nullptr, doc);
}

TEST_F(DPKDocTest, OpenMatchesQpdfAndPasswords) {
  std::string plain = dir_ / "plain.pdf", locked = dir_ / "locked.pdf", text = dir_ / "t.pdf";
  qx::testpdf::Doc d = qx::testpdf::Plain(5);
  // The third page differs in size from the others, so the count is not taken on a uniform book
  // only.
  d.pages[2].width = 400;  // mixed sizes
  d.pages[2].height = 300;
  ASSERT_TRUE(qx::testpdf::Write(plain, d));
  ASSERT_TRUE(qx::testpdf::Encrypt(plain, locked, "user pw", "owner"));
  ASSERT_TRUE(qx::test::WriteFile(text, "just some text, not a PDF\n"));
  int qpdfPages = std::atoi(qx::testpdf::Run("qpdf --show-npages " + plain).c_str());
  // Makes sure that the generated file is as intended before qpdf's count serves as the expected
  // value.
  ASSERT_EQ(5, qpdfPages);

  // A locked book without its password is known to be encrypted but shows no pages, hence 1 and 0
  // in those rows; a file that is no PDF gives 0 for both.
  struct Case { const char* name; std::string path, password; long open, encrypted, pages; };
  const Case kCases[] = {
      {"plain", plain, "", DPKR_OK, 0, qpdfPages},
      {"locked without password", locked, "", DPKR_NEEDS_PASSWORD, 1, 0},
      {"locked, wrong password", locked, "nope", DPKR_NEEDS_PASSWORD, 1, 0},
      {"locked, right password", locked, "user pw", DPKR_OK, 1, qpdfPages},
      {"text named .pdf", text, "", DPKR_FAILED, 0, 0},
      {"missing file", dir_ / "none.pdf", "", DPKR_FAILED, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.open, Open(c.path, c.password));
    EXPECT_EQ(c.encrypted, doc_->IsEncryptPDF());
    EXPECT_EQ(c.pages, doc_->GetPageCount());
    // The next row uses the same document object, so the state of this one, encrypted or not, must
    // not linger.
    doc_->CloseDoc();
  }
}

TEST_F(DPKDocTest, MetadataIsPdfinfos) {
  std::string with = dir_ / "with.pdf", without = dir_ / "without.pdf";
  qx::testpdf::Doc d = qx::testpdf::Plain(1);
  d.title = "A Book \xe4\xb8\xad";
  d.author = "Someone";
  ASSERT_TRUE(qx::testpdf::Write(with, d));
  ASSERT_TRUE(qx::testpdf::Write(without, qx::testpdf::Plain(1)));
  std::string info = qx::testpdf::Run("pdfinfo " + with);
  // pdfinfo has to see both values first; a mismatch further down is then the engine's and not the
  // generator's.
  ASSERT_NE(std::string::npos, info.find("A Book \xe4\xb8\xad"));
  ASSERT_NE(std::string::npos, info.find("Someone"));

  std::wstring title, author;
  ASSERT_EQ(DPKR_OK, Open(with));
  ASSERT_EQ(DPKR_OK, doc_->GetDocMetaData(&title, &author));
  EXPECT_EQ(L"A Book \u4e2d", title);
  EXPECT_EQ(L"Someone", author);
  ASSERT_EQ(DPKR_OK, Open(without));
  // The variables still hold the first book's title and author, so empty strings here show that
  // they are overwritten when a book has none.
  ASSERT_EQ(DPKR_OK, doc_->GetDocMetaData(&title, &author));
  EXPECT_EQ(L"", title);
  EXPECT_EQ(L"", author);
}

TEST_F(DPKDocTest, DarkPixelsOnlyInsideWordBoxes) {
  std::string path = dir_ / "words.pdf";
  qx::testpdf::Doc d;
  qx::testpdf::Page p;
  p.words = {{"Hello", 72, 120, 30, false}, {"\xe4\xb8\xad\xe6\x96\x87", 300, 400, 40, true},
             {"world.", 100, 700, 20, false}};
  d.pages.push_back(p);
  ASSERT_TRUE(qx::testpdf::Write(path, d));
  // The places where the words should appear are computed from the page description, independently
  // of the engine's own text code.
  std::vector<Box> boxes = qx::testpdf::WordBoxes(p);
  ASSERT_EQ(DPKR_OK, Open(path));
  std::vector<uint8_t> px = Render(1);
  ASSERT_FALSE(px.empty());
  std::vector<int> darkIn(boxes.size(), 0);
  int darkOut = 0;
  for (int y = 0; y < 792; ++y) {
    for (int x = 0; x < 612; ++x) {
      const uint8_t* q = &px[(static_cast<size_t>(y) * 612 + x) * 4];
      // Each pixel must stay opaque, including those where the page draws nothing.
      ASSERT_EQ(255, q[3]);
      // One channel is enough, as the text is black on white: a light first byte means paper.
      if (q[0] > 128) continue;
      // The centre of the pixel in page space: row 0 is at y 791.5 and row 791 at 0.5.
      double py = 792 - y - 0.5, pxx = x + 0.5;
      bool inside = false;
      for (size_t i = 0; i < boxes.size(); ++i) {
        // Two points of slack on each side take in smoothed edges and strokes that reach slightly
        // past the box.
        if (pxx >= boxes[i].left - 2 && pxx <= boxes[i].right + 2 && py >= boxes[i].bottom - 2 &&
            py <= boxes[i].top + 2) {
          ++darkIn[i];
          inside = true;
        }
      }
      if (!inside) ++darkOut;
    }
  }
  EXPECT_EQ(0, darkOut);
  // Without this a blank page would pass, as it has no dark pixels outside the boxes either.
  for (size_t i = 0; i < boxes.size(); ++i) EXPECT_GT(darkIn[i], 20) << "word " << i;
}

// Blocks of three colours, one in a corner, so every turn of the page looks different.
const char kCornerBlocks[] =
    "1 0 0 rg 0 0 60 30 re f 0 0 1 rg 140 70 60 30 re f 0 0.6 0 rg 10 60 30 30 re f";

// The caller's pixels are blue, green, red and whatever colour they hold shows where the page
// draws nothing; what the page draws lands in the same order, its fourth byte opaque.
TEST_F(DPKDocTest, DrawsOverTheCallersColoursInTheirByteOrder) {
  std::string path = dir_ / "blocks.pdf";
  ASSERT_TRUE(qx::testpdf::WritePainted(path, 200, 100, kCornerBlocks));
  ASSERT_EQ(DPKR_OK, Open(path));
  const uint8_t kBackground[4] = {200, 150, 100, 255};  // a light blue
  // One pixel for each point of the 200 x 100 page, so page positions can be used as pixel
  // positions once y is flipped.
  std::vector<uint8_t> px(200 * 100 * 4);
  // Repeats the four background bytes through the buffer, giving every pixel the same blue, green,
  // red and opaque value.
  for (size_t i = 0; i < px.size(); ++i) px[i] = kBackground[i % 4];
  ASSERT_EQ(DPKR_DRAWN, RenderInto(1, px, 200, 100, 200, 100));
  // Rows count from the top; the blocks' boxes are in page space, from the bottom.
  auto at = [&](int x, int pageY) { return &px[(static_cast<size_t>(99 - pageY) * 200 + x) * 4]; };
  // The points lie well inside the areas they test: (30, 15) in the block from 0 to 60 by 0 to 30,
  // (170, 85) in the one from 140 to 200 by 70 to 100, and (100, 50) between the blocks. With red
  // and blue swapped, the first two rows would fail.
  struct Case { const char* name; int x, y; uint8_t blue, green, red; };
  const Case kCases[] = {
      {"red block", 30, 15, 0, 0, 255},
      {"blue block", 170, 85, 255, 0, 0},
      {"nothing drawn", 100, 50, kBackground[0], kBackground[1], kBackground[2]},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint8_t* q = at(c.x, c.y);
    EXPECT_NEAR(c.blue, q[0], 2);
    EXPECT_NEAR(c.green, q[1], 2);
    EXPECT_NEAR(c.red, q[2], 2);
    // Holds for the undrawn point as well, where the opaque byte is the caller's own.
    EXPECT_EQ(255, q[3]);
  }
}

TEST_F(DPKDocTest, RotatedPagesDrawAsMutoolDraws) {
  std::string flat = dir_ / "flat.pdf";
  ASSERT_TRUE(qx::testpdf::WritePainted(flat, 200, 100, kCornerBlocks));
  qx::testpdf::Doc words;
  words.pages.push_back({400, 200, {{"Turned", 40, 120, 36, false}}});
  std::string worded = dir_ / "words.pdf";
  ASSERT_TRUE(qx::testpdf::Write(worded, words));
  // Width and height are those of the shown page: a turn by 90 or 270 degrees swaps the 200 and
  // the 100.
  struct Case { const char* name; int degrees; double width, height; };
  const Case kCases[] = {
      {"upright", 0, 200, 100},
      {"a quarter turn", 90, 100, 200},
      {"upside down", 180, 200, 100},
      {"three quarters", 270, 100, 200},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string turned = dir_ / ("turned" + std::to_string(c.degrees) + ".pdf");
    ASSERT_TRUE(qx::testpdf::Rotate(flat, turned, c.degrees));
    ASSERT_EQ(DPKR_OK, Open(turned));
    IDPKPage* page = doc_->GetPage(1);
    ASSERT_NE(nullptr, page);
    double crop[4];
    ASSERT_EQ(DPKR_OK, page->GetPageBBox(DPK_PAGEBOX_CROP, crop));
    // Only the numbers copied into crop are used from here on, so the page can go back before
    // another book is opened.
    doc_->ReleasePage(page, false);
    // The shown page, its bottom-left corner where the unrotated box has it.
    EXPECT_DOUBLE_EQ(0, crop[0]);
    EXPECT_DOUBLE_EQ(0, crop[1]);
    EXPECT_DOUBLE_EQ(c.width, crop[2]);
    EXPECT_DOUBLE_EQ(c.height, crop[3]);

    int w = 0, h = 0;
    // At 72 dots per inch mutool gives one pixel per point, so both pictures have the size of the
    // crop box and can be compared pixel by pixel.
    std::vector<uint8_t> expect = qx::testpdf::MutoolPixels(turned, 1, 72, &w, &h);
    ASSERT_FALSE(expect.empty());
    ASSERT_EQ(c.width, w);
    ASSERT_EQ(c.height, h);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
    __DK_BITMAPINFO b;
    b.lWidth = w;
    b.lHeight = h;
    b.lStride = w * 4;
    b.pbyData = px.data();
    __DK_RENDERINFO info;
    info.nPageNum = 1;
    info.pBitmap = &b;
    // The box asked for is the one the engine itself reported, which also proves that GetPageBBox
    // and RenderPage use the same space.
    info.x0 = crop[0];
    info.y0 = crop[1];
    info.x1 = crop[2];
    info.y1 = crop[3];
    ASSERT_EQ(DPKR_DRAWN, doc_->RenderPage(info, nullptr));
    int differing = 0;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      const uint8_t* ours = &px[i * 4];  // blue, green, red
      const uint8_t* theirs = &expect[i * 3];
      // The channels are compared crosswise: ours are blue, green, red in four bytes, mutool's
      // red, green, blue in three. A difference of 2 is allowed for rounding.
      if (std::abs(ours[2] - theirs[0]) > 2 || std::abs(ours[1] - theirs[1]) > 2 ||
          std::abs(ours[0] - theirs[2]) > 2)
        ++differing;
    }
    EXPECT_EQ(0, differing);

    // Text boxes are in the same page space: a word's box holds mutool's ink of it.
    std::string turnedWords = dir_ / ("words" + std::to_string(c.degrees) + ".pdf");
    ASSERT_TRUE(qx::testpdf::Rotate(worded, turnedWords, c.degrees));
    ASSERT_EQ(DPKR_OK, Open(turnedWords));
    page = doc_->GetPage(1);
    ASSERT_NE(nullptr, page);
    ASSERT_EQ(DPKR_OK, page->GetPageBBox(DPK_PAGEBOX_CROP, crop));
    std::vector<__DPKTEXTINFO> runs;
    ASSERT_NE(0, page->GetPageTextContentStream(&runs, 0));
    doc_->ReleasePage(page, false);
    ASSERT_EQ(L"Turned", runs[0].text);
    // The first and the last character bound the word, but not always as left and right: on a
    // turned page it runs down, up or backwards. That is why min and max are taken over both boxes
    // below.
    const __DPK_BOX& first = runs[0].chars.front().box;
    const __DPK_BOX& last = runs[0].chars.back().box;
    expect = qx::testpdf::MutoolPixels(turnedWords, 1, 72, &w, &h);
    ASSERT_FALSE(expect.empty());
    int inked = 0, inkedInside = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Only dark pixels count as ink; the red channel is enough for black on white.
        if (expect[(static_cast<size_t>(y) * w + x) * 3] > 128) continue;
        ++inked;
        // The same flip as for the word boxes, but starting from the crop box: the left edge plus
        // the column, the top edge minus the row, half a pixel in.
        const double px = crop[0] + x + 0.5, py = crop[3] - y - 0.5;
        const double left = std::min(first.left, last.left) - 2;
        const double right = std::max(first.right, last.right) + 2;
        const double bottom = std::min(first.bottom, last.bottom) - 2;
        const double top = std::max(first.top, last.top) + 2;
        if (px >= left && px <= right && py >= bottom && py <= top) ++inkedInside;
      }
    }
    // Guards the equality below, which an empty picture would meet with 0 and 0.
    EXPECT_GT(inked, 100);
    EXPECT_EQ(inked, inkedInside);
  }
}

TEST_F(DPKDocTest, RefusedRenders) {
  ASSERT_TRUE(qx::testpdf::Write(dir_ / "a.pdf", qx::testpdf::Plain(2)));
  ASSERT_EQ(DPKR_OK, Open(dir_ / "a.pdf"));
  // The last two rows break one limit each: 8193 x 1 is few pixels but one side too long, while
  // 8000 x 8000 keeps to the side limit and fails on its 64,000,000 pixels.
  struct Case { const char* name; int page, w, h; };
  const Case kCases[] = {
      {"page 0", 0, 10, 10},
      {"past the last page", 3, 10, 10},
      {"wider than a side may be", 1, 8193, 1},
      {"more pixels than allowed", 1, 8000, 8000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> px(4 * 16, 255);  // never written: the size is refused first
    __DK_BITMAPINFO b;
    b.lWidth = c.w;
    b.lHeight = c.h;
    b.lStride = c.w * 4;
    b.pbyData = px.data();
    __DK_RENDERINFO info;
    info.nPageNum = c.page;
    info.pBitmap = &b;
    info.x1 = 612;
    info.y1 = 792;
    EXPECT_EQ(DPKR_FAILED, doc_->RenderPage(info, nullptr));
  }
  // The product does not fit in 64 bits; it has to be refused and not wrap round to a small number
  // that looks allowed.
  EXPECT_FALSE(DPKPixelsAllowed(INT64_MAX / 2, 3));
  // The longest permitted side with 3906 rows makes 31,997,952 pixels, which is still accepted.
  EXPECT_TRUE(DPKPixelsAllowed(8192, 3906));
}

TEST_F(DPKDocTest, TextSelectionRunsAndPointTests) {
  std::string path = dir_ / "text.pdf";
  qx::testpdf::Doc d;
  qx::testpdf::Page p;
  p.words = {{"One two three.", 72, 100, 24, false}, {"Second line", 72, 200, 24, false}};
  d.pages.push_back(p);
  ASSERT_TRUE(qx::testpdf::Write(path, d));
  std::vector<Box> boxes = qx::testpdf::WordBoxes(p);
  ASSERT_EQ(DPKR_OK, Open(path));
  IDPKPage* page = doc_->GetPage(1);
  ASSERT_NE(nullptr, page);
  double media[4];
  ASSERT_EQ(DPKR_OK, page->GetPageBBox(DPK_PAGEBOX_MEDIA, media));
  EXPECT_DOUBLE_EQ(612, media[2]);
  EXPECT_DOUBLE_EQ(792, media[3]);

  IDPKPageDistiller* distiller = page->GetPageDistiller();
  ASSERT_NE(nullptr, distiller);
  // Three points in from the left edge and at mid height is on the first letter; (500, 500) is
  // blank paper.
  EXPECT_EQ(DPKR_OK, distiller->CheckPointOnText(boxes[0].left + 3, boxes[0].cy()));
  EXPECT_EQ(DPKR_FAILED, distiller->CheckPointOnText(500, 500));

  std::vector<__DPK_RECT> rects;
  std::wstring text;
  // From the first line's start to the second line's end, per line.
  ASSERT_EQ(DPKR_OK, page->GetTextContentEx({boxes[0].left - 5, boxes[0].cy()},
                                            {boxes[1].right + 5, boxes[1].cy()}, DPK_TEXT_LINES,
                                            true, &rects, &text));
  // The two Latin lines are joined by a line feed, and each adds one rectangle.
  EXPECT_EQ(L"One two three.\nSecond line", text);
  ASSERT_EQ(2u, rects.size());
  // The top is the larger value because page space grows upwards.
  EXPECT_GT(rects[0].top, rects[0].bottom);
  EXPECT_NEAR(boxes[0].left, rects[0].left, 3);
  // Ends given the other way round select the same.
  std::wstring back;
  ASSERT_EQ(DPKR_OK, page->GetTextContentEx({boxes[1].right + 5, boxes[1].cy()},
                                            {boxes[0].left - 5, boxes[0].cy()}, DPK_TEXT_LINES,
                                            true, &rects, &back));
  // The order of the two points must not matter, as a selection can be dragged upwards as well.
  EXPECT_EQ(text, back);
  // One point on a character: that character, one box.
  ASSERT_EQ(DPKR_OK, page->GetTextContentEx({boxes[0].left + 3, boxes[0].cy()},
                                            {boxes[0].left + 3, boxes[0].cy()}, DPK_TEXT_CHARS,
                                            true, &rects, &text));
  EXPECT_EQ(L"O", text);
  EXPECT_EQ(1u, rects.size());
  // A selection over blank paper is reported as a failure and not as a success with empty text.
  EXPECT_EQ(DPKR_FAILED, page->GetTextContentEx({10, 20}, {20, 10}, DPK_TEXT_CHARS, true,
                                                &rects, &text));

  std::vector<__DPKTEXTINFO> runs;
  ASSERT_NE(0, page->GetPageTextContentStream(&runs, 0));
  ASSERT_EQ(2u, runs.size());
  EXPECT_EQ(L"One two three.", runs[0].text);
  // One box for each character, spaces and the full stop included: 3 + 1 + 3 + 1 + 5 + 1 = 14.
  EXPECT_EQ(14u, runs[0].chars.size());
  // The run's y lies strictly inside the line's box and not on either of its edges.
  EXPECT_GT(runs[0].y, boxes[0].bottom);
  EXPECT_LT(runs[0].y, boxes[0].top);
  doc_->ReleasePage(page, false);
}

TEST_F(DPKDocTest, SearchGivesContextAndLineBoxes) {
  std::string path = dir_ / "s.pdf";
  qx::testpdf::Doc d;
  qx::testpdf::Page p;
  p.words = {{"aaaaaaaaaaaaaaaaaaaaNEEDLEbbbbbbbbbbbbbbbbbbbbcc", 20, 100, 10, false},
             {"needle at the start", 20, 200, 10, false}};
  d.pages.push_back(p);
  ASSERT_TRUE(qx::testpdf::Write(path, d));
  ASSERT_EQ(DPKR_OK, Open(path));
  IDPKPage* page = doc_->GetPage(1);
  ASSERT_NE(nullptr, page);
  __DPK_SEARCHOPTION option;
  // Lower case on purpose: the option's defaults must also find NEEDLE in capitals.
  option.pText = L"needle";
  std::vector<__DPK_SEARCHRESULT> hits;
  ASSERT_EQ(DPKR_OK, page->FindTextInPage(option, &hits));
  ASSERT_EQ(2u, hits.size());
  // The default context reaches 20 characters to each side. The first hit therefore keeps the b's
  // and drops the two c's; the second goes back over the space, both c's and 17 b's, which makes
  // 20.
  EXPECT_EQ(L"aaaaaaaaaaaaaaaaaaaaNEEDLEbbbbbbbbbbbbbbbbbbbb", hits[0].context);
  EXPECT_EQ(20, hits[0].nMatchStart);
  EXPECT_EQ(6, hits[0].nMatchLength);
  ASSERT_EQ(1u, hits[0].rects.size());
  EXPECT_GT(hits[0].rects[0].top, hits[0].rects[0].bottom);
  // The second hit's context reaches back over the line break (a space) into the first line.
  EXPECT_EQ(L"bbbbbbbbbbbbbbbbbcc needle at the start", hits[1].context);
  option.pText = L"absent";
  // Finding nothing is a success. The vector still held the two earlier hits, so it has to be
  // emptied by the call.
  ASSERT_EQ(DPKR_OK, page->FindTextInPage(option, &hits));
  EXPECT_TRUE(hits.empty());
  doc_->ReleasePage(page, true);
}

// A line break inside Chinese text is no space: search contexts and selections join such
// lines with nothing, while Latin lines keep their space (search) or line feed (selection).
TEST_F(DPKDocTest, LinesBreakingInsideCjkTextJoinWithNothing) {
  std::string path = dir_ / "cjk.pdf";
  qx::testpdf::Doc d;
  qx::testpdf::Page p;
  p.words = {{"尽早发现偏", 72, 100, 20, true},
             {"差，问题越早", 72, 130, 20, true},
             {"end of line", 72, 160, 20, false},
             {"暴露越好", 72, 190, 20, true}};
  d.pages.push_back(p);
  ASSERT_TRUE(qx::testpdf::Write(path, d));
  std::vector<Box> boxes = qx::testpdf::WordBoxes(p);
  ASSERT_EQ(DPKR_OK, Open(path));
  IDPKPage* page = doc_->GetPage(1);
  ASSERT_NE(nullptr, page);
  __DPK_SEARCHOPTION option;
  // Set here so that the contexts below can be counted out. After the first match come five
  // characters with the comma, a space, the 11 of the Latin line, a space and two more, which
  // makes 20.
  option.nContextLength = 20;
  std::vector<__DPK_SEARCHRESULT> hits;
  // The start counts characters in the joined text. The second match begins at 19: the two joined
  // Chinese lines have 5 + 6, then come a space and the 7 characters before the word on the Latin
  // line.
  struct Case { const char* name; const wchar_t* sought; const wchar_t* context; int start; size_t boxes; };
  const Case kCases[] = {
      {"a word over a CJK line break", L"偏差", L"尽早发现偏差，问题越早 end of line 暴露", 4, 2},
      {"Latin beside CJK keeps the space", L"line 暴露", L"尽早发现偏差，问题越早 end of line 暴露越好",
       19, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    option.pText = c.sought;
    ASSERT_EQ(DPKR_OK, page->FindTextInPage(option, &hits));
    // The match exists only in the joined text; a search that took each line alone would find
    // none.
    ASSERT_EQ(1u, hits.size());
    EXPECT_EQ(c.context, hits[0].context);
    EXPECT_EQ(c.start, hits[0].nMatchStart);
    EXPECT_EQ(c.boxes, hits[0].rects.size());  // one box on each line
  }

  std::vector<__DPK_RECT> rects;
  std::wstring text;
  ASSERT_EQ(DPKR_OK, page->GetTextContentEx({boxes[0].left - 5, boxes[0].cy()},
                                            {boxes[3].right + 5, boxes[3].cy()}, DPK_TEXT_LINES,
                                            true, &rects, &text));
  EXPECT_EQ(L"尽早发现偏差，问题越早\nend of line\n暴露越好", text);
  doc_->ReleasePage(page, false);
}

TEST_F(DPKDocTest, OutlineIsNumberedInDocumentOrder) {
  std::string path = dir_ / "o.pdf";
  qx::testpdf::Doc d = qx::testpdf::Plain(6);
  // The last number is the place of the parent in this same list, with -1 for the top level: both
  // chapters belong to entry 0.
  d.outlines = {{"Part \xf0\xa0\x80\x80", 1, -1}, {"Chapter 1", 2, 0}, {"Chapter 2", 4, 0},
                {"Appendix", 6, -1}};
  ASSERT_TRUE(qx::testpdf::Write(path, d));
  ASSERT_EQ(DPKR_OK, Open(path));
  IDPKOutline* outline = doc_->GetOutline();
  ASSERT_NE(nullptr, outline);
  EXPECT_EQ(4, outline->GetOutlineOpenCount());
  __DPKOUTLINEITEMINFO item;
  // Index 0 stands for the root. A last argument of 0 asks for the first child of the given item,
  // 1 for the next item on its level.
  ASSERT_EQ(DPKR_OK, outline->GetOutlineNextItemInfo(0, &item, 0));
  // The title's last character lies outside the basic plane and must arrive as one wide character,
  // not as a surrogate pair.
  EXPECT_EQ(std::wstring(L"Part ") + static_cast<wchar_t>(0x20000), item.title);
  EXPECT_TRUE(item.hasChild);
  EXPECT_EQ(1, outline->GetOutlineDestPageNum(item.index));
  // Kept apart because item is filled again by the calls below, and the walk returns to this entry
  // for its next neighbour.
  uint16_t part = item.index;
  ASSERT_EQ(DPKR_OK, outline->GetOutlineNextItemInfo(part, &item, 0));
  EXPECT_EQ(L"Chapter 1", item.title);
  EXPECT_EQ(2, outline->GetOutlineDestPageNum(item.index));
  ASSERT_EQ(DPKR_OK, outline->GetOutlineNextItemInfo(item.index, &item, 1));
  EXPECT_EQ(L"Chapter 2", item.title);
  // Chapter 2 is the last child: the walk fails there and does not climb to the parent's level.
  EXPECT_EQ(DPKR_FAILED, outline->GetOutlineNextItemInfo(item.index, &item, 1));
  ASSERT_EQ(DPKR_OK, outline->GetOutlineNextItemInfo(part, &item, 1));
  EXPECT_EQ(L"Appendix", item.title);
  EXPECT_FALSE(item.hasChild);
  EXPECT_EQ(6, outline->GetOutlineDestPageNum(item.index));
  EXPECT_EQ(DPKR_FAILED, outline->GetOutlineNextItemInfo(999, &item, 0));

  ASSERT_TRUE(qx::testpdf::Write(dir_ / "n.pdf", qx::testpdf::Plain(1)));
  ASSERT_EQ(DPKR_OK, Open(dir_ / "n.pdf"));
  IDPKOutline* none = doc_->GetOutline();
  // A book without an outline may give no object or an empty one; both are accepted, so callers
  // have to handle both.
  EXPECT_TRUE(none == nullptr || none->GetOutlineOpenCount() == 0);
}

TEST_F(DPKDocTest, HeldPagesOutliveTheCache) {
  ASSERT_TRUE(qx::testpdf::Write(dir_ / "c.pdf", qx::testpdf::Plain(6)));
  ASSERT_EQ(DPKR_OK, Open(dir_ / "c.pdf"));
  // Half the number of pages fetched below, so the cache has to let some go while they are still
  // held.
  doc_->SetPageCacheCapacity(3);
  std::vector<IDPKPage*> held;
  for (int n = 1; n <= 6; ++n) held.push_back(doc_->GetPage(n));
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    ASSERT_NE(nullptr, held[static_cast<size_t>(n - 1)]);
    std::vector<__DPKTEXTINFO> runs;
    // Text is read only after all six pages have been fetched: the early ones must still work and
    // still be themselves, which the page number in their text shows.
    ASSERT_NE(0, held[static_cast<size_t>(n - 1)]->GetPageTextContentStream(&runs, 0));
    EXPECT_EQ(L"Page " + std::to_wstring(n), runs[0].text);
  }
  for (IDPKPage* p : held) doc_->ReleasePage(p, false);
  EXPECT_EQ(nullptr, doc_->GetPage(0));
  EXPECT_EQ(nullptr, doc_->GetPage(7));
}

TEST_F(DPKDocTest, TwoThreadsDrawOneDocument) {
  ASSERT_TRUE(qx::testpdf::Write(dir_ / "t.pdf", qx::testpdf::Plain(8)));
  ASSERT_EQ(DPKR_OK, Open(dir_ / "t.pdf"));
  // Drawn before the threads start, so that it can serve as the undisturbed picture of page 3.
  std::vector<uint8_t> expect = Render(3, 306, 396, 0.5);
  ASSERT_FALSE(expect.empty());
  // Each thread writes only its own element, and both are read after the joins, so no lock is
  // needed.
  int same[2] = {0, 0};
  auto work = [&](int t) {
    for (int i = 0; i < 6; ++i) {
      // Thread 0 draws pages 1 to 6 and thread 1 pages 2 to 7. Each meets page 3 exactly once,
      // hence the count of 1 at the end; the other renders are there to get in each other's way.
      std::vector<uint8_t> px = Render(1 + (i + t) % 8, 306, 396, 0.5);
      if ((1 + (i + t) % 8) == 3 && px == expect) ++same[t];
      IDPKPage* page = doc_->GetPage(1 + i);
      std::vector<__DPKTEXTINFO> runs;
      if (page) page->GetPageTextContentStream(&runs, 0);
      doc_->ReleasePage(page, false);
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  EXPECT_EQ(1, same[0]);
  EXPECT_EQ(1, same[1]);
}

TEST_F(DPKDocTest, UnembeddedFacesDrawWithRegisteredFiles) {
  // A page naming a face nobody embeds: drawn with MuPDF's own face until the name is
  // registered, then with the registered file (a monospaced one, so the pixels differ).
  std::string path = dir_ / "raw.pdf";
  ASSERT_TRUE(qx::testpdf::WriteCropped(path, 300, 200, {{0, 0, 300, 200}}, "QuorbelFace"));
  // Opens the book, reads its first run, renders the page and closes the book again. If the open
  // fails, it returns the white buffer with firstRun still empty, which the text checks then
  // catch; a failed render gives an empty vector.
  auto draw = [&](std::wstring* firstRun) {
    std::vector<uint8_t> px(300 * 200 * 4, 255);
    if (Open(path) != DPKR_OK) return px;
    IDPKPage* page = doc_->GetPage(1);
    std::vector<__DPKTEXTINFO> runs;
    if (page && page->GetPageTextContentStream(&runs, 0)) *firstRun = runs[0].text;
    doc_->ReleasePage(page, false);
    __DK_BITMAPINFO b;
    b.lWidth = 300;
    b.lHeight = 200;
    b.lStride = 1200;
    b.pbyData = px.data();
    __DK_RENDERINFO info;
    info.nPageNum = 1;
    info.pBitmap = &b;
    info.x1 = 300;
    info.y1 = 200;
    if (doc_->RenderPage(info, nullptr) != DPKR_DRAWN) px.clear();
    // Closing makes the second draw load the page and its font afresh, after the face has been
    // registered.
    doc_->CloseDoc();
    return px;
  };
  std::wstring before, after;
  std::vector<uint8_t> builtIn = draw(&before);
  // The registration lasts until the engine's last stop in TearDown, so it does not reach other
  // tests.
  ASSERT_EQ(0, DPK_RegisterFontFaceName(L"QuorbelFace",
                                        L"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  std::vector<uint8_t> registered = draw(&after);
  // The text is the same both times: the registered file changes how the page is drawn, not what
  // it says.
  EXPECT_EQ(L"Cropped 1", before);
  EXPECT_EQ(L"Cropped 1", after);
  ASSERT_FALSE(builtIn.empty());
  ASSERT_FALSE(registered.empty());
  EXPECT_NE(builtIn, registered);
}

}  // namespace

// Aborts a render running on another thread and checks that the abort is reported, that it ends
// the rendering state, and that neither an abort given while idle nor a real one spoils a later
// render.
TEST_F(DPKDocTest, ARenderInProgressIsAbortedAndTheNextDraws) {
  // Forty thousand fills of the whole page: seconds of drawing that closing the book had to
  // wait out, since MuPDF was given no cookie to stop by.
  std::string content;
  // Black and white fills take turns, each covering the whole page, so the drawing stays slow
  // without needing large objects.
  for (int i = 0; i < 40000; ++i)
    content += std::to_string(i % 2) + " g 0 0 612 792 re f\n";
  ASSERT_TRUE(qx::testpdf::WritePainted(dir_ / "slow.pdf", 612, 792, content));
  ASSERT_EQ(DPKR_OK, Open(dir_ / "slow.pdf"));
  EXPECT_FALSE(doc_->IsRendering());
  doc_->AbortRender();  // nothing to stop: the next render is not affected
  long result = 0;
  std::vector<uint8_t> px(612 * 792 * 4, 255);
  // The render gets its own thread because RenderInto returns only when the drawing has ended or
  // was stopped.
  std::thread render([&] { result = RenderInto(1, px, 612, 792, 612, 792); });
  while (!doc_->IsRendering() && result == 0) std::this_thread::yield();
  // Sent only once a render has been seen running; an abort before that would have nothing to stop
  // and the render would go on to its end.
  doc_->AbortRender();
  // Joined before the result is checked and before doc_ is given another book.
  render.join();
  EXPECT_EQ(DPKR_ABORTED, result);
  EXPECT_FALSE(doc_->IsRendering());
  // A light page of another document object draws as usual after an abort.
  ASSERT_TRUE(qx::testpdf::Write(dir_ / "a.pdf", qx::testpdf::Plain(1)));
  // Opened into the same doc_, in place of the slow book.
  ASSERT_EQ(DPKR_OK, Open(dir_ / "a.pdf"));
  EXPECT_FALSE(Render(1).empty());
}

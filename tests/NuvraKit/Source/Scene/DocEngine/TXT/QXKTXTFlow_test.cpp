// Text pages of generated books: drawing (goldens on a phone and a pad), the reader's indent,
// the search step's contexts and offsets, hit tests, word and range selection, search-hit
// rectangles, all at screen scale 2 with margins so the point conversion is exercised.
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTFlow.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/TXT/txttest.h"
#include "tests/platform/ui/uitest.h"

namespace {

using qx::ui::Point;
using qx::ui::Rect;
using txt_test::Book;

// Lays out pages of text books and compares drawing, search and selection with the page's own
// character and line records. Those records are in pixels while points and selection rectangles
// are in view points, so tests go through toViewX and toViewY. Screen and settings are shared by
// the whole process: they are set before a book is opened, and restored after each test. CountInk
// measures drawn pixels directly, Write makes small books with known bytes, and search results
// come back in the dictionary that carried the query.
class TXTFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    qx::ui::Screen::usePhone(false, 2);
    // A fatal failure here makes the test framework skip the test body, so no test runs on a kit
    // that did not start.
    ASSERT_TRUE(txt_test::StartKit());
    txt_test::ResetSettings();
  }
  void TearDown() override {
    // Margins and indent outlive the test that sets them, and would shift the pages of the next
    // one.
    txt_test::ResetSettings();
    qx::ui::Screen::reset();
  }
  // Call this before opening the book, as the tests here do, so that the layout is made with the
  // new margins.
  static void Margins(int x, int y) {
    QXKSettingData::change([&](QXKSettingValues& v) {
      v.nMarginX = x;
      v.nMarginY = y;
    });
  }
  static std::string Write(const qx::test::TempDir& dir, const std::string& name,
                           const std::string& bytes) {
    // A non-fatal check, because the fatal kind cannot be used in a function that returns a value.
    EXPECT_TRUE(qx::test::WriteFile(dir / name, bytes));
    return dir / name;
  }
  // Counts dark pixels in a rectangle given in image pixels and clipped to the image. Only the
  // first of the four bytes of each pixel is tested, which is enough for dark text on a light
  // page.
  static int CountInk(const uint8_t* px, int w, int h, Rect r) {
    int ink = 0;
    for (int y = std::max(0, int(r.y())); y < std::min(h, int(r.maxY())); ++y)
      for (int x = std::max(0, int(r.x())); x < std::min(w, int(r.maxX())); ++x)
        if (px[(y * w + x) * 4] < 128) ++ink;
    return ink;
  }
};

void ExpectSameRects(const std::vector<Rect>& a, const std::vector<Rect>& b) {
  // Stops this helper before it indexes past the shorter list. It returns only from the helper;
  // the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_DOUBLE_EQ(a[i].x(), b[i].x());
    EXPECT_DOUBLE_EQ(a[i].y(), b[i].y());
    EXPECT_DOUBLE_EQ(a[i].width(), b[i].width());
    EXPECT_DOUBLE_EQ(a[i].height(), b[i].height());
  }
}

TEST_F(TXTFlow, DrawsTheFirstPageWithAstralCharacters) {
  auto engine = txt_test::Open(Book("novel-gb18030.txt"));
  ASSERT_NE(nullptr, engine);
  auto page = txt_test::PageAt(engine.get(), 0, 320, 480);
  ASSERT_NE(nullptr, page);
  const QXKTXTPage& laid = *page->pageTextData;
  EXPECT_GT(laid.getLineCount(), 5);
  EXPECT_EQ(page->startOffset, 0);
  EXPECT_GT(page->currentOffset, 0);
  const __MP_CHARINFO* astral = nullptr;
  for (const __MP_CHARINFO& ch : laid.charInfoVec)
    if (ch.chCode == 0x1D538) astral = &ch;
  // A character outside the basic plane takes two UTF-16 units, so a layout working unit by unit
  // would give two surrogate records and never this code.
  ASSERT_NE(nullptr, astral) << "the character above U+FFFF is one record";
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> px = engine->getPageImageBytes(*page, &w, &h);
  ASSERT_NE(nullptr, px);
  // 320 by 480 points at screen scale 2.
  EXPECT_EQ(640, w);
  EXPECT_EQ(960, h);
  const double size = engine->fontSize();
  // The box stands on the baseline dY and reaches one font size up. More than 20 dark pixels in it
  // show that a glyph was really drawn, not just given a place.
  EXPECT_GT(CountInk(px.get(), w, h, Rect(astral->dX, astral->dY - size, size * 0.8, size)), 20);
}

TEST_F(TXTFlow, TabsAndLineBreaksAreNeverDrawn) {
  qx::test::TempDir dir;
  auto engine = txt_test::Open(Write(dir, "breaks.txt", "\t\r\n\t\n\r\r\n\t\t\n"));
  ASSERT_NE(nullptr, engine);
  auto page = txt_test::PageAt(engine.get(), 0, 320, 480);
  ASSERT_NE(nullptr, page);
  // The records must exist for the blank image to mean anything; a page without records would pass
  // as well.
  ASSERT_GT(page->pageTextData->getCharCount(), 0);
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> px = engine->getPageImageBytes(*page, &w, &h);
  ASSERT_NE(nullptr, px);
  EXPECT_EQ(0, CountInk(px.get(), w, h, Rect(0, 0, w, h)));
}

TEST_F(TXTFlow, PagesMatchTheirGoldens) {
  struct Case {
    const char* name;
    bool tablet;
    double w, h;
    const char* golden;
  };
  const Case kCases[] = {
      {"phone", false, 320, 480, "txt_page_phone.png"},
      {"pad", true, 768, 1024, "txt_page_pad.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.tablet) qx::ui::Screen::useTablet(2);
    else qx::ui::Screen::usePhone(false, 2);
    Margins(12, 16);
    auto engine = txt_test::Open(Book("novel-gb18030.txt"));
    ASSERT_NE(nullptr, engine);
    // Only the page rectangle is filled in, with no page laid out beforehand, so the golden also
    // covers drawing straight from a bare request.
    QXKTXTDocPageData request;
    request.rcPage = Rect(0, 0, c.w, c.h);
    int w = 0, h = 0;
    std::unique_ptr<uint8_t[]> px = engine->getPageImageBytes(request, &w, &h);
    ASSERT_NE(nullptr, px);
    // The pixel buffer is handed over to the image here; px must not be used afterwards.
    qx::ui::ImagePtr img = QXKDocEngineBuilder::createImageByARGBData(std::move(px), w, h);
    ASSERT_NE(nullptr, img);
    qx::ui::test::ExpectMatchesGolden(*img, c.golden);
  }
}

TEST_F(TXTFlow, FirstLineIndentIsTheSettingInCharacters) {
  // The indent is set before the book is opened so that the layout picks it up. The position and
  // font size are returned by value, since page and engine are gone when the lambda ends.
  auto firstX = [](float indent) {
    QXKSettingData::change([&](QXKSettingValues& v) { v.firstLineIndent = indent; });
    auto engine = txt_test::Open(Book("novel-utf8.txt"));
    auto page = txt_test::PageAt(engine.get(), 0, 320, 480);
    return std::make_pair(page->pageTextData->charInfoVec.front().dX, engine->fontSize());
  };
  auto [none, size] = firstX(0.0f);
  auto [two, size2] = firstX(2.0f);
  EXPECT_NEAR(none, 0.0, 1.0);
  // A character of indent is the Chinese face's largest advance.
  FT_Library lib = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&lib));
  FT_Face face = nullptr;
  ASSERT_EQ(0, FT_New_Face(lib, QXKSettingData::sharedSetting()->defaultGBFontFilePath.c_str(), 0, &face));
  // The advance is in font units, so dividing by the units per em and multiplying by the font size
  // gives pixels. If the largest advance is one em and the font 38.4 pixels, two characters of
  // indent are 76.8 pixels, with a tolerance of 1.92.
  const double largest = size * face->max_advance_width / face->units_per_EM;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  EXPECT_NEAR(two - none, 2 * largest, size * 0.05);
}

TEST_F(TXTFlow, SearchStepGivesContextsAndOffsets) {
  qx::test::TempDir dir;
  const std::string tail30 = "abcdefghijklmnopqrstuvwxyz0123";
  const std::string bytes =
      "intro line\n12345KEY" + tail30 + "\n" + std::string(25, 'x') + "KEY\n";
  QXKDictionary q;
  q["title"] = "KEY";
  auto engine = txt_test::Open(Write(dir, "contexts.txt", bytes));
  ASSERT_NE(nullptr, engine);
  // The query dictionary is also the answer: the step writes the end flag, the next offset and the
  // results into it.
  engine->flow()->searchingFor(&q);
  EXPECT_TRUE(q["isEnd"].integer());
  EXPECT_EQ(static_cast<long long>(bytes.size()), q["offset"].integer());
  const QXKArray results = std::get<QXKArray>(q["searchResultsArray"].v);
  ASSERT_EQ(2u, results.size());
  struct Case {
    const char* name;
    std::string content;
    long long begin;
    long long start;
  };
  const size_t second = bytes.rfind("KEY");
  // A context takes up to 20 characters on each side, stays within its line and marks a cut with
  // three dots. "intro line\n" is 11 bytes, so the first context starts at 11 with KEY 5 in. The
  // second KEY is at byte 75 after 25 x's: its context starts at 55, and matchbegin is 3 dots + 20
  // = 23. The dots count in matchbegin but not in startOffset.
  const Case kCases[] = {
      {"5 characters after a line feed", "12345KEY" + tail30.substr(0, 20) + "...", 5, 11},
      {"more than 20 before", "..." + std::string(20, 'x') + "KEY", 23,
       static_cast<long long>(second) - 20},
  };
  for (size_t i = 0; i < 2; ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    QXKDictionary r = results[i];
    EXPECT_EQ(c.content, r["contentText"].string());
    EXPECT_EQ(c.begin, r["matchbegin"].integer());
    EXPECT_EQ(3, r["matchlength"].integer());
    EXPECT_EQ(c.start, r["startOffset"].integer());
    EXPECT_EQ("KEY", r["text"].string());
    // The fraction is that of the context's start, not of the match: 11 / 79 and 55 / 79 for this
    // 79-byte book.
    EXPECT_NEAR(double(c.start) / bytes.size(), r["percent"].number(), 1e-6);
    EXPECT_EQ(0u, r.count("catalogInfo"));
  }
}

TEST_F(TXTFlow, SearchHitAfterADirtyLineNamesItsOffset) {
  const std::string bytes = qx::test::ReadFile(Book("dirty-search.txt"));
  auto engine = txt_test::Open(Book("dirty-search.txt"));
  ASSERT_NE(nullptr, engine);
  QXKDictionary q;
  q["title"] = "风起";
  engine->flow()->searchingFor(&q);
  const QXKArray results = std::get<QXKArray>(q["searchResultsArray"].v);
  ASSERT_EQ(1u, results.size());
  QXKDictionary r = results[0];
  // The offset must be the position in the raw file, with the bytes of the dropped line counted,
  // or opening the hit would land too early.
  EXPECT_EQ(static_cast<long long>(bytes.find("后面还有")), r["startOffset"].integer());
  EXPECT_EQ("后面还有风起之时。", r["contentText"].string());
  // Counted in characters: four stand before the keyword, though they take 12 bytes in UTF-8.
  EXPECT_EQ(4, r["matchbegin"].integer());
}

TEST_F(TXTFlow, SearchEndsAtTheEndOfTheBook) {
  qx::test::TempDir dir;
  auto engine = txt_test::Open(Write(dir, "short.txt", "ab"));
  ASSERT_NE(nullptr, engine);
  struct Case {
    const char* name;
    int offset;
    bool resultsStored;
  };
  // A block that was read but holds no match still stores a result list and moves the offset to
  // the file's end. When no block can be read the search only reports its end, so a caller must
  // not expect the list to be there.
  const Case kCases[] = {
      {"text shorter than the keyword", 0, true},
      {"no block left", 2, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKDictionary q;
    q["title"] = "abc";
    q["offset"] = c.offset;
    engine->flow()->searchingFor(&q);
    EXPECT_TRUE(q["isEnd"].integer());
    EXPECT_EQ(c.resultsStored, q.count("searchResultsArray") == 1);
    if (c.resultsStored) {
      EXPECT_EQ(2, q["offset"].integer());
    }
  }
}

TEST_F(TXTFlow, SelectionsUseOneConversionToViewPoints) {
  Margins(10, 20);
  auto engine = txt_test::Open(Book("novel-utf8.txt"));
  ASSERT_NE(nullptr, engine);
  auto page = txt_test::PageAt(engine.get(), 0, 320, 480);
  ASSERT_NE(nullptr, page);
  QXKTXTFlow* flow = engine->flow();
  const auto& lines = page->pageTextData->lineInfoVec;
  ASSERT_GT(lines.size(), 3u);
  const __MP_LINEINFO& l0 = lines[0];
  const __MP_LINEINFO& l2 = lines[2];
  // Pixel values halve on scale 2, then the margins are added.
  EXPECT_DOUBLE_EQ(l0.dStartPos / 2 + 10, QXKTXTFlow::toViewX(l0.dStartPos));
  EXPECT_DOUBLE_EQ(l0.dBaseLine / 2 + 20, QXKTXTFlow::toViewY(l0.dBaseLine));

  // One point right of the line's start and two above its baseline, so that the point falls inside
  // the line and not on its edge.
  const Point start(QXKTXTFlow::toViewX(l0.dStartPos) + 1, QXKTXTFlow::toViewY(l0.dBaseLine) - 2);
  const Point mid(QXKTXTFlow::toViewX((l2.dStartPos + l2.dEndPos) / 2),
                  QXKTXTFlow::toViewY(l2.dBaseLine) - 2);
  auto two = flow->hitTestByLine(*page, start, mid);
  ASSERT_NE(nullptr, two);
  ASSERT_GE(two->textRectArray.size(), 2u);
  EXPECT_DOUBLE_EQ((l0.dBaseLine - l0.dAscent) / 2 + 20, two->textRectArray[0].y());
  // The height comes to ascent minus descent, with the descent negative below the baseline: an
  // ascent of 34 and a descent of -8 make 42 pixels, or 21 points.
  EXPECT_DOUBLE_EQ((l0.dBaseLine - l0.dDescent - (l0.dBaseLine - l0.dAscent)) / 2,
                   two->textRectArray[0].height());
  EXPECT_FALSE(two->strContent.empty());

  // Within the heading line, which ends with its line break: the selection stops at the point.
  const Point inHeading(QXKTXTFlow::toViewX((l0.dStartPos + l0.dEndPos) / 2),
                        QXKTXTFlow::toViewY(l0.dBaseLine) - 2);
  auto part = flow->hitTestByLine(*page, start, inHeading);
  ASSERT_NE(nullptr, part);
  ASSERT_EQ(1u, part->textRectArray.size());
  EXPECT_LT(part->textRectArray[0].maxX(), QXKTXTFlow::toViewX(l0.dEndPos));
  EXPECT_GT(part->textRectArray[0].maxX(), QXKTXTFlow::toViewX(l0.dStartPos));
  EXPECT_EQ(0u, part->strContent.find("第1章"));
  // This is the heading's last character. Finding it would mean that the selection ran on to the
  // line break instead of stopping at the point.
  EXPECT_EQ(std::string::npos, part->strContent.find("起"));

  const __MP_LINEINFO& last = lines.back();
  // Selecting to the page end must equal a hit test that ends at the last line's end, in
  // rectangles and in text, so the two paths cannot drift apart.
  auto toEnd = flow->selectTextToPageEnd(*page, mid);
  auto byHit = flow->hitTestByLine(
      *page, mid, Point(QXKTXTFlow::toViewX(last.dEndPos), QXKTXTFlow::toViewY(last.dBaseLine)));
  ASSERT_NE(nullptr, toEnd);
  ASSERT_NE(nullptr, byHit);
  ExpectSameRects(byHit->textRectArray, toEnd->textRectArray);
  EXPECT_EQ(byHit->strContent, toEnd->strContent);
  EXPECT_DOUBLE_EQ(QXKTXTFlow::toViewX(last.dEndPos), toEnd->textRectArray.back().maxX());

  auto fromStart = flow->selectTextFromPageStart(*page, mid);
  ASSERT_NE(nullptr, fromStart);
  EXPECT_DOUBLE_EQ(QXKTXTFlow::toViewX(l0.dStartPos), fromStart->textRectArray.front().x());
  EXPECT_EQ(0u, fromStart->strContent.find("第1章"));
}

TEST_F(TXTFlow, WordsAndPagesAtAPoint) {
  auto engine = txt_test::Open(Book("novel-utf8.txt"));
  ASSERT_NE(nullptr, engine);
  auto page = txt_test::PageAt(engine.get(), 0, 320, 480);
  ASSERT_NE(nullptr, page);
  const QXKTXTPage& laid = *page->pageTextData;
  // "Mark 𝔸 here.": the letter a sits four records before the astral character.
  size_t astral = 0;
  while (astral < laid.charInfoVec.size() && laid.charInfoVec[astral].chCode != 0x1D538) ++astral;
  // The search loop ends at the size when the character is missing, and the indexes below would
  // then be out of range.
  ASSERT_LT(astral, laid.charInfoVec.size());
  ASSERT_EQ(static_cast<uint32_t>('a'), laid.charInfoVec[astral - 4].chCode);
  // Aims halfway between this record and the next, three points above the baseline, to be well
  // inside the glyph. The last record has no neighbour, so a width of 4 pixels stands in. An index
  // past the end gives a point off the page.
  auto pointAt = [&](size_t record) {
    for (size_t i = record; i < laid.charInfoVec.size(); ++i) {
      const __MP_CHARINFO& ch = laid.charInfoVec[i];
      const double nextX = i + 1 < laid.charInfoVec.size() ? laid.charInfoVec[i + 1].dX : ch.dX + 4;
      return Point(QXKTXTFlow::toViewX((ch.dX + nextX) / 2), QXKTXTFlow::toViewY(ch.dY) - 3);
    }
    return Point(-1, -1);
  };
  struct Case {
    const char* name;
    size_t record;
    const char* word;
  };
  // The expected words are UTF-8; F0 9D 94 B8 encodes U+1D538, which must come back whole as a
  // word of its own.
  const Case kCases[] = {
      {"a Latin word", astral - 4, "Mark"},
      {"a character above U+FFFF", astral, "\xF0\x9D\x94\xB8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Point a, b;
    auto word = engine->flow()->getWordByPoint(*page, pointAt(c.record), &a, &b, false);
    ASSERT_NE(nullptr, word);
    EXPECT_EQ(c.word, word->strContent);
    ASSERT_EQ(1u, word->textRectArray.size());
    // The start point returned for the word lies one point inside the left edge of its rectangle.
    EXPECT_DOUBLE_EQ(word->textRectArray[0].x() + 1, a.x);
  }
  Point a, b;
  // With the last argument true the whole page is selected, whatever word lies at the point.
  auto all = engine->flow()->getWordByPoint(*page, Point(1, 1), &a, &b, true);
  ASSERT_NE(nullptr, all);
  EXPECT_EQ(0u, all->strContent.find("第1章 风起"));
  EXPECT_GT(all->textRectArray.size(), 5u);
}

TEST_F(TXTFlow, SearchHitsOnAPageGetRectangles) {
  auto engine = txt_test::Open(Book("novel-utf8.txt"));
  ASSERT_NE(nullptr, engine);
  auto page = txt_test::PageAt(engine.get(), 0, 320, 480);
  ASSERT_NE(nullptr, page);
  const __MP_LINEINFO& l0 = page->pageTextData->lineInfoVec.front();
  QXKDictionary hit;
  hit["text"] = "第1章";
  hit["matchbegin"] = 99;  // not used
  // The hit is found by looking for its text on the page, so the out-of-range matchbegin has no
  // effect.
  std::vector<Rect> rects = engine->flow()->getSearchResultRectsFromData(hit, *page);
  ASSERT_EQ(1u, rects.size());
  EXPECT_DOUBLE_EQ(QXKTXTFlow::toViewX(l0.dStartPos), rects[0].x());
  EXPECT_DOUBLE_EQ(QXKTXTFlow::toViewY(l0.dBaseLine - l0.dAscent), rects[0].y());
  EXPECT_GT(rects[0].width(), 0);
  QXKDictionary none;
  none["text"] = "nowhere to be found";
  EXPECT_TRUE(engine->flow()->getSearchResultRectsFromData(none, *page).empty());
  QXKDocPageData other;
  // A plain page object of the base type carries no text layout, and must give an empty list, not
  // a failure.
  EXPECT_TRUE(engine->flow()->getSearchResultRectsFromData(hit, other).empty());
}

}  // namespace

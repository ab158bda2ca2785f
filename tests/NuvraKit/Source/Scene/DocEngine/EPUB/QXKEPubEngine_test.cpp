// The EPUB engine over the generated four-chapter book: opening and closing, book facts,
// positions from records, percents and stored places (clamped to the book), and the layout
// parameters and paragraph style the chapter pages hand the book.
#include <gtest/gtest.h>

#include <cmath>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/EPUB/epubtest.h"

namespace {

class EPubEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(epub_test::StartKit());
    // The settings are shared by the whole process, so they are reset before the book opens and
    // again in TearDown. Otherwise the margins, page record or paragraph values of one test would
    // change the pagination in the next.
    epub_test::ResetSettings();
    engine_ = epub_test::Open(epub_test::Book("four_chapters.epub"));
    ASSERT_NE(nullptr, engine_);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed, and then there may be no engine to
    // close.
    if (engine_) engine_->closeBook();
    epub_test::ResetSettings();
  }
  std::unique_ptr<QXKEPubEngine> engine_;
};

TEST_F(EPubEngine, TheFactoryMakesTheEngineForTypeThree) {
  std::unique_ptr<QXKDocEngine> made = QXKDocEngine::createEngineWithType(QXKDocEPUB);
  ASSERT_NE(nullptr, made);
  // The factory returns the base type, so the cast is what proves which engine was made.
  EXPECT_NE(nullptr, dynamic_cast<QXKEPubEngine*>(made.get()));
  EXPECT_EQ(QXKDocEPUB, made->docType());
}

TEST_F(EPubEngine, DescribesTheBookAndItsCover) {
  QXKDictionary info;
  engine_->getDocInfo(&info);
  EXPECT_EQ("Four Seasons", info["title"].string());
  EXPECT_EQ("Ann Writer", info["author"].string());
  EXPECT_EQ("", info["publisher"].string());
  EXPECT_EQ(4, info["number"].integer());
  // The total counts chapters, not screens. Throughout these tests nPageNumber is the chapter and
  // nPageNumberOfChapter the page within it.
  EXPECT_EQ(4, engine_->getTotalPageNum());
  EXPECT_EQ(QXKStrategyReflow, engine_->getCurrentStrategy());
  EXPECT_FALSE(engine_->hasFixedStrategy());
  qx::ui::ImagePtr cover = engine_->getCover();
  ASSERT_NE(nullptr, cover);
  EXPECT_EQ(60, cover->pixelWidth());
  EXPECT_EQ(80, cover->pixelHeight());
}

TEST_F(EPubEngine, WhatIsNoBookFailsToOpenAndClosesHarmlessly) {
  struct Case {
    const char* name;
    std::string path;
  };
  const Case kCases[] = {
      {"a zip that is no EPUB", epub_test::Book("not_epub.epub")},
      {"a missing file", epub_test::Book("missing.epub")},
      {"an empty path", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKEPubEngine engine;
    EXPECT_EQ(QXKOpenFailed, engine.openBookfromPath(c.path));
    EXPECT_EQ(nullptr, engine.book());
    EXPECT_EQ(nullptr, engine.pages());
    EXPECT_TRUE(engine.closeBook());
    // Closing after a failed open succeeds, and so does closing again, so a caller need not track
    // whether the open worked.
    EXPECT_TRUE(engine.closeBook());
    QXKDictionary info;
    engine.getDocInfo(&info);
    EXPECT_EQ(0, info["number"].integer());
    auto page = epub_test::PageData(1, 1);
    // With no book there is nothing to turn to or draw, so both calls answer null where they would
    // otherwise give a page or its pixels.
    EXPECT_EQ(nullptr, engine.getDocPageDatafrom(*page, QXKEPubPageNext));
    int w = -1, h = -1;
    EXPECT_EQ(nullptr, engine.getPageImageBytes(*page, &w, &h));
  }
}

TEST_F(EPubEngine, QueryIndexFindsTheChapterOfAPage) {
  // A record holds the last absolute page of each chapter as a running total: here chapters of 10,
  // 15 and 15 pages. The result is the zero-based index of the first total not below the page, so
  // 25 gives 1 and 26 gives 2. A page past the end gives the record's size, 3, which callers must
  // not use as an index.
  const std::vector<long long> record{10, 25, 40};
  const struct {
    long long value;
    int index;
  } kCases[] = {{1, 0}, {10, 0}, {11, 1}, {25, 1}, {26, 2}, {40, 2}, {41, 3}};
  for (const auto& c : kCases)
    EXPECT_EQ(c.index, QXKEPubEngine::queryIndex(record, c.value)) << c.value;
  EXPECT_EQ(0, QXKEPubEngine::queryIndex({}, 5));
}

TEST_F(EPubEngine, ARecordMapsAbsolutePagesToChapterPagesAndPercent) {
  struct Case {
    const char* name;
    long long page;
    int chapter;
    long long pageOfChapter;
    double percent;
  };
  // The page within the chapter is the absolute page less the total before it: 11 - 10 = 1, and 40
  // - 25 = 15. The percent is the absolute page over the total, 10 / 40 = 0.25, except that the
  // first page gives 0 and not 1 / 40. Pages outside the record are clamped first, so 99 counts as
  // 40 and -7 as 1.
  const Case kCases[] = {
      {"first page", 1, 1, 1, 0.0},
      {"end of chapter 1", 10, 1, 10, 0.25},
      {"start of chapter 2", 11, 2, 1, 11.0 / 40},
      {"last page", 40, 3, 15, 1.0},
      {"past the end: the last page", 99, 3, 15, 1.0},
      {"below the first: the first page", -7, 1, 1, 0.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKDictionary position{{"page", c.page}};
    // "page" is both input and output: it goes in as a page of the whole book and comes back as a
    // page of the chapter. The record alone decides the mapping, so three totals work although the
    // open book has four chapters.
    engine_->getPosfromPagesInfo({10, 25, 40}, &position);
    EXPECT_EQ(c.chapter, position["chapter"].integer());
    EXPECT_EQ(c.pageOfChapter, position["page"].integer());
    EXPECT_NEAR(c.percent, position["percent"].number(), 1e-6);
    EXPECT_EQ(40, position["totalNumber"].integer());
  }
}

TEST_F(EPubEngine, WithoutARecordThePositionComesFromThePercent) {
  struct Case {
    const char* name;
    std::vector<long long> record;
    double percent;
    long long chapter;  // 0: not written
    long long page;
  };
  // A record that is empty, starts with a negative number or falls is not used. The percent then
  // settles only the two ends: 0 is page 1 of chapter 1, and 1 is chapter 4 with page 0, which
  // stands for the chapter's last page. At 0.5 no chapter can be named without a layout, so none
  // is written and "page" keeps the 12 it came with.
  const Case kCases[] = {
      {"[-1] at 0", {-1}, 0.0, 1, 1},
      {"empty at 1", {}, 1.0, 4, 0},
      {"signal at 0.5", {-1003}, 0.5, 0, 0},
      {"falling counts at 1", {10, 5}, 1.0, 4, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKDictionary position{{"page", 12}, {"percent", c.percent}};
    engine_->getPosfromPagesInfo(c.record, &position);
    EXPECT_NEAR(c.percent, position["percent"].number(), 1e-6);
    if (c.chapter) {
      EXPECT_EQ(c.chapter, position["chapter"].integer());
      EXPECT_EQ(c.page, position["page"].integer());
    } else {
      EXPECT_EQ(0u, position.count("chapter"));
      EXPECT_EQ(12, position["page"].integer());
    }
  }
  QXKDictionary zero{{"page", 3}};
  // All-zero counts neither fall nor go negative, but their total is 0. The percent must then come
  // out as 0 and not as a division by that total.
  engine_->getPosfromPagesInfo({0, 0, 0, 0}, &zero);
  EXPECT_EQ(0, zero["totalNumber"].integer());
  EXPECT_EQ(0.0, zero["percent"].number());
}

TEST_F(EPubEngine, PercentOneIsTheLastChapterAndPercentZeroTheFirstPage) {
  QXKDictionary end;
  EXPECT_TRUE(engine_->getPosfromPercent(1.0f, &end));
  EXPECT_EQ(4, end["chapter"].integer());
  // Page 0 marks the last page of the chapter, whose number is not known before the chapter is
  // laid out. gotoPosition resolves it below.
  EXPECT_EQ(0, end["page"].integer());
  QXKDictionary start;
  EXPECT_TRUE(engine_->getPosfromPercent(0.0f, &start));
  EXPECT_EQ(1, start["chapter"].integer());
  EXPECT_EQ(1, start["page"].integer());
  QXKDictionary middle;
  EXPECT_TRUE(engine_->getPosfromPercent(0.5f, &middle));
  // The call succeeds without naming a chapter. It passes the percent on, and gotoPosition finds
  // the place from it.
  EXPECT_EQ(0u, middle.count("chapter"));
  EXPECT_NEAR(0.5, middle["percent"].number(), 1e-6);

  // Going there: percent 1 shows the last page of the last chapter.
  auto page = epub_test::PageData(1, 1);
  engine_->gotoPosition(page.get(), end);
  const std::vector<long long> counts = epub_test::ChapterPageCounts(engine_.get());
  EXPECT_EQ(4, page->nPageNumber);
  // The counts are indexed from zero, so counts[3] is the length of chapter 4, and page 0 has
  // become that number.
  EXPECT_EQ(counts[3], page->nPageNumberOfChapter);
  EXPECT_FALSE(engine_->canPageNext(*page));
}

TEST_F(EPubEngine, StoredPlacesOutsideTheBookOpenItsLastPage) {
  const std::vector<long long> counts = epub_test::ChapterPageCounts(engine_.get());
  ASSERT_EQ(4u, counts.size());
  struct Case {
    const char* name;
    QXKDictionary position;
    int chapter;
    int page;
  };
  // Each part is clamped by itself. Chapter 9 becomes 4 but keeps page 2, and page 999 becomes the
  // last page of chapter 2. Where a chapter and page are given, the percent of 0.3 beside them
  // does not decide the place. A percent above 1 ends on the book's last page, and a flow position
  // beyond the text on the last page of its chapter.
  const Case kCases[] = {
      {"chapter past the end", {{"chapter", 9}, {"page", 2}, {"percent", 0.3}}, 4, 2},
      {"page past the chapter's end", {{"chapter", 2}, {"page", 999}, {"percent", 0.3}}, 2,
       static_cast<int>(counts[1])},
      {"chapter below 1", {{"chapter", -4}, {"page", 1}}, 1, 1},
      {"percent past 1", {{"percent", 7.5}}, 4, static_cast<int>(counts[3])},
      {"flow past the chapter", {{"chapter", 3}, {"para", 1 << 30}, {"elem", 5}}, 3,
       static_cast<int>(counts[2])},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto page = epub_test::PageData(1, 1);
    engine_->gotoPosition(page.get(), c.position);
    EXPECT_EQ(c.chapter, page->nPageNumber);
    EXPECT_EQ(c.page, page->nPageNumberOfChapter);
  }
}

TEST_F(EPubEngine, PositionsGoAndComeBack) {
  // A page in the middle of chapter 3 by its flow position, and its position back.
  auto page = epub_test::PageData(3, 2);
  // Turning from page 2 gives page 3 of the same chapter as the engine made it, with the flow
  // position that the checks below compare. The page handed in only says where to start.
  auto same = epub_test::Turn(engine_.get(), *page, QXKEPubPageNext);
  ASSERT_NE(nullptr, same);
  ASSERT_EQ(std::make_pair(3, 3), epub_test::Place(*same));
  QXKDictionary position;
  ASSERT_TRUE(engine_->getPositionfromData(same.get(), &position));
  EXPECT_EQ(3, position["page"].integer());  // the chapter, not the page within it
  EXPECT_EQ(same->flowPos.lMainIndex, position["para"].integer());
  EXPECT_EQ(same->flowPos.lSubIndex, position["elem"].integer());
  // No page record is set in this test, so the length of the whole book is unknown and reported as
  // 0.
  EXPECT_EQ(0, position["totalNumber"].integer());
  const double percent = position["percent"].number();
  EXPECT_GT(percent, 0.0);
  EXPECT_LT(percent, 1.0);

  // Back through the flow position with percent 0, as history stores it.
  QXKDictionary stored{{"chapter", 3}, {"para", position["para"].integer()},
                       {"elem", position["elem"].integer()}};
  // Starts on chapter 1, so reaching chapter 3 page 3 shows that the stored position moved it.
  auto back = epub_test::PageData(1, 1);
  engine_->gotoPosition(back.get(), stored);
  EXPECT_EQ(std::make_pair(3, 3), epub_test::Place(*back));

  // And by the percent alone.
  QXKDictionary byPercent{{"percent", percent}};
  auto again = epub_test::PageData(1, 1);
  engine_->gotoPosition(again.get(), byPercent);
  EXPECT_EQ(std::make_pair(3, 3), epub_test::Place(*again));

  // The title anchor of chapter 3 leads into its second half.
  QXKDictionary tag{{"chapter", 3}, {"tag", "ePub2KTVF://3#leaves"}};
  auto leaves = epub_test::PageData(1, 1);
  engine_->gotoPosition(leaves.get(), tag);
  EXPECT_EQ(3, leaves->nPageNumber);
  // The exact page depends on fonts and layout, so the test asks only that the anchor leads past
  // the chapter's first page.
  EXPECT_GT(leaves->nPageNumberOfChapter, 1);
}

TEST_F(EPubEngine, WithARecordPositionsCountPagesOfTheWholeBook) {
  const std::vector<long long> counts = epub_test::ChapterPageCounts(engine_.get());
  std::vector<long long> record;
  long long total = 0;
  // Turns the page counts into running totals, the form a record needs: counts of 3, 5 and 4 would
  // give 3, 8 and 12.
  for (long long n : counts) record.push_back(total += n);
  // With a valid record in the settings, getPositionfromData can count pages over the whole book.
  // The counts had to be taken first, because the record is made from them.
  QXKSettingData::change([&record](QXKSettingValues& v) { v.pagesBreakInfo = record; });
  struct Case {
    const char* name;
    int chapter, page;
    long long current;
    double percent;
  };
  // record[1] is the last page of chapter 2, so page 2 of chapter 3 is record[1] + 2 in the book.
  // As with the mapping from a record, the first page gives percent 0 and not 1 / total, while the
  // last gives exactly 1.
  const Case kCases[] = {
      {"first page", 1, 1, 1, 0.0},
      {"second page", 1, 2, 2, 2.0 / total},
      {"chapter 3 page 2", 3, 2, record[1] + 2, static_cast<double>(record[1] + 2) / total},
      {"last page", 4, static_cast<int>(counts[3]), total, 1.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto page = epub_test::PageData(c.chapter, c.page);
    QXKDictionary position;
    ASSERT_TRUE(engine_->getPositionfromData(page.get(), &position));
    EXPECT_EQ(c.current, position["currentPageNumber"].integer());
    EXPECT_EQ(total, position["totalNumber"].integer());
    EXPECT_NEAR(c.percent, position["percent"].number(), 1e-6);
    // Even with a record, "page" holds the chapter; the page in the whole book is in
    // "currentPageNumber".
    EXPECT_EQ(c.chapter, position["page"].integer());
  }
}

TEST_F(EPubEngine, ZoomSnapsToTheNearestStep) {
  const struct {
    float asked, sent;
  } kCases[] = {{0.93f, 1.0f}, {0.84f, 0.8f}, {1.2f, 1.2f}, {3.2f, 3.0f}, {0.4f, 0.5f},
                {1.475f, 1.5f}, {2.25f, 2.5f}};
  QXKEPubPage* pages = engine_->pages();
  CEPKBook* book = epub_test::BookOf(engine_.get());
  ASSERT_NE(nullptr, book);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.asked);
    pages->setLayoutParam(__DK_BOX{0, 0, 640, 960}, c.asked);
    EXPECT_FLOAT_EQ(c.sent, pages->dScale());
    // The page object and the book must hold the same zoom, since the book lays out with the value
    // it was sent, not the one asked for.
    EXPECT_FLOAT_EQ(c.sent, static_cast<float>(book->GetLayoutParam().zoom));
  }
}

TEST_F(EPubEngine, TheLayoutParametersFollowThePaintBox) {
  QXKSettingData::change([](QXKSettingValues& v) {
    v.nMarginX = 10;
    v.nMarginY = 20;
    v.nHyphenationLanguage = 2;
  });
  const int dpi = QXKSettingData::sharedSetting()->appDPI;
  // The expected sizes below divide by this value.
  ASSERT_GT(dpi, 0);
  auto page = epub_test::PageData(1, 1);
  // Turning a page makes the engine lay the chapter out, and that sends the parameters to the
  // book. The settings must be changed before it, and the parameters read after it.
  ASSERT_NE(nullptr, epub_test::Turn(engine_.get(), *page, QXKEPubPageNext));
  const __EKLAYOUTPARAM& sent = epub_test::BookOf(engine_.get())->GetLayoutParam();
  // A 320 x 480 point page at scale 2: the box is the page, the margins inside it.
  EXPECT_NEAR(640 * 25.4 / dpi, sent.portraitBox.x1 - sent.portraitBox.x0, 1e-9);
  EXPECT_NEAR(960 * 25.4 / dpi, sent.portraitBox.y1 - sent.portraitBox.y0, 1e-9);
  // Boxes and margins are sent in millimetres: points times the scale give pixels, and 25.4 / dpi
  // turns pixels into millimetres. The margin of 10 points is 20 pixels, which at 160 dpi would be
  // 3.175 mm, and the page width of 640 pixels would be 101.6 mm.
  EXPECT_NEAR(20 * 25.4 / dpi, sent.portraitMargin.left, 1e-9);
  EXPECT_NEAR(20 * 25.4 / dpi, sent.portraitMargin.right, 1e-9);
  EXPECT_NEAR(40 * 25.4 / dpi, sent.portraitMargin.top, 1e-9);
  EXPECT_NEAR(40 * 25.4 / dpi, sent.portraitMargin.bottom, 1e-9);
  EXPECT_EQ(static_cast<unsigned>(dpi), sent.dpi);
  // The setting of 2 reaches the book as 3: the two sides number the hyphenation languages
  // differently.
  EXPECT_EQ(3, sent.hyphenation);
  // The settings' Latin and Chinese faces, then the bundle's faces of Japanese and Traditional
  // Chinese (and of Korean where one is installed).
  ASSERT_GE(sent.fontCount, 4u);
  ASSERT_NE(nullptr, sent.fonts);
  EXPECT_EQ(0, sent.fonts[0].charset);
  EXPECT_EQ(134, sent.fonts[1].charset);
  EXPECT_EQ(128, sent.fonts[2].charset);
  EXPECT_STREQ(L"IPAGothic", sent.fonts[2].faceName);
  // Counted from the end, because a Korean face may or may not stand before this one.
  EXPECT_EQ(136, sent.fonts[sent.fontCount - 1].charset);
  EXPECT_STREQ(L"AR PL UMing TW", sent.fonts[sent.fontCount - 1].faceName);
  EXPECT_EQ(EK_SCREEN_PORTRAIT, sent.screenDirection);
}

TEST_F(EPubEngine, TheParagraphStyleSendsTheSettings) {
  struct Case {
    const char* name;
    float lineSpace, paraSpace, indent;
    int align;
    double lineSent, paraSent, indentSent;
    int alignSent;
    bool alignFlag;
  };
  // A line or paragraph space of 60 is not sent as it is but replaced, by 1.0 and 0.5. The
  // alignments are renumbered: 0, 1, 2 and 3 become 1, 3, 2 and 4. An unknown one such as 7 still
  // puts 1 in the field, but its flag stays off.
  const Case kCases[] = {
      {"line space 60 sends 1.0", 60, 0.5f, 2.0f, 0, 1.0, 0.5, 2.0, 1, true},
      {"indent 2 sends 2", 1.5f, 0.8f, 2.0f, 1, 1.5, 0.8, 2.0, 3, true},
      {"indent 0 sends 0", 1.0f, 60, 0.0f, 2, 1.0, 0.5, 0.0, 2, true},
      {"indent 1.5 sends 1.5", 1.2f, 0.3f, 1.5f, 3, 1.2, 0.3, 1.5, 4, true},
      {"unknown alignment keeps the book's", 1.0f, 0.5f, 2.0f, 7, 1.0, 0.5, 2.0, 1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKSettingData::change([&c](QXKSettingValues& v) {
      v.lineSpace = c.lineSpace;
      v.paraSpace = c.paraSpace;
      v.firstLineIndent = c.indent;
      v.textAlign = c.align;
      v.textColor = qx::ui::Color::rgba(1, 0.5, 0, 1);
    });
    // Carries the changed settings into the book's parameters, without which the checks would read
    // the style of the case before.
    engine_->pages()->updateCustomStyle();
    CEPKBook* book = epub_test::BookOf(engine_.get());
    const __EKPARAGRAPHSTYLE& style = book->GetBookParams().paragraphStyle;
    EXPECT_NEAR(c.lineSent, style.lineHeight, 1e-6);
    EXPECT_NEAR(c.paraSent, style.spacing, 1e-6);
    EXPECT_NEAR(c.indentSent, style.indent, 1e-6);
    EXPECT_EQ(c.alignSent, style.align);
    const int flags = EK_PARASTYLE_LINEHEIGHT | EK_PARASTYLE_SPACING | EK_PARASTYLE_INDENT;
    // The flags say which fields replace the book's own style. Line height, spacing and indent are
    // flagged in each case, so an indent of 0 is sent as a real value and not as "unset".
    EXPECT_EQ(flags | (c.alignFlag ? EK_PARASTYLE_ALIGN : 0), style.flags);
    const __EKCOLORINFO& color = book->GetCustomTextColor();
    EXPECT_EQ(255, color.red);
    // Colour parts are scaled to 255 and cut, not rounded: 0.5 * 255 = 127.5 gives 127.
    EXPECT_EQ(127, color.green);
    EXPECT_EQ(0, color.blue);
    EXPECT_EQ(255, color.alpha);
  }
}

}  // namespace

// Reflowed pages of the reader book with many pages: paging both ways and at both ends, the
// same page again, fixed page numbers, switching strategies, the render scale, line spacing,
// the paragraph search and its rectangles, a drag past the book's end, and rectangle and search
// answers while another thread keeps laying pages out.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlow.h"

#include <atomic>
#include <random>
#include <thread>

#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlowPage.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/XPLFlowRender.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"

namespace {

using ktvf_test::KtvfTest;

// Each test talks to the flow of an engine freshly opened on reader_reflow.ktvf and set to the
// reflow strategy. A request is a page record with a start position and a view size, and the
// second argument of getDocPageDatafrom chooses the answer: 2 lays out the page at that position,
// 1 the next page, 0 the one before, 3 the page for a fixed page number. An answer can itself be
// the next request, which is how the tests walk through the book. Expected fixed page numbers come
// from the two constants here: paragraph p lies on page p / 4 + 1.
constexpr int kParasPerFixedPage = 4;  // the reader book's text units per page
// Paragraphs count from 0, so 80 fixed pages of 4 end at paragraph 319, and 319 / 4 + 1 gives page
// 80 again.
constexpr uint32_t kLastPara = 80 * kParasPerFixedPage - 1;

// Leaves out the position's nPageNumber, so two positions compare equal when paragraph and element
// agree.
std::string Str(const __DK_FLOWPOSITION& p) {
  return std::to_string(p.nParaIndex) + "," + std::to_string(p.nElemIndex);
}

// The page number stays 1 whatever paragraph is asked for, so a correct number in an answer must
// have been worked out from the position.
QXKKTVFDocPageData At(uint32_t para, uint32_t elem) {
  QXKKTVFDocPageData page = ktvf_test::Page(1, 320, 480);
  page.posStart.nParaIndex = para;
  page.posStart.nElemIndex = elem;
  return page;
}

// The cast is unchecked: it relies on the flow making this page type. The reference lives only as
// long as the page p owns, so it must not be kept across an assignment to p.
const QXKKTVFDocPageData& K(const std::unique_ptr<QXKDocPageData>& p) {
  return *static_cast<const QXKKTVFDocPageData*>(p.get());
}

class QXKKTVFFlowTest : public KtvfTest {
 protected:
  void SetUp() override {
    KtvfTest::SetUp();
    // Must come before the book is opened, so that a scale or spacing changed by another test does
    // not reach this test's layout.
    QXKSettingData::destroy();
    engine_ = ktvf_test::Open("reader_reflow.ktvf");
    ASSERT_NE(nullptr, engine_);
    flow_ = engine_->ktvfFlow();
    ASSERT_NE(nullptr, flow_);
    // From here on, page calls made on the engine itself are answered by the reflow strategy as
    // well.
    engine_->setCurrentStrategy(QXKStrategyReflow);
  }
  void TearDown() override {
    // The engine is destroyed before the settings and the screen are reset, and flow_ must not be
    // used after this.
    engine_.reset();
    QXKSettingData::destroy();
    KtvfTest::TearDown();
  }
  std::unique_ptr<QXKDocPageData> Same(uint32_t para, uint32_t elem) {
    return flow_->getDocPageDatafrom(At(para, elem), 2);
  }

  std::unique_ptr<QXKKTVFEngine> engine_;
  // Borrowed from engine_, which owns it.
  QXKKTVFFlow* flow_ = nullptr;
};

// Paging back must land on exactly the page breaks that paging forward produced. The list ends up
// with six starts, index 0 to 5; the walk back begins on page 5, so its first step is compared
// with index 4 and its last with index 0.
TEST_F(QXKKTVFFlowTest, FiveForwardAndFiveBackReturnToTheStart) {
  std::unique_ptr<QXKDocPageData> page = Same(0, 0);
  ASSERT_NE(nullptr, page);
  // With three turns made first, the last step back has to find a start inside the book and cannot
  // pass merely by stopping at 0,0.
  for (int i = 0; i < 3; ++i) page = flow_->getDocPageDatafrom(*page, 1);  // off the book's start
  ASSERT_NE(nullptr, page);
  const std::string start = Str(K(page).posStart);
  std::vector<std::string> starts{start};
  for (int i = 0; i < 5; ++i) {
    page = flow_->getDocPageDatafrom(*page, 1);
    ASSERT_NE(nullptr, page) << "forward " << i;
    // A pager that kept answering the same page would satisfy the walk back too, so each forward
    // step must also change the start.
    EXPECT_NE(starts.back(), Str(K(page).posStart)) << "forward " << i << " did not move";
    starts.push_back(Str(K(page).posStart));
  }
  for (int i = 4; i >= 0; --i) {
    page = flow_->getDocPageDatafrom(*page, 0);
    ASSERT_NE(nullptr, page) << "back " << i;
    EXPECT_EQ(starts[i], Str(K(page).posStart)) << "back to page " << i;
  }
}

TEST_F(QXKKTVFFlowTest, TheBooksEndsAnswerNone) {
  // Before the first page: nothing, however the request's result reads.
  QXKKTVFDocPageData origin = At(0, 0);
  // This request has not been laid out, while the one further down has; both must give null for
  // the page before.
  EXPECT_EQ(nullptr, flow_->getDocPageDatafrom(origin, 0));
  std::unique_ptr<QXKDocPageData> page = Same(0, 0);
  ASSERT_NE(nullptr, page);
  EXPECT_TRUE(K(page).renderResult->bDocBegin);
  EXPECT_FALSE(flow_->canPagePrevious(*page));
  EXPECT_EQ(nullptr, flow_->getDocPageDatafrom(*page, 0));
  int turns = 0;
  // The bound turns a pager that never reports the end into a failure instead of a hang. It lies
  // above the book's 320 paragraphs.
  while (flow_->canPageNext(*page) && turns < 400) {
    std::unique_ptr<QXKDocPageData> next = flow_->getDocPageDatafrom(*page, 1);
    ASSERT_NE(nullptr, next) << "after " << Str(K(page).posStart);
    page = std::move(next);
    ++turns;
  }
  ASSERT_LT(turns, 400);
  EXPECT_TRUE(K(page).renderResult->bDocEnd);
  // The engine has to pass on the same answer as its flow.
  EXPECT_FALSE(engine_->canPageNext(*page));
  EXPECT_EQ(nullptr, flow_->getDocPageDatafrom(*page, 1));
  // The last page still begins inside the text, at paragraph 319 or earlier.
  EXPECT_LE(K(page).posStart.nParaIndex, kLastPara);
}

TEST_F(QXKKTVFFlowTest, TheSamePageKeepsTheStartItWasAskedFor) {
  // Element 5 of paragraph 3 lies inside its first row, so the layout starts at the row.
  std::unique_ptr<QXKDocPageData> page = Same(3, 5);
  ASSERT_NE(nullptr, page);
  EXPECT_EQ("3,0", Str(K(page).renderResult->posStart));
  // The layout's start and the page's start are separate fields. Only the layout moves back to the
  // row; the page keeps 3,5, so asking for it again does not drift towards the row's beginning.
  EXPECT_EQ("3,5", Str(K(page).posStart));
}

TEST_F(QXKKTVFFlowTest, EachPageReportsTheFixedPageOfItsStart) {
  std::unique_ptr<QXKDocPageData> page = Same(0, 0);
  for (int turns = 0; page && turns < 400; ++turns) {
    const QXKKTVFDocPageData& k = K(page);
    // A page starting in paragraph 9, for example, must report 9 / 4 + 1 = 3, even though reflowed
    // pages do not break where fixed ones do.
    EXPECT_EQ(static_cast<int>(k.posStart.nParaIndex) / kParasPerFixedPage + 1, k.nPageNumber)
        << "page starting at " << Str(k.posStart);
    // The lookup by position must agree with the number stored in the page.
    EXPECT_EQ(k.nPageNumber, flow_->getPageNumberFromReflowPos(k.posStart));
    if (!flow_->canPageNext(*page)) break;
    page = flow_->getDocPageDatafrom(*page, 1);
  }
  // A fixed page number leads to the reflowed page starting with that page's text.
  QXKKTVFDocPageData fixed = At(0, 0);
  // Mode 3 goes by this number and not by the position 0,0 in the same request. Page 9 has eight
  // pages of 4 paragraphs before it, so its text starts at paragraph 32.
  fixed.nPageNumber = 9;
  std::unique_ptr<QXKDocPageData> ninth = flow_->getDocPageDatafrom(fixed, 3);
  ASSERT_NE(nullptr, ninth);
  EXPECT_EQ(9, ninth->nPageNumber);
  EXPECT_EQ("32,0", Str(K(ninth).posStart));
}

TEST_F(QXKKTVFFlowTest, APositionLeadsToTheReflowedPageStartingThere) {
  QXKKTVFDocPageData page = At(0, 0);
  QXKDictionary position;
  // Disagrees with the paragraph below, which lies on page 33 / 4 + 1 = 9. The 9 expected at the
  // end shows that the paragraph decides.
  position["page"] = 2;
  position["para"] = 33;
  position["elem"] = 2;
  // Only moves the start inside the request; the page is laid out by the separate call that
  // follows.
  engine_->gotoPosition(&page, position);
  EXPECT_EQ("33,2", Str(page.posStart));
  std::unique_ptr<QXKDocPageData> laid = engine_->getDocPageDatafrom(page, 2);
  ASSERT_NE(nullptr, laid);
  EXPECT_EQ("33,2", Str(K(laid).posStart));
  EXPECT_EQ(9, laid->nPageNumber);
}

TEST_F(QXKKTVFFlowTest, FixedReflowFixedKeepsThePage) {
  engine_->setCurrentStrategy(QXKStrategyFixed);
  QXKKTVFDocPageData page = ktvf_test::Page(7, 320, 480);
  // Switches the engine and also rewrites the request in place, so that the same record can be
  // handed to the new strategy.
  ASSERT_TRUE(engine_->switchStrategy(&page));
  ASSERT_EQ(QXKStrategyReflow, engine_->getCurrentStrategy());
  std::unique_ptr<QXKDocPageData> laid = engine_->getDocPageDatafrom(page, 2);
  ASSERT_NE(nullptr, laid);
  EXPECT_EQ(7, laid->nPageNumber);
  laid->nPageNumber = 1;  // the reflow strategy answers from the position alone
  ASSERT_TRUE(engine_->switchStrategy(laid.get()));
  EXPECT_EQ(QXKStrategyFixed, engine_->getCurrentStrategy());
  // The 1 written above has been replaced. The number can be recovered because the page starts in
  // one of paragraphs 24 to 27, which give page 7.
  EXPECT_EQ(7, laid->nPageNumber);
}

TEST_F(QXKKTVFFlowTest, TheRenderScaleIsClampedAndPublished) {
  struct Case {
    const char* name;
    float asked, kept;
  };
  const Case kCases[] = {{"above", 6.0f, 5.0f}, {"below", 0.1f, 0.5f}, {"inside", 2.0f, 2.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Put back to 1 for each case, so a value published by the case before cannot be taken for
    // this one's.
    QXKSettingData::change([](QXKSettingValues& v) { v.dScale = 1.0f; });
    flow_->setDScale(c.asked);
    QXKKTVFDocPageData page = At(0, 0);
    int w = 0, h = 0;
    // The kept and the published scale are looked at only after a page has been drawn with the new
    // value.
    ASSERT_NE(nullptr, flow_->getPageImageBytes(&page, &w, &h));
    EXPECT_FLOAT_EQ(c.kept, flow_->dScale());
    // The shared setting changes only when the scale had to be clamped: asking for 6 leaves 5 in
    // both places, while asking for 2 leaves the setting at 1.
    EXPECT_FLOAT_EQ(c.kept == c.asked ? 1.0f : c.kept, QXKSettingData::sharedSetting()->dScale);
  }
}

TEST_F(QXKKTVFFlowTest, LineSpacingOfAHundredKeepsTheBooksAndLargerValuesResetFirst) {
  IXEKStyleTable* table = flow_->structDoc()->GetStyleTable();
  ASSERT_NE(nullptr, table);
  // Fetches the style anew on each call, so it shows what the latest applyReflowProperty left in
  // the table.
  auto body = [&] {
    __XEK_PIECETEXTSTYLE text;
    table->GetDisplayStyleByIndex(0)->GetTextStyle(text);
    return text;
  };
  // The baseline for the case below that sets a hundred, which must come back to this value.
  ASSERT_DOUBLE_EQ(1.0, body().lineGap);  // the book's own
  struct Case {
    const char* name;
    float line, para;
    double lineGap, paraSpacing;
  };
  // The order matters, because all cases work on one table and each starts from what the last one
  // left. The second must undo the 1.5 of the first to reach 1.0. In the last, 60 is read as a
  // percentage and gives 0.6, and a paragraph spacing of 100 clears the 2.0 set before it.
  const Case kCases[] = {
      {"the reader's own units", 1.5f, 2.0f, 1.5, 2.0},
      {"a hundred: reset, the book's line gap", 100.0f, 3.0f, 1.0, 3.0},
      {"the units again", 1.5f, 2.0f, 1.5, 2.0},
      {"sixty: reset, then sixty", 60.0f, 100.0f, 0.6, 0.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKSettingData::change([&](QXKSettingValues& v) {
      v.lineSpace = c.line;
      v.paraSpace = c.para;
    });
    flow_->applyReflowProperty();
    // Compared with a tolerance because the settings are floats and the style holds doubles, so
    // 0.6 need not match exactly.
    EXPECT_NEAR(c.lineGap, body().lineGap, 1e-6);
    EXPECT_NEAR(c.paraSpacing, body().paraSpacing, 1e-6);
  }
}

TEST_F(QXKKTVFFlowTest, SearchAdvancesToTheEndWithRectanglesOnTheText) {
  QXKDictionary request;
  request["title"] = "quick";
  int found = 0, calls = 0;
  uint32_t lastPara = 0;
  QXKDictionary firstHit;
  // The dictionary is both request and progress: searchingFor continues from what the previous
  // call left in it and adds isEnd when the book is done. It must therefore be passed again
  // unchanged. The cap on calls stops a search that makes no progress.
  while (!request.count("isEnd") && calls < 1000) {
    flow_->searchingFor(&request);
    ++calls;
    for (const QXKDictionary& hit : std::get<QXKArray>(request["searchResultsArray"].v)) {
      const uint32_t para = static_cast<uint32_t>(hit.at("para").integer());
      // Hits must arrive in book order across calls as well as within one.
      EXPECT_GE(para, lastPara);
      EXPECT_EQ(2u, para % kParasPerFixedPage);  // the third line of each fixed page
      // Paragraph 2 gives page 1, paragraph 6 gives 6 / 4 + 1 = 2.
      EXPECT_EQ(para / kParasPerFixedPage + 1, hit.at("page").integer());
      lastPara = para;
      if (found++ == 0) firstHit = hit;
    }
  }
  EXPECT_TRUE(request["isEnd"].integer());
  // One hit for each of the 80 fixed pages. A call that returned earlier hits again would push the
  // count above this.
  EXPECT_EQ(80, found);
  ASSERT_FALSE(firstHit.empty());

  // The hit's rectangles cover dark pixels of its page as drawn.
  QXKKTVFDocPageData page = At(static_cast<uint32_t>(firstHit["para"].integer()), 0);
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> px = flow_->getPageImageBytes(&page, &w, &h);
  ASSERT_NE(nullptr, px);
  std::vector<qx::ui::Rect> rects = flow_->getRectsfromPosition(firstHit, page);
  ASSERT_FALSE(rects.empty());
  // Rectangles are in points and the image in pixels. With the fixture's scale of 2, a rectangle
  // at x = 10 starts at pixel column 20.
  const double s = qx::ui::Screen::scale();
  for (const qx::ui::Rect& r : rects) {
    // Counts pixels whose first of four bytes is below 128. The bounds test keeps a rectangle
    // reaching past the image from reading outside the buffer.
    int dark = 0;
    for (int y = static_cast<int>(r.y() * s); y < static_cast<int>((r.y() + r.height()) * s); ++y)
      for (int x = static_cast<int>(r.x() * s); x < static_cast<int>((r.x() + r.width()) * s);
           ++x)
        if (x >= 0 && y >= 0 && x < w && y < h && px[(static_cast<size_t>(y) * w + x) * 4] < 128)
          ++dark;
    // Required of each rectangle separately, so one lying on blank paper fails even when the
    // others are right.
    EXPECT_GT(dark, 20) << "rectangle at " << r.x() << "," << r.y();
  }
}

TEST_F(QXKKTVFFlowTest, ADragBelowTheLastLineEndsAtTheLastCharacter) {
  // Starts one paragraph before the last and pages on, so that the page in hand is the book's
  // final one with empty space under its text.
  std::unique_ptr<QXKDocPageData> page = Same(kLastPara - 1, 0);
  while (page && flow_->canPageNext(*page)) page = flow_->getDocPageDatafrom(*page, 1);
  ASSERT_NE(nullptr, page);
  std::unique_ptr<QXKPageTextObject> text =
      flow_->hitTestByLine(*page, qx::ui::Point(20, 5), qx::ui::Point(300, 470));

  ASSERT_NE(nullptr, text);
  EXPECT_GE(text->strContent.size(), 3u);
  // The ideographic full stop takes three bytes in UTF-8, hence the last three bytes of the
  // content.
  EXPECT_EQ("\u3002", text->strContent.substr(text->strContent.size() - 3));
  ASSERT_TRUE(text->refContent && text->refContent->endPos);
  // The end must be a real position in the text, paragraph 319 on page 80, and not one past it.
  EXPECT_EQ(kLastPara, text->refContent->endPos->nParaIndex);
  EXPECT_EQ(80u, text->refContent->endPos->nPageNumber);
}

// Rectangle and search answers with a second thread laying other pages out between and during
// them: each answer must be the one a quiet run gives.
TEST_F(QXKKTVFFlowTest, AnswersHoldWhileAnotherThreadLaysPagesOut) {
  std::unique_ptr<QXKDocPageData> shown = Same(40, 0);
  ASSERT_NE(nullptr, shown);
  QXKDictionary range;
  range["para"] = 41;
  range["elem"] = 0;
  range["endPara"] = 41;
  range["endElem"] = 8;
  // Joins x, y and width of each rectangle into one string, so a changed number, order or count of
  // rectangles shows up in a single comparison.
  auto key = [](const std::vector<qx::ui::Rect>& rects) {
    std::string k;
    for (const qx::ui::Rect& r : rects)
      k += std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           ";";
    return k;
  };
  // Builds a new request each time, so no progress carries over and each call searches from
  // paragraph 41. The key also includes the paragraph and page the search left in the request.
  auto search = [&] {
    QXKDictionary request;
    request["title"] = "north";
    request["para"] = 41;
    flow_->searchingFor(&request);
    std::string k = std::to_string(request["para"].integer()) + " " +
                    std::to_string(request["page"].integer());
    for (const QXKDictionary& hit : std::get<QXKArray>(request["searchResultsArray"].v))
      k += " " + hit.at("contentText").string();
    return k;
  };
  // The reference answers must be taken before the loader thread starts.
  const std::string quietRects = key(flow_->getRectsfromPosition(range, *shown));
  const std::string quietSearch = search();
  // Without rectangles here, the comparisons in the loop would hold without testing anything.
  ASSERT_FALSE(quietRects.empty());

  std::atomic<bool> stop{false};
  std::thread loader([&] {
    // Fixed seeds repeat the same pages and pauses on each run, though not the way the threads
    // interleave.
    std::mt19937 jitter(150);
    std::uniform_int_distribution<uint32_t> para(0, kLastPara);
    std::uniform_int_distribution<int> pause(0, 50);
    while (!stop.load()) {
      // Uses the same flow_ as the main thread, so it replaces whatever the flow keeps about its
      // latest layout while the main thread asks about the shown page.
      std::unique_ptr<QXKDocPageData> other = flow_->getDocPageDatafrom(At(para(jitter), 0), 2);
      for (int i = pause(jitter); i > 0; --i) std::this_thread::yield();
    }
  });
  // Declared after stop and loader and therefore destroyed before them. Destroying a std::thread
  // that is still joinable would end the whole process.
  struct Join {  // a failed assertion returns early; the loader still stops
    std::atomic<bool>& stop;
    std::thread& loader;
    ~Join() {
      stop = true;
      loader.join();
    }
  } join{stop, loader};
  std::mt19937 jitter(7);
  std::uniform_int_distribution<int> pause(0, 50);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(quietRects, key(flow_->getRectsfromPosition(range, *shown)));
    ASSERT_EQ(quietSearch, search());
    for (int n = pause(jitter); n > 0; --n) std::this_thread::yield();
  }
}

}  // namespace

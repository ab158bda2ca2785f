// Search and selection on fixed KTVF pages: the page-by-page search loop with its context,
// the word under a finger (words, punctuation, runs apart or together), a selection whose
// ends come in reverse reference order, and a stored range drawn back over its own boxes.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFixed.h"

#include <gtest/gtest.h>

#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"

namespace {

using ktvf_test::Open;
using ktvf_test::Page;

// Opens the book without structure for each test and keeps its fixed-page object at hand. The
// engine test's table shows that this book runs with the fixed strategy only, so these tests
// needn't choose one.
class KTVFSelect : public ktvf_test::KtvfTest {
 protected:
  // A failed ASSERT_TRUE here is fatal, so gtest skips the test body and no test reaches fixed_
  // while it is null.
  void SetUp() override {
    KtvfTest::SetUp();
    engine_ = Open("reader_nostructure.ktvf");
    ASSERT_TRUE(engine_);
    fixed_ = engine_->ktvfFixed();
  }
  // Holds the engine for the whole test; fixed_ below is a plain pointer obtained from it and is
  // not freed here.
  std::unique_ptr<QXKKTVFEngine> engine_;
  QXKKTVFFixed* fixed_ = nullptr;
};

// Lines sit at y 300, 420, 540 (baselines) from x 200, 45 units a character; the view shows a
// tenth of that.
qx::ui::Point Char(int line, int column) {
  // Gives a point inside a character cell: 22 is about half of the 45-unit advance, and 12 lifts
  // the point off the baseline into the glyph. Char(0, 7) is (200 + 315 + 22) / 10 = 53.7 across
  // and (300 - 12) / 10 = 28.8 down. It fits only a 210 x 297 view.
  return qx::ui::Point((200 + 45 * column + 22) / 10.0, (300 + 120 * line - 12) / 10.0);
}

TEST_F(KTVFSelect, SearchLoopWalksEveryPageAndEndsWithIsEnd) {
  QXKDictionary request;
  request["title"] = "quick";
  int hits = 0, steps = 0;
  // The same dictionary goes back in on each turn, carrying the page to search next. The limit of
  // 20 steps ends the loop even if isEnd is never set; the step count below then fails.
  while (!request["isEnd"].number() && steps < 20) {
    // Read before the call, since the call moves "page" on. The first request has no such key and
    // means page 1.
    const long long page = request.count("page") ? request["page"].integer() : 1;
    fixed_->searchingFor(&request);
    ++steps;
    auto* results = std::get_if<QXKArray>(&request["searchResultsArray"].v);
    ASSERT_TRUE(results);
    for (QXKDictionary& hit : *results) {
      ++hits;
      EXPECT_EQ(hit["page"].integer(), page);
      const std::string text = hit["contentText"].string();
      const long long begin = hit["matchbegin"].integer();
      ASSERT_EQ(hit["matchlength"].integer(), 5);
      // Twenty characters came before the match, so the context is cut and says so.
      EXPECT_EQ(text.substr(0, 3), "...");
      // Three dots and the twenty characters of context put the match at offset 23.
      EXPECT_EQ(begin, 23);
      EXPECT_EQ(text.substr(static_cast<size_t>(begin), 5), "quick");
    }
  }
  EXPECT_EQ(steps, 12);
  EXPECT_EQ(hits, 12);
  EXPECT_EQ(request["page"].integer(), 12);
  EXPECT_EQ(engine_->heldPageCount(), 0);
}

TEST_F(KTVFSelect, WordUnderAFinger) {
  struct Case {
    const char* name;
    int page;
    qx::ui::Point at;
    const char* word;  // null: nothing
    bool onePoint;     // both ends at the tap
  };
  // The full stop's tap is worked out by hand because that line advances 75 units a character:
  // (200 + 375 + 37) / 10 = 61.2 is the middle of its sixth character.
  const Case kCases[] = {
      {"a word", 2, Char(0, 7), "stone", false},
      {"first word of a line", 2, Char(2, 1), "the", false},
      {"runs apart are two words", 4, Char(0, 0), "ab", false},
      {"Chinese full stop: only its point", 2, qx::ui::Point((200 + 75 * 5 + 37) / 10.0, 78.5),
       "\u3002", true},
      {"nothing under the finger", 2, qx::ui::Point(150, 250), nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKKTVFDocPageData page = Page(c.page, 210, 297);
    qx::ui::Point start, end;
    std::unique_ptr<QXKPageTextObject> word =
        fixed_->getWordByPoint(page, c.at, &start, &end, false);
    // A miss must return null; continue then skips the checks that would dereference the word.
    if (!c.word) {
      EXPECT_FALSE(word);
      continue;
    }
    ASSERT_TRUE(word);
    EXPECT_EQ(word->strContent, c.word);
    if (c.onePoint) {
      EXPECT_DOUBLE_EQ(start.x, end.x);
      EXPECT_DOUBLE_EQ(start.y, end.y);
    } else {
      EXPECT_LT(start.x, end.x);
    }
  }
  EXPECT_EQ(engine_->heldPageCount(), 0);
}

// The same tap on page 4 gives "ab" in the fixture's book, where a gap parts the two runs. In this
// book they touch, so the word runs on through both.
TEST_F(KTVFSelect, RunsWithoutAGapAreOneWord) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_nooutline.ktvf");
  ASSERT_TRUE(engine);
  // The engine picks reflow for this book on a phone, so the fixed strategy is set before its
  // pages are asked for words.
  engine->setCurrentStrategy(QXKStrategyFixed);
  qx::ui::Point start, end;
  std::unique_ptr<QXKPageTextObject> word =
      engine->ktvfFixed()->getWordByPoint(Page(4, 210, 297), Char(0, 0), &start, &end, false);
  ASSERT_TRUE(word);
  EXPECT_EQ(word->strContent, "abcd");
}

// Dragging upwards must select the same text as dragging downwards: the ends are put in reference
// order before the text is taken, so both results begin with "stone" from the first line.
TEST_F(KTVFSelect, ReversedEndsExtractInReferenceOrder) {
  QXKKTVFDocPageData page = Page(2, 210, 297);
  // From the middle of the third line back up to the first.
  std::unique_ptr<QXKPageTextObject> forward =
      fixed_->hitTestByLine(page, Char(0, 6), Char(2, 8));
  std::unique_ptr<QXKPageTextObject> reversed =
      fixed_->hitTestByLine(page, Char(2, 8), Char(0, 6));
  ASSERT_TRUE(forward);
  ASSERT_TRUE(reversed);
  EXPECT_EQ(forward->strContent.substr(0, 5), "stone");
  EXPECT_EQ(reversed->strContent.substr(0, 5), "stone");
  ASSERT_TRUE(reversed->refContent && reversed->refContent->startPos &&
              reversed->refContent->endPos);
  // The stored start must have the lower reference ID even though the drag began at the later
  // text.
  EXPECT_LT(reversed->refContent->startPos->nRefID, reversed->refContent->endPos->nRefID);
}

// A round trip: the word's reference range is turned back into rectangles, which must match the
// boxes found at selection time to within half a point.
TEST_F(KTVFSelect, StoredRangeIsDrawnOverTheWordsOwnBoxes) {
  QXKKTVFDocPageData page = Page(4, 210, 297);
  qx::ui::Point start, end;
  std::unique_ptr<QXKPageTextObject> word =
      fixed_->getWordByPoint(page, Char(1, 1), &start, &end, false);
  ASSERT_TRUE(word);
  ASSERT_EQ(word->strContent, "paper");
  ASSERT_TRUE(word->refContent);
  std::vector<qx::ui::Rect> rects =
      engine_->getRectsfromRefContent(*word->refContent, nullptr, page, nullptr);
  // Equal counts are asserted first because the loop indexes both arrays with one counter.
  ASSERT_EQ(rects.size(), word->textRectArray.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    EXPECT_NEAR(rects[i].x(), word->textRectArray[i].x(), 0.5);
    EXPECT_NEAR(rects[i].y(), word->textRectArray[i].y(), 0.5);
    EXPECT_NEAR(rects[i].width(), word->textRectArray[i].width(), 0.5);
    EXPECT_NEAR(rects[i].height(), word->textRectArray[i].height(), 0.5);
  }
  // Not drawn on another page.
  EXPECT_TRUE(engine_->getRectsfromRefContent(*word->refContent, nullptr, Page(5, 210, 297),
                                              nullptr)
                  .empty());
}

// Both ends of a segment count. From 0 to 10 and 5 to 20 the shared units are 5 through 10, which
// makes six; equal segments from 0 to 10 share eleven, and segments that don't meet give 0, never
// a negative length.
TEST(KTVFSelectOverlap, SegmentsCountWholeUnits) {
  EXPECT_EQ(QXKKTVFFixed::intersectline(0, 10, 5, 20), 6);
  EXPECT_EQ(QXKKTVFFixed::intersectline(0, 10, 12, 20), 0);
  EXPECT_EQ(QXKKTVFFixed::intersectline(0, 10, 0, 10), 11);
}

}  // namespace

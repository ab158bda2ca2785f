// The question search result screen against the loopback server: the keyword sent once
// encoded, its colouring in every row whatever its case, no request for an empty keyword, and
// an upload searching again rather than listing every question.
#include "iphone/Classes/QXQaSearchControl.h"

#include "iphone/Classes/QXQListView.h"
#include "iphone/Classes/QXQaCategoryControl.h"
#include "iphone/Classes/QXQuestionTableViewCell.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/foundation/notificationcenter.h"
#include "tests/iphone/Classes/highlightruns.h"
#include "tests/iphone/Classes/qlisttest.h"

namespace {

using qx::ui::IndexPath;

// The fixture opens the result screen with a keyword and leaves the waiting to the tests, since an
// empty keyword sends no request to wait for. The tests then compare the recorded 920 requests
// with the rows the list builds.
class QaSearchTest : public qlisttest::QListTest {
 protected:
  void TearDown() override {
    screen_.reset();
    QListTest::TearDown();
  }
  void Open(const std::string& key) {
    screen_ = qx::ui::ViewController::make<QXQaSearchControl>();
    // The keyword is set before the push, so it is in place when the screen loads and starts its
    // search.
    screen_->setKey(key);
    screen_->setTitle(key);
    nav_->pushViewController(screen_, false);
    Settle();
  }
  std::shared_ptr<QXQaSearchControl> screen_;
};

TEST_F(QaSearchTest, KeywordIsSentEncodedAndColouredEverywhere) {
  // The answer is XML-escaped: once `&amp;` is decoded the first question reads "A B&C, then a
  // b&c", and the colour runs are counted in that decoded text.
  server_.SetReply("920", Page(920, 2, 1,
                               qlisttest::Question("Q1", "A B&amp;C, then a b&amp;c", "bob", "Bob") +
                                   qlisttest::Question("Q2", "nothing here", "bob", "Bob")));
  Open("a b&c");
  ASSERT_TRUE(Wait([&] { return Count("920") == 1; }));
  QXQListView* list = screen_->qlistview();
  // The server records a request before the list has read the answer, so the rows are ready only
  // when the list is idle too.
  ASSERT_TRUE(Idle(list->qalist()));
  const auto sent = Of("920");
  ASSERT_EQ(sent.size(), 1u);
  // The decoded parameter and the raw query are both checked. Encoding twice would leave
  // "a%20b%26c" here, and a bare & in the raw query would cut the key off after "a b".
  EXPECT_EQ(sent[0].Param("key"), "a b&c");
  EXPECT_EQ(sent[0].Param("flag"), "");
  EXPECT_EQ(sent[0].Param("categoryid"), "");
  EXPECT_NE(sent[0].query.find("key=a%20b%26c"), std::string::npos) << sent[0].query;
  EXPECT_EQ(screen_->titleLabel->text(), "a b&c");
  EXPECT_FALSE(list->refreshHeader());

  struct Case {
    const char* name;
    int row;
    // Location and length of each run. The first match covers 0 to 4, the seven characters of ",
    // then " follow, and so the second starts at 5 + 7 = 12. The match ignores case but the row
    // keeps its own spelling.
    std::vector<QXTextRange> runs;
  };
  const Case kCases[] = {
      {"upper and lower case", 0, {{0, 5}, {12, 5}}},
      {"no occurrence", 1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cell = list->cellForRowAtIndexPath(*list->tableviewlist(), IndexPath(0, c.row));
    auto* qcell = dynamic_cast<QXQuestionTableViewCell*>(cell.get());
    ASSERT_TRUE(qcell);
    const auto runs = ColourRuns(qcell->lbquestion->attriString(), QXQListView::KeywordColor());
    // Fatal because the loop below indexes both lists by the same counter.
    ASSERT_EQ(runs.size(), c.runs.size());
    for (size_t i = 0; i < runs.size(); i++) {
      EXPECT_EQ(runs[i].location, c.runs[i].location);
      EXPECT_EQ(runs[i].length, c.runs[i].length);
    }
  }
}

TEST_F(QaSearchTest, EmptyKeywordAsksNothing) {
  Open("");
  // Leaves time for a request that should not come; checking at once would pass too early.
  qx::ui::UITestDriver::advance(1);
  Settle();
  EXPECT_EQ(Count("920"), 0u);
  EXPECT_EQ(screen_->qlistview()->numberOfRowsInSection(*screen_->qlistview()->tableviewlist(), 0), 0);
}

// The notice is posted by hand in place of a real upload. The first search has to be idle before
// that, so the second 920 can come only from the notice.
TEST_F(QaSearchTest, UploadSearchesAgain) {
  Open("law");
  ASSERT_TRUE(Wait([&] { return Count("920") == 1; }));
  ASSERT_TRUE(Idle(screen_->qlistview()->qalist()));
  qx::NotificationCenter::Default().Post(QXQListView::kSubmitNotice);
  ASSERT_TRUE(Wait([&] { return Count("920") == 2; }));
  ASSERT_TRUE(Idle(screen_->qlistview()->qalist()));
  EXPECT_EQ(Count("910"), 0u) << "the results do not turn into all questions";
  // The repeated search takes its keyword from the screen, not from the notice, which carries none
  // here.
  EXPECT_EQ(Of("920").back().Param("key"), "law");
}

// The chooser has a browse mode as well; opened from the results it must be in another one.
TEST_F(QaSearchTest, CategoryActionOpensTheChooserToPick) {
  Open("law");
  screen_->gotocategory();
  Settle();
  auto* chooser = dynamic_cast<QXQaCategoryControl*>(nav_->topViewController());
  ASSERT_TRUE(chooser);
  EXPECT_NE(chooser->type(), QXQaCategoryControl::kBrowse);
}

}  // namespace

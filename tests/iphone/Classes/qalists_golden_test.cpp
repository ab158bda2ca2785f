// The question list screens painted to PNG and compared with the checked-in pictures: the
// my-questions screen on its answers tab, and search results with the keyword coloured.
// Set QX_UPDATE_GOLDEN=1 to rewrite them after an intended change.
#include "iphone/Classes/QXQListControl.h"
#include "iphone/Classes/QXQListView.h"
#include "iphone/Classes/QXQaSearchControl.h"
#include "tests/iphone/Classes/qlisttest.h"
#include "tests/support/viewgolden.h"

namespace {

using qx::ui::UITestDriver;

class QaListsGoldenTest : public qlisttest::QListTest {
 protected:
  void SetUp() override {
    QListTest::SetUp();
    nav_->navigationBar()->setTranslucent(false);  // as the app's own navigation controllers
  }
  // `requests` is the total of `no` requests logged so far in the test, not the number this push
  // adds. More requests than that also pass, since the check is a lower bound.
  void Show(const std::shared_ptr<QXViewController>& screen, const char* no, size_t requests) {
    nav_->pushViewController(screen, false);
    Settle();
    // Virtual time is moved just past the marker's duration, so the marker is at rest when the
    // picture is painted.
    UITestDriver::advance(QXQListControl::kMarkerSeconds + 0.1);
    Settle();
    ASSERT_TRUE(Wait([&] { return Count(no) >= requests; }));
  }
  // Call it after the request was logged: `Idle` also returns true for a list that has not started
  // yet. It fails for a null list or an answer that never comes. Layout comes last, so that the
  // rows from the answer are in place before painting.
  void Finish(QXQListView* list) {
    ASSERT_TRUE(Idle(list->qalist()));
    UITestDriver::advance(2);
    Settle();
    nav_->view()->layoutIfNeeded();
  }
};

TEST_F(QaListsGoldenTest, MyQuestionsOnTheAnswersTab) {
  // The total of 3 equals the number of questions in the page, so the reply describes a complete
  // list.
  server_.SetReply("910", Page(910, 3, 1,
                               qlisttest::Question("Q1", "请假需要提前几天申请？", "alice", "Alice") +
                                   qlisttest::Question("Q2", "Where is the safety manual kept?", "bob", "Bob") +
                                   qlisttest::Question("Q3", "报销单据需要哪些签字？", "carol", "Carol")));
  auto screen = qx::ui::ViewController::make<QXQListControl>();
  Show(screen, "910", 1);
  Finish(screen->qlistview());
  UITestDriver::tap(screen->secbtn.get());
  UITestDriver::advance(QXQListControl::kMarkerSeconds + 0.1);
  Settle();
  // Opening the screen logged the first 910 request and the tap logs the second, so the wait is
  // for 2. Waiting for 1 would pass at once, on the request of the tab that was left.
  ASSERT_TRUE(Wait([&] { return Count("910") >= 2; }));
  Finish(screen->qlistview());
  ASSERT_EQ(screen->selectedTab(), 1);
  qx::test::ExpectViewMatchesGolden(*nav_->view(), "qa_my_answers.png");
}

TEST_F(QaListsGoldenTest, SearchResultsColourTheKeyword) {
  // The titles hold the key as "Safety", "SAFETY" and "safety", at the start, in the middle and
  // between Chinese words, so the picture pins the colouring for each of these.
  server_.SetReply("920", Page(920, 3, 1,
                               qlisttest::Question("Q1", "Safety first: the SAFETY manual", "bob", "Bob") +
                                   qlisttest::Question("Q2", "Where is safety training held?", "carol", "Carol") +
                                   qlisttest::Question("Q3", "安全 safety 手册", "dave", "Dave")));
  auto screen = qx::ui::ViewController::make<QXQaSearchControl>();
  // The key is set before `Show`, because pushing the screen leads to the 920 request that `Show`
  // waits for.
  screen->setKey("safety");
  screen->setTitle("safety");
  Show(screen, "920", 1);
  Finish(screen->qlistview());
  qx::test::ExpectViewMatchesGolden(*nav_->view(), "qa_search_results.png");
}

}  // namespace

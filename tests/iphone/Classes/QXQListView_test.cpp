// The question list against the loopback server: what each mode asks for, paging and its
// load-more row, opening a question or its picture, failures, thumbnails arriving in a burst,
// uploads refreshing each list in its own mode, and a new category replacing a slow load.
#include "iphone/Classes/QXQListView.h"

#include "iphone/Classes/QXImageDetailViewControl.h"
#include "iphone/Classes/QXQuestionDetailControl.h"
#include "iphone/Classes/QXQuestionDetailView.h"
#include "iphone/Classes/QXQuestionTableViewCell.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "tests/iphone/Classes/highlightruns.h"
#include "tests/iphone/Classes/qlisttest.h"

namespace {

using liststest::L;
using qx::ui::IndexPath;

// Counts how often the table asks for its rows: once per reload.
class CountingList : public QXQListView {
 public:
  using QXQListView::QXQListView;
  // Counts the call and passes it on, so the row numbers stay real. Rows() goes through here too
  // and raises the count, which is why a test compares differences rather than totals.
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override {
    ++rowAsks;
    return QXQListView::numberOfRowsInSection(tv, section);
  }
  int rowAsks = 0;
};

// Places one list at a time directly in the host's view, with no list screen around it. Load
// covers the whole way from a new list to laid-out rows; tests that must look while a request is
// still open call Make and the list's own methods instead.
class QListViewTest : public qlisttest::QListTest {
 protected:
  // With automatic loading off, a load-more row that comes into view asks for nothing, so the
  // request counts depend on what the test itself does. The burst test switches it on for its own
  // purpose.
  void SetUp() override {
    QListTest::SetUp();
    QXSettings::GetInstance()->SetAutoLoadMore(0);
  }
  void TearDown() override {
    if (list_) list_->removeFromSuperview();
    list_.reset();
    QListTest::TearDown();
  }
  // The list of the case before leaves the host's view first, so no more than one is in place. The
  // returned pointer is borrowed: list_ holds the list, and the next Make replaces it.
  CountingList* Make(bool refresh = true) {
    if (list_) list_->removeFromSuperview();
    list_ = qx::ui::View::make<CountingList>(qx::ui::Rect(0, 0, 320, 480), refresh);
    host_->view()->addSubview(list_);
    return list_.get();
  }
  /// Loads `mode` (with `category` in mode 3) and waits for the answer.
  void Load(int mode, std::optional<std::string> category = std::nullopt) {
    Make();
    list_->setCurpos(mode);
    list_->LoadData(category);
    // A mode that asks for nothing creates no handler, so there is nothing to wait for.
    if (list_->qalist()) {
      ASSERT_TRUE(Idle(list_->qalist()));
    }
    list_->tableviewlist()->layoutIfNeeded();
  }
  // Asks the list as data source, and so counts the load-more row as well. It does not show that
  // the table was reloaded; tests that care about that ask the table itself.
  int Rows() { return list_->numberOfRowsInSection(*list_->tableviewlist(), 0); }

  std::shared_ptr<CountingList> list_;
};

TEST_F(QListViewTest, EachModeAsksForItsList) {
  struct Case {
    const char* name;
    int mode;
    // No value and an empty string are different inputs: the first sends no categoryid at all, the
    // second sends one that is empty.
    std::optional<std::string> category;
    const char* flag;          // nullptr: no request
    const char* categoryid;    // nullptr: no such parameter
  };
  const Case kCases[] = {
      {"all questions", 3, std::nullopt, "all", nullptr},
      {"the empty category", 3, std::string(), "all", ""},
      {"one category", 3, std::string("C 1&x"), "all", "C 1&x"},
      {"my questions", 0, std::nullopt, "myquestion", nullptr},
      {"my answers", 1, std::nullopt, "myanswer", nullptr},
      {"my follows", 2, std::nullopt, "mypv", nullptr},
      {"mode 4", 4, std::nullopt, nullptr, nullptr},
      {"mode -1", -1, std::nullopt, nullptr, nullptr},
  };
  server_.SetReply("910", Page(910, 2, 1, qlisttest::Questions(1, 2)));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Cleared in each round, so the requests examined below belong to this mode alone.
    server_.ClearRequests();
    Load(c.mode, c.category);
    if (c.flag) {
      ASSERT_TRUE(Sent("910", 1));
    }
    const auto sent = Of("910");
    // Modes outside 0 to 3 leave the list without a handler, so the checks on parameters and rows
    // do not apply to them.
    if (!c.flag) {
      EXPECT_TRUE(sent.empty());
      EXPECT_FALSE(list_->qalist());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Param("flag"), c.flag);
    // Presence is checked apart from the value, since the empty category has to send the parameter
    // with nothing in it.
    EXPECT_EQ(sent[0].HasParam("categoryid"), c.categoryid != nullptr);
    if (c.categoryid) {
      EXPECT_EQ(sent[0].Param("categoryid"), c.categoryid);
    }
    EXPECT_EQ(Rows(), 2);
  }
  // A pull-to-refresh in mode -1 asks for nothing either.
  server_.ClearRequests();
  list_->setCurpos(-1);
  list_->RefreshList();
  Settle();
  EXPECT_EQ(Count("910"), 0u);
}

// The total is 45 and the replies are used in the order queued. After page 1 the list has 30
// questions and a load-more row, 31 rows in all; page 2 brings the other 15, and with 45 of 45
// loaded the extra row goes away.
TEST_F(QListViewTest, PagesAndTheLoadMoreRow) {
  server_.QueueReply("910", Page(910, 45, 1, qlisttest::Questions(1, 30)));
  server_.QueueReply("910", Page(910, 45, 2, qlisttest::Questions(31, 15)));
  Load(3);
  QXTableView* table = list_->tableviewlist();
  EXPECT_EQ(Rows(), 31);
  EXPECT_TRUE(list_->HasMore());
  EXPECT_EQ(list_->heightForRowAtIndexPath(*table, IndexPath(0, 30)), QXQListView::kLoadMoreHeight);
  // A question row must be taller than the load-more height, so the check above cannot pass merely
  // because all rows share one height.
  EXPECT_GT(list_->heightForRowAtIndexPath(*table, IndexPath(0, 0)), QXQListView::kLoadMoreHeight);
  auto more = list_->cellForRowAtIndexPath(*table, IndexPath(0, 30));
  EXPECT_FALSE(dynamic_cast<QXQuestionTableViewCell*>(more.get())) << "the last row is the load-more row";

  // Asks for the page after the last one loaded, here page 2.
  list_->RershTableList();
  ASSERT_TRUE(Idle(list_->qalist()));
  ASSERT_TRUE(Sent("910", 2));
  const auto sent = Of("910");
  EXPECT_EQ(sent[1].Param("pageno"), "2");
  EXPECT_EQ(Rows(), 45);
  EXPECT_FALSE(list_->HasMore());
  EXPECT_FALSE(list_->RefreshMore()) << "past the last page nothing is asked";
}

TEST_F(QListViewTest, OpeningAQuestion) {
  struct Case {
    const char* name;
    int row;
    std::string title;
  };
  // Q1 belongs to alice, who has to be the signed-in user for the first case to get the
  // "myquestion" title. Q2 belongs to bob, whose display name is filled into the other title.
  server_.SetReply("910", Page(910, 2, 1,
                               qlisttest::Question("Q1", "mine", "alice", "Alice") +
                                   qlisttest::Question("Q2", "theirs", "bob", "Bob Stone")));
  Load(3);
  const Case kCases[] = {
      {"the user's own", 0, L("myquestion")},
      {"another user's", 1, liststest::Fill(L("someone_question"), "Bob Stone")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // User defaults outlast a screen, so a key left by an earlier round is removed before the next
    // question is opened.
    qx::UserDefaults::Standard().Remove(QXQuestionDetailControl::kFocusKey);
    list_->didSelectRowAtIndexPath(*list_->tableviewlist(), IndexPath(0, c.row));
    qx::ui::UITestDriver::advance(1);
    Settle();
    auto* detail = dynamic_cast<QXQuestionDetailControl*>(nav_->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->title(), c.title);
    EXPECT_EQ(detail->question().id, c.row == 0 ? "Q1" : "Q2");
    // The detail screen works on the list's own handler rather than a copy, so what it does there
    // also touches the state this list pages with.
    EXPECT_EQ(detail->m_pQalist, list_->qalist());
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
    // The detail screen takes the key once it is shown; it was "1" when it opened.
    EXPECT_NE(pushes_.animatedPushes.size(), 0u);
    EXPECT_TRUE(pushes_.animatedPushes.back());
    // Each round has to start from the host, or the next detail screen would be pushed on top of
    // this one.
    nav_->popToRootViewController(false);
    qx::ui::UITestDriver::advance(1);
    Settle();
  }
  // The load-more row and rows past the end open nothing.
  list_->didSelectRowAtIndexPath(*list_->tableviewlist(), IndexPath(0, 5));
  qx::ui::UITestDriver::advance(1);
  Settle();
  EXPECT_EQ(nav_->topViewController(), host_.get());
}

TEST_F(QListViewTest, LoadMoreAfterAFollowInTheDetail) {
  // The detail screen borrows the list's handler for a follow and leaves it without the
  // list's listeners; the next page must still reach the list.
  server_.QueueReply("910", Page(910, 45, 1, qlisttest::Questions(1, 30)));
  server_.QueueReply("910", Page(910, 45, 2, qlisttest::Questions(31, 15)));
  Load(3);
  list_->didSelectRowAtIndexPath(*list_->tableviewlist(), IndexPath(0, 0));
  qx::ui::UITestDriver::advance(1);
  Settle();
  auto* detail = dynamic_cast<QXQuestionDetailControl*>(nav_->topViewController());
  ASSERT_TRUE(detail);
  // The follow waits until the detail load has been sent and finished, so that it is the last
  // thing done before the return.
  ASSERT_TRUE(Wait([&] { return Count("930") >= 1 && !detail->questionDetail()->IsRunning(); }));
  detail->questiondetailview()->onAttention();
  ASSERT_TRUE(Wait([&] { return Count("933") == 1; }));
  Settle();
  nav_->popToRootViewController(false);
  qx::ui::UITestDriver::advance(1);
  Settle();
  list_->RershTableList();
  ASSERT_TRUE(Sent("910", 2));
  ASSERT_TRUE(Idle(list_->qalist()));
  // The table is asked rather than Rows(): the handler could hold all 45 questions without the
  // list having been told of the new page.
  EXPECT_EQ(list_->tableviewlist()->numberOfRowsInSection(0), 45);
}

TEST_F(QListViewTest, FocusKeyIsSetBeforeThePush) {
  server_.SetReply("910", Page(910, 1, 1, qlisttest::Question("Q2", "theirs", "bob", "Bob")));
  Load(3);
  qx::UserDefaults::Standard().Remove(QXQuestionDetailControl::kFocusKey);
  std::string seen;
  // Reads the key at the moment the push is announced. A look after the push would come too late,
  // because the detail screen takes the key once it is shown.
  struct Spy : qx::ui::NavigationControllerDelegate {
    std::string* seen;
    void willShowViewController(qx::ui::NavigationController&, qx::ui::ViewController&, bool) override {
      *seen = qx::UserDefaults::Standard().GetString(QXQuestionDetailControl::kFocusKey);
    }
  } spy;
  spy.seen = &seen;
  nav_->setDelegate(&spy);
  list_->didSelectRowAtIndexPath(*list_->tableviewlist(), IndexPath(0, 0));
  // The spy is a local object, so the fixture's delegate goes back in place before the test ends
  // and the controller is left pointing at nothing.
  nav_->setDelegate(&pushes_);
  EXPECT_EQ(seen, "1");
}

TEST_F(QListViewTest, PictureTaps) {
  const std::string pic = Png("q.png", qx::ui::Color::rgb255(200, 30, 30));
  server_.SetReply("910", Page(910, 2, 1,
                               qlisttest::Question("Q1", "no picture", "bob", "Bob") +
                                   qlisttest::Question("Q2", "picture", "bob", "Bob", pic)));
  Load(3);
  struct Case {
    const char* name;
    int row;
    bool opens;
  };
  const Case kCases[] = {{"an empty picture address", 0, false}, {"a picture", 1, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    list_->tableviewlist()->layoutIfNeeded();
    // The cell comes from the table, not from the list's data source method, so the tapped button
    // belongs to the row in place.
    auto* qcell = dynamic_cast<QXQuestionTableViewCell*>(list_->tableviewlist()->cellForRowAtIndexPath(IndexPath(0, c.row)));
    ASSERT_TRUE(qcell);
    qcell->showImageView->sendActions(qx::ui::TouchUpInside);
    qx::ui::ViewController* shown = host_->presentedViewController();
    // The viewer may be presented by the host or by the navigation controller around it, and
    // either is accepted.
    if (!shown) shown = nav_->presentedViewController();
    auto* viewer = dynamic_cast<QXImageDetailViewControl*>(shown);
    EXPECT_EQ(viewer != nullptr, c.opens);
    if (viewer) {
      // Dismissed through whichever controller presented it, so the next round does not find a
      // viewer that is still up.
      viewer->presentingViewController()->dismissViewController(false);
      Settle();
    }
  }
}

TEST_F(QListViewTest, ResultsAndTheirNotices) {
  struct Case {
    const char* name;
    std::string body;
    bool placeholder;
    bool notice;
  };
  // The placeholder and the notice are independent: an empty result shows the placeholder alone,
  // while errno -1 shows it together with a notice.
  const Case kCases[] = {
      {"an empty reply", Page(910, 0, 1, ""), true, false},
      {"two questions", Page(910, 2, 1, qlisttest::Questions(1, 2)), false, false},
      {"a server error", Page(910, 0, 1, "", -1), true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clears notices left by the round before, which Notice() could otherwise still find.
    tool::removeAllChildView();
    server_.SetReply("910", c.body);
    Load(3);
    EXPECT_EQ(!list_->bgview()->isHidden(), c.placeholder);
    EXPECT_EQ(!Notice().empty(), c.notice) << Notice();
  }
}

TEST_F(QListViewTest, ThumbnailBurstReloadsOnce) {
  // A total of 90 with 30 questions sent leaves pages to come, which gives the 31st row this test
  // relies on.
  server_.SetReply("910", Page(910, 90, 1, qlisttest::Questions(1, 30)));
  Load(3);
  ASSERT_EQ(Rows(), 31);
  // From now on the load-more row asks for the next page each time it is configured; those
  // pages never answer, so every ask stays in the log.
  qx::test::Fault silent;
  silent.silence = true;
  server_.FailCommand("910", silent, 100);
  QXSettings::GetInstance()->SetAutoLoadMore(1);
  QXTableView* table = list_->tableviewlist();
  // The load-more row in sight, as after scrolling to the end.
  table->layoutIfNeeded();
  // Content height less frame height is the offset at which the last row ends on the table's lower
  // edge.
  table->setContentOffset(qx::ui::Point(0, table->contentSize().height - table->frame().height()), false);
  table->layoutIfNeeded();

  // One reload may ask for the row count more than once. Its cost is measured first, and the burst
  // is then compared with that figure instead of a fixed 1.
  int asks = list_->rowAsks;
  table->reloadData();
  table->layoutIfNeeded();
  const int oneReload = list_->rowAsks - asks;
  ASSERT_GT(oneReload, 0);
  // The first page makes one request, and the load-more row coming into sight makes the second,
  // which stays unanswered.
  ASSERT_TRUE(Wait([&] { return Count("910") == 2; }));

  asks = list_->rowAsks;
  qx::NotificationCenter& nc = qx::NotificationCenter::Default();
  // Thirty notices arrive in one go with no chance for deferred work to run in between. The list
  // may only note that a reload is due; Settle then lets a single one happen.
  for (int i = 0; i < 30; i++) nc.Post(QXQListView::kReloadNotice);
  EXPECT_EQ(list_->rowAsks, asks) << "nothing reloads while the notices arrive";
  Settle();
  table->layoutIfNeeded();
  EXPECT_EQ(list_->rowAsks - asks, oneReload);
  Settle();
  EXPECT_EQ(Count("910"), 2u) << "the page already asked for is not asked again";
  // The request held back is let go, so that it does not hang on into teardown.
  server_.ReleaseSilent();
}

TEST_F(QListViewTest, UploadRefreshesEachListInItsOwnMode) {
  struct Case {
    const char* name;
    int mode;
    const char* flag;
  };
  const Case kCases[] = {
      {"my questions", 0, "myquestion"},
      {"my answers", 1, "myanswer"},
      {"my follows", 2, "mypv"},
      {"all questions", 3, "all"},
  };
  server_.SetReply("910", Page(910, 2, 1, qlisttest::Questions(1, 2)));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Load(c.mode);
    // Cleared after the first load, so the one request found below is the one the notice caused.
    server_.ClearRequests();
    qx::NotificationCenter::Default().Post(QXQListView::kSubmitNotice);
    Settle();
    ASSERT_TRUE(Idle(list_->qalist()));
    EXPECT_EQ(list_->curpos(), c.mode);
    ASSERT_TRUE(Sent("910", 1));
    const auto sent = Of("910");
    EXPECT_EQ(sent[0].Param("flag"), c.flag);
  }
}

TEST_F(QListViewTest, NewCategoryReplacesASlowLoad) {
  qx::test::Fault silent;
  silent.silence = true;
  // The silence applies to one request. The load without a category hangs, while the following
  // one, for C9, gets the reply set next.
  server_.FailCommand("910", silent);
  server_.SetReply("910", Page(910, 1, 1, qlisttest::Question("L1", "about law", "bob", "Bob")));
  Make();
  list_->setCurpos(3);
  list_->LoadData(std::nullopt);
  ASSERT_TRUE(Wait([&] { return Count("910") == 1; }));
  // The first load must still be running here, or the second call would have nothing to replace.
  ASSERT_TRUE(list_->qalist()->IsRunning());
  list_->LoadData(std::string("C9"));
  ASSERT_TRUE(Idle(list_->qalist()));
  ASSERT_TRUE(Sent("910", 2));
  // The older request is released after the newer one was answered, so the checks below show that
  // it can no longer change the list.
  server_.ReleaseSilent();
  Settle();
  const auto sent = Of("910");
  EXPECT_FALSE(sent[0].HasParam("categoryid"));
  EXPECT_EQ(sent[1].Param("categoryid"), "C9");
  ASSERT_EQ(Rows(), 1);
  TQAItem shown;
  ASSERT_TRUE(list_->qalist()->GetItem(0, shown));
  EXPECT_EQ(shown.id, "L1");
}

TEST_F(QListViewTest, OfflineListsAnswerFromTheCache) {
  struct Case {
    const char* name;
    int mode;
    std::optional<std::string> category;
  };
  const Case kCases[] = {
      {"all questions", 3, std::nullopt},
      {"one category", 3, std::string("C1")},
      {"my answers", 1, std::nullopt},
  };
  server_.SetReply("910", Page(910, 3, 1, qlisttest::Questions(1, 3)));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXGlobal::TheOne()->SetOffline(0);
    // Each case is loaded online first, which fills the cache for that same mode and category.
    Load(c.mode, c.category);
    ASSERT_EQ(Rows(), 3);
    QXGlobal::TheOne()->SetOffline(1);
    server_.ClearRequests();
    // Load builds a new list, so the three rows cannot be left over from the online one.
    Load(c.mode, c.category);
    EXPECT_EQ(Count("910"), 0u);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(list_->tableviewlist()->numberOfRowsInSection(0), 3) << "the table was told";
    EXPECT_TRUE(list_->bgview()->isHidden());
    EXPECT_TRUE(Notice().empty()) << Notice();
  }
  QXGlobal::TheOne()->SetOffline(0);
}

TEST_F(QListViewTest, SearchColoursTheKeyInEveryRow) {
  server_.SetReply("920", Page(920, 2, 1,
                               qlisttest::Question("Q1", "Law and LAW and law", "bob", "Bob") +
                                   qlisttest::Question("Q2", "a.b* is not a pattern", "bob", "Bob")));
  struct Case {
    const char* name;
    std::string key;
    int row;
    std::vector<QXTextRange> runs;
  };
  // Each run is a start and a length. In "Law and LAW and law" the matches start at 0, 8 and 16
  // with 3 characters each. In the second title "a.b*" matches its own four characters at 0, where
  // a pattern reading could match differently.
  const Case kCases[] = {
      {"every case", "law", 0, {{0, 3}, {8, 3}, {16, 3}}},
      {"plain text, not a pattern", "a.b*", 1, {{0, 4}}},
      {"the empty key", "", 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    Make(false);
    // Search works from the key and the mode, so both are set before it is called.
    list_->setKey(c.key);
    list_->setIsSearchMode(true);
    list_->Search();
    // An empty key sends no request and creates no handler, so there is no cell to look at.
    if (c.key.empty()) {
      Settle();
      EXPECT_EQ(Count("920"), 0u);
      EXPECT_FALSE(list_->qalist());
      continue;
    }
    ASSERT_TRUE(Idle(list_->qalist()));
    ASSERT_TRUE(Sent("920", 1));
    auto cell = list_->cellForRowAtIndexPath(*list_->tableviewlist(), IndexPath(0, c.row));
    auto* qcell = dynamic_cast<QXQuestionTableViewCell*>(cell.get());
    ASSERT_TRUE(qcell);
    const auto runs = ColourRuns(qcell->lbquestion->attriString(), QXQListView::KeywordColor());
    ASSERT_EQ(runs.size(), c.runs.size());
    for (size_t i = 0; i < runs.size(); i++) {
      EXPECT_EQ(runs[i].location, c.runs[i].location);
      EXPECT_EQ(runs[i].length, c.runs[i].length);
    }
  }
}

}  // namespace

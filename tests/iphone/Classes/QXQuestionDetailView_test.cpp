// The question detail list against the loopback server: its rows, paging, best-answer
// marks, likes shown at once and undone when refused, following with or without the
// opener's list handler, and ids that reach the server encoded.
#include "iphone/Classes/QXQuestionDetailView.h"

#include "iphone/Classes/QXImageDetailViewControl.h"
#include "iphone/Classes/QXQuestionTableViewCell.h"
#include "iphone/Classes/QXTableView.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using qx::ui::IndexPath;
using qx::ui::Rect;

/// Stands in for the detail screen: forwards the screen's handler replies to the view.
struct ScreenListeners : IMUpdateDataListener, IMSimpleResultListener {
  // Not owned, and null until Open has made the view; a reply arriving before that is counted but
  // not forwarded.
  QXQuestionDetailView* view = nullptr;
  int pages = 0;
  int best = 0;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int result) override {
    ++pages;
    if (view) view->OnDetailFinish(result);
  }
  void OnRequestFinish(void*, int result) override {
    ++best;
    if (view) view->OnBestAnswerFinish(result);
  }
};

// Hosts the view without its controller. LoadData makes the handler send request 930, the handler
// reports to screen_, and screen_ passes the result on to the view, so the handler, the question
// and screen_.view must be in place before LoadData is called.
class DetailViewTest : public liststest::ListsTest {
 protected:
  void TearDown() override {
    // The host view shares ownership, so the view is taken out of it first. It is then released
    // before the handler it was given as a bare pointer. The null check matters because some tests
    // call TearDown themselves between cases, possibly with the view already gone.
    if (view_) view_->removeFromSuperview();
    view_.reset();
    detail_.reset();
    ListsTest::TearDown();
  }
  /// Opens question `id` asked by `asker` with the 930 reply `variant`.
  void Open(const std::string& asker, const std::string& variant, const std::string& id = "Q1") {
    // The load-more row asks only when told to, so each test decides when page 2 goes.
    QXSettings::GetInstance()->SetAutoLoadMore(0);
    server_.SetVariant("930", variant);
    detail_ = std::make_unique<QXQuestionDetail>(&screen_, &screen_, nullptr);
    TQAItem q;
    q.id = id;
    q.question = "How do I apply for leave?";
    q.questioner_username = asker;
    q.questioner_fullname = asker;
    // The starting count for the follow test, which expects 8 after following and 7 again after
    // unfollowing.
    q.pv = 7;
    view_ = qx::ui::View::make<QXQuestionDetailView>(Rect(0, 0, 320, 500));
    screen_.view = view_.get();
    host_->view()->addSubview(view_);
    view_->setQuestionid(id);
    view_->SetQuestionItem(&q);
    view_->setQuestionDetail(detail_.get());
    view_->LoadData();
    ASSERT_TRUE(Wait([&] { return screen_.pages > 0 && !detail_->IsRunning(); }));
    Settle();
  }
  int Rows() { return view_->numberOfRowsInSection(*view_->tableviewlist(), 0); }
  // Asks the data source for a cell directly, which is enough for reading labels. Taps must go
  // through Shown, because this cell need not be the one on screen. The result is null when the
  // row is not an answer.
  std::shared_ptr<QXAnswerTableViewCell> Answer(int row) {
    return std::dynamic_pointer_cast<QXAnswerTableViewCell>(
        view_->cellForRowAtIndexPath(*view_->tableviewlist(), IndexPath(0, row)));
  }
  /// The table's own cell of a row (its buttons are the ones on screen).
  QXAnswerTableViewCell* Shown(int row) {
    // Without a layout pass the table may not have created its visible cells yet; the result is
    // null for a row that has none.
    view_->tableviewlist()->layoutIfNeeded();
    return dynamic_cast<QXAnswerTableViewCell*>(view_->tableviewlist()->cellForRowAtIndexPath(IndexPath(0, row)));
  }
  size_t Count(const std::string& no) {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }

  ScreenListeners screen_;
  std::unique_ptr<QXQuestionDetail> detail_;
  std::shared_ptr<QXQuestionDetailView> view_;
};

TEST_F(DetailViewTest, WithoutAHandlerOnlyTheQuestionRow) {
  view_ = qx::ui::View::make<QXQuestionDetailView>(Rect(0, 0, 320, 500));
  EXPECT_EQ(Rows(), 1);
}

TEST_F(DetailViewTest, BestAnswerTwoAnswersAndMorePages) {
  Open("bob", "qa");
  EXPECT_EQ(Rows(), 6) << "question, title, best, two answers, load more";
  EXPECT_EQ(Answer(2)->lbname->text(), "Bob") << "the best answer comes first";
  EXPECT_EQ(Answer(3)->lbname->text(), "Carol");
  EXPECT_EQ(Answer(4)->lbname->text(), "Dave");
  EXPECT_FALSE(Answer(4)->btnLike->isEnabled()) << "liked before";
  // Having no superview means that the button was made but never placed in the row, so it can be
  // neither seen nor tapped.
  for (int row : {2, 3, 4}) EXPECT_EQ(Answer(row)->btnSetBest->superview(), nullptr) << row;
  EXPECT_TRUE(view_->RefreshMore());
  ASSERT_TRUE(Wait([&] { return !detail_->IsRunning(); }));
  size_t second = 0;
  for (const auto& r : server_.Requests())
    second += r.Command() == "930" && r.Param("pageno") == "2";
  // One call to RefreshMore must ask for page 2 exactly once; the table asking by itself as well
  // would make it two.
  EXPECT_EQ(second, 1u);
}

TEST_F(DetailViewTest, AskerMarksTheBestAnswerInPlace) {
  Open("alice", "nobest");
  ASSERT_EQ(Rows(), 4);
  // The tag is 10 plus the record's index: with the question and the title above, row 2 is record
  // 0 and has tag 10, row 3 is record 1 and has tag 11.
  EXPECT_EQ(Answer(2)->btnSetBest->tag(), 10);
  EXPECT_EQ(Answer(3)->btnSetBest->tag(), 11);
  const size_t fetches = Count("930");
  QXAnswerTableViewCell* second = Shown(3);
  ASSERT_NE(second, nullptr);
  second->btnSetBest->sendActions(qx::ui::TouchUpInside);
  ASSERT_TRUE(Wait([&] { return screen_.best > 0; }));
  Settle();
  EXPECT_EQ(server_.LastRequest().Command(), "931");
  EXPECT_EQ(server_.LastRequest().Param("answerid"), "A2");
  EXPECT_EQ(Count("930"), fetches) << "moved without a new fetch";
  // The total stays 4 although the rows change: two plain answers become one best answer and one
  // plain one. Dave moves up from row 3 to row 2, and with a best answer chosen no row offers the
  // button any more.
  ASSERT_EQ(Rows(), 4) << "question, title, best, one answer";
  EXPECT_EQ(Answer(2)->lbname->text(), "Dave");
  for (int row : {2, 3}) EXPECT_EQ(Answer(row)->btnSetBest->superview(), nullptr) << row;
}

TEST_F(DetailViewTest, OthersNeverSeeSetBest) {
  // The same reply that gives the asker her buttons; only the asker's name differs, so their
  // absence comes from who is looking and not from the answers.
  Open("bob", "nobest");
  for (int row : {2, 3}) EXPECT_EQ(Answer(row)->btnSetBest->superview(), nullptr) << row;
}

TEST_F(DetailViewTest, LikeShowsAtOnceAndIsUndoneWhenRefused) {
  struct Case {
    const char* name;
    const char* variant;  // of 932; "" the accepted reply
    bool fail;            // the request itself fails
    std::string count;    // shown after the reply
    bool enabled;
  };
  // The count starts at 2 and shows 3 as soon as the button is tapped. Each of these replies takes
  // it back to 2, but the button is enabled again only where another try could succeed; for an
  // answer liked before it stays off.
  const Case kCases[] = {
      {"refused", "refused", false, "2", true},
      {"failed", "", true, "2", true},
      {"liked before", "liked", false, "2", false},
  };
  for (const Case& c : kCases) {
    Open("bob", "qa");
    server_.SetVariant("932", c.variant);
    if (c.fail) server_.FailCommand("932", qx::test::Fault::Status(500));
    QXAnswerTableViewCell* cell = Shown(3);
    ASSERT_NE(cell, nullptr) << c.name;
    // Holds on to the cell while waiting, since the table may let it go if its rows are reloaded.
    auto keep = std::static_pointer_cast<QXAnswerTableViewCell>(cell->self());
    cell->btnLike->sendActions(qx::ui::TouchUpInside);
    // Checked before the test waits for anything, so the 3 cannot have come from the server.
    EXPECT_EQ(keep->lblike->text(), "3") << c.name << ": before the reply";
    EXPECT_FALSE(keep->btnLike->isEnabled()) << c.name;
    ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(5)));
    ASSERT_TRUE(Wait([&] { return keep->lblike->text() != "3"; })) << c.name;
    EXPECT_EQ(keep->lblike->text(), c.count) << c.name;
    EXPECT_EQ(keep->btnLike->isEnabled(), c.enabled) << c.name;
    server_.ClearFaults();
    server_.SetVariant("932", "");
    // Gives each case a fresh server record and view; the framework's own TearDown still follows
    // after the last SetUp.
    TearDown();
    SetUp();
  }
}

TEST_F(DetailViewTest, AcceptedLikeFetchesTheAnswersAgain) {
  Open("bob", "qa");
  const size_t fetches = Count("930");
  Shown(3)->btnLike->sendActions(qx::ui::TouchUpInside);
  ASSERT_TRUE(Wait([&] { return Count("930") > fetches && !detail_->IsRunning(); }));
  // The last request is the new fetch, so the like is the one before it. Row 3 is the first answer
  // below the best one, which is why A1 is expected.
  EXPECT_EQ(server_.Requests()[server_.RequestCount() - 2].Param("answerid"), "A1");
}

TEST_F(DetailViewTest, OfflineLikeChangesNothing) {
  Open("bob", "qa");
  QXGlobal::TheOne()->SetOffline(1);
  QXAnswerTableViewCell* cell = Shown(3);
  cell->btnLike->sendActions(qx::ui::TouchUpInside);
  // The count does not even pass through 3: offline is noticed before the like is shown, so there
  // is nothing to undo.
  EXPECT_EQ(cell->lblike->text(), "2");
  EXPECT_TRUE(cell->btnLike->isEnabled());
}

TEST_F(DetailViewTest, FollowTogglesTitleAndCount) {
  struct Case {
    const char* name;
    bool ownList;
  };
  for (const Case& c : {Case{"the view's own list handler", false}, Case{"the opener's", true}}) {
    QXQAList list;
    Open("bob", "qa");
    if (c.ownList) view_->setQalist(&list);
    // The button's title is set when the question row is built, so the row is asked for again
    // before each title check.
    view_->cellForRowAtIndexPath(*view_->tableviewlist(), IndexPath(0, 0));
    EXPECT_EQ(view_->attentionbtn()->titleForState(qx::ui::StateNormal), liststest::L("attention")) << c.name;
    view_->attentionbtn()->sendActions(qx::ui::TouchUpInside);
    ASSERT_TRUE(Wait([&] { return view_->AttentionStatus() == 1; })) << c.name;
    EXPECT_EQ(server_.LastRequest().Command(), "933");
    EXPECT_EQ(view_->question().pv, 8) << c.name;
    view_->cellForRowAtIndexPath(*view_->tableviewlist(), IndexPath(0, 0));
    EXPECT_EQ(view_->attentionbtn()->titleForState(qx::ui::StateNormal), liststest::L("cancelattention"));
    view_->attentionbtn()->sendActions(qx::ui::TouchUpInside);
    ASSERT_TRUE(Wait([&] { return view_->AttentionStatus() == 0; })) << c.name;
    EXPECT_EQ(view_->question().pv, 7) << c.name;
    view_->removeFromSuperview();
    // Released by hand because the view may hold a bare pointer to the list, which goes out of
    // scope at the end of this round.
    view_.reset();
    TearDown();
    SetUp();
  }
}

TEST_F(DetailViewTest, IdsReachTheServerEncoded) {
  // Sent unencoded, the id would end at the ampersand: questionid would be 1, and a second
  // parameter would turn the request into command 730. Loading and following are both exercised,
  // so requests 930 and 933 are both checked.
  const std::string id = "1&no=730";
  Open("bob", "qa", id);
  view_->onAttention();
  ASSERT_TRUE(Wait([&] { return Count("933") == 1 && view_->AttentionStatus() == 1; }));
  for (const auto& r : server_.Requests()) {
    EXPECT_NE(r.Command(), "730") << r.target;
    if (r.HasParam("questionid")) {
      EXPECT_EQ(r.Param("questionid"), id) << r.target;
    }
  }
}

TEST_F(DetailViewTest, ComposerOpensInsideTheQuestionRow) {
  Open("bob", "qa");
  const int rows = Rows();
  auto& table = *view_->tableviewlist();
  const double closed = view_->heightForRowAtIndexPath(table, IndexPath(0, 0));
  // Building the question row is what creates the button used next.
  view_->cellForRowAtIndexPath(table, IndexPath(0, 0));
  ASSERT_NE(view_->akbtn(), nullptr);
  qx::ui::Touch t;
  view_->didSelectButtonControl(*view_->akbtn(), t);
  EXPECT_TRUE(view_->isOpen());
  EXPECT_EQ(Rows(), rows) << "no extra row while open";
  // The open composer replaces 5 points of the closed row with its own 126, a gain of 121: a row
  // of 100 would become 221.
  EXPECT_DOUBLE_EQ(view_->heightForRowAtIndexPath(table, IndexPath(0, 0)), closed - 5 + 126);
  auto row = view_->cellForRowAtIndexPath(table, IndexPath(0, 0));
  EXPECT_FALSE(row->viewWithTag(QXQuestionDetailView::kComposerTag)->isHidden());
}

TEST_F(DetailViewTest, HeightsFollowTheRecords) {
  Open("alice", "nobest");
  auto& table = *view_->tableviewlist();
  TAnswerItem a;
  detail_->GetItem(0, a);
  const float A = QXQuestionDetailView::GetCellHeight(a, 0, nullptr);
  EXPECT_DOUBLE_EQ(view_->heightForRowAtIndexPath(table, IndexPath(0, 1)), 33);
  // Rows the asker may mark as best are 10 taller than the bare record height; the title row above
  // has a fixed height of 33.
  EXPECT_DOUBLE_EQ(view_->heightForRowAtIndexPath(table, IndexPath(0, 2)), A + 10) << "the asker's rows";
  // Having an address is enough to add 75 to the height; the picture need not be loaded first.
  a.pic_url = "http://x/p.png";
  EXPECT_FLOAT_EQ(QXQuestionDetailView::GetCellHeight(a, 0, nullptr), A + 75);
}

}  // namespace

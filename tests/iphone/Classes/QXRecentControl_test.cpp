// The learning record against the loopback server: the timeline's date headers and heights,
// paging on to the last record, failures, and opening a record.
#include "iphone/Classes/QXRecentControl.h"

#include "iphone/Classes/QXLearnRecordCell.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "iphone/Classes/QXRecentView.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowser.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using liststest::L;
using namespace qx::ui;

// Ten records in a row share a date: 0 to 9 fall on day 10, and 74 on day 17. The day is 10 + i /
// 10, so it stays a real December date up to i = 219.
std::string Records(int from, int n) {
  std::string out;
  for (int i = from; i < from + n; ++i)
    out += "<item id=\"r" + std::to_string(i) + "\" model=\"0\" flag=\"course\" title=\"Record " +
           std::to_string(i) + "\" pubdate=\"2026-12-" + std::to_string(10 + i / 10) + " 08:00\"/>";
  return out;
}

class RecentTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    nav_->navigationBar()->setTranslucent(false);
  }
  // The screen is popped first and virtual time runs on, so transitions and notices can end while
  // screen_ still holds the controller. Only then is it released, ahead of the base's own
  // teardown.
  void TearDown() override {
    if (nav_) nav_->popToRootViewController(false);
    UITestDriver::advance(2);
    screen_.reset();
    ListsTest::TearDown();
  }
  QXRecentView* Open() {
    // Pushing the screen sends the first request, so the count has to be read before that. Replies
    // meant for page 1 must likewise be queued before Open is called.
    const size_t before = server_.RequestCount();
    screen_ = ViewController::make<QXRecentControl>();
    screen_->setTitle(L("learnrecord"));
    nav_->pushViewController(screen_, false);
    Settle();
    // The view belongs to the controller, so the returned pointer is good only while screen_ holds
    // it.
    QXRecentView* v = screen_->recentview.get();
    EXPECT_TRUE(Answered(v, before + 1));
    UITestDriver::advance(0.5);  // the waiting view fades; a notice stays a second
    v->tableviewlist()->layoutIfNeeded();
    return v;
  }
  // Both halves are needed: the request count alone is reached while the answer is still on its
  // way, and an idle handler alone may not have asked yet. requests is counted from the server's
  // start, not from this call.
  bool Answered(QXRecentView* v, size_t requests) {
    return Wait([&] {
      return server_.RequestCount() >= requests && v->Contenthandler() && !v->Contenthandler()->IsRunning();
    });
  }
  static QXLearnRecordCell* Cell(QXRecentView* v, int row) {
    // The cast gives null for a row of another class, such as the load-more row, so callers check
    // it first.
    return dynamic_cast<QXLearnRecordCell*>(v->tableviewlist()->cellForRowAtIndexPath(IndexPath(0, row)));
  }
  std::shared_ptr<QXRecentControl> screen_;
};

TEST_F(RecentTest, DateHeadersOnlyWhereTheDateChanges) {
  QXRecentView* v = Open();  // the four records of the fixture
  TableView& tv = *v->tableviewlist();
  ASSERT_EQ(4, tv.numberOfRowsInSection(0));
  EXPECT_FALSE(v->HasMore());
  const double line = Font::systemFont(16).lineHeight();
  // A title line takes at least 32 points, even where the font's line is lower.
  const double oneLine = std::max(32.0, line);
  struct Case { const char* name; int row; bool header; const char* date; };
  const Case kCases[] = {
      {"first row", 0, true, "12-14 09:30"},
      {"same date as the row before", 1, false, "12-14 09:30"},
      {"a new date", 2, true, "12-13 18:05"},
      {"a short date shows whole", 3, true, "12-01"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXLearnRecordCell* cell = Cell(v, c.row);
    ASSERT_NE(nullptr, cell);
    cell->layoutIfNeeded();
    EXPECT_EQ(c.header, cell->isShowTimeItem());
    EXPECT_EQ(!c.header, cell->titleView->isHidden());
    // The time label is filled in rows without a header too; only isShowTimeItem and the title
    // view tell whether it is shown.
    EXPECT_EQ(c.date, cell->lbltime->text());
    EXPECT_TRUE(cell->typeImageView->isHidden()) << "never shown, even for a course";
    // A header moves the balloon down by 30 points but makes the row 35 higher. With a 32-point
    // title the balloon is 40 high: it ends at 75 in a row of 83, or at 45 in a row of 48.
    EXPECT_DOUBLE_EQ(c.header ? 35 : 5, cell->popBackgroundView->frame().y());
    if (c.row != 2) {  // one-line titles
      EXPECT_DOUBLE_EQ(oneLine + 8, cell->popBackgroundView->frame().height());
      EXPECT_DOUBLE_EQ(oneLine + 16 + (c.header ? 35 : 0), tv.rectForRowAtIndexPath(IndexPath(0, c.row)).height());
    }
  }
  // The controller hands out the view's own handler, not a second one.
  EXPECT_EQ(v->Contenthandler(), screen_->GetContenthandler());
}

TEST_F(RecentTest, PagesOnToAllSeventyFive) {
  // The replies are used in the order they were queued, so 30, 30 and 15 records answer pages 1 to
  // 3 and add up to the stated total of 75.
  server_.QueueReply("231", Page(231, 75, 1, Records(0, 30)));
  server_.QueueReply("231", Page(231, 75, 2, Records(30, 30)));
  server_.QueueReply("231", Page(231, 75, 3, Records(60, 15)));
  const size_t before = server_.RequestCount();
  QXRecentView* v = Open();
  TableView& tv = *v->tableviewlist();
  ASSERT_TRUE(v->HasMore());
  EXPECT_EQ(31, tv.numberOfRowsInSection(0)) << "the load-more row";
  EXPECT_DOUBLE_EQ(44, tv.rectForRowAtIndexPath(IndexPath(0, 30)).height());
  for (size_t asked = 2; asked <= 3; ++asked) {
    // Scrolling to the end brings up the load-more row, which asks for the next page.
    tv.setContentOffset(tv.maxContentOffset(), false);
    tv.layoutIfNeeded();
    // If the scroll has already brought out the request, asking again could add a page to the list
    // checked below; this call only steps in when it has not.
    if (server_.RequestCount() < before + asked) v->RefreshMore();
    ASSERT_TRUE(Answered(v, before + asked));
    UITestDriver::advance(1);
    tv.layoutIfNeeded();
  }
  EXPECT_FALSE(v->HasMore());
  EXPECT_EQ(75, tv.numberOfRowsInSection(0));
  // At the end RefreshMore refuses, and the page list below shows that no fourth request was
  // recorded.
  EXPECT_FALSE(v->RefreshMore());
  std::vector<std::string> pages;
  // Other commands may be in the server's record, so only command 231 is compared.
  for (const auto& r : server_.Requests())
    if (r.Command() == "231") pages.push_back(r.Param("pageno") + "/" + r.Param("pagesize"));
  EXPECT_EQ((std::vector<std::string>{"1/30", "2/30", "3/30"}), pages);
}

TEST_F(RecentTest, FailuresShowTheirTextAndTheEmptyList) {
  struct Case { const char* name; std::string reply; std::string notice; };
  // An empty list is no error and shows no notice. The server's own code -3 is not shown as such:
  // the user sees the text for -1.
  const Case kCases[] = {
      {"empty reply", Page(231, 0, 1, ""), ""},
      {"server error", Page(231, 0, 1, "", -3), tool::ErrorText(-1)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.QueueReply("231", c.reply);
    QXRecentView* v = Open();
    EXPECT_EQ(c.notice, Notice());
    EXPECT_EQ(nullptr, tool::loadingView());
    EXPECT_EQ(0, v->tableviewlist()->numberOfRowsInSection(0));
    EXPECT_FALSE(v->bgview()->isHidden());
    // Each case needs a fresh controller, and the two seconds let its notice run out before the
    // next case reads Notice().
    nav_->popToRootViewController(false);
    UITestDriver::advance(2);
    screen_.reset();
  }
}

TEST_F(RecentTest, TapOpensTheRecord) {
  QXRecentView* v = Open();
  TableViewCell* cell = v->tableviewlist()->cellForRowAtIndexPath(IndexPath(0, 1));  // a web courseware
  ASSERT_NE(nullptr, cell);
  UITestDriver::tap(cell);
  // The push is animated, so time has to pass before the new screen is checked.
  UITestDriver::advance(1);
  EXPECT_NE(nullptr, dynamic_cast<QXNewsInfoControl*>(nav_->topViewController()));
}

}  // namespace

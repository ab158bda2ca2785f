// The user's own classes: the empty list's notice and its way to the application screen,
// pages past the first in both load-more modes, what a class row opens, the load-more row
// opening nothing, and the cached classes shown offline without a notice.
#include "iphone/Classes/QXMyTrainListView.h"

#include "iphone/Classes/QXMyTrainListTableViewCell.h"
#include "iphone/Classes/QXMyTrainListViewController.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainApplyController.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "tests/iphone/Classes/mytraintest.h"

namespace mytraintest {
namespace {

using namespace qx::ui;

// Covers the list of the user's classes, from the server's pages through the rows to the screens
// they open. The helper pushes the list screen and returns once its first page has been handled,
// and the tests then work on the list view inside it. Rows, cells and taps go through the table's
// data source and delegate methods directly, not through touches. The offline test opens the list
// twice, since the first visit fills the cache that the second one shows.
class MyTrainListTest : public MyTrainTest {
 protected:
  std::shared_ptr<QXMyTrainListViewController> OpenList(const std::string& reply) {
    server_.SetReply("2120", reply);
    auto screen = ViewController::make<QXMyTrainListViewController>();
    screen->setTitle("我的培训班");
    const int before = Requests("2120");
    nav_->pushViewController(screen, false);
    UITestDriver::settle();
    EXPECT_TRUE(WaitRequests("2120", before + 1));
    // The server having seen the request does not mean that the answer has been read, so the
    // handler must also be idle before rows are counted.
    Wait([&] { return !screen->trainlistView->handler()->IsRunning(); });
    UITestDriver::advance(1);
    return screen;
  }
  static int Rows(QXMyTrainListView& l) { return l.numberOfRowsInSection(*l.tableviewlist(), 0); }
};

TEST_F(MyTrainListTest, NoClassesLeadToTheApplicationScreen) {
  auto screen = OpenList(Page(2120, 0, 1, ""));
  QXMyTrainListView& list = *screen->trainlistView;
  EXPECT_EQ(0, Rows(list));
  // An empty list is shown by its background view and not by a notice, as no error has occurred.
  EXPECT_FALSE(list.bgview()->isHidden());
  EXPECT_EQ("", Notice());
  EXPECT_EQ(qx::LocalizedString("您还没有加入任何培训班"), list.emptyLabel()->text());
  ASSERT_NE(nullptr, list.applyButton());
  list.applyButton()->sendActions(TouchUpInside);
  UITestDriver::advance(1);
  auto* apply = TopAs<QXTrainApplyController>();
  ASSERT_NE(nullptr, apply);
  EXPECT_EQ(qx::LocalizedString("培训班"), apply->title());
}

TEST_F(MyTrainListTest, PagesPastTheFirstInBothModes) {
  struct Case { const char* name; signed char automatic; };
  const Case kCases[] = {{"automatic", 1}, {"by button", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    // The setting is made before the list opens, so that the whole run of the case is in one mode.
    QXSettings::GetInstance()->SetAutoLoadMore(c.automatic);
    // The server reports 45 classes and sends 30, so the table has 30 class rows and one more row
    // for loading the rest.
    auto screen = OpenList(Page(2120, 45, 1, MineItems(ManyMine(0, 30))));
    QXMyTrainListView& list = *screen->trainlistView;
    ASSERT_EQ(31, Rows(list));  // the load-more row follows the first page in either mode
    // The second page's reply has to be ready before the next line: in automatic mode, merely
    // building the cell of the load-more row sends the request.
    server_.SetReply("2120", Page(2120, 45, 2, MineItems(ManyMine(30, 15))));
    list.cellForRowAtIndexPath(*list.tableviewlist(), IndexPath(0, 30));
    if (!c.automatic) {
      // In button mode the same cell sends nothing by itself, so the count stays at one until its
      // button is pressed.
      EXPECT_EQ(1, Requests("2120"));
      ASSERT_NE(nullptr, list.btnMore());
      list.btnMore()->sendActions(TouchUpInside);
    }
    ASSERT_TRUE(WaitRequests("2120", 2));
    EXPECT_EQ("2", Last("2120").Param("pageno"));
    Wait([&] { return !list.handler()->IsRunning(); });
    UITestDriver::advance(1);
    // With 30 + 15 = 45 every class is loaded, and the load-more row is gone.
    EXPECT_EQ(45, Rows(list));
    nav_->popViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(MyTrainListTest, AClassOpensItsScreenAndTheLoadMoreRowNothing) {
  auto screen = OpenList(Page(2120, 45, 1, MineItems(ManyMine(0, 30))));
  QXMyTrainListView& list = *screen->trainlistView;
  // The class screen asks for its record as it opens. An answer without a class is enough, because
  // only the id and title handed over by the list are checked.
  server_.SetReply("2121", Errno("2121", 0));
  struct Case { const char* name; int row; const char* id; const char* title; };
  // Row 29 is the last class and row 30 the load-more row, so the two sit on either side of the
  // limit.
  const Case kCases[] = {{"first", 0, "m0", "班0"}, {"last", 29, "m29", "班29"}, {"load-more row", 30, nullptr, nullptr}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    list.didSelectRowAtIndexPath(*list.tableviewlist(), IndexPath(0, c.row));
    UITestDriver::advance(1);
    auto* info = TopAs<QXMyTrainInfoViewController>();
    if (!c.id) {
      EXPECT_EQ(nullptr, info);
      // The list screen itself must still be on top, which rules out any other screen having been
      // opened.
      EXPECT_EQ(screen.get(), Top());
      continue;
    }
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(c.id, info->trainID());
    EXPECT_EQ(c.title, info->title());
    nav_->popViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(MyTrainListTest, CardsFollowTheirRecords) {
  TMyTrainItem picture, text;
  picture.image = "https://127.0.0.1/p.png";
  text.image = "ftp://127.0.0.1/p.png";
  text.business = "管理";
  EXPECT_FLOAT_EQ(238, QXMyTrainListTableViewCell::GetCellHeight(&picture, 1024));
  EXPECT_GT(QXMyTrainListTableViewCell::GetCellHeight(&text, 320), 124);
  auto screen = OpenList(Page(2120, 2, 1, MineItems({{"a", "一", "1"}, {"b", "二", "3"}})));
  QXMyTrainListView& list = *screen->trainlistView;
  struct Case { const char* name; int row; const char* badge; Color colour; };
  // The badge for state 3 is spelt with a full-width comma here, while the content page's key for
  // the same state has an ASCII one. The two strings are not interchangeable.
  const Case kCases[] = {{"started", 0, "已经开班", Color::whiteColor()},
                         {"waiting", 1, "报名成功，等待审核", Color::hex(0xC8142E)}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cell = std::dynamic_pointer_cast<QXMyTrainListTableViewCell>(
        list.cellForRowAtIndexPath(*list.tableviewlist(), IndexPath(0, c.row)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(c.badge, cell->stateButton->currentTitle());
    EXPECT_EQ(c.colour, cell->stateButton->currentTitleColor());
    EXPECT_EQ("培训时间: 2026-12-20", cell->trainDateLabel->text());
  }
}

TEST_F(MyTrainListTest, OfflineShowsTheCachedClassesWithoutANotice) {
  // This first visit, still online, is what puts the three classes into the cache.
  auto first = OpenList(Page(2120, 3, 1, MineItems(ManyMine(0, 3))));
  ASSERT_EQ(3, Rows(*first->trainlistView));
  nav_->popViewController(false);
  UITestDriver::advance(2);
  qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kNone);
  // The first visit's request is forgotten, so the count of zero further down speaks for the
  // offline visit alone.
  server_.ClearRequests();
  // The helper is not used this time, because it waits for a request and none is sent without a
  // network.
  auto screen = ViewController::make<QXMyTrainListViewController>();
  nav_->pushViewController(screen, false);
  UITestDriver::settle();
  ASSERT_TRUE(Wait([&] { return Rows(*screen->trainlistView) == 3; }));
  // A little more time passes before the checks, so that a late request or notice would still be
  // caught.
  UITestDriver::advance(1);
  EXPECT_EQ(0, Requests("2120"));
  EXPECT_EQ("", Notice());
  EXPECT_TRUE(screen->trainlistView->bgview()->isHidden());
}

}  // namespace
}  // namespace mytraintest

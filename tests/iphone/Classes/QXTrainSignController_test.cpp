// The sign-in list: what opening asks for, the tabs by tap and swipe, signed rows, the
// load-more row in both loading modes (and a tap on it opening nothing), failures.
#include "iphone/Classes/QXTrainSignController.h"

#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainSignTableViewCell.h"
#include "platform/ui/gesture.h"
#include "tests/iphone/Classes/trainsigntest.h"

namespace trainsigntest {
namespace {

using namespace qx::ui;

// Adds nothing to the shared fixture but a suite name of its own.
class TrainSignListTest : public SignTest {};

TEST_F(TrainSignListTest, OpeningAsksForTheSignInsNotYetSigned) {
  // Many takes the first number and how many follow, so this is two sign-ins, the first titled
  // 签到0.
  auto screen = OpenList(Many(0, 2));
  const auto r = Last("2110");
  EXPECT_EQ("nosignin", r.Param("flag"));
  EXPECT_EQ("1", r.Param("pageno"));
  EXPECT_EQ("30", r.Param("pagesize"));
  EXPECT_EQ(0, screen->nSelectRow);
  EXPECT_EQ(0, screen->listView->flag());
  // On a 320-wide screen each tab is 160 wide: the underline starts at 5 and is 150 long, which
  // leaves 5 on both sides. Its bottom edge is at 37 + 3 = 40.
  const Rect bar = screen->m_pTableView->bar()->frame();
  EXPECT_DOUBLE_EQ(5, bar.x());
  EXPECT_DOUBLE_EQ(150, bar.width());
  EXPECT_DOUBLE_EQ(3, bar.height());
  EXPECT_DOUBLE_EQ(37, bar.y());
  EXPECT_EQ(2, Rows(*screen->listView));
  auto cell = std::dynamic_pointer_cast<QXTrainSignTableViewCell>(
      screen->listView->cellForRowAtIndexPath(*screen->listView->tableviewlist(), IndexPath(0, 0)));
  ASSERT_NE(nullptr, cell);
  EXPECT_EQ("签到0", cell->titleLab->text());
  EXPECT_EQ("2026-12-20 08:30", cell->dateLab->text());
  EXPECT_TRUE(cell->stateBtn->isHidden());
  EXPECT_DOUBLE_EQ(67, screen->listView->heightForRowAtIndexPath(*screen->listView->tableviewlist(), IndexPath(0, 0)));
}

TEST_F(TrainSignListTest, SwipesAndTapsChangeTheTab) {
  // from is the tab that must be selected before the swipe. A null expectFlag means that the swipe
  // must change nothing and ask for nothing.
  struct Case { const char* name; int from; unsigned swipe; int expectTab; const char* expectFlag; };
  const Case kCases[] = {
      {"right on the first tab", 0, SwipeRight, 0, nullptr},
      {"left on the first tab", 0, SwipeLeft, 1, "signin"},
      {"left on the last tab", 1, SwipeLeft, 1, nullptr},
      {"right on the last tab", 1, SwipeRight, 0, "nosignin"},
  };
  auto screen = OpenList(Many(0, 2));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one screen. In the order listed each begins on the tab where the last one
    // ended (0, 0, 1, 1), so this branch matters only when cases are added or moved.
    if (screen->nSelectRow != c.from) {
      screen->btnPressed(c.from);
      UITestDriver::advance(1);
      Wait([&] { return !screen->listView->currentList()->IsRunning(); });
    }
    ASSERT_EQ(c.from, screen->nSelectRow);
    // The answer is in place before the swipe, since the swipe itself may lead to the request. Its
    // rows carry the flag of the tab expected to open.
    server_.SetReply("2110", Page(2110, 2, 1, Sigs(Many(5, 2, c.expectFlag ? c.expectFlag : "signin"))));
    const int before = Requests("2110");
    UITestDriver::swipe(screen->listView->tableviewlist(), c.swipe);
    // The underline slides first: nothing is asked while it is on its way. The slide runs on
    // real time here, so on a loaded machine it may end before a later look.
    if (screen->m_pTableView->isSliding()) { EXPECT_EQ(before, Requests("2110")); }
    UITestDriver::advance(0.25);
    if (screen->m_pTableView->isSliding()) { EXPECT_EQ(before, Requests("2110")); }
    // The two steps add up to 0.35, after which the outcome of the swipe is judged.
    UITestDriver::advance(0.1);
    if (!c.expectFlag) {
      // A swipe past the end gets a further second, so that a late request would still be caught.
      UITestDriver::advance(1);
      EXPECT_EQ(before, Requests("2110"));
      EXPECT_EQ(c.from, screen->nSelectRow);
      continue;
    }
    ASSERT_TRUE(WaitRequests("2110", before + 1));
    EXPECT_EQ(c.expectFlag, Last("2110").Param("flag"));
    EXPECT_EQ(c.expectTab, screen->nSelectRow);
    EXPECT_EQ(c.expectTab, screen->listView->flag());
    // The underline rests at 5 under the first tab and at 160 + 5 = 165 under the second.
    EXPECT_DOUBLE_EQ(160 * c.expectTab + 5, screen->m_pTableView->bar()->frame().x());
    // The tab changes before its answer is in, so the rows are read only once the list has stopped
    // running.
    Wait([&] { return !screen->listView->currentList()->IsRunning(); });
    UITestDriver::advance(1);
    auto cell = std::dynamic_pointer_cast<QXTrainSignTableViewCell>(
        screen->listView->cellForRowAtIndexPath(*screen->listView->tableviewlist(), IndexPath(0, 0)));
    ASSERT_NE(nullptr, cell);
    const bool isSigned = std::string(c.expectFlag) == "signin";
    EXPECT_EQ(!isSigned, cell->stateBtn->isHidden());
    // A signed row differs in three ways: its state button shows, its date is 08:31 where an
    // unsigned row has 08:30, and its title is 255 wide.
    if (isSigned) {
      EXPECT_EQ("已签", cell->stateBtn->titleForState(StateNormal));
      EXPECT_EQ("2026-12-20 08:31", cell->dateLab->text());
      EXPECT_DOUBLE_EQ(255, cell->titleLab->frame().width());
    }
  }
  const int before = Requests("2110");
  // Pressing the tab that is already selected must not load its list again.
  screen->btnPressed(screen->nSelectRow);  // the selected tab
  UITestDriver::advance(1);
  EXPECT_EQ(before, Requests("2110"));
}

TEST_F(TrainSignListTest, PagesEndInALoadMoreRowThatOpensNothing) {
  struct Case { const char* name; signed char automatic; };
  const Case kCases[] = {{"automatic", 1}, {"by button", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The loading mode is set before the list is opened, so the whole life of this list runs under
    // it.
    QXSettings::GetInstance()->SetAutoLoadMore(c.automatic);
    // The page holds 30 of 45 sign-ins, so the list shows 30 rows and a load-more row, 31 in all.
    auto screen = OpenList(Many(0, 30), 45);
    QXTrainSignView& list = *screen->listView;
    EXPECT_EQ(31, Rows(list));
    // Requests are not cleared between the two modes, so later counts are measured from this
    // number and not from zero.
    const int lists = Requests("2110");
    const size_t depth = nav_->viewControllers().size();
    // Sign-ins fill rows 0 to 29, so index 30 is the load-more row. The unchanged navigation depth
    // shows that the tap pushed no screen.
    list.didSelectRowAtIndexPath(*list.tableviewlist(), IndexPath(0, 30));
    UITestDriver::advance(1);
    EXPECT_EQ(depth, nav_->viewControllers().size());
    EXPECT_EQ(0, Requests("2111"));
    EXPECT_EQ(0, Requests("2112"));

    // Page two has to be ready first, because in automatic mode merely building the load-more row
    // asks for it.
    server_.SetReply("2110", Page(2110, 45, 2, Sigs(Many(30, 15))));
    list.cellForRowAtIndexPath(*list.tableviewlist(), IndexPath(0, 30));
    // In the other mode building the row only provides a button. The count stays where it was for
    // a second, and the page is asked for once the button is pressed.
    if (!c.automatic) {
      ASSERT_NE(nullptr, list.btnMore());
      UITestDriver::advance(1);
      EXPECT_EQ(lists, Requests("2110"));
      list.btnMore()->sendActions(TouchUpInside);
    }
    ASSERT_TRUE(WaitRequests("2110", lists + 1));
    EXPECT_EQ("2", Last("2110").Param("pageno"));
    EXPECT_EQ("nosignin", Last("2110").Param("flag"));
    Wait([&] { return !list.currentList()->IsRunning(); });
    UITestDriver::advance(1);
    // 30 + 15 reaches the total of 45, so the load-more row is gone.
    EXPECT_EQ(45, Rows(list));
    nav_->popToRootViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(TrainSignListTest, FailuresShowTheirTextEmptyListsNothing) {
  struct Case { const char* name; std::string reply; bool notice; };
  const Case kCases[] = {
      {"empty list", Page(2110, 0, 1, ""), false},
      {"server error", Errno("2110", -1), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("2110", c.reply);
    auto screen = qx::ui::ViewController::make<QXTrainSignController>();
    nav_->pushViewController(screen, false);
    UITestDriver::settle();
    // The list view may not exist yet, so it is tested before its list is looked at.
    Wait([&] { return screen->listView && !screen->listView->currentList()->IsRunning(); });
    UITestDriver::settle();
    // Compares both ways: a failure must show some text, and an empty list must show none.
    EXPECT_EQ(c.notice, !Notice().empty()) << Notice();
    // No load-more row appears either, after an empty answer or after a failed one.
    EXPECT_EQ(0, Rows(*screen->listView));
    nav_->popToRootViewController(false);
    UITestDriver::advance(2);
  }
}

}  // namespace
}  // namespace trainsigntest

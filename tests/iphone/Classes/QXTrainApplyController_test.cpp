// The training application screen: it opens on the applied-for tab and asks for its list,
// another tab asks only once the bar has slid, the selected tab asks nothing, and the search
// button opens the class search.
#include "iphone/Classes/QXTrainApplyController.h"

#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainSearchViewController.h"
#include "tests/iphone/Classes/traintest.h"

namespace traintest {
namespace {

using namespace qx::ui;

class TrainApplyTest : public TrainTest {
 protected:
  // Returns after the first list request has been sent and its handler is idle, so a test that
  // needs particular classes must set the reply for command 1000 beforehand. The extra second lets
  // the screen come to rest before anything is measured.
  std::shared_ptr<QXTrainApplyController> Open() {
    auto screen = ViewController::make<QXTrainApplyController>();
    screen->setTitle("培训报名");
    nav_->pushViewController(screen, false);
    UITestDriver::settle();
    EXPECT_TRUE(WaitRequests("1000", 1));
    Wait([&] { return !screen->trainlistView->handler()->IsRunning(); });
    UITestDriver::advance(1);
    return screen;
  }
};

TEST_F(TrainApplyTest, OpensOnTheAppliedTabWithItsList) {
  server_.SetReply("1000", Page(1000, 2, 1, Classes({{"c1", "甲", "1"}, {"c2", "乙", "2"}})));
  auto screen = Open();
  EXPECT_EQ(1, Requests("1000"));
  EXPECT_EQ("train_apply", Last("1000").Param("flag"));
  TabStrip* strip = screen->m_pTableView.get();
  ASSERT_EQ(3, strip->count());
  EXPECT_EQ(1, strip->selectedIndex());
  const std::string dump = DumpViewTree(*screen->view());
  EXPECT_NE(std::string::npos, dump.find("已报名")) << dump;
  struct Case { const char* name; int tab; const char* title; Color colour; };
  const Case kCases[] = {
      {"not applied", 0, "未报名", Color::hex(0x3A3A3A)},
      {"applied", 1, "已报名", Color::hex(0xC8142E)},
      {"ended", 2, "已结束", Color::hex(0x3A3A3A)},
  };
  // Only the applied tab, index 1, is red. A third of the 320-point width less 10 gives buttons
  // about 96.67 wide.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.title, strip->button(c.tab)->currentTitle());
    EXPECT_EQ(c.colour, strip->button(c.tab)->currentTitleColor());
    EXPECT_DOUBLE_EQ(320.0 / 3 - 10, strip->button(c.tab)->frame().width());
  }
  const Rect bar = strip->bar()->frame();
  // A third of the width is about 106.67, so the bar starts near 111.67 and is about 114.67 wide.
  EXPECT_DOUBLE_EQ(320.0 / 3 + 5, bar.x());  // under the second tab
  EXPECT_DOUBLE_EQ(320.0 / 3 + 8, bar.width());
  EXPECT_EQ(Color::hex(0xC8142E), strip->bar()->backgroundColor());
  EXPECT_EQ(Rect(0, 37, 320, tool::screenHeight() - 101), screen->trainlistView->frame());
  // The reply gives a total of 2 and carries both classes, so no load-more row is added.
  EXPECT_EQ(2, screen->trainlistView->numberOfRowsInSection(*screen->trainlistView->tableviewlist(), 0));
}

TEST_F(TrainApplyTest, AnotherTabAsksOnlyOnceTheBarHasSlid) {
  auto screen = Open();
  server_.ClearRequests();
  TabStrip* strip = screen->m_pTableView.get();
  UITestDriver::tap(strip->button(0));
  // At 0.2 seconds the bar is still sliding: no request has gone and nSelectRow keeps the old tab.
  // After another 0.15, at 0.35 in total, the selection has changed and the request follows.
  UITestDriver::advance(0.2);
  EXPECT_EQ(0, Requests("1000"));
  EXPECT_EQ(1, screen->nSelectRow);
  UITestDriver::advance(0.15);
  ASSERT_TRUE(WaitRequests("1000", 1));
  EXPECT_EQ("train_noapply", Last("1000").Param("flag"));
  EXPECT_EQ(0, screen->nSelectRow);
  EXPECT_EQ(Color::hex(0xC8142E), strip->button(0)->currentTitleColor());
  // The list must be idle before the next tab is pressed, so that the requests counted there
  // belong to that tab.
  Wait([&] { return !screen->trainlistView->handler()->IsRunning(); });

  struct Case { const char* name; int tab; const char* flag; };
  const Case kCases[] = {{"ended", 2, "train_over"}, {"back to applied", 1, "train_apply"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    // Calls the tab handler directly; half a second covers the slide that was seen to end by 0.35.
    screen->btnPressed(c.tab);
    UITestDriver::advance(0.5);
    ASSERT_TRUE(WaitRequests("1000", 1));
    EXPECT_EQ(c.flag, Last("1000").Param("flag"));
    Wait([&] { return !screen->trainlistView->handler()->IsRunning(); });
  }
}

TEST_F(TrainApplyTest, TheSelectedTabAsksNothing) {
  auto screen = Open();
  server_.ClearRequests();
  // Kept from before the tap, to show that the bar neither moves nor changes size.
  const Rect bar = screen->m_pTableView->bar()->frame();
  UITestDriver::tap(screen->m_pTableView->button(1));
  UITestDriver::advance(1);
  EXPECT_EQ(0, Requests("1000"));
  EXPECT_EQ(bar, screen->m_pTableView->bar()->frame());
}

TEST_F(TrainApplyTest, TheSearchButtonOpensTheSearch) {
  auto screen = Open();
  auto item = screen->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(item);
  // Calls the search method directly; the bar item itself is only checked for being present.
  screen->baseSearchButton();
  UITestDriver::advance(1);
  auto* search = TopAs<QXTrainSearchViewController>();
  ASSERT_NE(nullptr, search);
  EXPECT_EQ("搜索", search->title());
  // Opening the page alone sends no request 1020.
  EXPECT_EQ(0, Requests("1020"));
}

}  // namespace
}  // namespace traintest

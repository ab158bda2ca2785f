// The older list against the loopback platform: its paging, the table's own frame, lines and
// row colours, the download queue handed back on every disappearance, and the detail opened
// only on its own navigation controller.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeTableViewController.h"

#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeRemondViewController.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

// Adds nothing to the base, because the tests only compare its address with the queue's delegate.
class AppDelegateStandIn : public downloadManagerDelegate {};

class OlderListTest : public LibraryTest {
 protected:
  // The fixture's nav_ holds the controller, so TearDown can let go of it after the test. Settling
  // makes the list appear before the caller looks at it.
  std::shared_ptr<ZezizeRemondViewController> Show() {
    auto list = std::make_shared<ZezizeRemondViewController>();
    nav_ = std::make_shared<NavigationController>(list);
    nav_->navigationBar()->setTranslucent(false);
    window_->setRootViewController(nav_);
    UITestDriver::settle();
    return list;
  }
  // A stopped spinner alone is not enough, since it is also still before a load starts; the row
  // count has to match as well. Returns false if that never happens in time.
  bool Wait(ZezizeTableViewController& list, int rows) {
    bool ok = RunUntil([&] {
      return !list.activityView()->isAnimating() && list.innerTableView()->numberOfRowsInSection(0) == rows;
    });
    UITestDriver::settle();
    return ok;
  }
  // Layout runs first so that contentSize counts the rows just added. With 1000 points of content
  // in a 400 point table the offset is 600 plus kPullDistance; a list shorter than the table would
  // give a negative offset, which becomes 0.
  void Pull(ZezizeTableViewController& list) {
    TableView* table = list.innerTableView();
    table->layoutIfNeeded();
    double y = table->contentSize().height - table->bounds().size.height + KVNuvraBaseTableViewController::kPullDistance;
    table->setContentOffset(Point(0, y < 0 ? 0 : y));
  }
  bookItemCell* Row(ZezizeTableViewController& list, int row) {
    return dynamic_cast<bookItemCell*>(list.innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
  }
};

// The replies hold 10, 7 and 8 books, starting at 1, 11 and 18, so the running counts are 10, 17
// and 25. The short second page must not be taken for the last one, as the total is still 25.
TEST_F(OlderListTest, PagesUntilTheTotalWithAShortPageInTheMiddle) {
  platform_.QueueReply("nuvra/commendlist", PageXml(1, 10, 25));
  platform_.QueueReply("nuvra/commendlist", PageXml(11, 7, 25));
  platform_.QueueReply("nuvra/commendlist", PageXml(18, 8, 25));
  auto list = Show();
  const int kRowsAfter[] = {10, 17, 25};
  for (int p = 0; p < 3; ++p) {
    if (p > 0) Pull(*list);
    ASSERT_TRUE(Wait(*list, kRowsAfter[p])) << "page " << p + 1;
    EXPECT_EQ(kRowsAfter[p], list->currentCount()) << "never a row without a book";
  }
  Pull(*list);
  // The extra pull must ask for nothing, and there is no event to wait for, so the loop runs
  // briefly to let a wrong fourth request show up in PagesAsked. The current page is then 4, one
  // past the last page loaded.
  RunLoop::Main().RunFor(0.2);
  EXPECT_EQ("1,2,3", PagesAsked());
  EXPECT_EQ(4, list->currentPage());
  EXPECT_EQ(3, list->totalPage());
}

TEST_F(OlderListTest, TableFrameLinesAndAlternatingRows) {
  platform_.SetReply("nuvra/commendlist", PageXml(1, 3, 3));
  auto list = Show();
  ASSERT_TRUE(Wait(*list, 3));
  const Rect bounds = list->view()->bounds();
  EXPECT_EQ(Rect(0, 0, bounds.size.width, bounds.size.height - 102), list->innerTableView()->frame());
  EXPECT_EQ(TableViewSeparatorStyle::None, list->innerTableView()->separatorStyle());
  EXPECT_EQ(Color::rgb255(232, 227, 221), list->view()->backgroundColor());
  struct Case { const char* name; int row; Color color; };
  const Case kCases[] = {
      {"row 0 white", 0, Color::whiteColor()},
      {"row 1 light blue", 1, Color::rgb255(225, 241, 255)},
      {"row 2 white again", 2, Color::whiteColor()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bookItemCell* cell = Row(*list, c.row);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(c.color, cell->backgroundColor());
    EXPECT_EQ(c.color, cell->contentView()->backgroundColor());
  }
}

TEST_F(OlderListTest, EveryDisappearanceHandsTheQueueBack) {
  AppDelegateStandIn app;
  PLOV_DownloadManager::setDefaultDelegate(&app);
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  auto other = std::make_shared<KVNuvraBaseTableViewController>();
  // The queue starts out pointing at another list, so finding the app there afterwards proves that
  // the disappearance changed it.
  queue->setDelegate(other.get());

  auto never = std::make_shared<ZezizeTableViewController>();
  never->viewDidDisappear(false);  // no appearance before it
  EXPECT_EQ(static_cast<downloadManagerDelegate*>(&app), queue->delegate());

  platform_.SetReply("nuvra/commendlist", PageXml(1, 2, 2));
  auto list = Show();
  ASSERT_TRUE(Wait(*list, 2));
  EXPECT_EQ(static_cast<downloadManagerDelegate*>(list.get()), queue->delegate());
  // SetUp leaves the limit at 1, so the 2 comes from showing the list.
  EXPECT_EQ(2u, queue->maxConcurrentCount());
  window_->setRootViewController(nullptr);
  UITestDriver::settle();
  EXPECT_EQ(static_cast<downloadManagerDelegate*>(&app), queue->delegate());
  // app lives on this test's stack while the manager is shared by all tests, so the default must
  // not keep pointing at it.
  PLOV_DownloadManager::setDefaultDelegate(nullptr);
}

TEST_F(OlderListTest, TheDetailOpensOnlyOnTheListsOwnNavigation) {
  platform_.SetReply("nuvra/commendlist", PageXml(1, 2, 2));
  auto list = Show();
  ASSERT_TRUE(Wait(*list, 2));
  // The point lies inside the row's wide button at (15,5,150,80), clear of the download button,
  // which starts at x 240.
  UITestDriver::tapAt(Row(*list, 0), Point(60, 40));
  UITestDriver::advance(1);
  auto* detail = dynamic_cast<ZezizeBookDetailViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, detail);
  EXPECT_EQ("M0001", detail->metaid());
  EXPECT_EQ(static_cast<downloadManagerDelegate*>(detail), PLOV_DownloadManager::shareDownloadManager()->delegate())
      << "the list's disappearance does not take the queue from the detail";

  // Outside a navigation controller nothing opens, whoever else has one.
  window_->setRootViewController(nullptr);
  auto loose = std::make_shared<ZezizeTableViewController>();
  // This list is put in the window as a bare view, without a navigation controller, so the test
  // sets its first-load flag and page by hand and starts the load itself.
  loose->setIsFirstLoad(true);
  loose->setCurrentPage(1);
  window_->addSubview(loose->viewPtr());
  loose->loadDatas(true);
  ASSERT_TRUE(Wait(*loose, 2));
  loose->cellStartRead(*Row(*loose, 1));
  EXPECT_EQ(nullptr, loose->navigationController());
  // The window outlives this local list, so the list's view is taken out before the list goes.
  loose->view()->removeFromSuperview();
}

}  // namespace
}  // namespace qx::test

// The paged list against the loopback platform: pages asked and rows shown, short and empty
// pages, the failure alert and its retry, a row's download recorded and queued and followed
// to the end, and the queue's delegate role handed to the detail and back.
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailViewController.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "platform/ui/controllers/alertview.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

class ListTest : public LibraryTest {
 protected:
  // Gives null when the table has no cell for the row or the cell is of another type. The pointer
  // is good only while the table keeps that cell there, so tests ask again after leaving the list
  // and coming back.
  bookItemCell* Row(KVNuvraBaseTableViewController& list, int row) {
    return dynamic_cast<bookItemCell*>(list.innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
  }
};

TEST_F(ListTest, PagesGrowTheTableUntilTheTotalAndNoFurther) {
  struct Case {
    const char* name;
    int total;
    std::vector<int> pageSizes;  // items in each page's reply
    std::vector<int> rows;       // rows after each page
    const char* pages;           // pages asked, with one more pull at the end
  };
  const Case kCases[] = {
      {"25 books in three pages", 25, {10, 10, 5}, {10, 20, 25}, "1,2,3"},
      {"a short second page", 25, {10, 7, 8}, {10, 17, 25}, "1,2,3"},
      {"an exact multiple of ten", 20, {10, 10}, {10, 20}, "1,2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Requests and replies are cleared in each round, so the page list holds only this case's
    // pages and no unused reply is left to answer them.
    platform_.ClearRequests();
    platform_.ClearReplies();
    int first = 1;
    // Numbers run on from page to page: sizes 10, 7 and 8 start at items 1, 11 and 18 and end at
    // 25.
    for (int n : c.pageSizes) {
      platform_.QueueReply("nuvra/commendlist", PageXml(first, n, c.total));
      first += n;
    }
    auto list = ShowList();
    for (size_t p = 0; p < c.rows.size(); ++p) {
      // The first page loads when the list is shown; each later one needs a pull past the end.
      if (p > 0) PullPastEnd(*list);
      ASSERT_TRUE(WaitRows(*list, c.rows[p])) << "page " << p + 1 << ": " << list->currentCount();
      // Every third row is built straight from the data source, so rows outside the visible area
      // are tried too.
      for (int r = 0; r < c.rows[p]; r += 3) {
        ASSERT_NE(nullptr, list->innerTableView()->dataSource()->cellForRowAtIndexPath(
                               *list->innerTableView(), IndexPath::forRow(r, 0)));
      }
    }
    // currentPage is the page to ask for next: after three loaded pages it is 4, while totalPage
    // stays 3. That is why the further pull below asks for nothing, even when page two came back
    // short.
    EXPECT_EQ(int(c.pageSizes.size()) + 1, list->currentPage());
    EXPECT_EQ(int(c.pageSizes.size()), list->totalPage());
    PullPastEnd(*list);
    RunLoop::Main().RunFor(0.2);
    EXPECT_EQ(c.pages, PagesAsked()) << "nothing is asked past the last page";
    EXPECT_EQ(c.rows.back(), list->innerTableView()->numberOfRowsInSection(0));
    EXPECT_EQ(size_t(c.rows.back()), list->items().size());
    window_->setRootViewController(nullptr);
  }
}

TEST_F(ListTest, AFailedFirstPageOffersARetryOfTheSamePage) {
  // The fault hits one request only; the standing reply set next then answers the retry.
  platform_.FailCommand("nuvra/commendlist", Fault::Status(500));
  platform_.SetReply("nuvra/commendlist", PageXml(1, 10, 12));
  auto list = ShowList();
  ASSERT_TRUE(RunUntil([] { return !ModalChoiceView::visible().empty(); }));
  auto* alert = dynamic_cast<AlertView*>(ModalChoiceView::visible().front());
  ASSERT_NE(nullptr, alert);
  EXPECT_EQ("温馨提示", alert->title());
  EXPECT_EQ("数据加载失败", alert->message());
  ASSERT_EQ(2, alert->numberOfButtons());
  EXPECT_EQ("再试一次?", alert->buttonTitleAtIndex(0));
  EXPECT_EQ("取消", alert->buttonTitleAtIndex(1));
  EXPECT_TRUE(list->innerTableView()->isHidden());
  alert->clickButtonAtIndex(0);
  ASSERT_TRUE(WaitRows(*list, 10));
  // A failed load does not move the page number on, so the retry asks for page 1 again.
  EXPECT_EQ("1,1", PagesAsked());
  EXPECT_FALSE(list->innerTableView()->isHidden());
}

TEST_F(ListTest, CancelLeavesAnEmptyHiddenTableAndAFailedLoadMoreAsksAgain) {
  platform_.FailCommand("nuvra/commendlist", Fault::Status(500));
  auto list = ShowList();
  ASSERT_TRUE(RunUntil([] { return !ModalChoiceView::visible().empty(); }));
  ModalChoiceView::visible().front()->clickButtonAtIndex(1);
  RunLoop::Main().RunFor(0.2);
  EXPECT_EQ("1", PagesAsked());
  EXPECT_TRUE(list->innerTableView()->isHidden());
  EXPECT_EQ(0, list->currentCount());

  platform_.QueueReply("nuvra/commendlist", PageXml(1, 10, 25));
  // Loads from the first page again after the cancel, which is the second 1 in the list of pages
  // below.
  list->loadDatas(true);
  ASSERT_TRUE(WaitRows(*list, 10));
  platform_.FailCommand("nuvra/commendlist", Fault::Status(500));
  PullPastEnd(*list);
  // The failed load is over only when both the spinner and the reloading mark are off; a pull
  // before that could be ignored.
  ASSERT_TRUE(RunUntil([&] { return !list->activityView()->isAnimating() && !list->reloading(); }));
  EXPECT_TRUE(ModalChoiceView::visible().empty()) << "a failed load-more shows no alert";
  // Page 2 failed, so it is still the next page to ask for.
  EXPECT_EQ(2, list->currentPage());
  platform_.QueueReply("nuvra/commendlist", PageXml(11, 10, 25));
  // Back to the top first, so that the next pull is a fresh scroll past the end.
  list->innerTableView()->setContentOffset(Point(0, 0));
  PullPastEnd(*list);
  ASSERT_TRUE(WaitRows(*list, 20));
  EXPECT_EQ("1,1,2,2", PagesAsked());
}

TEST_F(ListTest, AnEmptyListIsShownWithoutAnAlert) {
  platform_.SetReply("nuvra/commendlist", PageXml(1, 0, 0));
  auto list = ShowList();
  // The table stays hidden until the reply is in, so its showing is the sign that an empty list
  // was accepted. With a total of 0 the pull below has no further page to ask for.
  ASSERT_TRUE(RunUntil([&] { return !list->innerTableView()->isHidden(); }));
  RunLoop::Main().RunFor(0.2);
  EXPECT_TRUE(ModalChoiceView::visible().empty());
  EXPECT_EQ(0, list->innerTableView()->numberOfRowsInSection(0));
  PullPastEnd(*list);
  RunLoop::Main().RunFor(0.2);
  EXPECT_EQ("1", PagesAsked());
}

// The row's status is followed through one download: 4 while the button offers it, 5 while it runs
// and 0 once the files are in.
TEST_F(ListTest, ADownloadIsRecordedQueuedAndFollowedToTheEnd) {
  ServeBooks(3);
  platform_.SetReply("nuvra/commendlist", PageXml(1, 3, 3));
  auto list = ShowList();
  ASSERT_TRUE(WaitRows(*list, 3));
  bookItemCell* row = Row(*list, 1);
  ASSERT_NE(nullptr, row);
  EXPECT_EQ(4, row->getCellStatus());
  std::vector<int> states;
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  EXPECT_EQ(static_cast<downloadManagerDelegate*>(list.get()), queue->delegate());
  EXPECT_EQ(2u, queue->maxConcurrentCount());
  // Long enough to be still running when read, on a loaded machine too.
  platform_.FailPath("/files/book2.epub", Fault::Delay(3000));
  UITestDriver::tap(row->downloadButton());
  // Read straight after the tap, while the delayed book file is still on its way, so it catches
  // the running state.
  states.push_back(row->getCellStatus());
  const std::string book = platform_.FileUrl("book2.epub");
  const std::string cover = platform_.FileUrl("cover2.jpg");
  // The book and its cover are two requests. Both lists are added up because the small cover may
  // already be complete.
  EXPECT_EQ(2u, queue->getRequestDownloadingList().size() + queue->getRequestCompleteList().size());
  const std::string db = ZezizeBookDatabase::databasePath();
  // The book is recorded as soon as its download is queued, before the file has arrived.
  EXPECT_EQ("1", Sqlite(db, "SELECT COUNT(*) FROM FileInfo"));
  EXPECT_EQ("M0002|书名 2", Sqlite(db, "SELECT IDentifier, Title FROM FileInfo"));
  ASSERT_TRUE(RunUntil([&] { return queue->isFileInQueue(book) == PLOV_DownloadManager::kComplete &&
                                    queue->isFileInQueue(cover) == PLOV_DownloadManager::kComplete; }));
  UITestDriver::settle();
  states.push_back(row->getCellStatus());
  EXPECT_EQ((std::vector<int>{5, 0}), states);
  std::string info = Sqlite(db, "SELECT FilePath <> '', FileFormat, FileSize FROM FileInfo");
  // The path, format and size are filled in by the end of the download. Book 2 is 3000 + 2 * 7 =
  // 3014 bytes long.
  EXPECT_EQ("1|epub|" + std::to_string(3000 + 2 * 7), info);
  // Tapping a book whose file and cover are complete queues nothing and shows it downloaded.
  list->setIsFirstLoad(true);
  // The status is put back to 4 by hand, so the tap takes the download path again for files that
  // are already complete.
  row->updateStatus(4);
  UITestDriver::tap(row->downloadButton());
  EXPECT_EQ(0, row->getCellStatus());
  EXPECT_EQ(2u, queue->getRequestCompleteList().size());
}

TEST_F(ListTest, ABookWithoutAnAddressKeepsItsDownloadButton) {
  platform_.SetReply("nuvra/commendlist", PageXml(1, 2, 2, false));
  auto list = ShowList();
  ASSERT_TRUE(WaitRows(*list, 2));
  bookItemCell* row = Row(*list, 0);
  UITestDriver::tap(row->downloadButton());
  // With no address there is nothing to fetch: the status stays 4, nothing is recorded and the
  // queue stays empty, so the button can be tapped again.
  EXPECT_EQ(4, row->getCellStatus());
  EXPECT_EQ("下载", row->downloadButton()->currentTitle());
  EXPECT_TRUE(row->downloadButton()->isEnabled());
  EXPECT_EQ("0", Sqlite(ZezizeBookDatabase::databasePath(), "SELECT COUNT(*) FROM FileInfo"));
  EXPECT_TRUE(PLOV_DownloadManager::shareDownloadManager()->getRequestDownloadingList().empty());
}

TEST_F(ListTest, TheDetailTakesTheQueueAndGivesItBackToTheList) {
  ServeBooks(2);
  platform_.SetReply("nuvra/commendlist", PageXml(1, 2, 2));
  // Slowed down so that the download is still running while the detail is opened and closed; the
  // row can then be seen to follow it afterwards.
  platform_.FailPath("/files/book1.epub", Fault::Rate(4000));
  auto list = ShowList();
  ASSERT_TRUE(WaitRows(*list, 2));
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  bookItemCell* row = Row(*list, 0);
  UITestDriver::tap(row->downloadButton());
  EXPECT_EQ(5, row->getCellStatus());

  View* hit = UITestDriver::tapAt(row, Point(60, 40));  // the cover-and-title area
  ASSERT_NE(nullptr, hit);
  EXPECT_STREQ("KVButton", hit->className());
  UITestDriver::advance(1);
  auto* detail = dynamic_cast<ZezizeBookDetailViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, detail);
  EXPECT_EQ("书名 1", detail->title());
  EXPECT_EQ("M0001", detail->metaid());
  // The queue has one delegate at a time, so while the detail is on top the list hears nothing
  // from it.
  EXPECT_EQ(static_cast<downloadManagerDelegate*>(detail), queue->delegate());
  nav_->popViewController(true);
  UITestDriver::advance(1);
  EXPECT_EQ(static_cast<downloadManagerDelegate*>(list.get()), queue->delegate());
  EXPECT_EQ("1", PagesAsked()) << "shown again, the list does not reload";
  // Asked for again, because the list may have put another cell in this row since the detail was
  // opened.
  row = Row(*list, 0);
  ASSERT_NE(nullptr, row);
  // The wait is longer than usual because of the slowed file. The row reaches 0 only if the list
  // is the queue's delegate again.
  ASSERT_TRUE(RunUntil([&] { return row->getCellStatus() == 0; }, 30)) << "the row follows the download";
  EXPECT_EQ("2", Sqlite(ZezizeBookDatabase::databasePath(),
                       "SELECT Status FROM FileDownloadInfo WHERE URL LIKE '%book1.epub'"));
}

TEST_F(ListTest, AnEmbeddedListPushesOntoTheHostsNavigationWithoutTheBottomBar) {
  platform_.SetReply("nuvra/commendlist", PageXml(1, 2, 2));
  platform_.SetReply("nuvra/bookdetail", "<Result Code=\"0\" Message=\"成功\"><Record><Title>t</Title></Record></Result>");
  auto host = std::make_shared<ViewController>();
  nav_ = std::make_shared<NavigationController>(host);
  window_->setRootViewController(nav_);
  auto list = std::make_shared<KVNuvraBaseTableViewController>();
  list->initWithViewFrame(Rect(0, 40, 320, 400));
  // The list is not on a navigation stack itself, so it is handed the host's controller to push
  // with.
  list->setCurrentNavigationController(nav_.get());
  host->view()->addSubview(list->viewPtr());
  EXPECT_EQ(Rect(0, 40, 320, 400), list->view()->frame());
  list->viewDidAppear(false);  // the host tells its embedded lists itself
  ASSERT_TRUE(WaitRows(*list, 2));
  EXPECT_TRUE(list->isAppear());
  bookItemCell* row = Row(*list, 0);
  ASSERT_NE(nullptr, row);
  EXPECT_EQ(15, row->separatorInset().left);
  EXPECT_EQ(15, row->separatorInset().right);
  list->cellStartRead(*row);
  UITestDriver::advance(1);
  auto* detail = dynamic_cast<ZezizeBookDetailViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, detail);
  EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
  list->viewDidDisappear(false);
  EXPECT_FALSE(list->isAppear());
  // With neither navigation controller nothing is shown.
  list->setCurrentNavigationController(nullptr);
  list->cellStartRead(*row);
  UITestDriver::advance(1);
  // The earlier detail is still on top, so the second call pushed nothing.
  EXPECT_EQ(detail, nav_->topViewController());
}

}  // namespace
}  // namespace qx::test

// The book detail: its state from the download queue when built, the reply's texts with or
// without a cached cover, a failed reply without a loading cover left up, downloads and the
// queue's reports, and the cover its row stored found under the same rule.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailViewController.h"

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

// Builds the detail screen over a blank root and reads its state back from which controls are
// hidden. Download addresses come from list replies, so a test that needs a downloadable book
// calls NoteRecord before Open.
class DetailTest : public LibraryTest {
 protected:
  // Notes the book's download record the way a list reply does.
  void NoteRecord(const std::string& metaid, int n) {
    std::string xml = "<Result Code=\"0\"><TotalCount>1</TotalCount><Records><Record><Identifier>" + metaid +
                      "</Identifier><Title>t</Title><ContentURI>" + platform_.FileUrl("book" + std::to_string(n) + ".epub") +
                      "</ContentURI><CoverUrl>" + platform_.FileUrl("cover" + std::to_string(n) + ".jpg") +
                      "</CoverUrl></Record></Records></Result>";
    // The queued reply is used up by the direct call below, which leaves the record behind for the
    // detail screen to find. A failed assertion in this helper returns from the helper alone; the
    // test that called it goes on.
    platform_.QueueReply("nuvra/commendlist", xml);
    ASSERT_TRUE(NuvraPlatform::sharePlatform()->getRemondList(1).valid);
  }
  std::string DetailXml(const std::string& metaid) {
    return "<Result Code=\"0\" Message=\"成功\"><Record><Identifier>" + metaid +
           "</Identifier><Title>详情书名</Title><Creator>某作者</Creator><Publisher>某出版社</Publisher>"
           "<PublishDate>2012-05-01</PublishDate><ISBN>978-7-1</ISBN><Abstract>这是摘要</Abstract></Record></Result>";
  }
  // Title, metaid and cover address are set before the push, because the view loads with it and
  // needs them. Each book gets the address of cover1.jpg, so tests tell covers apart by the cached
  // file and not by the address.
  std::shared_ptr<ZezizeBookDetailViewController> Open(const std::string& metaid) {
    auto detail = std::make_shared<ZezizeBookDetailViewController>();
    // The row's title differs from the one in DetailXml, so a test can see that the reply's title
    // replaced it.
    detail->setTitle("行标题");
    detail->setMetaid(metaid);
    detail->setCoverImageUrl(platform_.FileUrl("cover1.jpg"));
    nav_ = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window_->setRootViewController(nav_);
    nav_->pushViewController(detail, false);
    detail->view()->setFrame(Rect(0, 0, 320, 480));
    UITestDriver::settle();
    return detail;
  }
  // The loading cover stops for a good reply and for a failed one alike, so a true result says
  // only that the load is over. Callers check the texts to learn how it ended.
  bool WaitLoaded(ZezizeBookDetailViewController& d) {
    return RunUntil([&] { return !d.activityView()->isAnimating(); });
  }
  // Turns the visible controls into one number: 4 when the download button shows, 5 when only the
  // progress bar shows, 0 when both are hidden. The button is looked at first, so it wins if both
  // were visible.
  int State(ZezizeBookDetailViewController& d) {
    if (!d.downloadButton()->isHidden()) return 4;
    return d.downloadProgress()->isHidden() ? 0 : 5;
  }
};

TEST_F(DetailTest, TheQueueDecidesTheFirstState) {
  ServeBooks(3);
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  struct Case { const char* name; int book; int state; };
  // Books 1 to 3 get a download record below and book 9 gets none; it must still offer the button,
  // like a book that is merely not queued.
  const Case kCases[] = {
      {"not queued", 1, 4},
      {"complete", 2, 0},
      {"paused", 3, 4},
      {"no download record", 9, 4},
  };
  NoteRecord("M0001", 1);
  NoteRecord("M0002", 2);
  NoteRecord("M0003", 3);
  const std::string done = platform_.FileUrl("book2.epub");
  queue->addFileUrlToQueue(done, "books");
  ASSERT_TRUE(RunUntil([&] { return queue->isFileInQueue(done) == PLOV_DownloadManager::kComplete; }));
  const std::string paused = platform_.FileUrl("book3.epub");
  // The server must hold this file back before it is queued; otherwise the download could finish
  // before the loop below pauses it, and the case would read as complete.
  platform_.FailPath("/files/book3.epub", Fault::Silence());
  queue->addFileUrlToQueue(paused, "books");
  for (const PLOV_File& f : queue->getRequestDownloadingList()) queue->pauseRequest(f.fileID);
  ASSERT_EQ(PLOV_DownloadManager::kInactive, queue->isFileInQueue(paused));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    platform_.SetReply("nuvra/bookdetail", DetailXml(Id(c.book)));
    auto detail = Open(Id(c.book));
    // Read before waiting for the reply, since the state has to come from the queue alone. The
    // wait that follows lets this screen's load end before the next case changes the reply.
    EXPECT_EQ(c.state, State(*detail));
    ASSERT_TRUE(WaitLoaded(*detail));
  }
  // Lets go of the request for book 3 that the server is still holding.
  platform_.ReleaseSilent();
}

// The loopback reply can land before the first check, so the loading cover is checked while
// the server holds the reply back.
TEST_F(DetailTest, TheLoadingCoverStaysUpWhileTheReplyIsOnItsWay) {
  platform_.FailCommand("nuvra/bookdetail", Fault::Silence());
  // Counted before the screen opens, so the wait below ends on a request this screen sent.
  const size_t before = platform_.RequestCount();
  auto detail = Open("M0009");
  ASSERT_TRUE(RunUntil([&] { return platform_.RequestCount() > before; }));
  UITestDriver::settle();
  // Animating and visible are checked apart, because a view can animate while it is hidden or
  // covered.
  EXPECT_TRUE(detail->activityView()->isAnimating());
  EXPECT_TRUE(UITestDriver::isVisible(detail->activityView()));
  platform_.ReleaseSilent();
  ASSERT_TRUE(WaitLoaded(*detail));
}

TEST_F(DetailTest, TextsArriveWithOrWithoutACachedCover) {
  struct Case { const char* name; std::string metaid; bool cached; };
  const Case kCases[] = {
      {"no cover cached", "M0001", false},
      {"cover cached", "M0002", true},
      {"metaid with a slash finds its row's cover", "M/0003", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.cached) {
      // The folder has to exist before a file can be written into it. The picture is 90 pixels
      // wide, and that width is how the cached cover is recognised below.
      PLOV_CommonStuff::createDir(BookCoverFolder());
      ASSERT_TRUE(WriteFile(BookCoverPath(c.metaid), MakeJpegCover(90, 120, 3)));
    }
    platform_.SetReply("nuvra/bookdetail", DetailXml(c.metaid));
    auto detail = Open(c.metaid);
    ASSERT_TRUE(WaitLoaded(*detail));
    EXPECT_FALSE(UITestDriver::isVisible(detail->activityView())) << "the loading cover is down";
    EXPECT_EQ("某作者", detail->authorLabel()->text());
    EXPECT_EQ("某出版社", detail->publisherLabel()->text());
    EXPECT_EQ("2012-05-01", detail->publisherDate()->text());
    EXPECT_EQ("978-7-1", detail->publisherISBN()->text());
    EXPECT_EQ("详情书名", detail->tilteLabel()->text());
    // The abstract is shown with eight spaces put in front of it; the reply itself carries none.
    EXPECT_EQ("        这是摘要", detail->detailTextView()->text());
    ImagePtr shown = detail->coverImageView()->image();
    if (c.cached) {
      ASSERT_NE(nullptr, shown);
      EXPECT_EQ(90, shown->pixelWidth());
    } else {
      // Compares the image objects, not their pixels, so it relies on Image::named giving the same
      // object for the same name.
      EXPECT_EQ(Image::named("defaultBookCover.jpg"), shown);
    }
    // The newest request must carry the id unchanged once the server has decoded it, which matters
    // for the slash.
    EXPECT_EQ(c.metaid, platform_.Requests().back().Param("metaid"));
  }
}

TEST_F(DetailTest, AFailedDetailTakesTheLoadingCoverDownAndSaysSo) {
  struct Case { const char* name; std::function<void()> spoil; };
  // One case is a well-formed answer that reports failure, the other an HTTP error. Both have to
  // end in the same text on the screen.
  const Case kCases[] = {
      {"platform says no", [this] { platform_.SetVariant("nuvra/bookdetail", "failed"); }},
      {"server error", [this] { platform_.FailCommand("nuvra/bookdetail", Fault::Status(500)); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    auto detail = Open("M0042");
    ASSERT_TRUE(WaitLoaded(*detail));
    EXPECT_FALSE(UITestDriver::isVisible(detail->activityView()));
    EXPECT_EQ(ZezizeBookDetailViewController::kFailedText, detail->detailTextView()->text());
    EXPECT_EQ("", detail->authorLabel()->text());
    // Keeps what one case armed from reaching the next.
    platform_.ClearReplies();
  }
}

TEST_F(DetailTest, DownloadsQueueWhatIsMissingAndReportsChangeOnlyThisBook) {
  ServeBooks(2);
  NoteRecord("M0001", 1);
  platform_.SetReply("nuvra/bookdetail", DetailXml("M0001"));
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  const std::string cover = platform_.FileUrl("cover1.jpg");
  // The cover is fetched in full before the screen opens, so the tap finds only the book file
  // missing and the downloading list holds 1 entry, not 2.
  queue->addFileUrlToQueue(cover, "books");
  ASSERT_TRUE(RunUntil([&] { return queue->isFileInQueue(cover) == PLOV_DownloadManager::kComplete; }));
  // Held back so the book is still downloading while the reports below are fed in by hand.
  platform_.FailPath("/files/book1.epub", Fault::Silence());
  auto detail = Open("M0001");
  ASSERT_TRUE(WaitLoaded(*detail));
  // The cast moves the pointer to the delegate base, so both sides of the comparison have the same
  // type.
  EXPECT_EQ(static_cast<downloadManagerDelegate*>(detail.get()), queue->delegate());
  UITestDriver::tap(detail->downloadButton());
  EXPECT_EQ(5, State(*detail)) << "the book file alone is queued";
  EXPECT_EQ(1u, queue->getRequestDownloadingList().size());
  EXPECT_EQ("1", Sqlite(ZezizeBookDatabase::databasePath(), "SELECT COUNT(*) FROM FileInfo"));

  PLOV_File other;
  other.fileURL = platform_.FileUrl("book7.epub");
  other.receiveSize = "0";
  other.fileSize = "100";
  // The other book needs its row in the database first, as the report is expected to change that
  // row: 0 of 100 bytes is stored as 0.0.
  ZezizeBookDatabase::shareZezizeBookDatabase()->addToFileInfo("M0007", "t", "a", "p", "", other.fileURL);
  // A timeout is the telling report here: taken for this book, it would bring the button back and
  // turn state 5 into 4.
  detail->requestChangeStatus(other, PLOV_File::kTimedOut);
  EXPECT_EQ(5, State(*detail)) << "another book's report leaves the screen";
  EXPECT_EQ("1|0.0", Sqlite(ZezizeBookDatabase::databasePath(),
                            "SELECT Status, Process FROM FileDownloadInfo WHERE IDentifier = 'M0007'"));
  // The copy keeps the file size of 100, so a received size of 50 gives a progress of 0.5.
  PLOV_File mine = other;
  mine.fileURL = platform_.FileUrl("book1.epub");
  mine.receiveSize = "50";
  detail->requestChangeStatus(mine, PLOV_File::kRunning);
  EXPECT_NEAR(0.5, detail->downloadProgress()->progress(), 1e-6);
  detail->requestChangeStatus(mine, PLOV_File::kTimedOut);
  EXPECT_EQ(4, State(*detail));
  EXPECT_EQ("下载", detail->downloadButton()->currentTitle());
  platform_.ReleaseSilent();
}

// No NoteRecord call is made, so the queue has no file address for this book. Open still sets a
// cover address, and the empty downloading list shows that the cover is not queued alone either.
TEST_F(DetailTest, ABookWithoutAnAddressQueuesNothingAndKeepsItsButton) {
  platform_.SetReply("nuvra/bookdetail", DetailXml("M0005"));
  auto detail = Open("M0005");
  ASSERT_TRUE(WaitLoaded(*detail));
  UITestDriver::tap(detail->downloadButton());
  EXPECT_EQ(4, State(*detail));
  EXPECT_EQ("下载", detail->downloadButton()->currentTitle());
  EXPECT_TRUE(PLOV_DownloadManager::shareDownloadManager()->getRequestDownloadingList().empty());
  EXPECT_EQ("0", Sqlite(ZezizeBookDatabase::databasePath(), "SELECT COUNT(*) FROM FileInfo"));
}

}  // namespace
}  // namespace qx::test

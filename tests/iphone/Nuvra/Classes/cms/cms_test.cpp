// The content-management screens against the loopback endpoint: announcement cards page by
// page, the announcements panel with its help overlay, the announcement page kept on the
// endpoint's host, the new-book rows and their detail, and the plain new-book list.
#include <fstream>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Classes/cms/CMSAnnoCell.h"
#include "iphone/Nuvra/Classes/cms/CMSBookDetailViewController.h"
#include "iphone/Nuvra/Classes/cms/XRAnonViewController.h"
#include "iphone/Nuvra/Classes/cms/XRNewBooksViewController.h"
#include "iphone/Nuvra/Classes/cms/ZezizeAnnoKVViewController.h"
#include "iphone/Nuvra/Classes/cms/ZezizeNewAnnoDetailViewController.h"
#include "iphone/Nuvra/Classes/cms/ZezizeNewAnnoViewController.h"
#include "iphone/Nuvra/Classes/cms/ZezizeNewBooksViewController.h"
#include "platform/ui/window/desktopinput.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

// Puts one content-management screen at a time into a navigation controller and feeds it from the
// loopback endpoint. A test arms cms_ first, because pushing the screen starts its load, then
// waits with WaitCount and asks for more with Pull. CmsAsked counts the recorded requests, which
// shows what was not sent as well as what was. The window callbacks and the page loader are
// process-wide and hold references into the running test, so TearDown takes them out again.
class CmsTest : public LibraryTest {
 protected:
  void TearDown() override {
    // The callbacks capture the fixture and a local window of the test body, which is already gone
    // here; left in place, a later test could call into them.
    ZezizeAnnoKVViewController::setAppWindows(nullptr, nullptr);
    // The loader captures a local list of addresses, so it must not outlive its test either.
    WebView::setDefaultPageLoader(nullptr);
    LibraryTest::TearDown();
  }
  /// Announcements first..first+count-1 of `total`; the time texts are deliberately odd.
  static std::string AnnoXml(int first, int count, int total) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Result><TotalCount>" + std::to_string(total) +
                      "</TotalCount><Records>";
    // A count of 0 leaves Records empty, which is how the test of the empty list makes its reply.
    for (int i = first; i < first + count; ++i) {
      const std::string n = std::to_string(i);
      // The angle brackets are written as entities, so record 1 has to come out as "2013年1月 上午
      // <9>" after parsing. The text is no valid date, so it can only pass if it is shown as
      // received.
      xml += "<Record><id>" + n + "</id><title>公告 " + n + "</title><add_time>2013年" + n +
             "月 上午 &lt;9&gt;</add_time><content>内容 " + n + "</content></Record>";
    }
    return xml + "</Records></Result>\n";
  }
  template <class T>
  std::shared_ptr<T> Push() {
    auto screen = ViewController::make<T>();
    // The screen is the sole controller on the stack, so a stack size of 1 later means that
    // nothing was opened.
    nav_ = std::make_shared<NavigationController>(screen);
    window_->setRootViewController(nav_);
    UITestDriver::settle();
    return screen;
  }
  template <class T>
  bool WaitCount(T& list, int rows) {
    bool ok = RunUntil([&] {
      // Spinner, stored count and table rows are checked together, since one may change before the
      // others and a pull in between would start from a half-finished load.
      return !list.activityView()->isAnimating() && list.currentCount() == rows &&
             list.innerTableView()->numberOfRowsInSection(0) == rows;
    });
    UITestDriver::settle();
    return ok;
  }
  template <class T>
  void Pull(T& list) {
    TableView* table = list.innerTableView();
    table->layoutIfNeeded();
    // The target is 20 points past the last full view: content 600 high in a view of 400 gives
    // 220. Content shorter than the view would give a negative offset, which becomes 0.
    double y = table->contentSize().height - table->bounds().size.height + 20;
    table->setContentOffset(Point(0, y < 0 ? 0 : y));
  }
  int CmsAsked(const std::string& m, const std::string& a) const {
    int n = 0;
    // Both parameters must match, since it is the pair that names the endpoint's action.
    for (const RecordedRequest& r : cms_.Requests()) n += r.Param("m") == m && r.Param("a") == a;
    return n;
  }
};

TEST_F(CmsTest, AnnouncementCardsArrivePageByPage) {
  cms_.QueueReply("nuvracms/sysAnno-index", AnnoXml(1, 10, 25));
  cms_.QueueReply("nuvracms/sysAnno-index", AnnoXml(11, 10, 25));
  cms_.QueueReply("nuvracms/sysAnno-index", AnnoXml(21, 5, 25));
  auto list = Push<XRAnonViewController>();
  struct Step { const char* name; int rows; int page; };
  // The page is the one to ask for next, so 10 rows go with page 2 and all 25 rows with page 4.
  const Step kSteps[] = {{"first page", 10, 2}, {"second page", 20, 3}, {"last page", 25, 4}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(WaitCount(*list, s.rows));
    EXPECT_EQ(s.page, list->currentPage());
    // The pull after the last step is the one past the end; the request count of 3 below shows
    // that it sent nothing.
    Pull(*list);
  }
  EXPECT_EQ(3, list->totalPage());
  RunLoop::Main().RunFor(0.2);
  EXPECT_EQ(3, CmsAsked("sysAnno", "index")) << "nothing past the last page";
  // The table keeps cells for the rows in view, so it scrolls back to the top and lays out before
  // row 0 is fetched.
  list->innerTableView()->setContentOffset(Point(0, 0));
  list->innerTableView()->layoutIfNeeded();
  auto* card = dynamic_cast<CMSAnnoCell*>(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
  ASSERT_NE(nullptr, card);
  EXPECT_EQ("2013年1月 上午 <9>", card->timeLabel()->text());
  EXPECT_EQ("公告 1", card->titleLabel()->text());
}

TEST_F(CmsTest, AnEmptyAnnouncementListIsNoFailure) {
  cms_.SetReply("nuvracms/sysAnno-index", AnnoXml(1, 0, 0));
  auto list = Push<XRAnonViewController>();
  // The outcome of the wait is dropped because the next line checks the same condition and reports
  // it.
  RunUntil([&] { return !list->innerTableView()->isHidden(); });
  EXPECT_FALSE(list->innerTableView()->isHidden());
  EXPECT_EQ(0, list->currentCount());
  EXPECT_EQ(nullptr, UITestDriver::find("AlertView"));
}

// In the window: the help's last page closes it by a click, and the next click lands on the
// panel's rows beneath, which opens the announcement list.
TEST_F(CmsTest, OnceTheHelpIsClosedAClickReachesThePanelBeneath) {
  auto guide = View::make<Window>();
  // The panel gets its windows through callbacks. The guide window is a local captured by
  // reference, so it must live as long as the panel uses it.
  ZezizeAnnoKVViewController::setAppWindows([this] { return window_.get(); }, [&guide] { return guide.get(); });
  auto panel = Push<ZezizeAnnoKVViewController>();
  panel->viewDidAppear(false);
  UITestDriver::settle();
  // Events enter here as they would from the desktop, so the choice of window and view under the
  // pointer is part of the test.
  DesktopInput input(1);
  auto click = [&input](Point p) {
    // A click is a press and a release at the same point.
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = static_cast<int>(p.x);
      e.button.y = static_cast<int>(p.y);
      input.handle(e);
    }
  };
  panel->didSelectRowAtIndexPath(*panel->innerTableView(), IndexPath::forRow(0, 0));
  ASSERT_EQ(guide.get(), panel->helpView()->superview());
  ScrollView* pages = panel->helpView()->innerScrollView();
  // Page k begins k widths from the left, so the last page is at kPageCount - 1 widths.
  pages->setContentOffset(Point(pages->bounds().width() * (KVHelpView::kPageCount - 1), 0));
  UITestDriver::settle();
  click(Point(160, 300));  // the last page's close button
  UITestDriver::advance(1);
  ASSERT_EQ(nullptr, panel->helpView()->superview());

  // The reply is set before the click, since the list that the click opens loads at once.
  cms_.SetReply("nuvracms/sysAnno-index", AnnoXml(1, 3, 3));
  TableView* rows = panel->innerTableView();
  const Rect second = rows->rectForRowAtIndexPath(IndexPath::forRow(1, 0));
  // The row's rectangle is in the table's coordinates, while an event needs window coordinates,
  // which a null target view gives.
  click(rows->convertPointTo(second.center(), nullptr));
  UITestDriver::advance(1);
  EXPECT_NE(nullptr, dynamic_cast<ZezizeNewAnnoViewController*>(nav_->topViewController()))
      << "the click reached the row beneath";
  // The panel has to be on top again before its help can be opened a second time.
  nav_->popViewController(false);
  UITestDriver::advance(1);

  // Escape closes it from its first page, and then belongs to the screen again.
  panel->didSelectRowAtIndexPath(*panel->innerTableView(), IndexPath::forRow(0, 0));
  ASSERT_EQ(guide.get(), panel->helpView()->superview());
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  // True means the key was taken by the help, so it goes no further.
  EXPECT_TRUE(input.handle(escape));
  UITestDriver::advance(1);
  EXPECT_EQ(nullptr, panel->helpView()->superview());
  EXPECT_FALSE(nav_->isNavigationBarHidden());
}

TEST_F(CmsTest, PanelOpensHelpAboveTheStatusBarAndTheList) {
  auto guide = View::make<Window>();
  ZezizeAnnoKVViewController::setAppWindows([this] { return window_.get(); }, [&guide] { return guide.get(); });
  auto panel = Push<ZezizeAnnoKVViewController>();
  panel->viewDidAppear(false);
  UITestDriver::settle();
  panel->didSelectRowAtIndexPath(*panel->innerTableView(), IndexPath::forRow(0, 0));
  // One level above the status bar lets the help cover it as well.
  EXPECT_EQ(Window::kLevelStatusBar + 1, guide->windowLevel());
  EXPECT_TRUE(guide->isKeyWindow());
  EXPECT_EQ(guide.get(), panel->helpView()->superview());
  EXPECT_TRUE(nav_->isNavigationBarHidden());
  panel->closeHelpView();
  // Closing undoes what opening changed: window level, key window, the overlay's parent and the
  // hidden navigation bar.
  EXPECT_EQ(Window::kLevelNormal, guide->windowLevel());
  EXPECT_TRUE(window_->isKeyWindow());
  EXPECT_EQ(nullptr, panel->helpView()->superview());
  EXPECT_FALSE(nav_->isNavigationBarHidden());

  cms_.SetReply("nuvracms/sysAnno-index", AnnoXml(1, 3, 3));
  panel->didSelectRowAtIndexPath(*panel->innerTableView(), IndexPath::forRow(1, 0));
  UITestDriver::advance(1);
  auto* list = dynamic_cast<ZezizeNewAnnoViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, list);
  EXPECT_EQ("公告通知", list->title());
  EXPECT_TRUE(WaitRows(*list, 3));
}

TEST_F(CmsTest, AnnouncementPageStaysOnTheEndpointsHost) {
  std::vector<std::string> asked;
  // The loader notes each address and answers before it returns, so no network is involved and the
  // page load ends without waiting.
  WebView::setDefaultPageLoader([&asked](const std::string& url, WebView::PageDone done) {
    asked.push_back(url);
    done({200, "<html><a href='https://elsewhere.example/x'>x</a></html>", ""});
    return std::function<void()>();
  });
  auto page = ViewController::make<ZezizeNewAnnoDetailViewController>();
  page->setBookid("7 &x");
  nav_ = std::make_shared<NavigationController>(page);
  window_->setRootViewController(nav_);
  UITestDriver::settle();
  RunLoop::Main().RunFor(0.1);
  ASSERT_EQ(1u, asked.size());
  // The space and the ampersand of the id arrive as %20 and %26; a bare ampersand would cut the id
  // to "7 " and begin another parameter.
  EXPECT_EQ(cms_.BaseUrl() + "/index.php?g=Api&m=sysAnno&a=getAnno&p=7%20%26x", asked[0]);
  EXPECT_FALSE(page->activityView()->isAnimating());
  struct Case { const char* name; std::string href; bool followed; };
  const Case kCases[] = {
      {"another host", "https://elsewhere.example/x", false},
      {"a user part naming another host", "http://127.0.0.1@elsewhere.example/", false},
      {"a script", "javascript:alert(1)", false},
      {"a file", "file:///etc/passwd", false},
      {"the same host", cms_.BaseUrl() + "/index.php?g=Api&m=sysAnno&a=getAnno&p=8", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.followed, page->innerWebView()->clickLink(c.href));
  }
}

TEST_F(CmsTest, NewBookRowsAlternateAndOpenTheirDetailOnce) {
  ServeBooks(4);
  auto list = Push<XRNewBooksViewController>();
  ASSERT_TRUE(WaitCount(*list, 4));
  struct Row { const char* name; int row; Color colour; };
  // Even rows are white and odd rows take the shared tint, so three neighbouring rows show the
  // alternation.
  const Row kRows[] = {{"row 0", 0, Color::whiteColor()},
                       {"row 1", 1, CMSTableFetchDatasViewController::OddRowColor()},
                       {"row 2", 2, Color::whiteColor()}};
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    auto* cell = dynamic_cast<bookItemCell*>(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(r.row, 0)));
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(r.colour, cell->contentView()->backgroundColor());
    EXPECT_TRUE(cell->downloadButton()->isHidden());
  }
  auto* cell = dynamic_cast<bookItemCell*>(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
  // The button is hidden in these rows, so the cell's callback is called directly to open the
  // detail.
  list->cellStartRead(*cell);
  UITestDriver::advance(1);
  auto* detail = dynamic_cast<CMSBookDetailViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, detail);
  EXPECT_EQ(cell->title(), detail->title());
  ASSERT_TRUE(RunUntil([&] { return !detail->activityView()->isAnimating(); }));
  UITestDriver::settle();
  // One request for one opening; a second load of the same detail would raise this to 2.
  EXPECT_EQ(1, CmsAsked("newBookRemond", "getBook"));
  EXPECT_EQ("M0301", cms_.LastRequest().Param("id"));
}

TEST_F(CmsTest, DetailShowsItsTextsWithAndWithoutACachedCover) {
  struct Case { const char* name; bool cached; };
  const Case kCases[] = {{"no cached cover", false}, {"cached cover", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The folder is removed in both cases, so a cover left by an earlier test cannot pass for the
    // cached one.
    PLOV_CommonStuff::removeDir(BookCoverFolder());
    if (c.cached) {
      ASSERT_TRUE(PLOV_CommonStuff::createDir(BookCoverFolder()));
      // The temporary stream closes at the end of this statement, so the file is complete before
      // the screen looks for it.
      std::ofstream(BookCoverPath("M0301"), std::ios::binary) << MakeJpegCover(60, 80, 3);
    }
    auto detail = ViewController::make<CMSBookDetailViewController>();
    detail->setMetaid("M0301");
    nav_ = std::make_shared<NavigationController>(detail);
    window_->setRootViewController(nav_);
    UITestDriver::settle();
    ASSERT_TRUE(RunUntil([&] { return !detail->activityView()->isAnimating(); }));
    EXPECT_EQ("新书", detail->tilteLabel()->text());
    EXPECT_EQ("978-7-0000-0301", detail->publisherISBN()->text());
    // The summary is shown with eight blanks in front as its first-line indent.
    EXPECT_EQ("        新书摘要", detail->detailTextView()->text());
    // Without a file the default picture stays; with one, some other image must have taken its
    // place.
    EXPECT_EQ(c.cached, detail->coverImageView()->image() != Image::named("defaultBookCover.jpg"));
  }
}

TEST_F(CmsTest, PlainNewBooksCarryNoButtonAndATapOpensNothing) {
  ServeBooks(4);
  auto list = Push<ZezizeNewBooksViewController>();
  ASSERT_TRUE(WaitRows(*list, 4));
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    auto* cell = dynamic_cast<bookItemCell*>(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
    ASSERT_NE(nullptr, cell);
    EXPECT_TRUE(cell->downloadButton()->isHidden());
  }
  auto* cell = dynamic_cast<bookItemCell*>(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
  cell->handleClickBook();
  UITestDriver::advance(1);
  // Only the root is left on the stack, so the tap pushed no detail.
  EXPECT_EQ(1u, nav_->viewControllers().size());
}

}  // namespace
}  // namespace qx::test

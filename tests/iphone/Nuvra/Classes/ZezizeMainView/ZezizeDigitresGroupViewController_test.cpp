// The resource groups against the loopback platform: rows capped by the groups carried, a
// group opened with its books asked by id, the first load waiting for a sign-on still under
// way, the retry after a failed load, the resource page's icons, and the list's picture.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDigitresGroupViewController.h"

#include <cstdlib>

#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDigitresGroupDetailViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeResourceViewController.h"
#include "platform/dispatch/dispatch.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

// The total is given apart from the groups so that a reply can claim more or fewer than it
// carries. Names and ids go in unescaped, so they must not contain XML special characters such as
// & or <.
std::string GroupsXml(int total, const std::vector<std::pair<std::string, std::string>>& groups) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Result Code=\"0\"><TotalCount>" +
                    std::to_string(total) + "</TotalCount><Records>";
  for (const auto& g : groups) {
    xml += "<Record><ResGroupName>" + g.first + "</ResGroupName><DigitResGroupID>" + g.second +
           "</DigitResGroupID></Record>";
  }
  return xml + "</Records></Result>";
}

// Shows the group list as the root screen, or embeds it by hand where a test needs that, and
// counts requests by api name to prove when the list asks and when it does not.
class GroupTest : public LibraryTest {
 protected:
  std::shared_ptr<ZezizeDigitresGroupViewController> Show() {
    auto groups = std::make_shared<ZezizeDigitresGroupViewController>();
    nav_ = std::make_shared<NavigationController>(groups);
    nav_->navigationBar()->setTranslucent(false);
    window_->setRootViewController(nav_);
    UITestDriver::settle();
    return groups;
  }
  // Waits for both signs, since the indicator may be still before a load begins and the row count
  // alone does not say that loading is over. The layout settles even after a timeout, so callers
  // must check the result.
  bool WaitGroups(ZezizeDigitresGroupViewController& groups, int rows) {
    bool ok = RunUntil([&] {
      return !groups.activityView()->isAnimating() && groups.innerTableView()->numberOfRowsInSection(0) == rows;
    });
    UITestDriver::settle();
    return ok;
  }
  // Gives null when no choice view appears in time and also when the front one is not an alert, so
  // callers assert on it before use.
  AlertView* WaitAlert() {
    if (!RunUntil([] { return !ModalChoiceView::visible().empty(); })) return nullptr;
    return dynamic_cast<AlertView*>(ModalChoiceView::visible().front());
  }
  int Asked(const std::string& api) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const RecordedRequest& r : platform_.Requests()) n += r.Param("api") == api;
    return n;
  }
};

TEST_F(GroupTest, RowsAreCappedByTheGroupsCarried) {
  struct Case { const char* name; int total; int carried; int rows; };
  // The row count is the smaller of the two numbers: a total of 9 with 4 groups gives 4 rows, and
  // a total of 2 with 4 groups gives 2.
  const Case kCases[] = {
      {"total above the groups carried", 9, 4, 4},
      {"total below the groups carried", 2, 4, 2},
      {"total equal", 3, 3, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> groups;
    // The names carry their position, so the last row's text shows which group it came from: with
    // 2 rows it must read "组 2", although 4 were sent.
    for (int i = 1; i <= c.carried; ++i) groups.push_back({"组 " + std::to_string(i), std::to_string(i)});
    platform_.SetReply("nuvra/getdigitresgroup", GroupsXml(c.total, groups));
    auto list = Show();
    ASSERT_TRUE(WaitGroups(*list, c.rows));
    // Only the rows are capped; the total keeps the number the reply gave.
    EXPECT_EQ(c.total, list->totalCount());
    EXPECT_FALSE(list->innerTableView()->isHidden());
    TableViewCell* last = list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(c.rows - 1, 0));
    ASSERT_NE(nullptr, last);
    EXPECT_EQ("组 " + std::to_string(c.rows), last->textLabel()->text());
    EXPECT_EQ(60, list->innerTableView()->rectForRowAtIndexPath(IndexPath::forRow(0, 0)).size.height);
    // Takes this case's screen off the window before the next one is shown, so each case starts
    // with a fresh list and its own single request.
    window_->setRootViewController(nullptr);
    UITestDriver::settle();
  }
  EXPECT_EQ(3, Asked("getdigitresgroup")) << "one request per screen";
}

TEST_F(GroupTest, AGroupOpensItsBooksByIdAndIdZeroOpensNothing) {
  // The first group has id 0 and the second a usable id, so one list covers both outcomes of a
  // tap.
  platform_.SetReply("nuvra/getdigitresgroup", GroupsXml(2, {{"不可开", "0"}, {"文学", "7"}}));
  platform_.SetReply("nuvra/metadatasearch", PageXml(1, 10, 10));
  auto list = Show();
  ASSERT_TRUE(WaitGroups(*list, 2));
  EXPECT_TRUE(list->navigationItem().hidesBackButton());
  EXPECT_EQ(nullptr, list->navigationItem().leftBarButtonItem());

  UITestDriver::tap(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
  // Leaves enough time for a push to finish, so that a screen opened by mistake would be on top
  // when it is checked.
  UITestDriver::advance(0.5);
  EXPECT_EQ(list.get(), nav_->topViewController()) << "a group with id 0 opens nothing";

  UITestDriver::tap(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 0)));
  UITestDriver::advance(0.5);
  auto* books = dynamic_cast<ZezizeDigitresGroupDetailViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, books);
  EXPECT_EQ("文学", books->title());
  // The id arrives as text in the reply and is held as a number, then goes out again as
  // digitresgroupid=7 in the query.
  EXPECT_EQ(7, books->groupID());
  EXPECT_TRUE(books->hidesBottomBarWhenPushed());
  ASSERT_TRUE(WaitRows(*books, 10));
  RecordedRequest asked = LastApi("metadatasearch");
  EXPECT_NE(std::string::npos, asked.query.find("digitresgroupid=7")) << asked.query;
  EXPECT_EQ("1", asked.Param("page"));
  EXPECT_EQ("0", asked.Param("type"));
  ASSERT_NE(nullptr, books->navigationItem().leftBarButtonItem());
  EXPECT_EQ(books->view()->bounds(), books->innerTableView()->frame());
  // All 10 of 10 books are loaded, so pulling past the end must not ask for page 2.
  PullPastEnd(*books);
  RunLoop::Main().RunFor(0.2);
  EXPECT_EQ(1, Asked("metadatasearch")) << "a group of 10 books is one page";
  books->navigationItem().leftBarButtonItem()->trigger();
  UITestDriver::advance(1);
  EXPECT_EQ(list.get(), nav_->topViewController());
}

TEST_F(GroupTest, AnEmbeddedListPushesOnTheNavigationItWasGiven) {
  platform_.SetReply("nuvra/getdigitresgroup", GroupsXml(1, {{"历史", "12"}}));
  platform_.SetReply("nuvra/metadatasearch", PageXml(1, 1, 1));
  auto host = std::make_shared<ViewController>();
  nav_ = std::make_shared<NavigationController>(host);
  window_->setRootViewController(nav_);
  UITestDriver::settle();
  auto list = std::make_shared<ZezizeDigitresGroupViewController>();
  list->initWithViewFrame(Rect(0, 44, 320, Screen::bounds().size.height - 156));
  // The embedded list is not on the navigation stack itself, so this is the controller it has to
  // push on.
  list->setCurrentNavigationController(nav_.get());
  host->view()->addSubview(list->viewPtr());
  // The host only takes the view, so the test reports the appearance itself; this is what starts
  // the load.
  list->viewDidAppear(true);
  ASSERT_TRUE(WaitGroups(*list, 1));
  EXPECT_TRUE(list->isAppear());
  list->didSelectRowAtIndexPath(*list->innerTableView(), IndexPath::forRow(0, 0));
  UITestDriver::advance(1);
  auto* books = dynamic_cast<ZezizeDigitresGroupDetailViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, books);
  EXPECT_EQ("历史", books->title());
  // Going away and coming back must keep the loaded groups and send no second request.
  list->viewDidDisappear(false);
  list->viewDidAppear(false);
  RunLoop::Main().RunFor(0.2);
  EXPECT_EQ(1, Asked("getdigitresgroup")) << "the groups are asked once";
}

TEST_F(GroupTest, AFailedOrEmptyLoadOffersTheRetry) {
  struct Case { const char* name; std::function<void(TestServer&)> arm; };
  // The table's functions take the server as an argument and so capture nothing from the test.
  const Case kCases[] = {
      {"server error", [](TestServer& s) { s.FailCommand("nuvra/getdigitresgroup", Fault::Status(500)); }},
      {"no groups", [](TestServer& s) { s.QueueReply("nuvra/getdigitresgroup", GroupsXml(0, {})); }},
      {"not XML", [](TestServer& s) { s.QueueReply("nuvra/getdigitresgroup", "<Result"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clears the earlier cases' requests, so the count of 2 below stands for this case's failed
    // load and its retry.
    platform_.ClearRequests();
    // The good reply is set first and the case's failure is armed over it. The failure is spent on
    // the first request, so the retry reaches the good reply and shows 1 row.
    platform_.SetReply("nuvra/getdigitresgroup", GroupsXml(1, {{"文学", "7"}}));
    c.arm(platform_);
    auto list = Show();
    AlertView* alert = WaitAlert();
    ASSERT_NE(nullptr, alert);
    EXPECT_EQ("温馨提示", alert->title());
    EXPECT_EQ("数据加载失败", alert->message());
    EXPECT_EQ("再试一次?", alert->buttonTitleAtIndex(0));
    EXPECT_EQ("取消", alert->buttonTitleAtIndex(1));
    // The table stays hidden until a load brings groups, so no empty list shows behind the alert.
    EXPECT_TRUE(list->innerTableView()->isHidden());
    // Button 0 is the retry and button 1 the cancel, as the titles above confirm.
    alert->clickButtonAtIndex(0);
    ASSERT_TRUE(WaitGroups(*list, 1));
    EXPECT_EQ(2, Asked("getdigitresgroup"));
    EXPECT_EQ(1u, list->items().size());
    window_->setRootViewController(nullptr);
    UITestDriver::settle();
  }
}

TEST_F(GroupTest, OpenedDuringASlowSignOnItAsksWithTheNewToken) {
  platform_.SetReply("nuvra/getdigitresgroup", GroupsXml(1, {{"文学", "7"}}));
  // The delay keeps the sign-on open long enough for the list to appear in the middle of it.
  platform_.FailCommand("nuvra/singlelogin", Fault::Delay(400));
  NuvraPlatform* platform = NuvraPlatform::sharePlatform();
  bool signedIn = false;
  // ssoLogin returns its result directly and so holds its thread until the reply is in; it runs on
  // a queue of its own to leave the main thread free for the screen. The flag is written back on
  // the main thread, where the test reads it, so it needs no lock.
  dispatch::Async(dispatch::CreateConcurrentQueue("test.signon"), [&signedIn, platform] {
    NUvraplatUser user;
    user.username = "employee";
    bool ok = platform->ssoLogin(&user);
    dispatch::AsyncMain([&signedIn, ok] { signedIn = ok; });
  });
  // The list may open only once the sign-on request has reached the server. Without this wait the
  // list could load before the sign-on began, and the test would prove nothing about waiting.
  ASSERT_TRUE(platform_.WaitForRequests(1, std::chrono::seconds(10)));
  ASSERT_TRUE(platform->isSigningOn());
  auto list = Show();
  ASSERT_TRUE(WaitGroups(*list, 1));
  EXPECT_TRUE(signedIn);
  RecordedRequest asked = LastApi("getdigitresgroup");
  // The token comes from the sign-on reply, so its presence shows that the groups were asked after
  // the sign-on had finished.
  EXPECT_EQ("SSO-TOKEN-7f3a", asked.Param("token"));
  EXPECT_EQ(1, Asked("getdigitresgroup")) << "no request went out without the token";
  EXPECT_FALSE(platform->isSigningOn());
}

TEST_F(GroupTest, AFailedSignOnStillLetsTheGroupsLoad) {
  platform_.SetReply("nuvra/getdigitresgroup", GroupsXml(1, {{"文学", "7"}}));
  Fault refused = Fault::Status(500);
  // The refusal comes late, so the list opens while the sign-on is still under way and has to be
  // released by a failure instead of a success.
  refused.delay_ms = 300;
  platform_.FailCommand("nuvra/singlelogin", refused);
  NuvraPlatform* platform = NuvraPlatform::sharePlatform();
  dispatch::Async(dispatch::CreateConcurrentQueue("test.signon"), [platform] {
    NUvraplatUser user;
    user.username = "employee";
    platform->ssoLogin(&user);
  });
  ASSERT_TRUE(platform_.WaitForRequests(1, std::chrono::seconds(10)));
  auto list = Show();
  ASSERT_TRUE(WaitGroups(*list, 1));
  // With no token gained, the request still goes out and its token parameter is empty.
  EXPECT_EQ("", LastApi("getdigitresgroup").Param("token"));
}

TEST_F(GroupTest, TheResourcePageOpensTheOnlineGroups) {
  platform_.SetReply("nuvra/getdigitresgroup", GroupsXml(1, {{"文学", "7"}}));
  auto page = std::make_shared<ZezizeResourceViewController>();
  nav_ = std::make_shared<NavigationController>(page);
  window_->setRootViewController(nav_);
  UITestDriver::settle();
  std::vector<KVButton*> icons;
  // Picks the icons out of the page's subviews in the order they were added; the count is asserted
  // before the loop below indexes them.
  for (const ViewPtr& v : page->view()->subviews()) {
    if (auto* b = dynamic_cast<KVButton*>(v.get())) icons.push_back(b);
  }
  ASSERT_EQ(2u, icons.size());
  struct Case { const char* name; double x; const char* link; };
  const Case kCases[] = {{"own resources", 30, "icon_owngroup"}, {"online groups", 135, "onlinegroup"}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_EQ(Rect(kCases[i].x, 90, 50, 61), icons[i]->frame());
    EXPECT_EQ("", icons[i]->currentTitle());
    ASSERT_NE(nullptr, icons[i]->backgroundImageForState(StateNormal)) << "the bundle has the icon";
    EXPECT_EQ(Size(50, 61), icons[i]->backgroundImageForState(StateNormal)->size());
    // The cast throws if the button carries another type. The item is copied out because looking
    // up a key with [] needs a map that may change.
    auto item = std::any_cast<ZezizeResourceViewController::Item>(icons[i]->userInfo());
    EXPECT_EQ(kCases[i].link, item["link"]);
  }
  // A second appearance must not add another pair of icons, so the buttons are counted again
  // afterwards.
  page->viewDidAppear(false);
  size_t after = 0;
  for (const ViewPtr& v : page->view()->subviews()) after += dynamic_cast<KVButton*>(v.get()) != nullptr;
  EXPECT_EQ(2u, after) << "the icons are built once";

  UITestDriver::tap(icons[0]);
  UITestDriver::advance(1);
  EXPECT_EQ(page.get(), nav_->topViewController()) << "the own resources open nothing";
  UITestDriver::tap(icons[1]);
  UITestDriver::advance(1);
  auto* groups = dynamic_cast<ZezizeDigitresGroupViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, groups);
  EXPECT_EQ("电子资源库", groups->title());
  ASSERT_TRUE(WaitGroups(*groups, 1));
}

TEST_F(GroupTest, TheGroupListMatchesItsPicture) {
  // The total says 5 while 4 groups are carried, so the picture shows the capped list of 4 rows.
  platform_.SetReply("nuvra/getdigitresgroup",
                     GroupsXml(5, {{"文学", "1"}, {"历史", "2"}, {"计算机与信息技术", "3"}, {"经济管理", "4"}}));
  auto list = Show();
  list->setTitle("书城");
  ASSERT_TRUE(WaitGroups(*list, 4));
  UITestDriver::settle();
  const std::string golden = SourceDir() + "/tests/golden/library_groups.png";
  // With QX_UPDATE_GOLDEN set to 1 the stored picture is rewritten from the current screen first,
  // and the comparison below then runs against that new picture. With any other value, or none,
  // the stored picture is only read.
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(RenderViewToPng(*nav_->view(), golden, 1));
  }
  // The fresh rendering goes to a temporary folder, so an ordinary run leaves the source tree
  // unchanged.
  TempDir dir;
  ASSERT_TRUE(RenderViewToPng(*nav_->view(), dir / "now.png", 1));
  PngDiff d = ComparePng(dir / "now.png", golden, 40);
  EXPECT_TRUE(d.ok(0.005)) << d.error << " differing=" << d.differing << " of " << d.total;
}

}  // namespace
}  // namespace qx::test

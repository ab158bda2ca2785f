// The column list against the loopback server: the cache shown at once on the first load, a
// pull asking the server only, a pull while busy asking again, the training class command,
// which columns load, result codes, and the shake it asks on behalf of its page.
#include "iphone/Classes/QXBrowserView.h"

#include "iphone/Classes/QXShakeListController.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowser.h"
#include "tests/iphone/Classes/browsetest.h"

namespace {

using browsetest::BrowseTest;
using liststest::L;
using qx::ui::UITestDriver;

// Puts a column list into a host screen, lets it load from a scripted server, and checks both what
// was asked (request count, command, parameters) and what the table then shows. Make builds the
// list, a refresh or load call starts the request, and Answered waits until the server has counted
// enough requests and the handler is idle. Faults and replies must be set before the call that
// triggers them. The shake tests pass in a sender whose counter tells how often the list reported
// back.
struct Sender : QXShakeSender {
  void shakeDown() override { ++downs; }
  int downs = 0;
};

class BrowserViewTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    ASSERT_TRUE(LoadTree());
    // Cleared after the tree is loaded, so that requests made while loading it do not enter the
    // tests' counts.
    server_.ClearRequests();
  }
  /// A list in the host screen for column `pos` of "course".
  std::shared_ptr<QXBrowserView> Make(int pos) {
    auto v = qx::ui::View::make<QXBrowserView>(qx::ui::Rect(0, 0, 320, 331));
    host_->view()->addSubview(v);
    v->setFlag("course");
    v->setCurrentPos(pos);
    v->setNavigationControllerDelegate(host_.get());
    return v;
  }
  // `requests` is the total since the last clear, not the number of new ones, so a second load in
  // the same test passes 2. The count alone is not enough: a request is counted before its answer
  // has been taken in, so the handler must also be idle. A list that has not asked yet has no
  // handler, hence the null check.
  bool Answered(QXBrowserView* v, size_t requests) {
    return Wait([&] {
      return server_.RequestCount() >= requests && v->Contenthandler() && !v->Contenthandler()->IsRunning();
    });
  }
  static int Rows(QXBrowserView* v) { return v->tableviewlist()->numberOfRowsInSection(0); }
};

TEST_F(BrowserViewTest, FirstLoadShowsTheCacheAtOnceAndAsksTheServer) {
  auto first = Make(0);
  // This load also leaves behind the cached rows that the second list relies on.
  first->automaticRefreshUseCache(true);
  ASSERT_TRUE(Answered(first.get(), 1));
  EXPECT_EQ("210", server_.LastRequest().Command());
  EXPECT_EQ("course", server_.LastRequest().Param("flag"));
  EXPECT_EQ("21", server_.LastRequest().Param("categoryid"));
  EXPECT_EQ(3, Rows(first.get()));
  EXPECT_FALSE(first->isUseCache()) << "cleared after the load";

  // A new list of the same column: the cached rows show before the server answers.
  server_.FailCommand("210", qx::test::Fault::Delay(300));
  auto cached = Make(0);
  cached->automaticRefreshUseCache(true);
  Settle();
  ASSERT_NE(nullptr, cached->Contenthandler());
  EXPECT_TRUE(cached->Contenthandler()->IsRunning());
  // The answer is still held back by the 300 ms delay, so these three rows cannot be the server's.
  EXPECT_EQ(3, Rows(cached.get())) << "from the cache";
  ASSERT_TRUE(Answered(cached.get(), 2));
  EXPECT_EQ(2u, Count("210"));

  // A pull asks the server only: nothing shows until it answers.
  server_.FailCommand("210", qx::test::Fault::Delay(300));
  auto pulled = Make(0);
  pulled->RefreshList();
  // The cache holds three rows by now, yet a pull leaves the table empty until the answer arrives.
  EXPECT_EQ(0, Rows(pulled.get()));
  ASSERT_TRUE(Answered(pulled.get(), 3));
  EXPECT_EQ(3, Rows(pulled.get()));
}

TEST_F(BrowserViewTest, APullWhileBusyCancelsAndAsksAgain) {
  auto v = Make(1);
  server_.FailCommand("210", qx::test::Fault::Delay(400));
  v->RefreshList();
  ASSERT_TRUE(v->Contenthandler()->IsRunning());
  // The first request must have reached the server before the second pull. Otherwise it could be
  // cancelled unsent and the count would stay at 1.
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(5))) << "held by the server";
  v->RefreshList();
  ASSERT_TRUE(server_.WaitForRequests(2, std::chrono::seconds(5)));
  ASSERT_TRUE(Answered(v.get(), 2));
  EXPECT_EQ(2u, Count("210"));
  EXPECT_EQ("22", server_.LastRequest().Param("categoryid"));
  EXPECT_EQ(3, Rows(v.get()));
}

TEST_F(BrowserViewTest, WhichColumnsAsk) {
  struct Case { const char* name; int pos; const char* train; const char* command; const char* id; };
  // A null command means that no request may go out. The last case uses the same position as the
  // first, but its train id changes the command from 210 to 2124 and takes the column's place in
  // "categoryid".
  const Case kCases[] = {
      {"first column", 0, "", "210", "21"},
      {"subscribed column after the divider", 3, "", "210", "24"},
      {"beyond the subscribed columns", 4, "", nullptr, nullptr},
      {"a negative column", -1, "", nullptr, nullptr},
      {"training class", 0, "t-7", "2124", "t-7"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    auto v = Make(c.pos);
    v->setTrainID(c.train);
    v->RefreshList();
    Settle();
    if (!c.command) {
      // There is no event to wait for when nothing is sent, so some time passes before the count
      // is compared with zero. The handler must not even have been created.
      UITestDriver::advance(1);
      EXPECT_EQ(0u, server_.RequestCount());
      EXPECT_EQ(nullptr, v->Contenthandler());
      continue;
    }
    ASSERT_TRUE(Answered(v.get(), 1));
    EXPECT_EQ(c.command, server_.LastRequest().Command());
    EXPECT_EQ(c.id, server_.LastRequest().Param("categoryid"));
  }
}

TEST_F(BrowserViewTest, LoadWithoutRefreshOnAListWithItsHandlerChangesNothing) {
  auto v = Make(0);
  v->LoadData("course", true);
  ASSERT_TRUE(Answered(v.get(), 1));
  // With the handler in place and no refresh asked for, the call is ignored as a whole: neither
  // the flag nor the request count moves.
  v->LoadData("news", false);
  Settle();
  EXPECT_STREQ("course", v->flag());
  EXPECT_EQ(1u, server_.RequestCount());
  v->setFlag("课程课程课程课程");  // 24 bytes: cut at the fifth character
  // Each of these characters takes 3 bytes in UTF-8, so 15 bytes stay. The cut falls between
  // characters, never inside one.
  EXPECT_STREQ("课程课程课", v->flag());
}

TEST_F(BrowserViewTest, ResultCodes) {
  struct Case { const char* name; std::string reply; int rows; bool light; bool notice; };
  // Both cases run on one list, and their order matters: the error reply needs the three rows of
  // the first load to show that they are kept, and the empty reply then removes them.
  const Case kCases[] = {
      {"server error keeps the rows", Page(210, 0, 1, "", -1), 3, false, true},
      {"empty reply", Page(210, 0, 1, ""), 0, true, false},
  };
  auto v = Make(0);
  v->RefreshList();
  ASSERT_TRUE(Answered(v.get(), 1));
  size_t asked = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Black is not the light colour, so a match after the reply proves that this reply set it.
    v->tableviewlist()->setSeparatorColor(qx::ui::Color::black());
    UITestDriver::advance(1.5);  // the last notice is gone
    server_.SetReply("210", c.reply);
    v->RefreshList();
    ASSERT_TRUE(Answered(v.get(), ++asked));
    EXPECT_EQ(c.rows, Rows(v.get()));
    EXPECT_EQ(c.light, v->tableviewlist()->separatorColor() == QXBrowserView::SeparatorColour());
    EXPECT_EQ(c.notice, Notice() != "");
  }
  EXPECT_FALSE(v->RefreshMore()) << "no further page";
}

TEST_F(BrowserViewTest, MoreAsksForTheNextPage) {
  auto items = [](const char* prefix) {
    // Thirty items a page with a stated total of 60 makes exactly two pages.
    std::string out;
    for (int i = 0; i < 30; ++i)
      out += liststest::Rec{prefix + std::to_string(i), "course", "Course", "0", "", ""}.Xml();
    return out;
  };
  server_.QueueReply("210", Page(210, 60, 1, items("a")));
  server_.QueueReply("210", Page(210, 60, 2, items("b")));
  auto v = Make(0);
  v->RefreshList();
  ASSERT_TRUE(Answered(v.get(), 1));
  // 30 of 60 items are held here. After the second page it is 60 of 60 and HasMore turns false.
  EXPECT_TRUE(v->HasMore());
  ASSERT_TRUE(v->RefreshMore());
  ASSERT_TRUE(Answered(v.get(), 2));
  EXPECT_EQ("2", server_.LastRequest().Param("pageno"));
  EXPECT_EQ("21", server_.LastRequest().Param("categoryid"));
  EXPECT_FALSE(v->HasMore());
  EXPECT_EQ(60, v->Contenthandler()->GetItemCount());
  EXPECT_FALSE(v->RefreshMore()) << "no further page";
}

TEST_F(BrowserViewTest, AShakeAnswersItsSenderAndPushesTheResults) {
  auto v = Make(0);
  auto sender = std::make_shared<Sender>();
  // The second shake below succeeds without any reset, so this fault covers one request only.
  server_.FailCommand("213", qx::test::Fault::Status(500));
  v->loadShakeDate(sender);
  // The sender is told about a failed shake too, once for each shake.
  ASSERT_TRUE(Wait([&] { return sender->downs == 1; }));
  Settle();
  EXPECT_EQ(host_.get(), nav_->topViewController()) << "a failed shake shows nothing";
  EXPECT_EQ("", Notice());

  v->loadShakeDate(sender);
  ASSERT_TRUE(Wait([&] { return sender->downs == 2; }));
  UITestDriver::advance(1);
  auto* list = dynamic_cast<QXShakeListController*>(nav_->topViewController());
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(L("shakecourse"), list->title());
  EXPECT_TRUE(list->hidesBottomBarWhenPushed());
  EXPECT_EQ(v->shake(), list->Shake()) << "lent, not handed over";
  EXPECT_EQ(1, list->tableviewlist()->numberOfRowsInSection(0));

  // The list goes before its lender; the lender's handler still works for it.
  nav_->popViewController(false);
  UITestDriver::advance(1);
  v->loadShakeDate(sender);
  ASSERT_TRUE(Wait([&] { return sender->downs == 3; }));
}

TEST_F(BrowserViewTest, AListGoneBeforeItsShakeAnswerTellsNobody) {
  auto sender = std::make_shared<Sender>();
  {
    auto v = Make(0);
    server_.FailCommand("213", qx::test::Fault::Delay(300));
    v->loadShakeDate(sender);
    // The host view holds the list as well, so leaving the scope would not end it without this.
    v->removeFromSuperview();
  }
  UITestDriver::advance(1);
  Settle();
  EXPECT_EQ(0, sender->downs);
  EXPECT_EQ(host_.get(), nav_->topViewController());
}

}  // namespace

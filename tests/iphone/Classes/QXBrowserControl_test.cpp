// The column page: its measures on a small phone, a page without flag, the shake and the
// checks before it, refreshing on appearance except after an item it opened, the timed
// events, the pending position-course push, and pages made and dropped leaving nothing in
// the window.
#include "iphone/Classes/QXBrowserControl.h"

#include "iphone/Classes/QXShakeListController.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/browsetest.h"

namespace {

using browsetest::BrowseTest;
using liststest::L;
using qx::ui::UITestDriver;

/// A tree whose "course" category has the given children, each "id:subscribed".
std::string Tree(const std::vector<std::string>& children) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"200\" errno=\"0\">"
      "<outline id=\"2\" type=\"course\" title=\"课程\" enablesubscription=\"1\">";
  // Each entry is used whole as the id and again in the title. Subscription is not part of this
  // tree; the push test sets it afterwards on the loaded items.
  for (const std::string& c : children)
    out += "<outline id=\"" + c + "\" type=\"course\" title=\"栏目" + c + "\" enablesubscription=\"1\"/>";
  return out + "</outline></root>";
}

class BrowserControlTest : public BrowseTest {
 protected:
  // The push marks and the analytics object are shared by the whole process, so a test that leaves
  // them set would change the next one.
  void TearDown() override {
    qx::UserDefaults::Standard().Remove("OpenPush");
    qx::UserDefaults::Standard().Remove("PushType");
    qx::analytics::Analytics::Shared().Reset();
    BrowseTest::TearDown();
  }
  // Flag and position are set before anything loads the view, because loading decides from the
  // flag whether there is a list at all. The page is not pushed here.
  static std::shared_ptr<QXBrowserControl> MakePage(const char* flag, int pos = 0) {
    auto page = qx::ui::ViewController::make<QXBrowserControl>();
    page->setTitle("管理");
    page->setFlag(flag);
    page->setCurrentPos(pos);
    return page;
  }
  /// A page pushed as the top screen, its list started.
  QXBrowserControl* Show(const char* flag) {
    // page_ owns the page and the caller gets a plain pointer, which is good until the next Show
    // replaces it.
    page_ = MakePage(flag);
    page_->setNavigationControllerDelegate(page_.get());
    nav_->pushViewController(page_, false);
    Settle();
    page_->autoRefresh();
    Settle();
    return page_.get();
  }
  // Waits for the given number of requests first and then for an idle handler. Idleness alone
  // would also be true before the request has started.
  bool Answered(QXBrowserControl* p, size_t requests) {
    return Wait([&] {
      return server_.RequestCount() >= requests && p->browserview()->Contenthandler() &&
             !p->browserview()->Contenthandler()->IsRunning();
    });
  }
  std::shared_ptr<QXBrowserControl> page_;
};

TEST_F(BrowserControlTest, MeasuresOnASmallPhone) {
  // The phone size has to be chosen before the page is made, since its measures come from the
  // screen.
  qx::ui::Screen::usePhone(false);
  auto page = MakePage("course");
  page->view();
  ASSERT_NE(nullptr, page->browserview());
  EXPECT_DOUBLE_EQ(331, page->browserview()->frame().height());
  ASSERT_NE(nullptr, page->curtains());
  qx::ui::View* up = page->curtains()->upper();
  qx::ui::View* down = page->curtains()->lower();
  // On a screen 480 high each curtain covers half, 240. Open, the upper one lies just above the
  // window at -240 and the lower one just below it at 480.
  EXPECT_DOUBLE_EQ(240, up->frame().height());
  EXPECT_DOUBLE_EQ(-240, up->frame().origin.y);
  EXPECT_DOUBLE_EQ(480, down->frame().origin.y);
  ASSERT_EQ(1u, up->subviews().size());
  EXPECT_DOUBLE_EQ(97, up->subviews()[0]->frame().origin.x);
  EXPECT_DOUBLE_EQ(140, up->subviews()[0]->frame().origin.y);
  EXPECT_DOUBLE_EQ(97, down->subviews()[0]->frame().origin.x);
  EXPECT_EQ(window_.get(), up->superview()) << "over the whole window";
}

// The view loads but has neither list nor curtains, so refreshing, scrolling and reloading must
// all cope with their absence and send nothing.
TEST_F(BrowserControlTest, APageWithoutFlagShowsNothing) {
  auto page = MakePage("");
  page->view();
  EXPECT_EQ(nullptr, page->browserview());
  EXPECT_EQ(nullptr, page->curtains());
  page->autoRefresh();
  page->scrollToTop();
  page->reloadTableViewList();
  Settle();
  EXPECT_EQ(0u, server_.RequestCount());
}

TEST_F(BrowserControlTest, SettersKeepTheirBounds) {
  auto page = MakePage("course", 2);
  page->setCurrentPos(-1);
  EXPECT_EQ(2, page->currentPos());
  page->setFlag("学习学习学习");  // 18 bytes
  // A character here takes three bytes in UTF-8. Five of the six are kept, 15 bytes, so the cut
  // falls between characters and does not split one.
  EXPECT_STREQ("学习学习学", page->flag());
  page->setFlag(nullptr);
  EXPECT_STREQ("学习学习学", page->flag());
}

TEST_F(BrowserControlTest, OnlyALearningPageWithTheSwitchOnShakes) {
  struct Case { const char* name; const char* flag; bool on; bool shakes; };
  const Case kCases[] = {
      {"learning page", "course", true, true},
      {"news page", "news", true, false},
      {"switch off", "course", false, false},
  };
  ASSERT_TRUE(LoadTree());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Drops the page of the case before, and the shake list it may have opened, so the top screen
    // checked at the end belongs to this case.
    nav_->popToRootViewController(false);
    Settle();
    QXSettings::GetInstance()->SetShake(c.on ? 1 : 0);
    QXBrowserControl* p = Show(c.flag);
    p->becomeMotionResponder();
    server_.ClearRequests();
    QXSystemSound::ClearRecord();
    // Holding the answer back for 300 ms keeps the first shake under way long enough to try a
    // second one.
    server_.FailCommand("213", qx::test::Fault::Delay(300));
    Shake();
    UITestDriver::advance(QXShakeCurtains::kDuration);
    const double h = QXShakeCurtains::Height();
    // Closed, the curtains meet in the middle. With h = 480 the upper one moves from -240 to 0 and
    // the lower one from 480 to 240; a page that does not shake leaves them at -240 and 480.
    EXPECT_EQ(c.shakes ? 0 : -h / 2, p->curtains()->upper()->frame().origin.y);
    EXPECT_EQ(c.shakes ? h / 2 : h, p->curtains()->lower()->frame().origin.y);
    if (!c.shakes) {
      UITestDriver::advance(QXShakeCurtains::kResetDelay + 0.01);
      EXPECT_TRUE(QXSystemSound::Record().empty());
      EXPECT_EQ(0u, Count("213"));
      // The delay was not used up in this case and would otherwise remain for the next one.
      server_.ClearFaults();
      continue;
    }
    UITestDriver::advance(0.01);
    p->reset();  // what the scheduled reset does, before the loop runs into the answer
    EXPECT_EQ(BrowseTest::OneShake(), QXSystemSound::Record());
    EXPECT_FALSE(p->isShakeReady());
    Shake();  // under way: nothing
    UITestDriver::advance(QXShakeCurtains::kDuration / 2);
    // Halfway through a closing the upper curtain would already have moved, so finding it at its
    // open place shows that the second shake was ignored.
    EXPECT_EQ(-h / 2, p->curtains()->upper()->frame().origin.y);
    ASSERT_TRUE(Wait([p] { return p->isShakeReady(); }));
    UITestDriver::advance(1);
    // Two shakes, one request. The answer's list is then on top and holds the same shake object as
    // the page.
    EXPECT_EQ(1u, Count("213"));
    auto* list = dynamic_cast<QXShakeListController*>(nav_->topViewController());
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(p->browserview()->shake(), list->Shake());
  }
}

TEST_F(BrowserControlTest, AppearingRefreshesExceptOnTheWayBackFromAnItem) {
  auto& analytics = qx::analytics::Analytics::Shared();
  analytics.Reset();
  ASSERT_TRUE(analytics.StartWithAppKey("key", 0));
  ASSERT_TRUE(LoadTree());
  QXBrowserControl* p = Show("course");
  ASSERT_TRUE(Answered(p, 1));
  EXPECT_EQ("21", server_.LastRequest().Param("categoryid"));
  ASSERT_EQ(3, p->browserview()->tableviewlist()->numberOfRowsInSection(0));
  // The number of list requests so far. Coming back from an item must leave it unchanged, and
  // coming back from another screen must raise it by one.
  const size_t lists = Count("210");

  // Opening an item and coming back: no new request.
  auto item = p->browserview()->CopyItem(0);
  ASSERT_NE(nullptr, item);
  p->browserview()->selItem(item.get());
  UITestDriver::advance(1);
  // Makes sure the item really opened a screen; otherwise the pop below would do nothing and the
  // unchanged count would prove nothing.
  ASSERT_NE(p, nav_->topViewController());
  nav_->popToViewController(page_.get(), false);
  Settle();
  UITestDriver::advance(1);
  EXPECT_EQ(lists, Count("210"));

  // Any other appearance asks again, the cache first.
  nav_->pushViewController(qx::ui::ViewController::make<QXViewController>(), false);
  Settle();
  nav_->popViewController(false);
  Settle();
  EXPECT_TRUE(Wait([&] { return Count("210") == lists + 1; }));
  // Leaving the page ends its third stay, so the log is read after this.
  nav_->popViewController(false);
  Settle();

  const std::string log = qx::test::ReadFile(analytics.LogPath());
  size_t pairs = 0;
  for (size_t at = log.find("LearnTime"); at != std::string::npos; at = log.find("LearnTime", at + 1)) ++pairs;
  // One timed event for each stay: before the item, between the item and the plain screen, and
  // after the plain screen. The stay after the item counts although it asked for no list.
  EXPECT_EQ(3u, pairs) << log;
  EXPECT_EQ(std::string::npos, log.find("NewsTime"));
}

TEST_F(BrowserControlTest, PositionPushPicksTheColumnAmongTheSubscribed) {
  struct Case { const char* name; std::vector<std::string> children; const char* off; int column; bool taken; };
  // The column is an index among the columns still shown: with 21, 22 and 9 and 22 taken out, 9 is
  // at 1 and not 2. Column 0 is also the starting value, so the push marks tell "first" apart from
  // the cases where nothing was picked.
  const Case kCases[] = {
      {"after a column taken out", {"21", "22", "9"}, "22", 1, true},
      {"first", {"9", "21"}, nullptr, 0, true},
      {"no position column", {"21", "22"}, nullptr, 0, false},
      {"position column taken out", {"21", "9"}, "9", 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXCategory::GetInstance()->ResetForTesting();
    ASSERT_TRUE(LoadTree(Tree(c.children)));
    QXCategoryItem* course = QXCategory::GetInstance()->GetTopItem(0);
    ASSERT_NE(nullptr, course);
    for (int i = 0; i < course->AllChildItemCount(); ++i) {
      QXCategoryItem* child = course->GetAllChildItem(i);
      // In this call 1 takes the column out and 0 keeps it.
      child->SetSubscribe(c.off && child->m_id == c.off ? 1 : 0);
    }
    qx::UserDefaults& d = qx::UserDefaults::Standard();
    // The marks must be set before the view loads, because loading is what picks the column and
    // removes them.
    d.SetString("OpenPush", "1");
    d.SetString("PushType", "position_course");
    auto page = MakePage("course");
    page->view();
    EXPECT_EQ(c.column, page->currentPos());
    EXPECT_EQ(!c.taken, d.Has("OpenPush"));
    EXPECT_EQ(!c.taken, d.Has("PushType"));
    if (c.taken) {
      server_.ClearRequests();
      page->autoRefresh();
      Settle();
      ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(5)));
      // Checks that the picked index is also used for the request and the list asked for is that
      // of column 9.
      EXPECT_EQ("9", server_.LastRequest().Param("categoryid"));
    }
  }
}

TEST_F(BrowserControlTest, ThePushWaitsForTheCategory) {
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  d.SetString("OpenPush", "1");
  d.SetString("PushType", "position_course");
  auto page = MakePage("course");
  page->view();  // no tree yet
  // Without a tree the column cannot be looked up, so the marks must survive the load; the next
  // refresh tries again and finds 9 at index 1.
  EXPECT_TRUE(d.Has("OpenPush"));
  ASSERT_TRUE(LoadTree(Tree({"21", "9"})));
  page->autoRefresh();
  EXPECT_EQ(1, page->currentPos());
  EXPECT_FALSE(d.Has("OpenPush"));
}

TEST_F(BrowserControlTest, DroppedPagesLeaveNoCurtainsBehind) {
  ASSERT_TRUE(LoadTree());
  Settle();
  // The window's tree before a page exists, compared with the one left at the end. A single
  // forgotten curtain would make the two differ.
  const std::string before = qx::ui::DumpViewTree(*window_);
  struct Sender : QXShakeSender {
    void shakeDown() override {}
  };
  auto sender = std::make_shared<Sender>();
  // One delayed answer for each of the 20 rounds, so every round drops its pages with a shake
  // request still open.
  server_.FailCommand("213", qx::test::Fault::Delay(200), 20);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::shared_ptr<QXBrowserControl>> pages;
    for (int i = 0; i < 10; ++i) {
      pages.push_back(MakePage("course", i % 4));
      pages.back()->view();
      if (i < 2) pages.back()->autoRefresh();
    }
    Settle();
    EXPECT_LT(before.size(), qx::ui::DumpViewTree(*window_).size()) << "twenty curtains in the window";
    // The first page is put into its busiest state before it is dropped: it receives motion, its
    // curtains are closing and a request is waiting. The vector releases the pages at the end of
    // the round.
    pages.front()->becomeMotionResponder();
    pages.front()->curtains()->Close(nullptr);
    pages.front()->reset();  // not closed yet: nothing
    pages.front()->browserview()->loadShakeDate(sender);
  }
  Settle();
  // Gives leftover animations and timers time to run after their pages are gone; they must not
  // touch the window.
  UITestDriver::advance(2);
  EXPECT_EQ(before, qx::ui::DumpViewTree(*window_));
  // A dropped page must also give up its place as motion responder, or the next shake would go to
  // an object that no longer exists.
  EXPECT_EQ(nullptr, qx::ui::MotionResponder::Current());
}

}  // namespace

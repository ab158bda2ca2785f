// The my-questions screen against the loopback server: the list each tab asks for, taps and
// swipes at the ends, its title, uploads keeping the tab's list, and "qarefresh" from a
// detail screen above passed on to the screen below when the user goes back.
#include "iphone/Classes/QXQListControl.h"

#include "iphone/Classes/QXQListView.h"
#include "iphone/Classes/QXQuestionDetailControl.h"
#include "iphone/Classes/QXQuestionDetailView.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXSearchHotControl.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "tests/iphone/Classes/qlisttest.h"

namespace {

using liststest::L;
using qx::ui::UITestDriver;

// Drives the my-questions screen by taps, swipes, notices and going back, and judges it mainly by
// the 910 requests that reach the server. Open pushes a fresh screen and waits for its first load
// through Loaded, which later tab changes wait on too. Request counts run on through a test, so
// the looping cases compare against a count taken just before they act. An observer collects the
// object of each refresh notice, which shows whether going back told the screen below.
class QListControlTest : public qlisttest::QListTest {
 protected:
  // The reply holds both questions of a total of 2, so no list here has a further page to ask for.
  // It stands for the whole test unless the test sets another one.
  void SetUp() override {
    QListTest::SetUp();
    server_.SetReply("910", Page(910, 2, 1, qlisttest::Questions(1, 2)));
    qx::NotificationCenter::Default().AddObserver(this, QXQListControl::kRefreshNotice,
                                                  [this](const qx::Notification& n) { heard_.push_back(n.object); });
  }
  // The observer is removed first, so a notice posted during teardown no longer reaches heard_.
  // The screen is released before the base class takes down its own setup.
  void TearDown() override {
    qx::NotificationCenter::Default().RemoveObserver(this);
    screen_.reset();
    QListTest::TearDown();
  }
  void Open() {
    screen_ = qx::ui::ViewController::make<QXQListControl>();
    screen_->setHidesBottomBarWhenPushed(true);
    nav_->pushViewController(screen_, false);
    Settle();
    // When a loop opens a second screen, the count is already past 1 and that wait passes at once;
    // waiting for the new list's handler to go idle then covers the load.
    Loaded(1);
  }
  /// The marker stops, the list asks, and its `n`th request of the test is answered.
  void Loaded(size_t n) {
    // The extra 0.1 seconds keeps the step from ending exactly on the marker's last moment.
    UITestDriver::advance(QXQListControl::kMarkerSeconds + 0.1);
    Settle();
    ASSERT_TRUE(Wait([&] { return Count("910") >= n; }));
    ASSERT_TRUE(Idle(screen_->qlistview()->qalist()));
  }
  // Gives an empty string when nothing was sent, so a comparison fails plainly instead of reading
  // the back of an empty vector.
  std::string LastFlag() {
    const auto sent = Of("910");
    return sent.empty() ? "" : sent.back().Param("flag");
  }
  qx::ui::Button* Tab(int n) {
    return n == 0 ? screen_->firbtn.get() : n == 1 ? screen_->secbtn.get() : screen_->thrbtn.get();
  }

  std::shared_ptr<QXQListControl> screen_;
  // Addresses of the notices' objects, kept for comparison and not dereferenced.
  std::vector<const void*> heard_;
};

TEST_F(QListControlTest, EachTabAsksForItsList) {
  struct Case {
    const char* name;
    int tab;
    const char* flag;
    const char* titleKey;
  };
  // The first tab comes last because it is already selected after Open, and tapping it then would
  // ask for nothing.
  const Case kCases[] = {
      {"my answers", 1, "myanswer", "answer"},
      {"my follows", 2, "mypv", "attention"},
      {"my questions again", 0, "myquestion", "askquestion"},
  };
  Open();
  EXPECT_EQ(LastFlag(), "myquestion");
  EXPECT_EQ(screen_->title(), L("my") + L("askquestion"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t before = Count("910");
    UITestDriver::tap(Tab(c.tab));
    Loaded(before + 1);
    // Loaded is content with this many requests or more, so the exact comparison is what catches a
    // tab that asks twice.
    EXPECT_EQ(Count("910"), before + 1);
    EXPECT_EQ(LastFlag(), c.flag);
    EXPECT_EQ(screen_->selectedTab(), c.tab);
    EXPECT_EQ(screen_->qlistview()->curpos(), c.tab);
    EXPECT_EQ(screen_->title(), L("my") + L(c.titleKey));
    EXPECT_EQ(screen_->titleLabel->text(), screen_->title());
  }
  // The selected tab's own button asks for nothing.
  const size_t before = Count("910");
  UITestDriver::tap(Tab(0));
  // Time moves on before counting, so a request made after a delay has the chance to show up.
  UITestDriver::advance(1);
  Settle();
  EXPECT_EQ(Count("910"), before);
}

TEST_F(QListControlTest, SwipesStopAtTheEnds) {
  struct Case {
    const char* name;
    unsigned direction;
    int tab;        // afterwards
    bool request;
  };
  // Each case starts on the tab the one before ended on, running 0, 1, 2, 2, 1, so their order
  // matters.
  const Case kCases[] = {
      {"right on the first tab", qx::ui::SwipeRight, 0, false},
      {"left", qx::ui::SwipeLeft, 1, true},
      {"left to the last", qx::ui::SwipeLeft, 2, true},
      {"left on the last tab", qx::ui::SwipeLeft, 2, false},
      {"right", qx::ui::SwipeRight, 1, true},
  };
  Open();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t before = Count("910");
    UITestDriver::swipe(screen_->qlistview(), c.direction);
    if (c.request) {
      Loaded(before + 1);
    } else {
      UITestDriver::advance(1);
      Settle();
    }
    EXPECT_EQ(screen_->selectedTab(), c.tab);
    EXPECT_EQ(Count("910"), before + (c.request ? 1 : 0));
  }
}

TEST_F(QListControlTest, UploadKeepsTheTabsList) {
  Open();
  UITestDriver::tap(Tab(1));
  Loaded(2);
  qx::NotificationCenter::Default().Post(QXQListView::kSubmitNotice);
  Loaded(3);
  // One request comes from Open, one from the tap on the second tab and one from the upload
  // notice.
  EXPECT_EQ(Count("910"), 3u);
  EXPECT_EQ(LastFlag(), "myanswer");
  EXPECT_EQ(screen_->selectedTab(), 1);
  EXPECT_EQ(screen_->title(), L("my") + L("answer"));
}

TEST_F(QListControlTest, RefreshNoticeReachesTheScreenBelow) {
  struct Case {
    const char* name;
    bool addressed;  // the notice names this screen
    size_t requests;
    bool passedOn;   // going back tells the screen below
  };
  const Case kCases[] = {
      {"nothing changed", false, 0, false},
      {"a follow changed above", true, 1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open();
    heard_.clear();
    const size_t before = Count("910");
    int other = 0;
    // The address of a local variable stands for some other screen. The notice is delivered, but
    // it must not make this screen ask again.
    qx::NotificationCenter::Default().Post(QXQListControl::kRefreshNotice, &other);
    if (c.addressed) qx::NotificationCenter::Default().Post(QXQListControl::kRefreshNotice, screen_.get());
    Settle();
    if (c.requests) {
      ASSERT_TRUE(Wait([&] { return Count("910") == before + c.requests; }));
    }
    ASSERT_TRUE(Idle(screen_->qlistview()->qalist()));
    EXPECT_EQ(Count("910"), before + c.requests);
    EXPECT_EQ(LastFlag(), "myquestion");
    // The fixture's observer heard the notices posted above as well, so they are dropped to leave
    // only what going back sends.
    heard_.clear();
    screen_->gotoBack();
    UITestDriver::advance(1);
    Settle();
    EXPECT_EQ(nav_->topViewController(), host_.get());
    ASSERT_EQ(heard_.size(), c.passedOn ? 1u : 0u);
    if (c.passedOn) {
      EXPECT_EQ(heard_[0], host_.get());
    }
  }
}

TEST_F(QListControlTest, UnfollowingInTheDetailRefreshesTheFollowsTab) {
  Open();
  UITestDriver::tap(Tab(2));
  Loaded(2);
  QXQListView* list = screen_->qlistview();
  list->didSelectRowAtIndexPath(*list->tableviewlist(), qx::ui::IndexPath(0, 0));
  UITestDriver::advance(1);
  Settle();
  auto* detail = dynamic_cast<QXQuestionDetailControl*>(nav_->topViewController());
  ASSERT_TRUE(detail);
  // The follow starts only after the detail request was sent and its handler has finished, so the
  // two do not overlap.
  ASSERT_TRUE(Wait([&] { return Count("930") >= 1 && !detail->questionDetail()->IsRunning(); }));
  Settle();
  detail->questiondetailview()->onAttention();
  ASSERT_TRUE(Wait([&] { return Count("933") == 1; }));
  // Counting 933 shows only that the request arrived. The view's status differs from the
  // question's stored value once the change has been applied.
  ASSERT_TRUE(Wait([&] { return detail->questiondetailview()->AttentionStatus() != detail->question().attention; }));
  heard_.clear();
  const size_t before = Count("910");
  // Set before going back, because the return triggers the reload. The table then holds one row
  // instead of two, which proves the new reply was used.
  server_.SetReply("910", Page(910, 1, 1, qlisttest::Questions(2, 1)));  // the unfollowed one is gone
  detail->gotoBack();
  UITestDriver::advance(1);
  Settle();
  ASSERT_EQ(nav_->topViewController(), screen_.get());
  ASSERT_TRUE(Sent("910", before + 1)) << "the follows tab was asked again";
  ASSERT_TRUE(Idle(list->qalist()));
  EXPECT_EQ(LastFlag(), "mypv");
  EXPECT_EQ(list->tableviewlist()->numberOfRowsInSection(0), 1) << "the reply reached the list's table";

  heard_.clear();
  // The follows screen was itself refreshed from above, so leaving it has to pass the notice one
  // level further down, to the host.
  screen_->gotoBack();
  UITestDriver::advance(1);
  Settle();
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0], host_.get());
}

TEST_F(QListControlTest, SearchButtonOnlyOnline) {
  struct Case {
    const char* name;
    bool offline;
  };
  const Case kCases[] = {{"online", false}, {"offline", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The mode is set before the screen is made, so the button is decided under the state being
    // tested.
    QXGlobal::TheOne()->SetOffline(c.offline);
    auto screen = qx::ui::ViewController::make<QXQListControl>();
    nav_->pushViewController(screen, false);
    Settle();
    auto item = screen->navigationItem().rightBarButtonItem();
    EXPECT_EQ(item != nullptr, !c.offline);
    if (item) {
      UITestDriver::tap(item->customView().get());
      Settle();
      auto* search = dynamic_cast<QXSearchHotControl*>(nav_->topViewController());
      ASSERT_TRUE(search);
      EXPECT_EQ(search->title(), L("search"));
    }
    nav_->popToRootViewController(false);
    UITestDriver::advance(1);
    Settle();
    // The flag sits on a shared object, so each round puts it back rather than leave later code
    // offline.
    QXGlobal::TheOne()->SetOffline(false);
  }
}

}  // namespace

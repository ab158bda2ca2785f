// The Q&A home against the loopback server: all questions first, the timed event, the
// drop-down's rows and height, the tree kept in memory, a category narrowing and retitling
// the list with the arrow after the title, a failed tree request, the menu and its screens,
// and the shared selection panel.
#include "iphone/Classes/QXQaControl.h"

#include "iphone/Classes/LPanelTableview.h"
#include "iphone/Classes/QXApplicationControl.h"
#include "iphone/Classes/QXKmsQaViewController.h"
#include "iphone/Classes/QXQListControl.h"
#include "iphone/Classes/QXQListView.h"
#include "iphone/Classes/QXQuestionControl.h"
#include "iphone/Classes/QXSearchHotControl.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/assessment/qxqacategory.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/popupmenu.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "tests/iphone/Classes/MainFrameTest.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using liststest::L;
using qx::ui::IndexPath;

// The fixture drives one home screen on the shared navigation controller and reads the outcome
// from two sides: the requests the loopback server recorded and the screen's own views. The
// category tree is a singleton that outlives a screen, so it is cleared on both sides of a case. A
// tree left in memory would let the next case open the drop-down without its 222 request.
class QaHomeTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    QXQACategory::GetInstance()->ClearTree();
  }
  void TearDown() override {
    // An open menu is held in a static pointer, so a case stopped by a failed assertion could
    // otherwise hand its menu to the next one.
    if (qx::ui::PopupMenu* m = qx::ui::PopupMenu::current()) m->dismiss();
    screen_.reset();
    ListsTest::TearDown();
    QXQACategory::GetInstance()->ClearTree();
    qx::analytics::Analytics::Shared().Reset();
  }
  // Returns void because the ASSERT macros need it. The home is ready only after its first 910
  // answer has been taken in, hence the wait on both the recorded request and the list.
  void Open() {
    screen_ = qx::ui::ViewController::make<QXQaControl>();
    screen_->setTitle(qx::LocalizedString("全部"));
    nav_->pushViewController(screen_, false);
    Settle();
    ASSERT_TRUE(Wait([&] { return Count("910") > 0 && !Busy(); }));
    Settle();
  }
  // A list that has not been created yet counts as idle, so this can be polled at any point after
  // the screen exists.
  bool Busy() { return screen_->qlistview()->qalist() && screen_->qlistview()->qalist()->IsRunning(); }
  /// Opens the drop-down and waits for the tree.
  void Drop() {
    // UpdateCategoryList is a toggle: it opens a closed drop-down and closes an open one, so
    // Drop() has to start from the closed state. With the tree already in memory no request runs
    // and the wait below ends at once.
    screen_->UpdateCategoryList();
    ASSERT_TRUE(Wait([] { return !QXQACategory::GetInstance()->IsRunning(); }));
    qx::ui::UITestDriver::advance(0.5);  // the loading view fades out
    Settle();
  }
  // Counts from the start of the server's record, not from the last step, so callers that expect a
  // new request take the count beforehand and compare.
  size_t Count(const std::string& no) {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }
  // Searches from the newest request back. With no match it returns a default request rather than
  // failing, so callers first make sure that one was sent.
  qx::test::RecordedRequest Last(const std::string& no) {
    const auto all = server_.Requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->Command() == no) return *it;
    return {};
  }

  std::shared_ptr<QXQaControl> screen_;
};

TEST_F(QaHomeTest, OpensOnAllQuestionsAndTimesTheVisit) {
  auto& analytics = qx::analytics::Analytics::Shared();
  analytics.Reset();
  // Analytics has to run before the screen opens, because the timed event starts with the visit.
  ASSERT_TRUE(analytics.StartWithAppKey("key", 0));
  Open();
  const auto first = Last("910");
  EXPECT_EQ(first.Param("flag"), "all");
  // The opening request leaves the parameter out altogether; picking the "all" row later sends it
  // with an empty value.
  EXPECT_FALSE(first.HasParam("categoryid")) << "all questions, no category";
  EXPECT_EQ(screen_->qlistview()->curpos(), QXQListView::kAll);
  EXPECT_TRUE(LPanelTableview::sharedLpanel()->isHidden());
  EXPECT_FALSE(screen_->lblCategoryList()->isHidden());
  // The line reaches the log when the event ends, so its absence here and its presence after the
  // pop together show that the timing spans the visit.
  EXPECT_EQ(qx::test::ReadFile(analytics.LogPath()).find("\ttimed\tQATime\t"), std::string::npos)
      << "still running";
  nav_->popToRootViewController(false);
  Settle();
  EXPECT_TRUE(screen_->lblCategoryList()->isHidden()) << "the bar is shared";
  const std::string log = qx::test::ReadFile(analytics.LogPath());
  EXPECT_NE(log.find("\ttimed\tQATime\t"), std::string::npos) << log;
}

// The row count is the top categories plus the "all" row at 0. The height is 44 a row up to five
// rows: two categories give 3 x 44 = 132, while seven give 8 x 44 = 352, which is held at 220 and
// leaves the rest to scrolling.
TEST_F(QaHomeTest, DropDownRowsAndHeight) {
  struct Case {
    const char* name;
    const char* variant;
    int rows;
    double height;
  };
  const Case kCases[] = {
      {"seven top categories", "seven", 8, 220},
      {"two top categories", "qa", 3, 132},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this the second round would find the first round's seven categories in memory and
    // not ask for its own variant.
    QXQACategory::GetInstance()->ClearTree();
    server_.SetVariant("222", c.variant);
    Open();
    Drop();
    EXPECT_FALSE(screen_->categoryList()->isHidden());
    EXPECT_FALSE(screen_->lblBack()->isHidden());
    EXPECT_EQ(screen_->numberOfRowsInSection(*screen_->categoryList(), 0), c.rows);
    EXPECT_EQ(screen_->categoryList()->frame().height(), c.height);
    EXPECT_FALSE(tool::loadingView()) << "no spinner left";
    auto row0 = screen_->cellForRowAtIndexPath(*screen_->categoryList(), IndexPath(0, 0));
    EXPECT_EQ(row0->textLabel()->text(), L("all"));
    // The second call of the toggle closes the list again.
    screen_->UpdateCategoryList();
    EXPECT_TRUE(screen_->categoryList()->isHidden());
    nav_->popToRootViewController(false);
    Settle();
  }
}

TEST_F(QaHomeTest, ASecondOpeningAsksNothing) {
  server_.SetVariant("222", "seven");
  Open();
  Drop();
  screen_->UpdateCategoryList();
  // Taken after the first load with the list closed, so the next toggle is a real second opening
  // and an extra 222 would show up.
  const size_t asked = Count("222");
  screen_->UpdateCategoryList();
  qx::ui::UITestDriver::advance(0.5);
  Settle();
  EXPECT_EQ(Count("222"), asked);
  EXPECT_EQ(screen_->numberOfRowsInSection(*screen_->categoryList(), 0), 8);
  EXPECT_FALSE(tool::loadingView());
}

// The rounds run on one screen and build on each other: the last one starts from T7 and has to
// bring back all questions.
TEST_F(QaHomeTest, ACategoryNarrowsAndRetitlesTheList) {
  struct Case {
    const char* name;
    int row;
    std::string title;
    std::string categoryid;
    // The arrow follows the centred title. Half the title's width grows by 9 a character and a gap
    // of 4 follows: two characters give 160 + 18 + 4 = 182, six give 160 + 54 + 4 = 218. The sum
    // for "all" also comes to 182.
    double arrowX;  // centre 160
  };
  const Case kCases[] = {
      {"two characters", 1, "人事", "T1", 182},
      {"six characters", 7, "其他类别问题", "T7", 218},
      {"all again", 0, L("all"), "", 160 + 10 + 6 * 2},
  };
  server_.SetVariant("222", "seven");
  Open();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Drop();
    // Opening the home has already sent a 910, so only a count above this one proves that the pick
    // asked again.
    const size_t before = Count("910");
    screen_->didSelectRowAtIndexPath(*screen_->categoryList(), IndexPath(0, c.row));
    ASSERT_TRUE(Wait([&] { return Count("910") > before && !Busy(); }));
    Settle();
    const auto r = Last("910");
    EXPECT_EQ(r.Param("flag"), "all");
    // Checked apart from the value, because a missing parameter and an empty one could look alike
    // through Param(). Row 0 sends it empty.
    ASSERT_TRUE(r.HasParam("categoryid"));
    EXPECT_EQ(r.Param("categoryid"), c.categoryid);
    EXPECT_EQ(screen_->titleLabel->text(), c.title);
    EXPECT_TRUE(screen_->categoryList()->isHidden());
    EXPECT_EQ(screen_->downListIndicator()->frame().minX(), c.arrowX);
    EXPECT_EQ(screen_->downListIndicator()->frame().minY(), 16);
  }
}

TEST_F(QaHomeTest, TappingOutsideClosesAndCancelsTheTreeRequest) {
  Open();
  // The delay keeps the tree request pending long enough to be seen running and then cancelled.
  server_.FailCommand("222", qx::test::Fault::Delay(300));
  screen_->UpdateCategoryList();
  ASSERT_TRUE(QXQACategory::GetInstance()->IsRunning());
  EXPECT_TRUE(tool::loadingView()) << "shown while the tree is fetched";
  screen_->lblBack()->sendActions(qx::ui::TouchUpInside);
  // Read straight after the tap without a wait, so the cancel has to take effect within the tap's
  // own handler.
  EXPECT_FALSE(QXQACategory::GetInstance()->IsRunning());
  EXPECT_TRUE(screen_->categoryList()->isHidden());
  EXPECT_TRUE(screen_->lblBack()->isHidden());
  // Time passes before the last checks, so a late answer or a spinner left behind would be
  // noticed.
  qx::ui::UITestDriver::advance(0.5);
  Settle();
  EXPECT_FALSE(tool::loadingView());
  EXPECT_FALSE(QXQACategory::GetInstance()->IsTreeLoaded());
}

// The failure takes the same route as a good answer up to the end of the request, but brings no
// rows to size the list by, so the height stays at 220.
TEST_F(QaHomeTest, AFailedTreeRequestShowsItsTextAndNoSpinner) {
  server_.SetVariant("222", "failed");
  Open();
  Drop();
  EXPECT_EQ(Notice(), tool::ErrorText(-1));
  EXPECT_FALSE(tool::loadingView());
  EXPECT_EQ(screen_->categoryList()->frame().height(), 220) << "not resized";
}

TEST_F(QaHomeTest, MenuEntriesOpenTheirScreens) {
  struct Case {
    const char* name;
    size_t entry;
    // A predicate instead of a plain type, because the search entry must also carry the "qa" flag
    // and its title.
    std::function<bool(qx::ui::ViewController*)> is;
  };
  const Case kCases[] = {
      {"ask", 0, [](qx::ui::ViewController* v) { return dynamic_cast<QXQuestionControl*>(v) != nullptr; }},
      {"mine", 1, [](qx::ui::ViewController* v) { return dynamic_cast<QXQListControl*>(v) != nullptr; }},
      {"search", 2,
       [](qx::ui::ViewController* v) {
         auto* s = dynamic_cast<QXSearchHotControl*>(v);
         return s && s->flag == "qa" && s->title() == L("search");
       }},
  };
  Open();
  ASSERT_TRUE(screen_->menuButton());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    screen_->menuButton()->sendActions(qx::ui::TouchUpInside);
    qx::ui::PopupMenu* menu = qx::ui::PopupMenu::current();
    ASSERT_TRUE(menu);
    std::vector<qx::ui::Button*> rows;
    // The panel's buttons are taken in subview order, which makes `entry` the position in the
    // menu; other subviews are skipped.
    for (const auto& v : menu->panel()->subviews())
      if (auto* b = dynamic_cast<qx::ui::Button*>(v.get())) rows.push_back(b);
    // Fatal, since the next line indexes `rows` without a check.
    ASSERT_EQ(rows.size(), 3u);
    rows[c.entry]->sendActions(qx::ui::TouchUpInside);
    qx::ui::UITestDriver::advance(1);
    Settle();
    EXPECT_TRUE(c.is(nav_->topViewController()));
    EXPECT_TRUE(nav_->topViewController()->hidesBottomBarWhenPushed());
    // Goes back to the home itself and not to the root, because the next round needs its menu
    // button.
    nav_->popToViewController(screen_.get(), false);
    Settle();
  }
}

TEST_F(QaHomeTest, OfflineHasNoMenuButton) {
  // Set before the screen is made, so the choice to leave out the button is made offline. Open()
  // is not used here because it waits for a 910 request.
  QXGlobal::TheOne()->SetOffline(1);
  screen_ = qx::ui::ViewController::make<QXQaControl>();
  nav_->pushViewController(screen_, false);
  Settle();
  EXPECT_FALSE(screen_->menuButton());
  // The flag belongs to a singleton and would carry over into later cases.
  QXGlobal::TheOne()->SetOffline(0);
}

TEST_F(QaHomeTest, ThePanelSelectsARowAndTellsWhich) {
  LPanelTableview* panel = LPanelTableview::sharedLpanel();
  EXPECT_EQ(panel, LPanelTableview::sharedLpanel());
  panel->setDataArray({"一", "二", "三"});
  std::vector<std::string> rows;
  // A notice without the row key is recorded as an empty string, so it would fail the comparison
  // instead of passing unseen.
  qx::NotificationCenter::Default().AddObserver(this, LPanelTableview::kNotice, [&](const qx::Notification& n) {
    auto it = n.userInfo.find(LPanelTableview::kRowKey);
    rows.push_back(it == n.userInfo.end() ? "" : it->second);
  });
  // Rows count from 0, so 2 is the last of the three. Row 7 is out of range: it must post nothing
  // and leave the selection at 2.
  panel->pressCell(2);
  panel->pressCell(7);  // no such row
  // The observer captures the local `rows` by reference and must be gone before the test returns.
  qx::NotificationCenter::Default().RemoveObserver(this);
  EXPECT_EQ(rows, std::vector<std::string>{"2"});
  EXPECT_EQ(panel->selected(), 2);
  EXPECT_EQ(panel->numberOfRowsInSection(*panel->table(), 0), 3);
  // The panel is shared by the whole process, so its rows are emptied for whoever uses it next.
  panel->setDataArray({});
}

class QaFromDrawerTest : public shell_test::MainFrameTest {};

// Both drawer entries are given the same label, so the key alone decides the screen. The home
// ignores the label and shows its own title, while the knowledge base takes the label as its
// title.
TEST_F(QaFromDrawerTest, TheDrawerOpensTheHomeAndTheKnowledgeBase) {
  ASSERT_TRUE(SignIn());
  QXApplicationControl* menu = Menu();
  ASSERT_NE(nullptr, menu);
  // Signing in sends requests of its own; the search below starts at this index and so sees just
  // those sent after the tap.
  const size_t before = server_.RequestCount();
  menu->actOnKey("feedback", "问答");
  qx::ui::UITestDriver::advance(1);
  auto* home = TopAs<QXQaControl>();
  ASSERT_NE(nullptr, home);
  EXPECT_EQ(home->title(), qx::LocalizedString("全部"));
  ASSERT_TRUE(qx::ui::UITestDriver::waitUntil(
      [&] {
        const auto all = server_.Requests();
        for (size_t i = before; i < all.size(); ++i)
          if (all[i].Command() == "910" && all[i].Param("flag") == "all") return true;
        return false;
      },
      20));
  menu->actOnKey("qa", "问答");
  qx::ui::UITestDriver::advance(1);
  auto* kb = TopAs<QXKmsQaViewController>();
  ASSERT_NE(nullptr, kb);
  EXPECT_EQ(kb->title(), "问答");
}

}  // namespace

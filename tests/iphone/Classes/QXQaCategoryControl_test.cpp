// The category chooser against the loopback server: folding children out in tree order and
// back, browsing with counts into a category's screen, the pick handed over by id after rows
// moved, nothing handed over while covered, and the waiting alert never left up.
#include "iphone/Classes/QXQaCategoryControl.h"

#include "iphone/Classes/Common/CustomBGAlert.h"
#include "iphone/Classes/QXQContentControl.h"
#include "iphone/Classes/QXQListView.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/assessment/qxqacategory.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/button.h"
#include "tests/iphone/Classes/qlisttest.h"

namespace {

using liststest::L;
using qx::ui::IndexPath;
using qx::ui::UITestDriver;

// Drives the category chooser through its fold buttons, its row selection and the way back, mostly
// on the tree below: three top categories with one, three and one children. Open pushes the screen
// and waits for the shared category object to finish loading; Fold and Select then change the
// rows, which Shown reads back as titles. Picks arrive as notices collected in chosen_. The loaded
// tree outlives a screen, so the fixture clears it before and after each test.
const char kTree[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"222\" errno=\"0\">"
    "<item id=\"T1\" title=\"1\" questioncount=\"1\"><item id=\"Cz\" title=\"z\" questioncount=\"0\"/></item>"
    "<item id=\"T2\" title=\"2\" questioncount=\"2\">"
    "<item id=\"Ca\" title=\"a\" questioncount=\"3\"/><item id=\"Cb\" title=\"b\" questioncount=\"4\"/>"
    "<item id=\"Cc\" title=\"c\" questioncount=\"5\"/></item>"
    "<item id=\"T3\" title=\"3\" questioncount=\"6\"><item id=\"Cd\" title=\"d\" questioncount=\"7\"/></item>"
    "</root>";

class QaCategoryTest : public qlisttest::QListTest {
 protected:
  void SetUp() override {
    QListTest::SetUp();
    // A tree still in memory would answer at once and no 222 request would be made, so the
    // clearing comes before anything is opened.
    QXQACategory::GetInstance()->ClearTree();
    server_.SetReply("222", kTree);
    qx::NotificationCenter::Default().AddObserver(this, QXQaCategoryControl::kChooseNotice,
                                                  [this](const qx::Notification& n) { chosen_.push_back(n.userInfo); });
  }
  void TearDown() override {
    qx::NotificationCenter::Default().RemoveObserver(this);
    // The screen is released before the tree is cleared, so the test no longer holds a screen that
    // shows it.
    screen_.reset();
    QXQACategory::GetInstance()->ClearTree();
    QListTest::TearDown();
  }
  // The type is set before the push because it decides what the rows show and what a tap does. The
  // first Settle lets the screen start its load and the second lets the answer reach the rows;
  // with the tree in memory the wait between them passes at once.
  void Open(int type) {
    screen_ = qx::ui::ViewController::make<QXQaCategoryControl>();
    screen_->setType(type);
    nav_->pushViewController(screen_, false);
    Settle();
    ASSERT_TRUE(Wait([&] { return !QXQACategory::GetInstance()->IsRunning(); }));
    Settle();
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const auto& row : screen_->itemArray()) out.push_back(row.at("title"));
    return out;
  }
  /// Taps the fold button of row `r` as drawn by the table.
  void Fold(int r) {
    QXTableView* table = screen_->TableViewList();
    table->layoutIfNeeded();
    qx::ui::TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath(0, r));
    ASSERT_TRUE(cell);
    qx::ui::Button* button = nullptr;
    // Goes through all the buttons found and keeps one lying inside this cell; if several did, the
    // last would be used.
    for (qx::ui::View* v : UITestDriver::findAll("Button"))
      if (v->isDescendantOf(cell)) button = static_cast<qx::ui::Button*>(v);
    ASSERT_TRUE(button) << "row " << r << " has no fold button";
    button->sendActions(qx::ui::TouchUpInside);
    Settle();
  }
  // Calls the selection handler directly, so the row need not be scrolled into view.
  void Select(int r) { screen_->didSelectRowAtIndexPath(*screen_->TableViewList(), IndexPath(0, r)); }
  static bool AlertUp() {
    for (qx::ui::ModalChoiceView* v : qx::ui::ModalChoiceView::visible())
      if (dynamic_cast<CustomBGAlert*>(v)) return true;
    return false;
  }

  std::shared_ptr<QXQaCategoryControl> screen_;
  std::vector<qx::UserInfo> chosen_;
};

using Rows = std::vector<std::string>;

TEST_F(QaCategoryTest, FoldingKeepsTreeOrder) {
  struct Step {
    const char* name;
    int row;  // whose fold button is tapped
    Rows rows;
  };
  // The steps share one screen, and each starts from the rows the one before left. In the last
  // step row 5 is "3", moved down from row 2 by a, b and c.
  const Step kSteps[] = {
      {"unfold the second", 1, {"1", "2", "a", "b", "c", "3"}},
      {"fold it again", 1, {"1", "2", "3"}},
      {"unfold the last", 2, {"1", "2", "3", "d"}},
      {"unfold the second under the last open", 1, {"1", "2", "a", "b", "c", "3", "d"}},
      {"fold the last, its child the last row", 5, {"1", "2", "a", "b", "c", "3"}},
  };
  Open(2);
  EXPECT_EQ(Shown(), (Rows{"1", "2", "3"}));
  EXPECT_FALSE(AlertUp());
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    Fold(s.row);
    EXPECT_EQ(Shown(), s.rows);
    // The table has to agree with the screen's own row array, or it would go on drawing rows that
    // are gone.
    EXPECT_EQ(screen_->TableViewList()->numberOfRowsInSection(0), static_cast<int>(s.rows.size()));
  }
}

TEST_F(QaCategoryTest, BrowseShowsCountsAndOpensTheCategory) {
  server_.SetReply("222", "<?xml version=\"1.0\"?><root no=\"222\" errno=\"0\">"
                          "<item id=\"L1\" title=\"Law\" questioncount=\"12\"/></root>");
  Open(QXQaCategoryControl::kBrowse);
  ASSERT_EQ(Shown(), (Rows{"Law(12)"}));
  server_.SetReply("910", Page(910, 1, 1, qlisttest::Questions(1, 1)));
  Select(0);
  Settle();
  auto* content = dynamic_cast<QXQContentControl*>(nav_->topViewController());
  ASSERT_TRUE(content);
  // The count is only part of the row's text: "Law(12)" in the list opens a screen titled "Law".
  EXPECT_EQ(content->title(), "Law");
  EXPECT_EQ(content->category(), "L1");
  ASSERT_TRUE(Wait([&] { return Count("910") == 1; }));
  EXPECT_EQ(Of("910")[0].Param("categoryid"), "L1");
  // The content screen's load is finished before it is popped, so no request is left running
  // behind it.
  ASSERT_TRUE(Idle(content->qlistview()->qalist()));
  nav_->popToRootViewController(false);
  UITestDriver::advance(1);
  Settle();
  EXPECT_TRUE(chosen_.empty()) << "browsing hands nothing over";
}

TEST_F(QaCategoryTest, PickIsHandedOverByIdWhenLeaving) {
  struct Case {
    const char* name;
    bool check;    // check "b"
    bool cover;    // push another screen first, then come back
    bool posted;
  };
  const Case kCases[] = {
      {"nothing checked", false, false, false},
      {"b checked, rows moved", true, false, true},
      {"b checked, covered then left", true, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    chosen_.clear();
    // After the first round the tree is already in memory. The new screen still starts with its
    // three top rows folded, so the row numbers below hold in each round.
    Open(2);
    if (c.check) {
      Fold(1);    // 1, 2, a, b, c, 3
      Select(3);  // b
      // checkpos is a row index, while the pick itself is a category. Unfolding the first row puts
      // z above b, so the index goes from 3 to 4 with Cb still picked.
      EXPECT_EQ(screen_->checkpos(), 3);
      Fold(0);    // 1, z, 2, a, b, c, 3: b moved down
      EXPECT_EQ(screen_->checkpos(), 4);
      auto cell = screen_->cellForRowAtIndexPath(*screen_->TableViewList(), IndexPath(0, 4));
      EXPECT_EQ(cell->accessoryType(), qx::ui::TableViewCellAccessory::Checkmark);
    }
    if (c.cover) {
      // Being covered and being left both take the screen out of sight, and only the second may
      // hand over the pick.
      nav_->pushViewController(qx::ui::ViewController::make<QXViewController>(), false);
      Settle();
      EXPECT_TRUE(chosen_.empty()) << "covered, not left";
      nav_->popViewController(false);
      UITestDriver::advance(1);
      Settle();
    }
    screen_->gotoBack();
    UITestDriver::advance(1);
    Settle();
    ASSERT_EQ(chosen_.size(), c.posted ? 1u : 0u);
    if (c.posted) {
      EXPECT_EQ(chosen_[0]["category"], "Cb");
      EXPECT_EQ(chosen_[0]["title"], liststest::Fill(L("SearchInCategory"), "b"));
    }
  }
}

TEST_F(QaCategoryTest, PickSurvivesItsParentFolding) {
  Open(2);
  Fold(2);    // 1, 2, 3, d
  Select(3);  // d
  Fold(2);    // 1, 2, 3: d folded away, still the pick
  // With its parent folded the pick has no row, which gives -1, but the category itself is kept
  // and still handed over.
  EXPECT_EQ(screen_->checkpos(), -1);
  screen_->gotoBack();
  UITestDriver::advance(1);
  Settle();
  ASSERT_EQ(chosen_.size(), 1u);
  EXPECT_EQ(chosen_[0]["category"], "Cd");
}

TEST_F(QaCategoryTest, WaitingAlertNeverStaysUp) {
  struct Case {
    const char* name;
    bool treeInMemory;
    std::string reply;  // "" keeps the tree
    Rows rows;
    bool notice;
  };
  // The second case depends on the first, whose answer leaves the tree in memory. The other cases
  // clear it and so make a request of their own.
  const Case kCases[] = {
      {"the server answers", false, "", {"1", "2", "3"}, false},
      {"the tree in memory answers at once", true, "", {"1", "2", "3"}, false},
      {"a server error", false, "<?xml version=\"1.0\"?><root no=\"222\" errno=\"-3\"/>", {}, true},
      {"an empty tree", false, "<?xml version=\"1.0\"?><root no=\"222\" errno=\"0\"/>", {}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Removes a notice left by the round before, so that Notice() speaks for this case alone.
    tool::removeAllChildView();
    if (!c.treeInMemory) QXQACategory::GetInstance()->ClearTree();
    server_.SetReply("222", c.reply.empty() ? std::string(kTree) : c.reply);
    const size_t before = Count("222");
    Open(2);
    EXPECT_TRUE(Sent("222", before + (c.treeInMemory ? 0 : 1)));
    EXPECT_FALSE(AlertUp());
    EXPECT_EQ(Shown(), c.rows);
    EXPECT_EQ(!Notice().empty(), c.notice) << Notice();
    nav_->popToRootViewController(false);
    UITestDriver::advance(1);
    Settle();
  }
}

TEST_F(QaCategoryTest, AlertIsUpWhileTheTreeLoads) {
  qx::test::Fault silent;
  silent.silence = true;
  server_.FailCommand("222", silent);
  // Open is not used here, because it waits for the update to finish and the server is keeping
  // silent.
  screen_ = qx::ui::ViewController::make<QXQaCategoryControl>();
  screen_->setType(2);
  nav_->pushViewController(screen_, false);
  Settle();
  ASSERT_TRUE(Wait([&] { return Count("222") == 1; }));
  EXPECT_TRUE(AlertUp());
  EXPECT_EQ(screen_->alert()->tag(), QXQaCategoryControl::kAlertTag);
  // Leaving before the answer takes the alert down. (Virtual time waits for the transfer,
  // so it is released before the clock moves on.)
  nav_->popToRootViewController(false);
  Settle();
  EXPECT_FALSE(AlertUp());
  // The update belongs to the shared category object and not to the screen, so popping does not
  // end it. It is cancelled before the held request is released.
  QXQACategory::GetInstance()->CancelUpdate();
  server_.ReleaseSilent();
  screen_.reset();
  // With the screen gone, time moves on so that anything still pending can run, and the alert must
  // not come back.
  UITestDriver::advance(1);
  Settle();
  EXPECT_FALSE(AlertUp());
}

}  // namespace

// The system message list and detail over a seeded chat store: the goldens, what is listed and
// in which order, reading the conversation on opening, clearing after a question, which taps
// open the detail, the detail's one-shot listener, and the register of what is on screen.
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageViewController.h"

#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageDetailyViewController.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/onscreen.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Interaction/interact/Manager/interact_testutil.h"
#include "tests/iphone/Interaction/interact/SystemMessage/sysmessage_testutil.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;
using qx::interact::test::At;
using qx::interact::test::kSystem;
using qx::sysmessage::test::Notice;

// Runs the list, and the detail it opens, inside a real navigation controller and window, and
// drives them by taps. Tests seed records with Add or SeedFour, call Show with the conversation
// entry or null, then read the table through Rows, Row and RowText. TapRow goes on to the detail.
// The date formatter and the register of screens are shared by the whole process, so each test
// sets them on entry and resets them on exit. One test builds the window by hand to have a detail
// without a list behind it.
class SysMessageScreenTest : public qx::interact::test::InteractTest {
 protected:
  void SetUp() override {
    InteractTest::SetUp();
    OnScreen::Reset();
    // A reference to the formatter the detail itself uses. Fixing its zone and its idea of now
    // keeps the dates in the golden images the same on every machine and day.
    auto& f = QXSysMessageDetailyViewController::dateFormatter();
    f = qx::DateFormatter(qx::TimeZone::FixedOffset(qx::interact::test::kBeijing));
    f.setNow([] { return static_cast<int64_t>(qx::interact::test::Now()); });
  }
  void TearDown() override {
    // Covers a test that stops before its own removal; the observer's block refers to that test's
    // local variables.
    qx::NotificationCenter::Default().RemoveObserver(this);
    // The window lets go of its root first, then the fixture's own references go, so the screens
    // are released before the base class tears down.
    if (window) window->setRootViewController(nullptr);
    nav.reset();
    screen.reset();
    window.reset();
    OnScreen::Reset();
    QXSysMessageDetailyViewController::dateFormatter() = qx::DateFormatter();
    InteractTest::TearDown();
  }
  // Leaves the record unsaved; tests that need it in the store call Save themselves. With skip set
  // the record is stored but must not be listed.
  QXMessageItem* Add(double when, const Notice& n, const std::string& from = kSystem, bool skip = false) {
    return qx::sysmessage::test::Insert(Ctx(), from, when, n, skip);
  }
  // One row of each layout, newest first: open invitation, open application, answered
  // application, notice.
  void SeedFour() {
    // Newest first, these become rows 0 to 3 with cell layouts 2, 3, 1 and 0, which the tests
    // below address by number.
    Add(At(2026, 12, 14, 9, 0), {100, "Carol 邀请您加入群 读书会", "读书会", "Carol", "k1"});
    Add(At(2026, 12, 14, 8, 0), {101, "Dan 申请加入群 读书会", "读书会", "Dan", "我是市场部的 Dan"});
    Add(At(2026, 12, 13, 8, 0), {101, "Eve 申请加入群 Maths", "Maths", "Eve", "", 1});
    Add(At(2026, 12, 10, 8, 0), {204, "您已成为群 Maths 的管理员", "Maths"});
  }
  QXDialogueItem* SystemConversation(int unread) {
    // Time and text are those of the newest seeded record, so the conversation agrees with the
    // list.
    return Dialogue(kSystem, "系统消息", At(2026, 12, 14, 9, 0), "Carol 邀请您加入群 读书会", unread);
  }
  void Show(QXDialogueItem* entry) {
    screen = ViewController::make<QXSysMessageViewController>();
    // The entry is set before the window shows the screen, because opening is what marks it read.
    // Null stands for a list opened without a conversation.
    screen->setSysDialogueItem(entry);
    nav = ViewController::make<QXNavigationController>(screen);
    window = View::make<Window>();
    window->setBackgroundColor(Color::whiteColor());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Lets pending layout and loading finish, so that rows can be counted straight after Show.
    UITestDriver::settle();
  }
  int Rows() { return screen->theTableView->numberOfRowsInSection(0); }
  QXSysMessageCell* Row(int row) {
    // Cells exist only after layout. The result is null if the row has no cell of this class.
    screen->theTableView->layoutIfNeeded();
    return dynamic_cast<QXSysMessageCell*>(screen->theTableView->cellForRowAtIndexPath(IndexPath(0, row)));
  }
  std::string RowText(int row) {
    QXSysMessageCell* c = Row(row);
    if (!c) return "";
    // Layouts 1 and 3 are applications, whose text is in the title label; the others use the
    // middle label.
    return c->cellType() == 1 || c->cellType() == 3 ? c->titleLabel->text() : c->middleLabel->text();
  }
  QXSysMessageDetailyViewController* TapRow(int row) {
    // The row must have a cell, as Row's result is not checked here.
    UITestDriver::tap(Row(row));
    UITestDriver::advance(1);
    // The cast gives null when the list is still on top, which is how tests see that a tap opened
    // nothing.
    return dynamic_cast<QXSysMessageDetailyViewController*>(nav->topViewController());
  }
  QXAlertView* Alert() { return dynamic_cast<QXAlertView*>(UITestDriver::find("QXAlertView")); }

  std::shared_ptr<QXSysMessageViewController> screen;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<Window> window;
};

TEST_F(SysMessageScreenTest, GoldensOfTheListAndTheDetail) {
  SeedFour();
  Show(SystemConversation(0));
  ASSERT_EQ(4, Rows());
  // Checks the layout of each row before the image is compared, so a wrong kind is reported as
  // such and not only as a differing picture.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(row == 0 ? 2 : row == 1 ? 3 : row == 2 ? 1 : 0, Row(row)->cellType());
  EXPECT_TRUE(screen->placeholderView->isHidden());
  ImagePtr img = RenderScreen(2);
  ASSERT_TRUE(img);
  test::ExpectMatchesGolden(*img, "sysmessage_list.png");

  QXSysMessageDetailyViewController* detail = TapRow(1);
  ASSERT_NE(nullptr, detail);
  EXPECT_EQ("Dan 申请加入群 读书会", detail->titleLabel->text()) << "an application titles the screen";
  img = RenderScreen(2);
  ASSERT_TRUE(img);
  test::ExpectMatchesGolden(*img, "sysmessage_detail.png");
}

TEST_F(SysMessageScreenTest, OnlyTheSystemAccountsUnskippedRecordsShowNewestFirst) {
  // The older record is inserted first, so insertion order alone would fail the checks below.
  Add(At(2026, 12, 14, 7, 0), {207, "旧 已解散", "旧"});
  Add(At(2026, 12, 14, 9, 0), {207, "新 已解散", "新"});
  Add(At(2026, 12, 14, 8, 0), {100, "重复的邀请", "R"}, kSystem, true);
  // Senders that come close to the system account: another case, a resource after the slash, a
  // longer domain, and none at all. The account has to match exactly, so the count stays at two.
  for (const char* other : {"bob@localhost", "Admin@localhost", "admin@localhost/phone", "admin@localhost.evil", ""})
    Add(At(2026, 12, 14, 8, 30), {207, std::string("来自 ") + other, "R"}, other);
  Save();
  Show(nullptr);
  ASSERT_EQ(2, Rows());
  EXPECT_EQ("新 已解散", RowText(0));
  EXPECT_EQ("旧 已解散", RowText(1));
}

TEST_F(SysMessageScreenTest, WithoutASystemAccountNothingIsListed) {
  Add(At(2026, 12, 14, 7, 0), {207, "无主 已解散", "无主"}, "");
  Save();
  // With the account set to "", a bare comparison would match the record stored without a sender;
  // the list must treat an empty account as having no records.
  QXSettings::GetInstance()->SetXMPPManager("");
  Show(nullptr);
  EXPECT_EQ(0, Rows()) << "records with no sender are not the system account's";
  EXPECT_FALSE(screen->placeholderView->isHidden());
}

TEST_F(SysMessageScreenTest, OpeningReadsTheConversationAndPostsTheCountOnce) {
  struct Case {
    const char* name;
    int unread;
    int posts;
  };
  // Three unread messages give one notification, not three, and a conversation already read gives
  // none.
  const Case kCases[] = {{"three unread", 3, 1}, {"none unread", 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXDialogueItem* entry = SystemConversation(c.unread);
    Save();
    int posts = 0;
    // The block captures this pass's counter by reference, so the observer is removed again before
    // the pass ends.
    qx::NotificationCenter::Default().AddObserver(this, QXCoreDataUtils::kCountChange,
                                                  [&](const qx::Notification&) { ++posts; });
    Show(entry);
    qx::NotificationCenter::Default().RemoveObserver(this);
    EXPECT_EQ(0, entry->unread());
    EXPECT_FALSE(Ctx()->HasChanges()) << "saved";
    EXPECT_EQ(c.posts, posts);
    // The list leaves the window before its entry is deleted, and the deletion leaves the next
    // case with a single system conversation.
    window->setRootViewController(nullptr);
    Ctx()->Delete(entry);
    Save();
  }
}

TEST_F(SysMessageScreenTest, ClearingAsksFirstThenEmptiesTheListAndTheConversation) {
  SeedFour();
  // Neither this skipped record nor bob's message below may add to the four rows; bob's must also
  // outlive the clearing.
  Add(At(2026, 12, 14, 8, 0), {100, "重复的邀请", "R"}, kSystem, true);
  Add(At(2026, 12, 14, 8, 0), {0, "bob 的消息", ""}, "bob@localhost");
  Show(SystemConversation(0));
  ASSERT_EQ(4, Rows());

  UITestDriver::tap(screen->clearButton.get());
  UITestDriver::settle();
  QXAlertView* alert = Alert();
  ASSERT_NE(nullptr, alert) << "an unanswered invitation is not thrown away unasked";
  // Cancelling has to leave both the rows and the conversation entry as they were.
  UITestDriver::tap(alert->cancelButton());
  UITestDriver::advance(1);
  EXPECT_EQ(4, Rows());
  EXPECT_NE(nullptr, XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid(kSystem));

  // The question is asked anew on each press, so the alert is looked up again; the earlier pointer
  // belongs to the dismissed one.
  UITestDriver::tap(screen->clearButton.get());
  UITestDriver::settle();
  alert = Alert();
  ASSERT_NE(nullptr, alert);
  UITestDriver::tap(alert->confirmButton());
  UITestDriver::advance(1);
  EXPECT_EQ(0, Rows());
  EXPECT_FALSE(screen->placeholderView->isHidden());
  EXPECT_EQ(nullptr, XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid(kSystem));
  EXPECT_FALSE(Ctx()->HasChanges());
  EXPECT_EQ(1u, QXCoreDataUtils::fetchManagedObjects(QXMessageItem::Desc().name, "fromJID == %@",
                                                      {std::string("bob@localhost")})->size())
      << "other accounts' messages stay";

  // Clearing an empty list still drops a conversation entry that came back.
  SystemConversation(0);
  Save();
  // Called directly, which skips the question. The list has no rows by now, so an early return on
  // an empty list would leave the entry behind.
  screen->clearAll();
  EXPECT_EQ(nullptr, XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid(kSystem));
}

TEST_F(SysMessageScreenTest, OnlyOpenInvitationsAndApplicationsOpenTheDetail) {
  SeedFour();
  Show(SystemConversation(0));
  struct Case {
    const char* name;
    int row;
    bool opens;
    const char* title;
  };
  // An invitation opens under the general title, while an application uses its own text. Rows 2
  // and 3 need no answer and must stay on the list.
  const Case kCases[] = {
      {"open invitation", 0, true, "系统消息"},
      {"open application", 1, true, "Dan 申请加入群 读书会"},
      {"answered application", 2, false, ""},
      {"notice", 3, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXSysMessageDetailyViewController* detail = TapRow(c.row);
    EXPECT_EQ(c.opens, detail != nullptr);
    // With nothing selected the path's row is negative. This holds for rows that open nothing as
    // well.
    EXPECT_FALSE(screen->theTableView->indexPathForSelectedRow().row >= 0) << "deselected";
    if (!detail) continue;
    EXPECT_EQ(c.title, detail->titleLabel->text());
    // The list has to install the listener when it opens the detail; without it a press there
    // would do nothing.
    EXPECT_TRUE(detail->buttonListener != nullptr);
    // Goes back without animation so the next case taps the list again. The detail pointer is not
    // used after this.
    nav->popToRootViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(SysMessageScreenTest, DetailHandsOnePressToItsListenerAndCloses) {
  Add(At(2026, 12, 14, 9, 0), {100, "Carol 邀请您加入群 读书会", "读书会", "Carol"});
  Save();
  // A bare root stands in for the list, so no listener is installed on the detail.
  auto root = ViewController::make<QXViewController>();
  nav = ViewController::make<QXNavigationController>(root);
  window = View::make<Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  auto detail = ViewController::make<QXSysMessageDetailyViewController>();
  // No predicate is needed, as the store holds just the one message.
  detail->setCurrMessageItem(static_cast<QXMessageItem*>(
      QXCoreDataUtils::fetchManagedObject(QXMessageItem::Desc().name, nullptr)));
  nav->pushViewController(detail, false);
  UITestDriver::settle();
  // The detail registers under the list's kind, so the conversation counts as on screen even
  // without the list.
  EXPECT_TRUE(OnScreen::IsShownKind(QXSysMessageViewController::kOnScreenKind));

  UITestDriver::tap(UITestDriver::find("Button", "同意"));
  UITestDriver::advance(1);
  EXPECT_EQ(detail.get(), nav->topViewController()) << "no listener: the screen stays";

  std::vector<int> tags;
  detail->setButtonListener([&](Button& b) { tags.push_back(b.tag()); });
  Button* refuse = static_cast<Button*>(UITestDriver::find("Button", "拒绝"));
  ASSERT_NE(nullptr, refuse);
  // Two presses in a row, before the closing can run, as a quick double tap would give. Only the
  // first may reach the listener, so a request is not answered twice.
  detail->buttonPressed(*refuse);
  detail->buttonPressed(*refuse);
  UITestDriver::advance(1);
  EXPECT_EQ(std::vector<int>{QXSysMessageDetailyViewController::kRefuseTag}, tags);
  EXPECT_EQ(root.get(), nav->topViewController());
  EXPECT_FALSE(OnScreen::IsShownKind(QXSysMessageViewController::kOnScreenKind));
}

TEST_F(SysMessageScreenTest, TheListAndItsDetailKeepTheConversationOnScreenAndThenGo) {
  SeedFour();
  Show(SystemConversation(0));
  EXPECT_TRUE(OnScreen::IsShownKind(QXSysMessageViewController::kOnScreenKind));
  ASSERT_NE(nullptr, TapRow(0));
  // The kind must stay registered while the detail covers the list, though the list itself is no
  // longer on top.
  EXPECT_TRUE(OnScreen::IsShownKind(QXSysMessageViewController::kOnScreenKind));
  nav->popToRootViewController(false);
  UITestDriver::advance(1);
  ASSERT_NE(nullptr, Row(0)) << "cells showing, each pointing back at the list";
  // The window, the navigation controller and the fixture each keep the list alive. All three let
  // go below, so anything still holding it afterwards is a cycle.
  std::weak_ptr<QXSysMessageViewController> gone = screen;
  window->setRootViewController(nullptr);
  nav.reset();
  screen.reset();
  UITestDriver::settle();
  EXPECT_TRUE(gone.expired()) << "no cycle through the cells keeps the list alive";
  EXPECT_FALSE(OnScreen::IsShownKind(QXSysMessageViewController::kOnScreenKind));
}

}  // namespace

// The IM tab over a seeded chat store: the goldens of both lists and of share mode, what each
// tap opens, deleting a conversation, the backdrop, share mode's own copies and its way back,
// the add-room menu, the notice of a lost room, and which instance takes the stream.
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"

#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/group/QXFindgroupViewController.h"
#include "iphone/Interaction/group/QXNewGroupViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageViewController.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/popupmenu.h"
#include "platform/ui/imageview.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Interaction/interact/Manager/interact_testutil.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;
using qx::interact::test::At;
using qx::interact::test::kSystem;

// Drives the IM tab's controller inside a window and a navigation stack, over a chat store that
// the tests fill themselves. Seed() writes the records, Show() puts an instance on screen, and
// TapRow() and Back() walk from a row to the pushed screen and back, with screen, nav and window
// as the shared state. Time is virtual, so steps that animate or wait need UITestDriver::settle()
// or advance() before their result is read. The last two tests show no window and check how an
// instance joins and leaves the XMPP stream.
const char kReading[] = "reading@conference.localhost";
const char kMaths[] = "maths@conference.localhost";
const char kTrain[] = "class7@train.localhost";

class InteractScreenTest : public qx::interact::test::InteractTest {
 protected:
  // The window lets go of its root first, then the controllers go, and the base fixture is taken
  // down last, so no list is still alive when the store it was built on goes away. A test that
  // shows nothing leaves window null, hence the check.
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    nav.reset();
    screen.reset();
    window.reset();
    InteractTest::TearDown();
  }
  // Three one-to-one conversations, the system one, a room's, a training class's, and two
  // cached rooms (only "读书会" has a conversation).
  void Seed() {
    // The send times fix the order the tests expect: Bob (14th, 9:05), the system (14th, 8:00), 陈宇
    // (13th), 读书会 (12th), Dee (1st), then 新员工培训 from 2025. Bob alone gets a from-ID, which the tap
    // test expects back as toUid; for 陈宇 it expects an empty one.
    Dialogue("bob@localhost", "Bob", At(2026, 12, 14, 9, 5), "明天见", 3)->setFromID("u-bob");
    Dialogue("cy@localhost", "陈宇", At(2026, 12, 13, 11, 0), "好的", 0, "晚点回复");
    Dialogue("dee@localhost", "Dee", At(2026, 12, 1, 8, 0), "thanks", 120);
    Dialogue(kSystem, "系统消息", At(2026, 12, 14, 8, 0), "Bob 邀请你加入读书会", 1);
    RoomDialogue(kReading, "读书会", At(2026, 12, 12, 20, 0), "第三章", "")->setDraft("草稿");
    RoomDialogue(kTrain, "新员工培训", At(2025, 11, 2, 9, 0), "欢迎", "tp7");
    Room(kReading, "读书会");
    Room(kMaths, "Maths");
    Save();
  }
  // Builds a fresh navigation controller and window around s. When something is already on screen,
  // callers first set the old window's root to null, so the old stack is off display before its
  // three owners are replaced one by one.
  void Show(std::shared_ptr<QXInteractViewController> s) {
    screen = std::move(s);
    nav = ViewController::make<QXNavigationController>(screen);
    window = View::make<Window>();
    window->setBackgroundColor(Color::whiteColor());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    UITestDriver::settle();
  }
  void ShowNormal() {
    auto s = ViewController::make<QXInteractViewController>();
    Show(s);
  }
  // The layout pass comes first because a list that has just reloaded may not have made its cells
  // yet.
  TableViewCell* Row(int row) {
    screen->theTableView->layoutIfNeeded();
    return screen->theTableView->cellForRowAtIndexPath(IndexPath(0, row));
  }
  // Gives an empty string when the row has no cell or a cell of another class, so a lookup by
  // title simply fails to match instead of crashing.
  std::string RowTitle(int row) {
    auto* cell = dynamic_cast<QXInteractCell*>(Row(row));
    return cell ? cell->titleLabel->text() : "";
  }
  // Finds the first row with this title, or -1. Tests also use the -1 to prove that a conversation
  // is absent.
  int RowOf(const std::string& title) {
    for (int i = 0; i < screen->theTableView->numberOfRowsInSection(0); ++i)
      if (RowTitle(i) == title) return i;
    return -1;
  }
  // Null means either that no row has this title or that the screen now on top is not a T, so one
  // ASSERT_NE covers both. The pointer belongs to the navigation stack: read what is needed from
  // it before Back() pops the screen.
  template <class T>
  T* TapRow(const std::string& title) {
    int row = RowOf(title);
    if (row < 0) return nullptr;
    UITestDriver::tap(Row(row));
    UITestDriver::advance(1);
    return dynamic_cast<T*>(nav->topViewController());
  }
  // Pops without animation, then lets a second of virtual time pass so that the list is settled
  // again before the next tap.
  void Back() {
    nav->popToRootViewController(false);
    UITestDriver::advance(1);
  }

  std::shared_ptr<QXInteractViewController> screen;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<Window> window;
};

TEST_F(InteractScreenTest, GoldensOfBothListsAndShareMode) {
  Seed();
  ShowNormal();
  EXPECT_EQ(6, screen->theTableView->numberOfRowsInSection(0));
  EXPECT_EQ("Bob", RowTitle(0)) << "newest first";
  EXPECT_EQ("新员工培训", RowTitle(5));
  ImagePtr img = RenderScreen(2);
  ASSERT_TRUE(img);
  test::ExpectMatchesGolden(*img, "interact_conversations.png");

  // Index 1 is the room list and 0 the conversations. The room list shows both cached rooms,
  // including the one without a conversation, while the training class, which has no cached room,
  // is missing from it.
  screen->segmentedTempPressed(1);
  UITestDriver::settle();
  EXPECT_EQ(2, screen->theTableView->numberOfRowsInSection(0));
  EXPECT_EQ("Maths", RowTitle(0)) << "by name";
  img = RenderScreen(2);
  ASSERT_TRUE(img);
  test::ExpectMatchesGolden(*img, "interact_rooms.png");

  TBrowserItem item;
  // The id is a fixed array inside the item, so it is filled with a bounded print, not assigned.
  std::snprintf(item.id, sizeof item.id, "c1");
  auto share = ViewController::make<QXInteractViewController>();
  share->initWithTBrowserItem(&item);
  window->setRootViewController(nullptr);
  Show(share);
  // Six seeded conversations less the system one. The training class and the room stay, as both
  // can receive a shared item.
  EXPECT_EQ(5, screen->theTableView->numberOfRowsInSection(0));
  EXPECT_EQ(-1, RowOf("系统消息")) << "the system conversation is no share target";
  EXPECT_FALSE(screen->navigationItem().rightBarButtonItem()) << "no add-room button";
  img = RenderScreen(2);
  ASSERT_TRUE(img);
  test::ExpectMatchesGolden(*img, "interact_share.png");
}

TEST_F(InteractScreenTest, TapsOpenTheRightScreenWithTheRowsFields) {
  Seed();
  ShowNormal();
  // Looked up before the tap so that the pushed screen can be checked for holding this very
  // record, not one with equal fields.
  QXDialogueItem* system =
      XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid(kSystem);
  auto* sys = TapRow<QXSysMessageViewController>("系统消息");
  ASSERT_NE(nullptr, sys);
  EXPECT_EQ(system, sys->sysDialogueItem);
  EXPECT_TRUE(sys->hidesBottomBarWhenPushed());
  Back();

  struct Case {
    const char* name;
    int list;
    const char* row;
    int chatType;
    const char* jid, *uid, *toName, *draft;
    bool train;
    const char* password;
  };
  const Case kCases[] = {
      {"one-to-one", 0, "Bob", 0, "bob@localhost", "u-bob", "Bob", "", false, ""},
      {"one-to-one with draft", 0, "陈宇", 0, "cy@localhost", "", "陈宇", "晚点回复", false, ""},
      {"room conversation", 0, "读书会", 1, kReading, "reading", "读书会", "草稿", false, ""},
      {"training class", 0, "新员工培训", 1, kTrain, "class7", "新员工培训", "", true, "tp7"},
      {"room with a conversation", 1, "读书会", 1, kReading, "reading", "读书会", "草稿", false, ""},
      {"room without one", 1, "Maths", 1, kMaths, "maths", "Maths", "", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set on each pass, because the cases change from the conversations to the rooms partway
    // through the table.
    screen->segmentedTempPressed(c.list);
    auto* chat = TapRow<QXChatViewController>(c.row);
    ASSERT_NE(nullptr, chat);
    EXPECT_EQ(c.chatType, chat->chatType);
    EXPECT_EQ(c.jid, chat->toJid);
    EXPECT_EQ(c.uid, chat->toUid);
    EXPECT_EQ(c.toName, chat->toName);
    EXPECT_EQ(c.draft, chat->draft);
    EXPECT_EQ(c.train, chat->isTrainChat);
    EXPECT_EQ(c.password, chat->password);
    EXPECT_TRUE(chat->hidesBottomBarWhenPushed());
    // Outside share mode the chat gets neither a course item nor a question to send.
    EXPECT_FALSE(chat->currItem || chat->currQaItem);
    if (c.list == 1) {
      EXPECT_FALSE(nav->navigationBar()->isTranslucent());
    }
    Back();
  }
}

TEST_F(InteractScreenTest, DeletingKeepsMessagesAndPostsTheCountOnce) {
  Seed();
  // A stored message from Bob, separate from the conversation record, so the test can tell
  // deleting the conversation from deleting its history.
  auto* m = Ctx()->Insert<QXMessageItem>();
  m->setFromJID("bob@localhost");
  m->setContent("明天见");
  Save();
  ShowNormal();
  int posts = 0;
  // The lambda counts into a local variable, so the observer is removed again below, before that
  // variable goes out of scope.
  qx::NotificationCenter::Default().AddObserver(this, "interactcountchange",
                                                [&](const qx::Notification&) { ++posts; });
  const int row = RowOf("Bob");
  ASSERT_GE(row, 0);
  TableView& tv = *screen->theTableView;
  EXPECT_EQ(TableViewCellEditingStyle::Delete, screen->editingStyleForRowAtIndexPath(tv, IndexPath(0, row)));
  // Goes the user's way: bring up the row's confirmation button, then tap it. The deletion thus
  // runs through the table and the controller, not by a direct call on the store.
  tv.showDeleteConfirmationForRowAtIndexPath(IndexPath(0, row));
  UITestDriver::tap(Row(row)->deleteConfirmationButton());
  UITestDriver::settle();
  qx::NotificationCenter::Default().RemoveObserver(this);
  // Exactly one post is expected, although the deletion changes both the store and the list that
  // follows it.
  EXPECT_EQ(1, posts);
  EXPECT_EQ(5, tv.numberOfRowsInSection(0));
  EXPECT_EQ(-1, RowOf("Bob"));
  // The record itself is gone from the store. Checking the rows alone would also pass if the list
  // had merely hidden it.
  EXPECT_EQ(nullptr, XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid("bob@localhost"));
  EXPECT_TRUE(QXCoreDataUtils::existManagedObject(QXMessageItem::Desc().name, "fromJID == %@",
                                                  {"bob@localhost"}))
      << "the conversation's messages stay";

  screen->segmentedTempPressed(1);
  UITestDriver::settle();
  // Rooms can't be deleted from here: both the edit check and the editing style have to say so.
  EXPECT_FALSE(screen->canEditRowAtIndexPath(tv, IndexPath(0, 0)));
  EXPECT_EQ(TableViewCellEditingStyle::None, screen->editingStyleForRowAtIndexPath(tv, IndexPath(0, 0)));
}

TEST_F(InteractScreenTest, BackdropShowsOverEmptyListsAndSwitchingScrollsUp) {
  ShowNormal();
  EXPECT_EQ(0, screen->theTableView->numberOfRowsInSection(0));
  EXPECT_FALSE(screen->bgview->isHidden());
  EXPECT_EQ(Image::named("interact_bg_single"), screen->placeholder->image());
  // Two missing pictures would compare equal as null, so this makes sure that the comparison above
  // was about a real picture.
  ASSERT_TRUE(Image::named("interact_bg_single"));
  screen->segmentedTempPressed(1);
  UITestDriver::settle();
  EXPECT_EQ(1, screen->interactState);
  EXPECT_FALSE(screen->bgview->isHidden());
  EXPECT_EQ(Image::named("interact_bg_group"), screen->placeholder->image());
  EXPECT_TRUE(screen->refreshView) << "the room list pulls to refresh";

  // Saved while the empty room list is on screen. Nothing reloads the list by hand, so the new row
  // and the vanished backdrop have to come from the list following the store.
  Room(kMaths, "Maths");
  Save();
  UITestDriver::settle();
  EXPECT_EQ(1, screen->theTableView->numberOfRowsInSection(0)) << "the store's change shows";
  EXPECT_TRUE(screen->bgview->isHidden());
  // Scrolled 30 points down before the switch. The offset is read back right after the call with
  // no settling between, so the jump to the top has to be immediate, not animated.
  screen->theTableView->setContentOffset(Point(0, 30));
  screen->segmentedTempPressed(0);
  EXPECT_EQ(0, screen->theTableView->contentOffset().y);
  EXPECT_FALSE(screen->refreshView);
  // There are two lists, 0 and 1. For an index outside them the state stays at the 0 chosen just
  // before.
  screen->segmentedTempPressed(5);
  EXPECT_EQ(0, screen->interactState) << "an unknown index changes no list";
}

TEST_F(InteractScreenTest, ShareModeKeepsItsOwnCopiesAndGoesBackItsWay) {
  Seed();
  // On the heap so that it can be deleted before the row is tapped. If the screen kept the pointer
  // instead of a copy, the id read from the chat below would come from freed memory.
  auto* opener = new TBrowserItem;
  std::snprintf(opener->id, sizeof opener->id, "course-9");
  auto share = ViewController::make<QXInteractViewController>();
  share->initWithTBrowserItem(opener);
  delete opener;  // the opener goes first
  Show(share);
  auto* chat = TapRow<QXChatViewController>("Bob");
  ASSERT_NE(nullptr, chat);
  ASSERT_TRUE(chat->currItem);
  EXPECT_STREQ("course-9", chat->currItem->id);
  // The chat must not share the screen's item either, since the two screens can go away at
  // different times. Equal ids with different addresses prove the copy.
  EXPECT_NE(screen->sharedItem(), chat->currItem.get()) << "each screen has its own copy";
  Back();

  // The same life cycle for a question: filled, handed over, deleted, then read back from the
  // chat. Here the course item has to stay empty, so that a chat is opened with one kind of
  // content.
  auto* qa = new TQAItem;
  qa->id = "q-3";
  qa->question = "怎么做?";
  auto qaShare = ViewController::make<QXInteractViewController>();
  qaShare->initWithTQaItem(qa);
  delete qa;
  window->setRootViewController(nullptr);
  Show(qaShare);
  chat = TapRow<QXChatViewController>("读书会");
  ASSERT_NE(nullptr, chat);
  ASSERT_TRUE(chat->currQaItem);
  EXPECT_EQ("q-3", chat->currQaItem->id);
  EXPECT_FALSE(chat->currItem);
  Back();

  // Presented in a navigation controller of its own: going back dismisses it.
  window->setRootViewController(nullptr);
  auto host = ViewController::make<ViewController>();
  window->setRootViewController(host);
  auto presented = ViewController::make<QXInteractViewController>();
  TBrowserItem item;
  presented->initWithTBrowserItem(&item);
  // The share screen is the root of its own controller, so there is nothing beneath it to pop to;
  // gotoBack() has to remove the whole wrapper from the host.
  auto wrapper = std::make_shared<NavigationController>(presented);
  host->presentViewController(wrapper, false);
  UITestDriver::settle();
  EXPECT_EQ(wrapper.get(), host->presentedViewController());
  presented->gotoBack();
  UITestDriver::advance(1);
  EXPECT_EQ(nullptr, host->presentedViewController());

  // Pushed by the opener: going back pops.
  window->setRootViewController(nullptr);
  ShowNormal();
  auto pushed = ViewController::make<QXInteractViewController>();
  pushed->initWithTBrowserItem(&item);
  // Set before the push. The presented instance above leaves it alone and is dismissed on going
  // back, whereas this one has to pop to the list below it.
  pushed->setIsPlayAndNewsPush(true);
  nav->pushViewController(pushed, false);
  UITestDriver::settle();
  pushed->gotoBack();
  UITestDriver::advance(1);
  EXPECT_EQ(screen.get(), nav->topViewController());
}

TEST_F(InteractScreenTest, AddRoomMenuListsCreateThenFind) {
  ShowNormal();
  ASSERT_TRUE(screen->navigationItem().rightBarButtonItem());
  // The raw pointer is used across several pushes and pops below; the bar button item of the
  // screen, which stays at the root, keeps the view alive.
  View* button = screen->navigationItem().rightBarButtonItem()->customView().get();
  {
    // The "+" is drawn whole, not squeezed into what its inset leaves of the picture.
    auto* b = dynamic_cast<Button*>(button);
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(b->currentImage());
    const Rect shown = b->imageRect();
    // The picture keeps its natural size, and its right edge may not pass the button's own bounds.
    EXPECT_EQ(b->currentImage()->size(), shown.size);
    EXPECT_LE(shown.maxX(), b->bounds().maxX());
  }
  UITestDriver::tap(button);
  UITestDriver::settle();
  PopupMenu* menu = PopupMenu::current();
  ASSERT_NE(nullptr, menu);
  std::vector<std::string> titles;
  // Children of the panel that show no text are left out, so the comparison is about the entries
  // and their order.
  for (const ViewPtr& row : menu->panel()->subviews())
    if (!row->displayText().empty()) titles.push_back(row->displayText());
  EXPECT_EQ(std::vector<std::string>({"创建群组", "查找群组"}), titles);
  for (const ViewPtr& row : menu->panel()->subviews()) {
    auto* b = dynamic_cast<Button*>(row.get());
    ASSERT_NE(nullptr, b);
    SCOPED_TRACE(b->currentTitle());
    const Rect t = b->titleRect();
    // Lays the title out again on one line in the width the button gives it. The extra half point
    // absorbs rounding, so that a title which just fits is not reported as cut.
    EXPECT_FALSE(LayoutText(b->currentTitle(), b->titleLabel()->font(), t.width() + 0.5, 1,
                            b->titleLabel()->lineBreakMode())
                     .truncated)
        << "the label is drawn whole";
    EXPECT_LE(t.maxX(), b->bounds().maxX());
  }

  struct Case { const char* entry; const char* cls; };
  const Case kCases[] = {{"创建群组", "QXNewGroupViewController"},
                         {"查找群组", "QXFindgroupViewController"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    // On the first pass the menu opened above is still up and is used as it is. On later passes
    // the last choice has closed it, so the button is tapped again.
    if (!PopupMenu::current()) UITestDriver::tap(button);
    UITestDriver::settle();
    ASSERT_NE(nullptr, PopupMenu::current());
    View* entry = nullptr;
    for (const ViewPtr& row : PopupMenu::current()->panel()->subviews())
      if (row->displayText() == c.entry) entry = row.get();
    ASSERT_NE(nullptr, entry);
    UITestDriver::tap(entry);
    UITestDriver::advance(1);
    ASSERT_NE(nullptr, nav->topViewController());
    // Compared by class name, so that one table can cover both screens.
    EXPECT_STREQ(c.cls, nav->topViewController()->className());
    EXPECT_EQ(c.entry, nav->topViewController()->title());
    EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed());
    // Leaving the tab closes a menu still shown.
    Back();
  }
  UITestDriver::tap(button);
  UITestDriver::settle();
  ASSERT_NE(nullptr, PopupMenu::current());
  // No entry is tapped this time: the menu is open when another screen is pushed over the list, so
  // it has to close because its screen goes, not because of a choice.
  nav->pushViewController(ViewController::make<QXViewController>(), false);
  UITestDriver::settle();
  EXPECT_EQ(nullptr, PopupMenu::current());
}

TEST_F(InteractScreenTest, LostRoomClosesItsChatAfterTheNotice) {
  Seed();
  ShowNormal();
  struct Case { const char* name; int type; const char* message; };
  const Case kCases[] = {{"removed", 203, "你被移出该群组！"}, {"dissolved", 207, "该群组已解散！"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    screen->segmentedTempPressed(1);
    // Each pass opens the chat afresh, since the pass before ended with it closed.
    ASSERT_NE(nullptr, TapRow<QXChatViewController>("读书会"));
    // The open chat belongs to 读书会, so news about Maths must neither raise a notice nor close
    // anything. The same call with the matching JID follows, which shows that the JID makes the
    // difference.
    screen->popRootViewControllerWithKicked(kMaths, c.type);
    UITestDriver::settle();
    EXPECT_EQ(nullptr, UITestDriver::find("QXAlertView")) << "no chat of that room is open";
    screen->popRootViewControllerWithKicked(kReading, c.type);
    UITestDriver::settle();
    auto* alert = dynamic_cast<QXAlertView*>(UITestDriver::find("QXAlertView"));
    ASSERT_NE(nullptr, alert);
    EXPECT_NE(nullptr, UITestDriver::findText(c.message));
    EXPECT_NE(nullptr, UITestDriver::findText("提示"));
    // Without a cancel button the user has one way on, the confirm button.
    EXPECT_EQ(nullptr, alert->cancelButton());
    // The point (5, 5) is the corner of the alert's own window, outside the alert's panel. The
    // chat must still be on top afterwards: it closes on the confirmation, not when the notice
    // appears.
    UITestDriver::tapWindowAt(alert->alertLevelWindow(), Point(5, 5));
    UITestDriver::advance(1);
    EXPECT_NE(nullptr, UITestDriver::find("QXAlertView")) << "a tap outside does not close it";
    EXPECT_STREQ("QXChatViewController", nav->topViewController()->className());
    ASSERT_NE(nullptr, alert->confirmButton());
    EXPECT_EQ("确定", alert->confirmButton()->currentTitle());
    UITestDriver::tap(alert->confirmButton());
    UITestDriver::advance(1);
    EXPECT_EQ(screen.get(), nav->topViewController());
    EXPECT_EQ(nullptr, UITestDriver::find("QXAlertView"));
  }
}

// Signing in again closes the store the list was built on; a hidden list holds none of it.
TEST_F(InteractScreenTest, HiddenListSurvivesTheStoreBeingReplaced) {
  Seed();
  ShowNormal();
  ASSERT_EQ(6, screen->theTableView->numberOfRowsInSection(0));
  // Covers the list with a plain screen, so that it is hidden but still alive in the stack while
  // the store changes.
  nav->pushViewController(ViewController::make<QXViewController>(), false);
  UITestDriver::settle();
  XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
  SignIn("carol");
  // Written to the new user's store while the list is still covered.
  Dialogue("erin@localhost", "Erin", At(2026, 12, 14, 9, 0), "hello");
  Save();
  // Coming back must build the list anew. One row instead of six shows that nothing of the first
  // user's rows was kept; a row kept from before would refer to a record of a closed store.
  nav->popViewController(false);
  UITestDriver::settle();
  EXPECT_EQ(1, screen->theTableView->numberOfRowsInSection(0));
  EXPECT_EQ("Erin", RowTitle(0));
}

TEST_F(InteractScreenTest, OnlyInitRegistersOnTheStream) {
  // Declared before the screens, so it is destroyed after them and its stream is still there when
  // they leave it.
  QXXmppHandler handler;  // the application's
  XMPPStream& stream = handler.xmppStream();
  auto plain = ViewController::make<QXInteractViewController>();
  EXPECT_FALSE(stream.hasDelegate(plain.get())) << "a displaying instance stores nothing";
  auto taker = ViewController::make<QXInteractViewController>();
  taker->init();
  EXPECT_TRUE(stream.hasDelegate(taker.get()));
  EXPECT_EQ(&stream, taker->xmppStream());
  // Leaving works from the screen's side: giving up the stream also takes the screen off the
  // stream's delegates.
  taker->setXmppStream(nullptr);
  EXPECT_FALSE(stream.hasDelegate(taker.get()));
  taker->init();
  // Leaving also works from the stream's side. The stream drops its delegates and the screen's own
  // pointer has to become null with it, or the screen would later call a stream that no longer
  // knows it.
  stream.detachAllDelegates();
  EXPECT_EQ(nullptr, taker->xmppStream());
  // Registered once more so that the destructor has something to undo. The count of zero also
  // covers plain, which is still alive and must not have registered.
  taker->init();
  taker.reset();
  EXPECT_EQ(0u, stream.delegateCount()) << "a screen that goes leaves the stream";
}

// The home tab's list can be torn down after the application's handler.
TEST_F(InteractScreenTest, ListOutlivingTheHandlerForgetsItsStream) {
  // Declared outside the block so that it outlives the handler, the reverse of the usual order.
  auto list = ViewController::make<QXInteractViewController>();
  {
    QXXmppHandler handler;
    list->init();
    ASSERT_TRUE(handler.xmppStream().hasDelegate(list.get()));
  }
  EXPECT_EQ(nullptr, list->xmppStream());
  list.reset();  // touches no stream
}

}  // namespace

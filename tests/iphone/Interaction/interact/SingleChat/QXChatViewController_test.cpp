// The chat screen over seeded stores on virtual time: paging (pull view, offsets, the former
// first row kept in place), a chat with oneself, the conversation entry written on leaving,
// "stop send" after back, the right button, share mode's alert, the input bar's geometry and
// panel states, the remembered keyboard height, and goldens. No network: sends end failed.
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "iphone/Classes/Common/FLXFluidTextView.h"
#include "iphone/Classes/Common/FaceView/FaceBoard.h"
#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXChatOpeners.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/SingleChat/FaceView/BubbleCell/QXChatMessageCell.h"
#include "iphone/Interaction/interact/SingleChat/QXPersonDetailyViewController.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/imagepicker.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Interaction/interact/Manager/interact_testutil.h"
#include "tests/iphone/Interaction/interact/SingleChat/chat_testutil.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;
using qx::chat::test::Message;
using qx::chat::test::RoomMessage;
using qx::interact::test::At;
using qx::interact::test::kMe;

// Tests here mostly follow one path: rows go into the fixture's store, a controller from Bob() or
// ReadingRoom() goes on screen through `shown`, direct calls or simulated input drive it, and
// rows, frames or the stored conversation entry are checked. Stores, user defaults, the counters
// and the keyboard setting last for a whole test body, so table-driven tests clear or reset what
// their next case must not inherit. Setters must run before Show(), and time moves only when a
// test advances or settles it, which is why delayed loads and posts need an explicit step.
constexpr const char* kBob = "bob@localhost";
constexpr const char* kRoom = "reading@conference.localhost";

class ChatScreenTest : public qx::interact::test::InteractTest {
 protected:
  // The base fixture goes first because the helpers below write through its context. The two
  // observers turn notifications into plain counters, which tests compare with exact numbers to
  // catch a missing post as well as a double one.
  void SetUp() override {
    InteractTest::SetUp();
    // No shell here: the room's information the right button opens is registered as it does.
    QXRegisterChatOpeners();
    qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kNone);
    // A chat takes its starting keyboard height from this key. A value left by another test would
    // replace the 216 default and shift the expected frames.
    qx::UserDefaults::Standard().Remove(QXChatViewController::kKeyBoardHeightKey);
    qx::NotificationCenter::Default().AddObserver(this, QXCoreDataUtils::kCountChange,
                                                  [this](const qx::Notification&) { ++counts; });
    qx::NotificationCenter::Default().AddObserver(this, QXChatViewController::kStopSend,
                                                  [this](const qx::Notification&) { ++stops; });
  }
  // Observers go before the screen does, so nothing posted while the chat closes reaches a fixture
  // that is ending. The two seconds then let delayed work run out, such as the "stop send" that
  // follows a back by about one second and keeps its chat alive until then, before the base
  // fixture is taken down.
  void TearDown() override {
    qx::NotificationCenter::Default().RemoveObserver(this);
    shown.Reset();
    UITestDriver::advance(2);
    tool::DisimissActivityIndicator();
    qx::UserDefaults::Standard().Remove(QXChatViewController::kKeyBoardHeightKey);
    InteractTest::TearDown();
  }
  // `n` messages with Bob, a minute apart, alternating sides; text "m<i>".
  void SeedBob(int n) {
    // The flag is true for a message the user sent, so even numbers are the user's and odd ones
    // Bob's. SeedBob(2) gives "m0" from the user at 8:00 and "m1" from Bob at 8:01; SeedBob(0)
    // adds nothing and just saves.
    for (int i = 0; i < n; ++i)
      Message(Ctx(), kMe, kBob, i % 2 == 0, At(2026, 12, 13, 8, 0) + 60 * i, "m" + std::to_string(i));
    Save();
  }
  // The name, user id and icon are not decoration: a conversation entry created on leaving is
  // filled from them, and LeavingWritesTheOneToOneEntry compares them.
  std::shared_ptr<QXChatViewController> Bob() {
    auto c = ViewController::make<QXChatViewController>();
    c->setChatType(0);
    c->setToJid(kBob);
    c->setToName("Bob");
    c->setToUid("u-bob");
    c->setIcon("http://h/bob.png");
    return c;
  }
  // This sets up the controller alone. The room itself is in the cache only when a test also calls
  // Room(), and the tests of a room the user has left depend on that difference.
  std::shared_ptr<QXChatViewController> ReadingRoom() {
    auto c = ViewController::make<QXChatViewController>();
    c->setChatType(1);
    c->setToJid(kRoom);
    c->setToUid("reading");
    c->setToName("读书会");
    return c;
  }
  // Ownership passes to `shown`; the returned pointer is a borrowed one and is good until
  // shown.Reset() or the next Show().
  QXChatViewController* Show(std::shared_ptr<QXChatViewController> c) {
    shown.Show(std::move(c));
    return shown.chat.get();
  }
  // Counts the rows loaded so far, not the stored messages: with 65 stored it starts at 20 and
  // grows with each pull, while msgTotal() asks for the total.
  int Rows() { return shown.chat->chatTableViewList->numberOfRowsInSection(0); }
  // Reads the text from the message behind the row, not from a cell, so it also works for rows
  // scrolled out of sight.
  std::string RowText(int row) {
    return QXMsgBlock::sharedInstance()->content(shown.chat->messageAtRow(row));
  }
  /// Leaves the chat the way the back button does.
  void Leave() {
    shown.chat->gotoBack();
    UITestDriver::settle();
  }
  // Calls the pull view's callback directly instead of dragging. `tv` must not be null, so callers
  // check it first. The load runs after kLoadMoreDelay, and the extra 0.1 second carries the clock
  // past that moment.
  void Pull() {
    shown.chat->refreshHeaderDidTriggerRefresh(*shown.chat->tv);
    UITestDriver::advance(QXChatViewController::kLoadMoreDelay + 0.1);
  }
  // Looks the entry up anew on each call and gives null when there is none. Leaving may delete the
  // entry, so tests fetch it after the step they check and keep no earlier pointer.
  QXDialogueItem* BobEntry() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid(kBob);
  }
  QXDialogueItem* RoomEntry() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(kRoom);
  }
  // Posts the keyboard notice by itself, with the height as text, so a test can choose any height
  // and can send it even while no field has the focus. Settling lets the bar and the list finish
  // moving before frames are read.
  void Keyboard(double height) {
    char h[32];
    std::snprintf(h, sizeof h, "%g", height);
    qx::NotificationCenter::Default().Post(kKeyboardWillShowNotification, nullptr,
                                           {{kKeyboardHeightKey, h}});
    UITestDriver::settle();
  }

  qx::chat::test::Shown shown;
  // Runs on for the whole test. Tests that loop, or want to count from a certain point, set it
  // back to 0 themselves.
  int counts = 0;
  int stops = 0;
};

TEST_F(ChatScreenTest, PullViewOnlyAboveTwentyMessages) {
  // The limit is strict: exactly 20 stored messages fill one page and need no pull view, while the
  // 21st leaves one older message to fetch. The first page stays at 20 rows either way.
  struct Case { const char* name; int stored; bool pull; int rows; };
  const Case kCases[] = {
      {"empty", 0, false, 0},
      {"exactly twenty", 20, false, 20},
      {"twenty-one", 21, true, 20},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The store outlives the loop's cases; without this the second case would find the first one's
    // messages too.
    QXCoreDataUtils::clearManagedObjects(QXMessageItem::Desc().name, nullptr);
    SeedBob(c.stored);
    Show(Bob());
    EXPECT_EQ(c.pull, shown.chat->tv != nullptr);
    EXPECT_EQ(c.rows, Rows());
    // An empty chat has no last row, and c.rows - 1 would be -1.
    if (c.rows) {
      EXPECT_EQ("m" + std::to_string(c.stored - 1), RowText(c.rows - 1)) << "newest last";
      // Opened at the newest message: the last row ends at the list's bottom edge.
      TableView& list = *shown.chat->chatTableViewList;
      // Row rectangles are in content coordinates, so the visible bottom edge is the offset plus
      // the list's height. One point of slack covers rounding.
      const Rect last = list.rectForRowAtIndexPath(IndexPath(0, c.rows - 1));
      EXPECT_NEAR(last.maxY(), list.contentOffset().y + list.bounds().height(), 1);
    }
    shown.Reset();
  }
}

TEST_F(ChatScreenTest, PullsBringTwentyOlderAndKeepTheFormerFirstRow) {
  // `loads` holds the row total after each pull, not the rows added. With 65 stored the list goes
  // 20, 40, 60, 65, so the last pull brings just 5.
  struct Case { const char* name; int stored; std::vector<int> loads; };
  const Case kCases[] = {
      {"25", 25, {25}},
      {"65", 65, {40, 60, 65}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXCoreDataUtils::clearManagedObjects(QXMessageItem::Desc().name, nullptr);
    SeedBob(c.stored);
    Show(Bob());
    ASSERT_EQ(20, Rows());
    // The first page starts at index total - 20: "m5" for 25 stored messages and "m45" for 65.
    EXPECT_EQ("m" + std::to_string(c.stored - 20), RowText(0)) << "offset total - 20";
    for (size_t i = 0; i < c.loads.size(); ++i) {
      SCOPED_TRACE(i);
      const int before = Rows();
      const std::string first = RowText(0);
      ASSERT_TRUE(shown.chat->tv);
      Pull();
      EXPECT_EQ(c.loads[i], Rows());
      EXPECT_EQ(c.loads[i], shown.chat->mcount);
      // Older rows go in front, so the row that was at index 0 is now at index `added`: 20 after
      // the first pull of the 65 case, and 5 after its last one, when 65 - 60 rows came in.
      const int added = Rows() - before;
      EXPECT_EQ(first, RowText(added));
      // Checked in both directions: the pull view has to be gone after the last load and still
      // there after the ones before it.
      EXPECT_EQ(i + 1 == c.loads.size(), shown.chat->tv == nullptr) << "removed by the last load";
      TableView& t = *shown.chat->chatTableViewList;
      // With rows added above, an unchanged offset would show other messages. The offset has to
      // grow by the height of the new rows, so that the row being read does not jump.
      EXPECT_NEAR(t.rectForRowAtIndexPath(IndexPath(0, added)).origin.y, t.contentOffset().y, 0.5)
          << "the former first row stays at the top";
    }
    shown.Reset();
  }
}

// Received messages carry whole seconds: a burst in one second keeps its order of arrival,
// the newest page ends with the last one, a page edge inside the burst loses none, and
// leaving writes the last one as the conversation's summary.
TEST_F(ChatScreenTest, ABurstInOneSecondKeepsItsOrderAcrossPages) {
  struct Case { const char* name; int before, burst; };
  // In the second case 12 + 30 makes 42 messages, and the first page covers indices 22 to 41,
  // "burst 10" to "burst 29". Its edge falls between messages with equal times, where paging by
  // time alone could skip or repeat some. The next page runs from "old 2" to "burst 9".
  const Case kCases[] = {
      {"25 in one second", 0, 25},
      {"a page edge inside the burst", 12, 30},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXCoreDataUtils::clearManagedObjects(QXMessageItem::Desc().name, nullptr);
    QXCoreDataUtils::clearManagedObjects(QXDialogueItem::Desc().name, nullptr);
    // Keeps the texts in order of arrival, which is the order the list must show once the pages
    // are loaded.
    std::vector<std::string> all;
    for (int i = 0; i < c.before; ++i) {
      all.push_back("old " + std::to_string(i));
      Message(Ctx(), kMe, kBob, false, At(2026, 12, 13, 8, 0) + i, all.back());
    }
    for (int i = 0; i < c.burst; ++i) {
      all.push_back("burst " + std::to_string(i));
      Message(Ctx(), kMe, kBob, false, At(2026, 12, 13, 9, 0), all.back());
    }
    Save();
    // The entry starts with an empty summary, so the text found after leaving can have come only
    // from the chat.
    Dialogue(kBob, "Bob", At(2026, 12, 13, 9, 0), "", 0);
    Show(Bob());
    ASSERT_EQ(20, Rows());
    // Maps row r to the newest twenty: with 42 messages row 0 is all[22] and row 19 is all[41].
    for (int r = 0; r < 20; ++r) EXPECT_EQ(all[all.size() - 20 + r], RowText(r)) << r;
    while (shown.chat->tv) Pull();
    ASSERT_EQ(static_cast<int>(all.size()), Rows());
    // Compares the whole list after the last pull, so a message lost, doubled or swapped at a page
    // edge shows up at its exact row.
    for (int r = 0; r < Rows(); ++r) EXPECT_EQ(all[r], RowText(r)) << r;
    Leave();
    ASSERT_NE(nullptr, BobEntry());
    EXPECT_EQ(all.back(), BobEntry()->lastMessage());
    shown.Reset();
  }
}

TEST_F(ChatScreenTest, ChatWithOneselfListsOnlyMessagesToAndFromTheUser) {
  Message(Ctx(), kMe, kMe, true, At(2026, 12, 13, 8, 0), "note to self");
  Message(Ctx(), kMe, kBob, true, At(2026, 12, 13, 8, 1), "to bob");
  Message(Ctx(), kMe, kBob, false, At(2026, 12, 13, 8, 2), "from bob");
  Save();
  auto c = ViewController::make<QXChatViewController>();
  c->setChatType(0);
  c->setToJid(kMe);
  Show(c);
  // Bob's two messages also have the user on one side. A filter that matched either side alone
  // would list three rows here.
  ASSERT_EQ(1, Rows());
  EXPECT_EQ("note to self", RowText(0));
  EXPECT_EQ(1, shown.chat->msgTotal());
}

TEST_F(ChatScreenTest, LeavingWritesTheOneToOneEntry) {
  struct Case {
    const char* name;
    bool entry;       // an entry exists before
    int messages;     // stored with Bob
    const char* typed;
    bool expectEntry;
    const char* draft;
    const char* last;
    bool timeOfLeaving;  // else the newest message's
    int countChanges;
  };
  // Typed text creates or keeps an entry even without messages. An existing entry with neither
  // text nor messages is deleted, and that still counts as one change because its unread count
  // goes too. Without an entry beforehand no count change is posted.
  const Case kCases[] = {
      {"no entry, nothing typed, no messages", false, 0, "", false, "", "", false, 0},
      {"no entry, typed text", false, 0, "see you", true, "see you", "", true, 0},
      {"entry, no messages, nothing typed", true, 0, "", false, "", "", false, 1},
      {"entry, messages, nothing typed", true, 2, "", true, "", "m1", false, 1},
      {"entry, messages, typed text", true, 2, "later", true, "later", "m1", true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXCoreDataUtils::clearManagedObjects(QXMessageItem::Desc().name, nullptr);
    QXCoreDataUtils::clearManagedObjects(QXDialogueItem::Desc().name, nullptr);
    // The old entry has 5 unread, an old text and a date of 1 December, so each value checked
    // below differs from what was there before.
    if (c.entry) Dialogue(kBob, "Bob", At(2026, 12, 1, 8, 0), "old", 5);
    SeedBob(c.messages);
    counts = 0;
    Show(Bob());
    shown.chat->inputTextView->setText(c.typed);
    // Thirty seconds separate opening from leaving. With the tolerance of one second below, a time
    // taken when the chat opened would fail.
    UITestDriver::advance(30);
    // Read before Leave(), because settling there may move the clock on.
    const double leaving = static_cast<double>(qx::Clock::WallSeconds());
    Leave();
    QXDialogueItem* e = BobEntry();
    ASSERT_EQ(c.expectEntry, e != nullptr);
    EXPECT_EQ(c.countChanges, counts);
    if (!e) continue;
    EXPECT_EQ(0, e->unread());
    EXPECT_EQ(c.draft, e->draft());
    // An empty `last` means the text is not compared; that case has no message to take one from.
    if (*c.last) {
      EXPECT_EQ(c.last, e->lastMessage());
    }
    // 8:01 is the time of "m1", the newer of the two seeded messages. The cases that reach this
    // line without typed text have exactly those two stored.
    const double want = c.timeOfLeaving ? leaving : At(2026, 12, 13, 8, 1);
    EXPECT_NEAR(want, e->sendTime().value_or(0), 1);
    // An entry that existed keeps its own fields; a new one must take name, id and icon from what
    // the opener set on the controller.
    if (!c.entry) {
      EXPECT_EQ("Bob", e->fromName());
      EXPECT_EQ("u-bob", e->fromID());
      EXPECT_EQ("http://h/bob.png", e->icon());
    }
    shown.Reset();
  }
}

// The bubbles' time stamps are read against the wall clock, as the messages were stamped.
TEST_F(ChatScreenTest, BubbleTimesSayYesterdayTheWeekdayOrTheDate) {
  // Local noon of the next day the clock reaches, so every case's day is fixed.
  std::time_t now = static_cast<std::time_t>(qx::Clock::WallSeconds());
  std::tm t{};
  localtime_r(&now, &t);
  // The day may run past the end of the month; mktime carries it over. Going to tomorrow's noon
  // also keeps the step forward whatever the present hour is.
  t.tm_mday += 1;
  t.tm_hour = 12;
  t.tm_min = t.tm_sec = 0;
  // -1 leaves it to mktime to decide whether daylight saving time applies on the new day, instead
  // of carrying over today's setting.
  t.tm_isdst = -1;
  const std::time_t noon = std::mktime(&t);
  qx::Clock::Advance(static_cast<double>(noon - now));
  // Counts back in calendar days, not in blocks of 86400 seconds, so the asked hour holds across a
  // clock change. The day of the month can go below 1 here, 14 - 40 = -26, and mktime turns that
  // into a day of an earlier month. `out` gets the corrected fields, from which the expected texts
  // are built.
  auto local = [&](int daysBack, int hour, std::tm* out) {
    std::tm d{};
    localtime_r(&noon, &d);
    d.tm_mday -= daysBack;
    d.tm_hour = hour;
    d.tm_min = d.tm_sec = 0;
    d.tm_isdst = -1;
    const std::time_t when = std::mktime(&d);
    localtime_r(&when, out);
    return static_cast<double>(when);
  };
  // Indexed by tm_wday, which counts from Sunday as 0.
  static const char* const kWeekdays[] = {"星期日", "星期一", "星期二", "星期三",
                                          "星期四", "星期五", "星期六"};
  std::tm d3{}, d40{}, d1{}, d0{};
  const double fortyDays = local(40, 12, &d40), threeDays = local(3, 10, &d3);
  const double yesterday = local(1, 16, &d1), today = local(0, 9, &d0);
  char date[48];
  // The year appears only when it differs from today's. Forty days before 14 December is 4
  // November of the same year, "11-4 12:00 "; forty days before 10 January falls on 1 December of
  // the year before, and the year comes first. tm_mon counts from 0 and tm_year from 1900. The
  // space at the end belongs to the expected text.
  if (d40.tm_year == d0.tm_year) std::snprintf(date, sizeof date, "%d-%d 12:00 ", d40.tm_mon + 1, d40.tm_mday);
  else std::snprintf(date, sizeof date, "%d-%d-%d 12:00 ", d40.tm_year + 1900, d40.tm_mon + 1, d40.tm_mday);
  struct Case { const char* name; double when; std::string text; };
  // Listed from oldest to newest, the order of the rows, so kCases[row] below is the case behind
  // that row.
  const Case kCases[] = {
      {"forty days ago: the date", fortyDays, date},
      {"three days ago: the weekday", threeDays, std::string(kWeekdays[d3.tm_wday]) + " 10:00"},
      {"yesterday afternoon", yesterday, "昨天 16:00"},
      {"this morning: the time", today, "09:00"},
  };
  // The case's name doubles as the message text, which lets the loop below confirm that it looks
  // at the right row. The flag is set by hand so that these bubbles carry a time whatever lies
  // between them.
  for (const Case& c : kCases)
    Message(Ctx(), kMe, kBob, true, c.when, c.name)->setIsShowSendTime(true);
  Save();
  Show(Bob());
  ASSERT_EQ(4, Rows());
  for (int row = 0; row < 4; ++row) {
    const Case& c = kCases[row];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.name, RowText(row));
    auto* cell = dynamic_cast<QXChatMessageCell*>(
        shown.chat->chatTableViewList->cellForRowAtIndexPath(IndexPath(0, row)));
    ASSERT_NE(nullptr, cell);
    EXPECT_FALSE(cell->timeLabel()->isHidden());
    EXPECT_EQ(c.text, cell->timeLabel()->titleForState(StateNormal));
  }
}

TEST_F(ChatScreenTest, LeavingARoomWritesAnEntryOnlyAfterASend) {
  Room(kRoom, "读书会");
  // A received message alone is not enough to create the entry: the first visit reads it and
  // leaves no trace.
  RoomMessage(Ctx(), kRoom, "carol@localhost", false, At(2026, 12, 13, 8, 0), "hi all");
  Save();
  Show(ReadingRoom());
  Leave();
  EXPECT_EQ(nullptr, RoomEntry()) << "looking is not taking part";
  shown.Reset();

  Show(ReadingRoom());
  // The send fails for want of a network, yet it counts as taking part: the entry is written with
  // this text as its summary.
  shown.chat->sendMessageWithContent("我来了");
  UITestDriver::settle();
  Leave();
  QXDialogueItem* e = RoomEntry();
  ASSERT_NE(nullptr, e);
  EXPECT_EQ("我来了", e->lastMessage());
  EXPECT_EQ("读书会", e->roomName());
  EXPECT_EQ(1, e->flag());
  EXPECT_EQ(kMe, e->fromJID());
  EXPECT_EQ("reading", e->roomID());
}

TEST_F(ChatScreenTest, ARoomMissingFromTheCacheKeepsTheOpenersName) {
  // Room() is not called, so the cache has nothing to give and the name stays the one set on the
  // controller. The same send that creates an entry in the test above creates none here.
  Show(ReadingRoom());
  EXPECT_EQ("读书会", shown.chat->toName);
  EXPECT_EQ("读书会", shown.chat->titleLabel->text());
  shown.chat->sendMessageWithContent("anyone?");
  UITestDriver::settle();
  Leave();
  EXPECT_EQ(nullptr, RoomEntry()) << "the user is no longer in the room";
}

// A conversation of a room the user is no longer in keeps what it shows, but once read its
// unread count clears: a badge nobody can clear is no badge.
TEST_F(ChatScreenTest, ReadingARoomMissingFromTheCacheClearsItsUnreadCount) {
  QXDialogueItem* d = RoomDialogue(kRoom, "读书会", At(2026, 12, 13, 8, 0), "old words");
  d->setUnread(3);
  Save();
  // Zeroed after the seeding, so the single change expected below covers just the visit.
  counts = 0;
  Show(ReadingRoom());
  // The draft is there to be dropped: for a room in the cache leaving could store it, here it must
  // not reach the entry.
  shown.chat->inputTextView->setText("a draft");
  Leave();
  ASSERT_NE(nullptr, RoomEntry());
  EXPECT_EQ(0, RoomEntry()->unread());
  EXPECT_EQ("old words", RoomEntry()->lastMessage());
  EXPECT_EQ("", RoomEntry()->draft()) << "nothing else is written for a room left";
  EXPECT_EQ(1, counts);
}

TEST_F(ChatScreenTest, PushingThePersonDetailWritesTheEntryAndBackPostsStopSendOnce) {
  Dialogue(kBob, "Bob", At(2026, 12, 1, 8, 0), "old", 3);
  SeedBob(2);
  Show(Bob());
  shown.chat->gotoAddGroupPage();
  UITestDriver::settle();
  auto* person = dynamic_cast<QXPersonDetailyViewController*>(shown.nav->topViewController());
  ASSERT_NE(nullptr, person);
  EXPECT_EQ(kBob, person->jid);
  EXPECT_TRUE(person->isFromChat);
  ASSERT_NE(nullptr, BobEntry());
  EXPECT_EQ(0, BobEntry()->unread());
  // The push itself has already written the entry and posted the change; the user has not gone
  // back yet.
  EXPECT_EQ(1, counts);
  shown.nav->popViewController(false);
  UITestDriver::settle();

  // A weak pointer shows how long the chat lives without prolonging it. Once the back button has
  // popped it and the test has let go of its own pointer, just the pending post can keep it alive.
  std::weak_ptr<QXChatViewController> weak = shown.chat;
  shown.chat->gotoBack();
  shown.chat.reset();
  // 0.9 and then 0.2 seconds enclose the one-second delay from both sides: nothing at 0.9, one
  // post by 1.1. The three seconds after that would reveal a second one.
  UITestDriver::advance(0.9);
  EXPECT_EQ(0, stops);
  EXPECT_FALSE(weak.expired()) << "kept until it has posted";
  UITestDriver::advance(0.2);
  EXPECT_EQ(1, stops);
  UITestDriver::advance(3);
  EXPECT_EQ(1, stops);
}

TEST_F(ChatScreenTest, RightButtonByKindOfChat) {
  struct Case { const char* name; int type; bool train; bool offline; bool button; const char* opens; };
  // Offline the button is still there but pressing it opens nothing, so the chat itself stays on
  // top. A training room has no button, and its press is skipped.
  const Case kCases[] = {
      {"one-to-one", 0, false, false, true, "QXPersonDetailyViewController"},
      {"room", 1, false, false, true, "QXGroupInfoExitViewController"},
      {"training room", 1, true, false, false, ""},
      {"offline", 0, false, true, true, "QXChatViewController"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The global object is shared by the cases and outlives the fixture, so the offline state is
    // cleared before each case and once more after the loop.
    QXGlobal::TheOne()->ResetForTesting();
    if (c.offline) QXGlobal::TheOne()->SetOffline(1);
    auto chat = c.type ? ReadingRoom() : Bob();
    chat->setIsTrainChat(c.train);
    Show(chat);
    EXPECT_EQ(c.button, shown.chat->navigationItem().rightBarButtonItem() != nullptr);
    if (c.button) {
      shown.chat->gotoAddGroupPage();
      UITestDriver::settle();
      EXPECT_STREQ(c.opens, shown.nav->topViewController()->className());
    }
    shown.Reset();
  }
  QXGlobal::TheOne()->ResetForTesting();
}

TEST_F(ChatScreenTest, ShareAlertCancelPopsOnlyTheChatAndSendSendsShareThenWords) {
  TBrowserItem item;
  // The record holds fixed character arrays; passing the size of each keeps the text inside it and
  // ends it with a zero.
  std::snprintf(item.id, sizeof item.id, "c-7");
  std::snprintf(item.title, sizeof item.title, "Fire drill");
  std::snprintf(item.description, sizeof item.description, "Once a year");
  auto chat = Bob();
  chat->initWithTBrowserItem(&item);
  chat->setDraft("not put back");
  Show(chat);
  // The chat refers to its alert weakly. Locking keeps the alert alive while its button is tapped
  // and it closes itself.
  auto alert = shown.chat->shareAlert.lock();
  ASSERT_TRUE(alert);
  EXPECT_TRUE(shown.chat->shareAlertHide);
  EXPECT_EQ("", shown.chat->inputTextView->text()) << "no draft in share mode";
  UITestDriver::tap(alert->cancelButton());
  UITestDriver::settle();
  // Cancel takes the user back to the screen below the chat, and nothing has been sent.
  EXPECT_EQ(shown.root.get(), shown.nav->topViewController());
  EXPECT_EQ(0, shown.chat->msgTotal());
  shown.Reset();

  chat = Bob();
  {
    auto opener = std::make_unique<TBrowserItem>(item);
    chat->initWithTBrowserItem(opener.get());
  }  // the opener's record goes first: the chat keeps its own copy
  Show(chat);
  alert = shown.chat->shareAlert.lock();
  ASSERT_TRUE(alert);
  alert->textfield()->setText("worth it");
  UITestDriver::tap(alert->confirmButton());
  UITestDriver::settle();
  // Two separate messages come out of one confirmation: the shared item first, as a message of
  // type 10 with its title in the attached record, then the typed words as ordinary text.
  ASSERT_EQ(2, Rows());
  EXPECT_EQ(10, QXMsgBlock::sharedInstance()->type(shown.chat->messageAtRow(0)));
  EXPECT_EQ("Fire drill", QXMsgBlock::sharedInstance()->coursemessage(shown.chat->messageAtRow(0))->title());
  EXPECT_EQ("worth it", RowText(1));
  EXPECT_TRUE(shown.chat->didSendMessage_);
}

TEST_F(ChatScreenTest, DraftIsPutBackOnceAndEnablesSend) {
  auto chat = Bob();
  chat->setDraft("half a thought");
  Show(chat);
  EXPECT_EQ("half a thought", shown.chat->inputTextView->text());
  // The text was put in by code, not typed, so the button has to be brought into line with it when
  // the chat opens.
  EXPECT_TRUE(shown.chat->commitBtn->isEnabled());
}

// ---- The input bar.

TEST_F(ChatScreenTest, BarGrowsFromOneToThreeLinesThenScrolls) {
  Show(Bob());
  FLXFluidTextView& tv = *shown.chat->inputTextView;
  struct Case { const char* name; const char* text; double low, high; };
  // The two-line height depends on the font, so it is given as a range strictly between the
  // limits; one line and three or more have to meet the limits of 45 and 75 exactly.
  const Case kCases[] = {
      {"one line", "a", 45, 45},
      {"two lines", "a\nb", 46, 74},
      {"three lines", "a\nb\nc", 75, 75},
      {"four lines", "a\nb\nc\nd", 75, 75},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tv.setText(c.text);
    UITestDriver::settle();
    const double h = shown.chat->inputView->frame().height();
    EXPECT_GE(h, c.low);
    EXPECT_LE(h, c.high);
    EXPECT_NEAR(QXChatViewController::LayoutHeight() - 64, shown.chat->inputView->frame().maxY(), 0.01)
        << "at rest its bottom stays on the view's";
  }
  struct Pure { double text, bar; };
  // The bar is the text height plus 16, held between 45 and 75: 40 gives 56, 59 gives exactly 75,
  // 90 would give 106 and is cut to 75, and 10 would give 26 and is raised to 45.
  for (Pure p : {Pure{29, 45}, Pure{40, 56}, Pure{59, 75}, Pure{90, 75}, Pure{10, 45}})
    EXPECT_EQ(p.bar, QXChatViewController::barHeightForTextHeight(p.text)) << p.text;
}

// Typed as a person types: each line shows whole while the bar grows (no first line cut
// by a scroll made before the bar was tall enough), and the bar with its field comes back
// to one line, at the bottom, after deleting and after sending.
TEST_F(ChatScreenTest, TheBarShowsWholeLinesAsItGrowsAndShrinks) {
  struct Case { const char* name; bool onScreen; int messages; };
  const Case kCases[] = {
      {"phone keyboard, full list", true, 20}, {"phone keyboard, empty chat", true, 0},
      {"desktop keyboard, full list", false, 20}, {"desktop keyboard, a few rows", false, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXCoreDataUtils::clearManagedObjects(QXMessageItem::Desc().name, nullptr);
    SeedBob(c.messages);
    SetOnScreenKeyboard(c.onScreen);
    Show(Bob());
    QXChatViewController& chat = *shown.chat;
    FLXFluidTextView& tv = *chat.inputTextView;
    UITestDriver::tap(&tv);
    UITestDriver::settle();
    // Height of the chat's own view, which begins under the 64 points of the title bar. A bar at
    // rest ends here.
    const double B = QXChatViewController::LayoutHeight() - 64;
    // Takes the expected bar height and derives the rest from it. The field is 16 lower than the
    // bar, 8 above and 8 below; an offset other than 0 would mean the first line has scrolled
    // away; and the bar has to touch whatever is under it, the keyboard when one is up and the
    // view's bottom otherwise.
    auto expectWhole = [&](const char* when, double barHeight) {
      SCOPED_TRACE(when);
      const Rect bar = chat.inputView->frame();
      const Rect field = tv.frame();
      EXPECT_NEAR(barHeight, bar.height(), 0.01);
      EXPECT_NEAR(bar.height() - 16, field.height(), 0.01) << "the field fills the bar but its margins";
      EXPECT_NEAR(8, field.y(), 0.01);
      EXPECT_NEAR(0, tv.contentOffset().y, 0.01) << "the first line is cut";
      EXPECT_LE(tv.contentSize().height, field.height() + 0.5) << "a line is hidden";
      if (chat.keyBoardHide()) {
        EXPECT_NEAR(B, bar.maxY(), 0.01) << "a band below the bar";
      } else {
        EXPECT_NEAR(B - chat.keyBoardHieght, bar.maxY(), 0.01) << "a band between the bar and the keyboard";
      }
      EXPECT_GE(chat.chatTableViewList->frame().maxY(), bar.y() - 0.5) << "a band between the list and the bar";
    };
    int typed = 0;
    // Types until the text wraps, since the number of letters in a line depends on font and width.
    // The limit of 80 ends the loop should the field never grow.
    while (tv.contentSize().height <= kChatInputTextViewMinHeight + 1 && typed < 80) {
      ASSERT_TRUE(UITestDriver::type("m"));
      ++typed;
    }
    UITestDriver::settle();
    // Measured once and then used as the expected value, so the second growth must reach the same
    // height as the first.
    const double twoLines = chat.inputView->frame().height();
    EXPECT_GT(twoLines, 45);
    expectWhole("two lines typed", twoLines);
    // The loop stopped at the first letter that wrapped, so three fewer fit on one line again. The
    // four typed next make one more than before and wrap once more.
    ASSERT_TRUE(UITestDriver::backspace(3));
    UITestDriver::settle();
    expectWhole("back to one line", 45);
    ASSERT_TRUE(UITestDriver::type("mmmm"));
    UITestDriver::settle();
    expectWhole("two lines again", twoLines);
    UITestDriver::tap(chat.commitBtn.get());
    UITestDriver::advance(1);
    EXPECT_EQ("", tv.text());
    expectWhole("after sending", 45);
    chat.tapPressed();
    UITestDriver::settle();
    expectWhole("at rest", 45);
    shown.Reset();
  }
  SetOnScreenKeyboard(true);
}

TEST_F(ChatScreenTest, ListShiftFollowsTheLastRow) {
  struct Case { const char* name; int messages; };
  const Case kCases[] = {{"empty", 0}, {"one short row", 1}, {"a few rows", 6}, {"full list", 20}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXCoreDataUtils::clearManagedObjects(QXMessageItem::Desc().name, nullptr);
    SeedBob(c.messages);
    Show(Bob());
    QXChatViewController& chat = *shown.chat;
    const double kb = chat.keyBoardHieght;
    const double d = chat.keyBoardFromLastCell_distance();
    const int rows = Rows();
    double want = 0;
    if (rows) {
      const double bottom = chat.chatTableViewList->rectForRowAtIndexPath(IndexPath(0, rows - 1)).maxY();
      // Top edge of a one-line bar with the keyboard up, measured in the chat's view. The list
      // moves by as much as its last row reaches below that edge, but at most by the keyboard's
      // height. If the edge were at 243 and the keyboard 216 high, a last row ending at 300 would
      // give 57, one ending at 500 would give 216, not 257, and one ending at 200 would give 0.
      const double line = QXChatViewController::LayoutHeight() - 64 - 45 - kb;
      if (bottom > line) want = bottom - line >= kb ? kb : bottom - line;
    }
    EXPECT_DOUBLE_EQ(want, d);
    if (c.messages == 0 || c.messages == 1) {
      EXPECT_EQ(0, d);
    }
    if (c.messages == 6) {
      EXPECT_GT(d, 0);
      EXPECT_LT(d, kb) << "exactly the overlap";
    }
    if (c.messages == 20) {
      EXPECT_EQ(kb, d);
      chat.inputTextView->setText("a\nb\nc");
      UITestDriver::settle();
      // Three lines make the bar 75 high instead of 45, and the list has to rise by those 30
      // points as well.
      EXPECT_EQ(kb + 30, chat.keyBoardFromLastCell_distance()) << "plus the bar's growth";
    }
    shown.Reset();
  }
}

TEST_F(ChatScreenTest, TallKeyboardPutsTheListLowerOverTheEmojiBoard) {
  SeedBob(20);
  Show(Bob());
  QXChatViewController& chat = *shown.chat;
  ASSERT_TRUE(chat.inputTextView->becomeFirstResponder());
  Keyboard(260);
  EXPECT_EQ(260, chat.keyBoardHieght);
  const double overKeyboard = chat.chatTableViewList->frame().origin.y;
  // With a full list the shift is the whole keyboard height, so the list's top goes from 0 to
  // -260.
  EXPECT_EQ(-260, overKeyboard);
  chat.avatarBtnPressed(*chat.avatarBtn);
  UITestDriver::settle();
  // Switching from the 260-point keyboard to the emoji board lowers the list from -260 to -224, so
  // that it does not stay raised for a keyboard that has gone.
  EXPECT_EQ(overKeyboard + 36, chat.chatTableViewList->frame().origin.y);
}

TEST_F(ChatScreenTest, KeyboardNoticesWhileThePersonDetailIsOnTopChangeNothing) {
  SeedBob(20);
  Show(Bob());
  shown.chat->gotoAddGroupPage();
  UITestDriver::settle();
  // Keyboard notices go to all observers, and a chat covered by another screen still receives
  // them. The frames are taken after the push, so any difference comes from the notice.
  const Rect bar = shown.chat->inputView->frame();
  const Rect list = shown.chat->chatTableViewList->frame();
  Keyboard(216);
  EXPECT_EQ(bar, shown.chat->inputView->frame());
  EXPECT_EQ(list, shown.chat->chatTableViewList->frame());
}

TEST_F(ChatScreenTest, AnEmbeddedVisibleChatFollowsTheKeyboard) {
  struct Case { const char* name; bool hidden; bool moves; };
  const Case kCases[] = {{"shown page", false, true}, {"hidden page", true, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Show(Bob());
    // The chat under test is a child of another controller and never the navigation's top one.
    // Whether it reacts must therefore depend on its own view being visible, not on its place in
    // the stack.
    auto host = ViewController::make<QXViewController>();
    shown.nav->pushViewController(host, false);
    UITestDriver::settle();
    auto page = Bob();
    host->addChildViewController(page);
    host->view()->addSubview(page->viewPtr());
    // Called by hand because the host was on screen before the child was added; the matching call
    // at the end of the case closes the pair before the screen goes.
    page->viewWillAppear(false);
    page->view()->setHidden(c.hidden);
    const double rest = page->inputView->frame().origin.y;
    Keyboard(216);
    EXPECT_EQ(c.moves ? rest - 216 : rest, page->inputView->frame().origin.y);
    page->viewWillDisappear(false);
    shown.Reset();
  }
}

// A desktop window is typed into with its own keyboard: focusing, typing, sending and
// tapping the list leave the bar at the bottom and the list under the navigation bar.
TEST_F(ChatScreenTest, ADesktopKeyboardKeepsTheLayout) {
  SetOnScreenKeyboard(false);
  SeedBob(20);
  Show(Bob());
  QXChatViewController& chat = *shown.chat;
  const Rect bar = chat.inputView->frame();
  const Rect list = chat.chatTableViewList->frame();
  // Compares just the bar's bottom edge and the list's top, the two edges a keyboard on screen
  // would push up.
  auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(bar.maxY(), chat.inputView->frame().maxY());
    EXPECT_EQ(list.origin.y, chat.chatTableViewList->frame().origin.y);
  };
  UITestDriver::tap(chat.inputTextView.get());
  UITestDriver::settle();
  ASSERT_TRUE(chat.inputTextView->isFirstResponder());
  // A keyboard that takes no room on screen counts as height 0, so the usual shifts still run and
  // come out as nothing.
  EXPECT_EQ(0, chat.keyBoardHieght);
  same("focused");
  UITestDriver::type("hello");
  UITestDriver::tap(chat.commitBtn.get());
  UITestDriver::settle();
  same("sent");
  UITestDriver::tapAt(chat.chatTableViewList.get(), Point(160, 100));
  UITestDriver::advance(0.5);
  same("list tapped");
  SetOnScreenKeyboard(true);
}

// Return on the phone's keyboard closes it; Enter on a desktop keyboard sends what the send
// button would, and the field stays focused for the next line.
TEST_F(ChatScreenTest, EnterSendsFromADesktopKeyboardAndReturnClosesThePhonesKeyboard) {
  struct Case {
    const char* name;
    bool onScreen;
    const char* typed;
    int sent;           // rows added
    const char* left;   // in the field afterwards
    bool focused;
  };
  const Case kCases[] = {
      {"desktop, text", false, "hello", 1, "", true},
      {"desktop, nothing typed", false, "", 0, "", true},
      {"phone, text", true, "hello", 0, "hello", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetOnScreenKeyboard(c.onScreen);
    SeedBob(2);
    Show(Bob());
    QXChatViewController& chat = *shown.chat;
    // Messages of earlier cases stay in the store and each case adds two more, so the row count is
    // taken here and only its growth is compared.
    const int rows = Rows();
    UITestDriver::tap(chat.inputTextView.get());
    UITestDriver::settle();
    ASSERT_TRUE(chat.inputTextView->isFirstResponder());
    if (*c.typed) UITestDriver::type(c.typed);
    UITestDriver::pressReturn();
    UITestDriver::settle();
    EXPECT_EQ(rows + c.sent, Rows());
    if (c.sent) EXPECT_EQ(c.typed, RowText(Rows() - 1));
    EXPECT_EQ(c.left, chat.inputTextView->text());
    EXPECT_EQ(c.focused, chat.inputTextView->isFirstResponder());
    shown.Reset();
    UITestDriver::settle();
  }
  SetOnScreenKeyboard(true);
}

TEST_F(ChatScreenTest, PanelStatesFromRest) {
  Show(Bob());
  QXChatViewController& chat = *shown.chat;
  const double B = QXChatViewController::LayoutHeight() - 64;
  // Recovers the rotation from the matrix: `b` and `a` are the sine and cosine of the angle, so
  // equal values of about 0.707 give 45 degrees.
  auto angle = [&] {
    AffineTransform t = chat.addToolsButton->transform();
    return std::atan2(t.b, t.a) * 180 / 3.14159265358979323846;
  };
  struct Step {
    const char* name;
    bool tools;  // else the emoji button
    bool panelUp, emojiShown, toolsShown, keyboard;
    double degrees;
  };
  // The steps are one sequence, not separate cases: each starts from the state the one before has
  // left. A second press on the tools button, for instance, means "back to the keyboard" only
  // because the tools are already up.
  const Step kSteps[] = {
      {"tools from rest", true, true, false, true, false, 45},
      {"tools again: the keyboard", true, false, false, false, true, 1},
      {"emoji", false, true, true, false, false, 1},
      {"tools from emoji", true, true, false, true, false, 45},
      {"emoji from tools", false, true, true, false, false, 1},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    // Both buttons share one handler, which tells them apart by the sender it is given.
    chat.avatarBtnPressed(s.tools ? *chat.addToolsButton : *chat.avatarBtn);
    UITestDriver::settle();
    EXPECT_EQ(s.keyboard, chat.inputTextView->isFirstResponder());
    // With the keyboard up the panel's own visibility is not checked, only that its two halves are
    // not shown together.
    if (s.panelUp) {
      EXPECT_EQ(B - 216, chat.inputView->frame().maxY()) << "the bar rides on the panel";
      EXPECT_FALSE(chat.faceBoardView->isHidden());
      EXPECT_EQ(s.emojiShown, !chat.faceBoard->isHidden());
      EXPECT_EQ(s.toolsShown, !chat.toolsView->isHidden());
    }
    EXPECT_FALSE(!chat.faceBoard->isHidden() && !chat.toolsView->isHidden()) << "never both";
    EXPECT_NEAR(s.degrees, angle(), 0.01);
  }
  chat.tapPressed();
  UITestDriver::advance(0.5);
  EXPECT_TRUE(chat.keyBoardHide());
  EXPECT_TRUE(chat.faceBoardView->isHidden());
}

// What the user sends with the emoji board up appears above the bar, however long the list
// and whatever keyboard the device has (a desktop's own takes no room on screen), and stays
// there while the board stays up.
TEST_F(ChatScreenTest, AMessageSentOverTheEmojiBoardShowsAboveTheBar) {
  // `keyboard` is the height stored before the chat opens, with 0 for none. The tall ones matter
  // because the list could be placed for 260 points while the board takes a different height.
  struct Case { const char* name; int seeded; double keyboard; bool desktop; };
  const Case kCases[] = {
      {"empty chat", 0, 0, false}, {"a few rows", 5, 0, false}, {"rows that just fit", 7, 0, false},
      {"full list", 20, 0, false}, {"full list, tall keyboard remembered", 20, 260, false},
      {"a few rows, tall keyboard remembered", 5, 260, false},
      {"desktop keyboard, a few rows", 5, 0, true}, {"desktop keyboard, full list", 20, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXCoreDataUtils::clearManagedObjects(QXMessageItem::Desc().name, nullptr);
    SeedBob(c.seeded);
    // Written before the controller is made, since that is when it is read; the other branch
    // clears what the case before may have stored.
    if (c.keyboard > 0) qx::UserDefaults::Standard().SetDouble(QXChatViewController::kKeyBoardHeightKey, c.keyboard);
    else qx::UserDefaults::Standard().Remove(QXChatViewController::kKeyBoardHeightKey);
    SetOnScreenKeyboard(!c.desktop);
    Show(Bob());
    QXChatViewController& chat = *shown.chat;
    if (c.desktop) {
      UITestDriver::tap(chat.inputTextView.get());  // typing first, as at a desk
      UITestDriver::settle();
    }
    chat.avatarBtnPressed(*chat.avatarBtn);
    UITestDriver::settle();
    ASSERT_FALSE(chat.faceBoard->isHidden());
    // Sent twice because the first message can be placed well while the board opens, and the
    // second shows that the place holds while the board stays up.
    for (const char* text : {"over the board", "and another"}) {
      chat.inputTextView->setText(text);
      // Reports the change as typing would, so the send button is ready before it is tapped.
      chat.textViewDidChange(*chat.inputTextView);
      UITestDriver::tap(chat.commitBtn.get());
      UITestDriver::advance(1);
      const int rows = Rows();
      ASSERT_EQ(c.seeded + (std::string(text) == "and another" ? 2 : 1), rows);
      EXPECT_EQ(text, RowText(rows - 1));
      // Rows, list and bar have their own coordinate systems; converting to the window, which null
      // stands for, makes them comparable. The conversion also takes in the list's scroll offset
      // and its shift.
      const Rect last = chat.chatTableViewList->convertRectTo(
          chat.chatTableViewList->rectForRowAtIndexPath(IndexPath(0, rows - 1)), nullptr);
      const Rect list = chat.chatTableViewList->convertRectTo(chat.chatTableViewList->bounds(), nullptr);
      const Rect bar = chat.inputView->convertRectTo(chat.inputView->bounds(), nullptr);
      EXPECT_FALSE(chat.faceBoardView->isHidden()) << "the board stays up";
      EXPECT_LE(last.maxY(), bar.y() + 0.5) << "not under the bar or the board";
      EXPECT_GE(last.y(), list.y() - 0.5) << "inside the list";
      EXPECT_GE(last.y(), 64 - 0.5) << "not under the title bar";
    }
    shown.Reset();
  }
  SetOnScreenKeyboard(true);
  qx::UserDefaults::Standard().Remove(QXChatViewController::kKeyBoardHeightKey);
}

// The list raised over the board stays inside the screen's own area: the strip above the
// title bar and the bar itself look as they did at rest.
TEST_F(ChatScreenTest, AListRaisedOverTheBoardStaysBelowTheTitleBar) {
  SeedBob(20);
  Show(Bob());
  QXChatViewController& chat = *shown.chat;
  // Drawn at scale 1, so a pixel is a point and the 64 rows compared below are exactly the strip
  // down to the title bar's lower edge.
  ImagePtr rest = RenderScreen(1);
  ASSERT_TRUE(rest);
  chat.avatarBtnPressed(*chat.avatarBtn);
  UITestDriver::settle();
  // If the list had not moved up, equal pictures would prove nothing, so the test stops here in
  // that case.
  ASSERT_LT(chat.chatTableViewList->frame().origin.y, 0) << "the case raises the list";
  ImagePtr raised = RenderScreen(1);
  ASSERT_TRUE(raised);
  int differing = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < rest->pixelWidth(); ++x) differing += !(rest->pixelAt(x, y) == raised->pixelAt(x, y));
  EXPECT_EQ(0, differing) << "pixels of the top 64 points changed";
}

TEST_F(ChatScreenTest, FirstRealKeyboardHeightIsRememberedOnce) {
  Show(Bob());
  EXPECT_EQ(216, shown.chat->keyBoardHieght) << "216 while nothing is stored";
  Keyboard(250);
  EXPECT_EQ(250, qx::UserDefaults::Standard().GetDouble(QXChatViewController::kKeyBoardHeightKey));
  // The second height takes effect in this chat but leaves the stored 250 alone, so the next chat
  // starts from 250 and not from 230.
  Keyboard(230);
  EXPECT_EQ(230, shown.chat->keyBoardHieght);
  EXPECT_EQ(250, qx::UserDefaults::Standard().GetDouble(QXChatViewController::kKeyBoardHeightKey));
  shown.Reset();
  Show(Bob());
  EXPECT_EQ(250, shown.chat->keyBoardHieght) << "every later chat starts from it";
}

TEST_F(ChatScreenTest, ReturnKeyInsertsNothingAndSendNeedsText) {
  Show(Bob());
  QXChatViewController& chat = *shown.chat;
  ASSERT_TRUE(chat.inputTextView->becomeFirstResponder());
  EXPECT_FALSE(chat.commitBtn->isEnabled());
  UITestDriver::type("  ");
  EXPECT_TRUE(chat.commitBtn->isEnabled()) << "blanks count";
  // On the phone's keyboard Return just closes it: no line break is added and nothing is sent, so
  // the blanks are still there for the send button.
  UITestDriver::pressReturn();
  EXPECT_EQ("  ", chat.inputTextView->text());
  EXPECT_FALSE(chat.inputTextView->isFirstResponder());
  UITestDriver::tap(chat.commitBtn.get());
  UITestDriver::settle();
  ASSERT_EQ(1, Rows());
  EXPECT_EQ("  ", RowText(0)) << "sent unchanged";
  EXPECT_EQ("", chat.inputTextView->text());
  EXPECT_FALSE(chat.commitBtn->isEnabled());
}

TEST_F(ChatScreenTest, CameraShowsItsAlert) {
  Show(Bob());
  shown.chat->doButtonPressed(1);
  UITestDriver::settle();
  auto* alert = dynamic_cast<AlertView*>(UITestDriver::find("AlertView"));
  ASSERT_NE(nullptr, alert);
  EXPECT_EQ("Error accessing photo library", alert->title());
  EXPECT_EQ(0, shown.chat->msgTotal());
}

TEST_F(ChatScreenTest, AlbumFileThatIsNoPictureSendsNothing) {
  qx::test::TempDir album;
  // The file has a picture's name and the PNG signature, so it is offered in the album; reading it
  // fails only when it is picked.
  ASSERT_TRUE(qx::test::WriteFile(album / "broken.png", "\x89PNG\r\n\x1a\n not really"));
  ImagePickerController::setAlbumFolder(album.path());
  Show(Bob());
  shown.chat->doButtonPressed(0);
  UITestDriver::advance(1);
  auto* nav = dynamic_cast<NavigationController*>(shown.nav->presentedViewController());
  ASSERT_NE(nullptr, nav);
  auto* picker = dynamic_cast<ImagePickerController*>(nav->topViewController());
  ASSERT_NE(nullptr, picker);
  std::string error;
  // The failed pick has to report false and a reason, and the picker has to stay on top so that
  // the user can choose again.
  EXPECT_FALSE(picker->pickItemAtIndex(0, &error));
  EXPECT_FALSE(error.empty());
  UITestDriver::advance(1);
  EXPECT_EQ(picker, nav->topViewController()) << "no preview";
  EXPECT_EQ(0, shown.chat->msgTotal());
  picker->cancel();
  UITestDriver::advance(1);
  // The album folder is a static setting and would otherwise go on pointing to the temporary
  // folder once that is gone.
  ImagePickerController::setAlbumFolder("");
}

// ---- Goldens.

TEST_F(ChatScreenTest, Goldens) {
  QXUserItem* me = Ctx()->Insert<QXUserItem>();
  me->setJid(kMe);
  Message(Ctx(), kMe, kBob, false, At(2026, 12, 14, 9, 0), "早上好 [微笑]");
  Message(Ctx(), kMe, kBob, true, At(2026, 12, 14, 9, 1), "Morning! Lunch at noon?");
  Message(Ctx(), kMe, kBob, true, At(2026, 12, 14, 9, 2), "Did this go out?", -1);
  Message(Ctx(), kMe, kBob, false, At(2026, 12, 14, 9, 3), "好的，十二点见");
  Save();
  // One chat passes through rest, keyboard, emoji board and tools, so each picture also depends on
  // the change from the one before. Settling comes before each of the later pictures, or it would
  // catch an animation halfway.
  Show(Bob());
  QXChatViewController& chat = *shown.chat;
  ImagePtr img = RenderScreen(2);
  ASSERT_TRUE(img);
  test::ExpectMatchesGolden(*img, "chat_rest.png");

  ASSERT_TRUE(chat.inputTextView->becomeFirstResponder());
  UITestDriver::settle();
  img = RenderScreen(2);
  test::ExpectMatchesGolden(*img, "chat_keyboard.png");

  chat.avatarBtnPressed(*chat.avatarBtn);
  UITestDriver::settle();
  img = RenderScreen(2);
  test::ExpectMatchesGolden(*img, "chat_emoji.png");

  chat.avatarBtnPressed(*chat.addToolsButton);
  UITestDriver::settle();
  img = RenderScreen(2);
  test::ExpectMatchesGolden(*img, "chat_tools.png");
  shown.Reset();

  Room(kRoom, "读书会");
  RoomMessage(Ctx(), kRoom, "carol@localhost", false, At(2026, 12, 14, 9, 0), "第三章读完了吗？");
  RoomMessage(Ctx(), kRoom, kMe, true, At(2026, 12, 14, 9, 1), "读完了");
  RoomMessage(Ctx(), kRoom, "dan@localhost", false, At(2026, 12, 14, 9, 7), "我还差一点 [大笑]");
  QXGroupMessageItem* share =
      RoomMessage(Ctx(), kRoom, "dan@localhost", false, At(2026, 12, 14, 9, 9), "");
  // A shared item carries no text of its own; the bubble gets its title and description from the
  // course record attached here.
  share->setType(10);
  auto* course = Ctx()->Insert<QXCourseMessageItem>();
  course->setTitle("阅读方法十讲");
  course->setDesc("如何在一周内读完一本书");
  share->setCoursemessage(course);
  // The senders get user records with nothing but their ids, so the picture shows how the room
  // looks when no more is known about them.
  auto* carol = Ctx()->Insert<QXUserItem>();
  carol->setJid("carol@localhost");
  auto* dan = Ctx()->Insert<QXUserItem>();
  dan->setJid("dan@localhost");
  Save();
  Show(ReadingRoom());
  img = RenderScreen(2);
  test::ExpectMatchesGolden(*img, "chat_room.png");
}

}  // namespace

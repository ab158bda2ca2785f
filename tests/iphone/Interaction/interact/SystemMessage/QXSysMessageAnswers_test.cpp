// Answers of the system message list against the loopback server and prosody: the row's agree
// and the detail's "同意" and "拒绝" for invitations and applications, what each sends, the
// record's answer, the room cache and join, failures shown, and rows that move under a press.
#include <gtest/gtest.h>

#include <string>

#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageDetailyViewController.h"
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageViewController.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/onscreen.h"
#include "platform/ui/ui.h"
#include "platform/xmpp/stanza.h"
#include "tests/iphone/Interaction/interact/SystemMessage/sysmessage_testutil.h"
#include "tests/iphone/Interaction/online_testutil.h"
#include "tests/libs/business_model/bmtest.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

// gloox's TLS client sets up fresh credentials while it tears a connection down, and nothing
// frees those when the client goes; the stream of the application's handler ends that way here.
extern "C" const char* __lsan_default_suppressions() {
  // Each entry is matched against the functions in a leak's allocation stack, so leaks from
  // elsewhere are still reported.
  return "leak:gloox::GnuTLSClient::init\nleak:gnutls_certificate_allocate_credentials\n";
}

namespace {

using namespace qx::ui;
using qx::sysmessage::test::Notice;

const std::string kReading = "reading@conference.localhost";
const std::string kMaths = "maths@conference.localhost";

// The fifth value is the room's key, where Apply has the text "hi"; it comes back as the "key"
// parameter of the 811 request. The room's JID is passed apart from its id, so a test can name a
// room it has really created.
Notice Invite(const std::string& roomId, const std::string& roomJid, const std::string& key) {
  Notice n{100, "Carol 邀请您加入群 " + roomId, roomId, "Carol", key};
  n.roomId = roomId;
  n.roomJid = roomJid;
  n.senderId = "u3";
  return n;
}

Notice Apply(const std::string& roomId, const std::string& applicant) {
  Notice n{101, "Dan 申请加入群 " + roomId, roomId, "Dan", "hi"};
  n.roomId = roomId;
  n.roomJid = roomId + "@conference.localhost";
  n.senderId = applicant;
  return n;
}

// Two servers take part: `server` records the 811 and 830 requests, and `xmpp` holds the rooms. A
// test adds a notice, saves, shows the list and presses a button in the row or the detail, then
// waits until the request has been seen and the record's state has changed. State 0 is unanswered,
// 1 agreed and 2 refused.
class SysAnswerTest : public qx::im::test::OnlineTest {
 protected:
  SysAnswerTest() : OnlineTest({"carol"}) {}
  void SetUp() override {
    OnlineTest::SetUp();
    // An assertion that fails in the base only leaves the base's SetUp, so without this the lines
    // below would use an `xmpp` that may not be there.
    if (HasFatalFailure()) return;
    carol = std::make_unique<qx::test::XmppPeer>(*xmpp, "carol", "carol-pw");
    ASSERT_TRUE(carol->Connect());
  }
  void TearDown() override {
    // Null when SetUp stopped early. The peer disconnects before the base fixture is torn down.
    if (carol) carol->Disconnect();
    OnlineTest::TearDown();
  }
  void ReleaseScreens() override { screen.reset(); }
  void Save() {
    std::string error;
    ASSERT_TRUE(Ctx()->Save(&error)) << error;
  }
  // Only inserts; Save has to follow. `when` decides the place in the list, the newest on top.
  QXMessageItem* Add(double when, const Notice& n) {
    return qx::sysmessage::test::Insert(Ctx(), kSystem, when, n);
  }
  // Makes a new list each time. A loop over cases thus never sees button states left by the case
  // before.
  void Show() {
    screen = ViewController::make<QXSysMessageViewController>();
    nav = ViewController::make<QXNavigationController>(screen);
    window->setRootViewController(nav);
    UITestDriver::settle();
  }
  QXSysMessageCell* Row(int row) {
    // Lays the table out first, so that the cell matches the current rows. Fetch the row again at
    // each use instead of keeping the pointer, since rows move when notices arrive.
    screen->theTableView->layoutIfNeeded();
    return dynamic_cast<QXSysMessageCell*>(screen->theTableView->cellForRowAtIndexPath(IndexPath(0, row)));
  }
  void PressAgree(int row) {
    QXSysMessageCell* cell = Row(row);
    ASSERT_NE(nullptr, cell);
    // A notice already answered hides its button, and a tap there would test nothing.
    ASSERT_FALSE(cell->agreeButton->isHidden());
    UITestDriver::tap(cell->agreeButton.get());
  }
  // Opens the row's detail and presses the button of that title.
  void Answer(int row, const char* title) {
    UITestDriver::tap(Row(row));
    UITestDriver::advance(1);
    ASSERT_NE(nullptr, dynamic_cast<QXSysMessageDetailyViewController*>(nav->topViewController()));
    View* button = UITestDriver::find("Button", title);
    ASSERT_NE(nullptr, button);
    UITestDriver::tap(button);
    UITestDriver::advance(1);
    // Checked before any caller waits for the server: the detail closes on the press, whether or
    // not a request is sent.
    ASSERT_EQ(screen.get(), nav->topViewController()) << "the detail closes";
  }
  // Returns the first 830 form recorded, or an empty string. A test that sends several must clear
  // the requests in between, or it reads the old form again.
  std::string Form830() {
    for (const auto& r : server.Requests())
      if (r.Command() == "830")
        if (const qx::test::RecordedPart* p = r.FindPart("content")) return p->content;
    return "";
  }
  std::string Shown() {
    View* n = tool::currentNotice();
    return n ? n->displayText() : "";
  }
  bool Cached(const std::string& room) {
    return QXCoreDataUtils::existManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {room});
  }

  std::unique_ptr<qx::test::XmppPeer> carol;
  std::shared_ptr<QXSysMessageViewController> screen;
};

TEST_F(SysAnswerTest, RowAgreeOnAnInvitationSendsTheKeyCachesAndJoins) {
  // The room exists before the user agrees, so the join at the end enters it and doesn't create
  // it.
  ASSERT_TRUE(carol->CreateRoom(kReading, ""));
  QXMessageItem* invite = Add(100, Invite("reading", kReading, "k1"));
  Save();
  Show();
  // Pressed without running the loop, so the answer cannot have come yet.
  Row(0)->agreeButton->sendActions(TouchUpInside);
  EXPECT_TRUE(screen->isAnswering(invite->Id()));
  EXPECT_FALSE(Row(0)->agreeButton->isEnabled()) << "disabled while the request runs";
  // Calls the cell's delegate method directly, as a tap on the disabled button would prove nothing
  // about the list's own guard. The count of exactly one request below shows that the guard held.
  screen->QXSysMessageCell_didSelectedAtIndex(*Row(0), 0);  // a second press sends nothing more
  ASSERT_TRUE(Wait([&] { return Requests("811") == 1 && invite->sysmessage()->state() == 1; }));
  const qx::test::RecordedRequest req = server.LastRequest();
  EXPECT_EQ("reading", req.Param("id"));
  EXPECT_EQ("k1", req.Param("key")) << "a keyed room can be joined from the row";
  EXPECT_TRUE(Cached(kReading));
  // The join is an exchange with the chat server, so it may finish after the record and the cache
  // have changed.
  ASSERT_TRUE(Wait([&] { return handler->xmppStream().isJoined(kReading); }));
  EXPECT_EQ("已同意", Row(0)->agreeLabel->text());
  EXPECT_FALSE(Row(0)->agreeLabel->isHidden());
  EXPECT_TRUE(Row(0)->agreeButton->isHidden());
  EXPECT_FALSE(Ctx()->HasChanges());
}

TEST_F(SysAnswerTest, FailedRowAgreeShowsWhyAndEnablesTheButtonAgain) {
  struct Case {
    const char* name;
    Notice record;
    const char* command;
    // Run after the list is shown and just before the press, so the fault meets the answer's
    // request.
    std::function<void()> spoil;
    // Null accepts any text, as long as something is shown.
    const char* notice;
  };
  const Case kCases[] = {
      {"invitation to a dissolved room", Invite("gone", "gone@conference.localhost", ""), "811",
       [&] { server.SetVariant("811", "dissolved"); }, "该群组不存在"},
      {"invitation, server error", Invite("gone", "gone@conference.localhost", ""), "811",
       [&] { server.FailCommand("811", qx::test::Fault::Status(500)); }, nullptr},
      {"application, server error", Apply("reading", "u4"), "830",
       [&] { server.FailCommand("830", qx::test::Fault::Status(500)); }, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXMessageItem* record = Add(100, c.record);
    Save();
    Show();
    c.spoil();
    // The first two cases both send 811, so what counts is one more than before, not a fixed
    // total.
    const size_t before = Requests(c.command);
    PressAgree(0);
    ASSERT_TRUE(Wait([&] { return Requests(c.command) == before + 1 && !screen->isAnswering(record->Id()); }));
    ASSERT_TRUE(Wait([&] { return !Shown().empty(); })) << "the failure is shown";
    if (c.notice) {
      EXPECT_EQ(c.notice, Shown());
    }
    // The record stays unanswered, which is what lets the user press again.
    EXPECT_EQ(0, record->sysmessage()->state());
    EXPECT_FALSE(Row(0)->agreeButton->isHidden());
    EXPECT_TRUE(Row(0)->agreeButton->isEnabled());
    EXPECT_FALSE(Cached("gone@conference.localhost"));
    server.ClearReplies();
    server.ClearFaults();
    // A notice left standing would satisfy the next case's wait for a failure text before that
    // failure had happened.
    tool::DisimissActivityIndicator();
    // The list leaves the window before its record is deleted, so no visible row refers to it.
    window->setRootViewController(nullptr);
    Ctx()->Delete(record);
    Save();
    UITestDriver::advance(2);  // the notice goes
  }
}

TEST_F(SysAnswerTest, DetailAnswersSendWhatEachKindNeeds) {
  int refreshes = 0;
  // Counts the requests to refresh the group list. Only agreeing to an invitation from the detail
  // may raise one.
  qx::NotificationCenter::Default().AddObserver(this, QXSysMessageViewController::kRefreshGroupList,
                                                [&](const qx::Notification&) { ++refreshes; });
  struct Case {
    const char* name;
    Notice record;
    const char* button;
    const char* command;  // null: nothing is sent
    std::vector<std::string> form;  // pieces of the 830 form
    int state;
    const char* answer;
    int refreshes;
  };
  // Refusing an invitation is settled locally, with no request. Both answers to an application use
  // 830 and differ in the type: 5 agrees, 6 refuses. Agreeing to an invitation uses 811 with its
  // key.
  const Case kCases[] = {
      {"refuse an invitation", Invite("reading", kReading, "k1"), "拒绝", nullptr, {}, 2, "已拒绝", 0},
      {"refuse an application", Apply("reading", "u4"), "拒绝", "830",
       {"type=\"6\"", "id=\"reading\"", "<item>u4</item>"}, 2, "已拒绝", 0},
      {"agree to an application", Apply("maths", "u5"), "同意", "830",
       {"type=\"5\"", "id=\"maths\"", "<item>u5</item>"}, 1, "已同意", 0},
      {"agree to an invitation", Invite("maths", kMaths, "k2"), "同意", "811", {}, 1, "已同意", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Counts below are absolute and Form830 takes the first form, so each case needs an empty log.
    server.ClearRequests();
    refreshes = 0;
    QXMessageItem* record = Add(100, c.record);
    Save();
    Show();
    Answer(0, c.button);
    if (c.command) {
      ASSERT_TRUE(Wait([&] { return Requests(c.command) == 1 && record->sysmessage()->state() == c.state; }));
    }
    UITestDriver::settle();
    // Counts requests of every command, so an unexpected one fails the case too.
    EXPECT_EQ(c.command ? 1u : 0u, server.Requests().size());
    for (const std::string& piece : c.form) EXPECT_NE(std::string::npos, Form830().find(piece)) << Form830();
    // Unlike the row's button, the detail doesn't cache the room itself; it posts the notification
    // counted above.
    if (c.command && std::string(c.command) == "811") {
      EXPECT_EQ("k2", server.LastRequest().Param("key"));
      EXPECT_FALSE(Cached(kMaths)) << "the IM tab's refresh caches and joins";
    }
    EXPECT_EQ(c.state, record->sysmessage()->state());
    EXPECT_EQ(c.answer, Row(0)->agreeLabel->text());
    EXPECT_TRUE(Row(0)->agreeButton->isHidden());
    EXPECT_EQ(c.refreshes, refreshes);
    window->setRootViewController(nullptr);
    Ctx()->Delete(record);
    Save();
  }
}

TEST_F(SysAnswerTest, AgreeAfterANewMessageAnswersTheRowPressed) {
  Add(200, Invite("reading", kReading, ""));
  QXMessageItem* older = Add(100, Invite("maths", kMaths, ""));
  Save();
  Show();
  ASSERT_EQ(2, screen->theTableView->numberOfRowsInSection(0));
  // Sorted by time, newest first: 200 is row 0 and 100 is row 1.
  EXPECT_EQ(older, static_cast<QXMessageItem*>(screen->fetchedResultsController()->Objects()[1]));
  // A new system message arrives while the list is open: it goes on top.
  Add(300, Invite("newest", "newest@conference.localhost", ""));
  Save();
  UITestDriver::settle();
  ASSERT_EQ(3, screen->theTableView->numberOfRowsInSection(0));
  EXPECT_EQ("Carol 邀请您加入群 maths", Row(2)->middleLabel->text());
  // The notice at 300 has pushed `older` from row 1 to row 2. A cell still holding its former
  // index would answer row 1, and the request would carry "reading" instead of "maths".
  PressAgree(2);
  ASSERT_TRUE(Wait([&] { return Requests("811") == 1 && older->sysmessage()->state() == 1; }));
  EXPECT_EQ("maths", server.LastRequest().Param("id"));
}

TEST_F(SysAnswerTest, AnswersReachOnlyTheSystemAccountsRecords) {
  Notice n = Invite("reading", kReading, "");
  // The first sender's address only resembles the system account's. The second has the right
  // address but is inserted with a last argument of true, and the list leaves it out as well.
  QXMessageItem* forged = qx::sysmessage::test::Insert(Ctx(), "admin@localhost.evil", 100, n);
  QXMessageItem* skipped = qx::sysmessage::test::Insert(Ctx(), kSystem, 100, n, true);
  Save();
  Show();
  EXPECT_EQ(0, screen->theTableView->numberOfRowsInSection(0));
  for (QXMessageItem* m : {forged, skipped}) {
    // Neither record has a row to open, so the answer is handed to the list by id, as a detail
    // would. Refusing is tried too because it sends nothing, so only the state could give it away.
    screen->answerFromDetail(m->Id(), QXSysMessageDetailyViewController::kAgreeTag);
    screen->answerFromDetail(m->Id(), QXSysMessageDetailyViewController::kRefuseTag);
    EXPECT_EQ(0, m->sysmessage()->state());
  }
  // Gives a stray request time to arrive before the log is declared empty.
  UITestDriver::settle();
  EXPECT_TRUE(server.Requests().empty());
}

// The register of what is on screen: a notice the system account sends while the list is open
// is listed at once and leaves the conversation read.
TEST_F(SysAnswerTest, NoticesArrivingWhileTheListIsOpenCountAsRead) {
  // The fixture only sets up carol's account, so the system account's user is added here.
  ASSERT_TRUE(xmpp->AddUser("admin", "admin-pw"));
  qx::test::XmppPeer admin(*xmpp, "admin", "admin-pw");
  ASSERT_TRUE(admin.Connect());
  // Never put in the window. It's initialised and kept alive for the whole test because it takes
  // in the messages that arrive.
  auto intake = ViewController::make<QXInteractViewController>();
  intake->init();
  Show();
  std::vector<qx::xmpp::Message> out;
  ASSERT_TRUE(qx::xmpp::ParseStanzas(
      "<message type='chat' id='n1'><custom_content><no>204</no><Notify><Room id='9' "
      "jid='r9@conference.localhost' name='R9'/></Notify></custom_content></message>",
      &out, nullptr));
  ASSERT_EQ(1u, out.size());
  // The parsed text has no addressee, so it's set before sending.
  out[0].to = kMe;
  ASSERT_TRUE(admin.Send(out[0]));
  ASSERT_TRUE(Wait([&] { return screen->theTableView->numberOfRowsInSection(0) == 1; }));
  EXPECT_EQ("您已成为群 R9 的管理员", Row(0)->middleLabel->text());
  QXDialogueItem* entry =
      XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid(kSystem);
  ASSERT_NE(nullptr, entry);
  // The notice would normally raise the unread count; with the list open it stays 0.
  EXPECT_EQ(0, entry->unread());
  admin.Disconnect();
}

}  // namespace

// The chat screen against prosody and the loopback learning server: a peer's message arriving
// while the user types, one profile request per room member however many rows they have,
// resending a failed message (kept by the alert while rows shift), sending a typed text to the
// peer, a send that fails without network, and a training room joined on every appearance.
#include <cairo.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "iphone/Classes/Common/FLXFluidTextView.h"
#include "iphone/Classes/Common/FaceView/MessageView.h"
#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/QXMsgManager.h"
#include "iphone/Interaction/QXMsgPackageUtils.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXImagePreviewViewController.h"
#include "libs/business_model/account/qxfileupload.h"
#include "platform/foundation/reachability.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/imagepicker.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/onscreen.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Interaction/interact/SingleChat/chat_testutil.h"
#include "tests/libs/business_model/bmtest.h"
#include "tests/support/testenv.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

// gloox's TLS client sets up fresh credentials while it tears a connection down, and nothing
// frees those when the client goes.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this text, one pattern to a line, and drops a leak when a pattern matches
  // a name in its allocation stack. The list therefore covers the TLS code alone, and a leak in
  // the chat code still fails the run.
  return "leak:gloox::GnuTLSClient::init\nleak:gnutls_certificate_allocate_credentials\n"
         "leak:libgnutls.so\nleak:libtasn1.so\n";
}

namespace {

using namespace qx::ui;
using qx::chat::test::RoomMessage;

constexpr const char* kMe = "alice@localhost";
constexpr const char* kBob = "bob@localhost";
constexpr const char* kCarol = "carol@localhost";
constexpr const char* kRoom = "club@conference.localhost";

// Puts a real client for alice and an independent peer, bob, on one local XMPP server, so a test
// can check both the stored state on her side and what arrived on his. The answers come in while
// the main run loop turns, which is why the tests wait with Wait instead of checking straight
// after an action.
class ChatLiveTest : public bmtest::ServerTest {
 protected:
  // The order matters: the store is reset before the context is first used, and the JID, host and
  // password are set before the handler connects. An ASSERT that fails here skips the test body
  // but not TearDown, which therefore checks bob before using him.
  void SetUp() override {
    ServerTest::SetUp();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    Application::shared().reset();
    Screen::reset();
    Device::reset();
    OnScreen::Reset();
    qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kWiFi);
    QXSettings* s = QXSettings::GetInstance();
    s->SetXMPPJid(kMe);
    std::string error;
    xmpp = qx::test::Prosody::Shared(&error);
    ASSERT_NE(nullptr, xmpp) << error;
    // Each password is the user name plus "-pw", so "alice" gets the "alice-pw" set below and
    // "bob" the "bob-pw" his peer logs in with.
    for (const char* user : {"alice", "bob", "carol"})
      ASSERT_TRUE(xmpp->AddUser(user, std::string(user) + "-pw"));
    s->SetXMPPHostname(xmpp->hostPort().c_str());
    s->SetXMPPPwd("alice-pw");
    handler = std::make_unique<QXXmppHandler>();
    handler->setCAFile(xmpp->caFile());
    bool online = false;
    // The return value tells only that the attempt was started. Being online is reported later
    // through the first callback, which can run only while Wait turns the loop.
    ASSERT_TRUE(handler->connectWithSuccess([&] { online = true; }, [] {}));
    ASSERT_TRUE(Wait([&] { return online; }));
    ASSERT_NE(nullptr, Ctx());
    me = Ctx()->Insert<QXUserItem>();
    me->setJid(kMe);
    me->setName("Alice");
    me->setIcon("http://h/a.png");
    Save();
    XMPPChatMessageCoreDataStorage::sharedInstance()->setCurrUser(me);
    // In place before bob connects, so it exists before any test lets him send something.
    intake = ViewController::make<QXInteractViewController>();
    intake->init();
    bob = std::make_unique<qx::test::XmppPeer>(*xmpp, "bob", "bob-pw");
    ASSERT_TRUE(bob->Connect());
  }
  // Takes things down from the outside in: first the peer, so nothing new arrives, then the
  // screen, then the loop runs on while the handler still exists for work already queued. The
  // store is reset after the objects that use it are gone, and the loopback server of the base
  // class goes last.
  void TearDown() override {
    if (bob) bob->Disconnect();
    shown.Reset();
    qx::RunLoop::Main().RunFor(1.2);  // "stop send" and the managers' last turn
    intake.reset();
    handler.reset();
    ModalChoiceView::dismissAll();
    tool::DisimissActivityIndicator();
    QXMsgManager::clearMemoryCache();
    delete QXFileUpload::GetInstance();
    ImagePickerController::setAlbumFolder("");
    OnScreen::Reset();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    Application::shared().reset();
    ServerTest::TearDown();
  }
  // Asked for on each call rather than kept in a member, since SetUp and TearDown both reset the
  // store path.
  qx::store::Context* Ctx() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  }
  // The ASSERT leaves this helper, not the test that called it: a failed save is recorded and the
  // test carries on.
  void Save() {
    std::string error;
    ASSERT_TRUE(Ctx()->Save(&error)) << error;
  }
  // Turns the main loop until the condition holds and gives false when the limit of 20 runs out,
  // so callers wrap it in an ASSERT. The condition is evaluated repeatedly and should have no side
  // effects.
  bool Wait(const std::function<bool()>& f) { return qx::RunLoop::Main().RunUntil(f, 20); }
  size_t Requests(const char* no) {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.Command() == no;
    return n;
  }
  // Builds the screen without showing it, so that a test can set more first, as the training room
  // does with its flag and password. Type 0 is used for one-to-one chats and 1 for rooms.
  std::shared_ptr<QXChatViewController> Chat(int type, const std::string& jid, const std::string& name) {
    auto c = ViewController::make<QXChatViewController>();
    c->setChatType(type);
    c->setToJid(jid);
    c->setToName(name);
    return c;
  }
  QXChatViewController& Show(std::shared_ptr<QXChatViewController> c) {
    shown.Show(std::move(c));
    return *shown.chat;
  }
  int Rows() { return shown.chat->chatTableViewList->numberOfRowsInSection(0); }
  // The tests compare with 0 for sending, 1 for sent and -1 for failed. A message without a state
  // reads as 99, so it can't be taken for any of these.
  int64_t Sent(qx::store::Object* m) { return QXMsgBlock::sharedInstance()->sent(m).value_or(99); }
  size_t BobGot(const std::string& body) {
    size_t n = 0;
    for (const auto& m : bob->messages()) n += m.body == body;
    return n;
  }
  // Searches from the newest message back. The result points into bob's own list, so use it before
  // the loop turns again and more messages can arrive.
  const qx::xmpp::Message* BobLast(const std::string& body) {
    for (auto it = bob->messages().rbegin(); it != bob->messages().rend(); ++it)
      if (it->body == body) return &*it;
    return nullptr;
  }
  QXAlertView* Alert() { return dynamic_cast<QXAlertView*>(UITestDriver::find("QXAlertView")); }

  // Shared between tests and not owned here: the fixture adds its users to it but does not delete
  // it.
  qx::test::Prosody* xmpp = nullptr;
  std::unique_ptr<QXXmppHandler> handler;
  std::shared_ptr<QXInteractViewController> intake;
  std::unique_ptr<qx::test::XmppPeer> bob;
  QXUserItem* me = nullptr;
  qx::chat::test::Shown shown;
};

TEST_F(ChatLiveTest, PeersMessageAddsARowAndKeepsTheTyping) {
  QXChatViewController& chat = Show(Chat(0, kBob, "Bob"));
  ASSERT_TRUE(chat.inputTextView->becomeFirstResponder());
  UITestDriver::type("half typed");
  ASSERT_TRUE(bob->SendChat(kMe, "are you there?"));
  // The store was reset in SetUp and the chat starts empty, so one row can only be bob's message.
  // The typing is checked after that row has appeared, because it is the list update that could
  // disturb it.
  ASSERT_TRUE(Wait([&] { return Rows() == 1; }));
  EXPECT_EQ("are you there?", QXMsgBlock::sharedInstance()->content(chat.messageAtRow(0)));
  EXPECT_EQ("half typed", chat.inputTextView->text());
  EXPECT_TRUE(chat.commitBtn->isEnabled());
  QXDialogueItem* entry = XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid(kBob);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(0, entry->unread()) << "the chat on screen counts as read";
}

// Another client's text keeps its line breaks from the wire to the bubble.
TEST_F(ChatLiveTest, ATwoLineBodyDrawsTwoLines) {
  QXChatViewController& chat = Show(Chat(0, kBob, "Bob"));
  ASSERT_TRUE(bob->SendChat(kMe, "第一行\n第二行"));
  ASSERT_TRUE(bob->SendChat(kMe, "一行"));
  ASSERT_TRUE(Wait([&] { return Rows() == 2; }));
  UITestDriver::settle();
  double heights[2] = {0, 0};
  for (int row = 0; row < 2; ++row) {
    auto* cell = dynamic_cast<QXChatMessageCell*>(
        chat.chatTableViewList->cellForRowAtIndexPath(IndexPath(0, row)));
    ASSERT_NE(nullptr, cell);
    ASSERT_NE(nullptr, cell->messageLbl());
    MessageView& text = *cell->messageLbl();
    // Pieces on the same line share their y, so the number of different values is the number of
    // lines. The two-line body has to give 2 and "一行" 1.
    std::set<double> lines;
    for (const MessageView::Piece& p : text.pieces()) lines.insert(p.y);
    EXPECT_EQ(row == 0 ? "第一行\n第二行" : "一行", text.text()) << "kept as sent";
    EXPECT_EQ(row == 0 ? 2u : 1u, lines.size());
    // Kept for both rows and compared after the loop: a bubble sized for one line would pass the
    // checks on the pieces and still cut off the second.
    heights[row] = cell->getCellHeight(chat.messageAtRow(row));
  }
  EXPECT_GT(heights[0], heights[1]) << "the bubble holds both lines";
}

TEST_F(ChatLiveTest, TypedTextGoesFromSendingToSentAndReachesThePeer) {
  QXChatViewController& chat = Show(Chat(0, kBob, "Bob"));
  ASSERT_TRUE(chat.inputTextView->becomeFirstResponder());
  UITestDriver::type("hello");
  EXPECT_TRUE(chat.commitBtn->isEnabled());
  chat.sendMessage();  // the send button's action, without the loop turn a tap makes
  // The loop has not turned since the send, so the message is looked up by its text in the store
  // rather than through a row. The same object is then followed from 0 to 1.
  auto stored = QXCoreDataUtils::fetchManagedObjects(QXMessageItem::Desc().name, "content == %@", {"hello"});
  ASSERT_TRUE(stored && stored->size() == 1);
  qx::store::Object* m = stored->front();
  EXPECT_EQ(0, Sent(m)) << "stored before it goes out";
  UITestDriver::settle();
  ASSERT_EQ(1, Rows());
  EXPECT_EQ("", chat.inputTextView->text());
  EXPECT_FALSE(chat.commitBtn->isEnabled());
  ASSERT_TRUE(Wait([&] { return Sent(m) == 1; }));
  ASSERT_TRUE(Wait([&] { return BobGot("hello") == 1; }));
  const qx::xmpp::Message* got = BobLast("hello");
  ASSERT_NE(nullptr, got);
  // The body alone is not enough: the message must also carry the sender's user info as a child
  // element.
  EXPECT_NE(nullptr, got->FindChild(QXMsgPackageUtils::kUserInfo, QXMsgPackageUtils::kUserInfoNs));
  EXPECT_TRUE(chat.didSendMessage_);
}

TEST_F(ChatLiveTest, WithoutNetworkASendFailsAndResendsAfterConfirmation) {
  // Set before the screen is made, so the first send already finds no network. The message must
  // stay in the list as failed rather than disappear.
  qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kNone);
  QXChatViewController& chat = Show(Chat(0, kBob, "Bob"));
  chat.sendMessageWithContent("first try");
  UITestDriver::settle();
  ASSERT_EQ(1, Rows());
  qx::store::Object* failed = chat.messageAtRow(0);
  ASSERT_TRUE(Wait([&] { return Sent(failed) == -1; }));
  ASSERT_NE(nullptr, chat.messageAtRow(0));

  struct Step { const char* name; bool confirm; };
  // Both steps work on the same failed message. Cancelling leaves it at -1, so the second step
  // starts from the same state as the first.
  for (Step s : {Step{"取消 changes nothing", false}, Step{"确定 sends the same message", true}}) {
    SCOPED_TRACE(s.name);
    // The network is back in both steps, so in the first one nothing but the cancelled alert keeps
    // the message from going out.
    qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kWiFi);
    UITestDriver::advance(1);  // the list's scroll to the newest row has ended
    // The failed message stays the newest, so it is the last row even as older ones are added
    // above it: row 0 of 1 in the first step, row 1 of 2 in the second.
    const int row = Rows() - 1;
    auto* cell = dynamic_cast<QXChatMessageCell*>(
        chat.chatTableViewList->cellForRowAtIndexPath(IndexPath(0, row)));
    ASSERT_NE(nullptr, cell);
    ASSERT_NE(nullptr, cell->afreshButton());
    UITestDriver::tap(cell->afreshButton());
    QXAlertView* alert = Alert();
    ASSERT_NE(nullptr, alert);
    // An older message stored meanwhile shifts every row by one before the tap.
    qx::chat::test::Message(Ctx(), kMe, kBob, false, 1000, "from long ago");
    Save();
    UITestDriver::settle();
    if (!s.confirm) {
      UITestDriver::tap(alert->cancelButton());
      UITestDriver::settle();
      EXPECT_EQ(-1, Sent(failed));
      continue;
    }
    UITestDriver::tap(alert->confirmButton());
    EXPECT_NE(-1, Sent(failed)) << "marked as sending at once";
    ASSERT_TRUE(Wait([&] { return Sent(failed) == 1; }));
    ASSERT_TRUE(Wait([&] { return BobGot("first try") == 1; }));
    // Shows that the alert resends the message it was opened for and not whatever now stands at
    // its row. It was opened on row 1; after the insert that row holds "from long ago" and the
    // failed message has moved to row 2.
    EXPECT_EQ(0u, BobGot("from long ago"));
  }
}

TEST_F(ChatLiveTest, RoomMemberWithoutProfileIsAskedForOnce) {
  auto* room = Ctx()->Insert<QXGroupItem>();
  room->setRoomJID(kRoom);
  room->setRoomID("club");
  room->setRoomName("Club");
  // Five rows with one sender, at times 1,000,000 to 1,000,240, so that one request per row would
  // show up as five.
  for (int i = 0; i < 5; ++i)
    RoomMessage(Ctx(), kRoom, kCarol, false, 1'000'000 + i * 60, "line " + std::to_string(i));
  Save();
  // The fixture's answer is another person's record: it is no profile of carol's.
  QXChatViewController& chat = Show(Chat(1, kRoom, "Club"));
  ASSERT_EQ(5, Rows());
  // Asks for exactly one request: if the rows sent more, the count would pass 1 and the wait would
  // run out. An empty pending set means the answer has been dealt with too.
  ASSERT_TRUE(Wait([&] { return Requests("401") == 1 && chat.pendingProfiles().empty(); }));
  EXPECT_TRUE(QXCoreDataUtils::fetchManagedObjects(QXUserItem::Desc().name, "jid == %@", {kCarol})->empty());
  server.SetReply("401", "<root no='401' errno='0' totalcount='1' pageno='1'><item uid='u3' "
                         "name='Carol' icon='" + server.FileUrl("people/u1.jpg") +
                         "' jid='carol@localhost'/></root>");
  chat.chatTableViewList->reloadData();
  // Needed before the wait below. The pending set is still empty from the first round, so without
  // letting the rows reload the wait could end before carol was asked for again.
  UITestDriver::settle();
  ASSERT_TRUE(Wait([&] { return chat.pendingProfiles().empty(); }));
  EXPECT_EQ(2u, Requests("401")) << "asked again: nothing was known of carol";
  for (const auto& r : server.Requests()) {
    if (r.Command() == "401") {
      EXPECT_EQ(kCarol, r.Param("jid"));
    }
  }
  std::vector<qx::store::Object*> users =
      QXCoreDataUtils::fetchManagedObjects(QXUserItem::Desc().name, "jid == %@", {kCarol}).value();
  ASSERT_EQ(1u, users.size());
  const std::string icon = static_cast<QXUserItem*>(users[0])->icon();
  EXPECT_EQ(server.FileUrl("people/u1.jpg"), icon);
  ASSERT_TRUE(chat.iconDictionary);
  EXPECT_EQ(icon, (*chat.iconDictionary)[kCarol]);
  chat.chatTableViewList->reloadData();
  UITestDriver::settle();
  // The rows have been drawn a third time, now with a stored profile, and the count must not move.
  EXPECT_EQ(2u, Requests("401")) << "known now";
}

TEST_F(ChatLiveTest, TrainingRoomJoinsOnEveryAppearance) {
  const std::string room = "class7@conference.localhost";
  // The room takes the same password that the chat is given below, so joining depends on the chat
  // passing it on.
  ASSERT_TRUE(bob->CreateRoom(room, "tp7"));
  auto c = Chat(1, room, "新员工培训");
  c->setIsTrainChat(true);
  c->setPassword("tp7");
  QXChatViewController& chat = Show(c);
  EXPECT_FALSE(chat.navigationItem().rightBarButtonItem());
  EXPECT_EQ("新员工培训", chat.titleLabel->text());
  ASSERT_TRUE(bob->WaitForOccupant(room, kMe, true));
  // Leaves behind the chat's back while it is on screen. Without this alice would still be in the
  // room from the first join, and the last check would pass with no second one.
  handler->xmppStream().leaveRoom(room);
  ASSERT_TRUE(bob->WaitForOccupant(room, kMe, false));
  // Covering the chat with an empty screen and going back makes the same controller appear a
  // second time.
  auto top = ViewController::make<QXViewController>();
  shown.nav->pushViewController(top, false);
  UITestDriver::settle();
  shown.nav->popViewController(false);
  UITestDriver::settle();
  EXPECT_TRUE(bob->WaitForOccupant(room, kMe, true)) << "joined again on appearing";
}

// A 300 x 600 picture written into a fresh album folder.
std::string Album(const std::string& root) {
  const std::string dir = root + "/album";
  std::string mk = "mkdir -p '" + dir + "'";
  EXPECT_EQ(0, std::system(mk.c_str()));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 600);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.2, 0.5, 0.8);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.9, 0.8, 0.1);
  cairo_rectangle(cr, 50, 100, 200, 300);
  cairo_fill(cr);
  // The drawing context is released before the file is written, and the surface, which holds the
  // pixels, only after it.
  cairo_destroy(cr);
  EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(s, (dir + "/tall.png").c_str()));
  cairo_surface_destroy(s);
  return dir;
}

// Goes through the picker three times: cancelled, back from the preview, and sent. Picture
// messages are counted in the store after each, and the count may leave 0 only on the last.
TEST_F(ChatLiveTest, LibraryPictureGoesOutOnlyThroughThePreviewsSend) {
  qx::test::TempDir tmp;
  ImagePickerController::setAlbumFolder(Album(tmp.path()));
  QXChatViewController& chat = Show(Chat(0, kBob, "Bob"));
  // Gives null unless a navigation controller with the picker on top has been presented. The
  // advance lets the presentation finish first.
  auto openPicker = [&]() -> ImagePickerController* {
    chat.doButtonPressed(0);
    UITestDriver::advance(1);
    auto* nav = dynamic_cast<NavigationController*>(shown.nav->presentedViewController());
    return nav ? dynamic_cast<ImagePickerController*>(nav->topViewController()) : nullptr;
  };
  auto pictures = [&] {
    return QXCoreDataUtils::fetchManagedObjects(QXMessageItem::Desc().name, "type == %d", {11})->size();
  };

  ImagePickerController* picker = openPicker();
  ASSERT_NE(nullptr, picker);
  picker->cancel();
  UITestDriver::advance(1);
  EXPECT_EQ(nullptr, shown.nav->presentedViewController());
  EXPECT_EQ(0u, pictures()) << "cancelling the picker sends nothing";

  picker = openPicker();
  ASSERT_NE(nullptr, picker);
  ASSERT_TRUE(picker->pickItemAtIndex(0));
  UITestDriver::advance(1);
  // The preview is pushed onto the picker's own navigation controller, so going back lands on the
  // same picker, which can then pick again.
  NavigationController* nav = picker->navigationController();
  auto* preview = dynamic_cast<QXImagePreviewViewController*>(nav->topViewController());
  ASSERT_NE(nullptr, preview);
  EXPECT_EQ("预览", preview->title());
  nav->popViewController(false);
  UITestDriver::settle();
  EXPECT_EQ(picker, nav->topViewController());
  EXPECT_EQ(0u, pictures()) << "back from the preview sends nothing";

  ASSERT_TRUE(picker->pickItemAtIndex(0));
  UITestDriver::advance(1);
  preview = dynamic_cast<QXImagePreviewViewController*>(nav->topViewController());
  ASSERT_NE(nullptr, preview);
  UITestDriver::tap(preview->sendButton.get());
  UITestDriver::advance(1);
  EXPECT_EQ(nullptr, shown.nav->presentedViewController());
  ASSERT_EQ(1u, pictures());
  auto* m = static_cast<QXMessageItem*>(
      QXCoreDataUtils::fetchManagedObject(QXMessageItem::Desc().name, "type == %d", {11}));
  ASSERT_NE(nullptr, m->imageMessage());
  // The source is 300 wide and 600 high, so it counts as vertical. A missing flag reads as 0 and
  // fails.
  EXPECT_EQ(1, m->imageMessage()->isVertical().value_or(0));
  ImagePtr stored = Image::fromFile(m->content(), 1);
  ASSERT_TRUE(stored) << m->content();
  // The smaller ratio decides: 270 / 300 is 0.9 and 432 / 600 is 0.72, so both sides shrink by
  // 0.72, giving 216 x 432.
  EXPECT_EQ(216, stored->pixelWidth()) << "fits 270 x 432 with its proportions";
  EXPECT_EQ(432, stored->pixelHeight());
  ASSERT_TRUE(Wait([&] { return Sent(m) == 1; }));
  ASSERT_TRUE(Wait([&] {
    for (const auto& got : bob->messages())
      if (got.FindChild(QXMsgPackageUtils::kImageItem, QXMsgPackageUtils::kImageItemNs)) return true;
    return false;
  }));
}

}  // namespace

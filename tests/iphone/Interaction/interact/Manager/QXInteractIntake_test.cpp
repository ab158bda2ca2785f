// The message intake against prosody and the loopback server: scripted peers send fixture
// stanzas to the signed-in user, whose application stream feeds one intake; the chat store is
// then read back. Each case ends on a sentinel message, so what was dropped is known dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageViewController.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/onscreen.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Interaction/online_testutil.h"
#include "tests/libs/business_model/bmtest.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

// gloox's TLS client sets up fresh credentials while it tears a connection down, and nothing
// frees those when the client goes; the stream of the application's handler ends that way here.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer calls this hook by its fixed name and drops leaks whose stack has a function
  // matching one of the patterns, one to a line. A leak elsewhere is still reported; in a build
  // without the sanitizer nothing calls it.
  return "leak:gloox::GnuTLSClient::init\nleak:gnutls_certificate_allocate_credentials\n";
}

namespace {

using namespace qx::ui;
using qx::xmpp::Message;

constexpr const char* kBob = "bob@localhost";
constexpr const char* kCarol = "carol@localhost";
constexpr const char* kBobUid = "0b0b0b0b-0000-4000-8000-00000000b0b0";  // 36 characters
// Bob as the app shows him while the directory does not know him: his JID, his claim beside.
constexpr const char* kBobClaim = "bob@localhost \u201CBob Li\u201D";

// One stanza of fixture XML, as parsed off the wire.
Message Stanza(const std::string& xml) {
  // ParseStanzas can fill in several messages, of which the first is used. On unreadable XML the
  // test is marked failed and goes on with an empty message.
  std::vector<Message> out;
  EXPECT_TRUE(qx::xmpp::ParseStanzas(xml, &out, nullptr)) << xml;
  return out.empty() ? Message() : out.front();
}

// Builds the card a sender attaches to a message. The values go into the XML as they are, so an
// apostrophe or an opening angle bracket in a name would break the stanza. Whatever it holds is
// the sender's own claim, which the tests set against the directory's record.
std::string UserInfo(const std::string& id, const std::string& name, const std::string& icon = "") {
  return "<userinfo xmlns='xmpp:tolvane' id='" + id + "' name='" + name + "' icon='" + icon + "'/>";
}

// The directory's answer about one person (command 401).
std::string Record(const std::string& uid, const std::string& name, const std::string& jid,
                   const std::string& icon = "", const std::string& dep = "") {
  // The jid in the item says whom the record is about. The tests use this to answer a question
  // about one person with a record of another.
  return "<root no='401' errno='0' totalcount='1' pageno='1'><item uid='" + uid + "' name='" +
         name + "' icon='" + icon + "' department='" + dep + "' jid='" + jid + "'/></root>";
}

// Wires the whole road together: a peer sends through the XMPP server, the application's stream
// receives, the intake handles the message, and All reads the store back. The loopback server
// stands beside this as the directory that command 401 asks.
class IntakeTest : public qx::im::test::OnlineTest {
 protected:
  // These accounts have to exist before SetUp logs the peers in, with passwords of the form that
  // Peer builds. A test that needs someone else adds the account itself first.
  IntakeTest() : OnlineTest({"bob", "carol", "admin"}) {}
  void SetUp() override {
    OnlineTest::SetUp();
    // A failed ASSERT in the base SetUp leaves that function only, so it is asked for here. Going
    // on would connect peers to a server that may not be running.
    if (HasFatalFailure()) return;
    // The intake is made and initialised before the peers connect, so it is in place when the
    // first of them can send.
    intake = ViewController::make<QXInteractViewController>();
    intake->init();
    // Counts the notices of a changed unread number, which lets a test tell that a duplicate
    // raised none.
    qx::NotificationCenter::Default().AddObserver(this, QXCoreDataUtils::kCountChange,
                                                  [this](const qx::Notification&) { ++counts; });
    bob = Peer("bob");
    carol = Peer("carol");
    admin = Peer("admin");
  }
  void TearDown() override {
    // The peers are still null when SetUp gave up early, hence the check. They disconnect before
    // the base class takes its part of the setup down.
    for (auto* p : {&bob, &carol, &admin})
      if (*p) (*p)->Disconnect();
    OnlineTest::TearDown();
  }
  void ReleaseScreens() override {
    // The screens are held by this class, so they are let go here when the base class asks for it.
    // The second one is null except in the test that makes it, and resetting a null pointer does
    // nothing.
    intake.reset();
    other.reset();
  }

  std::unique_ptr<qx::test::XmppPeer> Peer(const std::string& user) {
    // Logs in with the user's name plus -pw as the password. A failed connection is recorded and
    // the peer is still returned, so its later sends fail in the test that uses it.
    auto p = std::make_unique<qx::test::XmppPeer>(*xmpp, user, user + "-pw");
    EXPECT_TRUE(p->Connect());
    return p;
  }
  // Reads every stored object of type T, or those matching a format with its arguments. A fetch
  // without a result gives an empty vector, so callers can check the size at once. The pointers
  // are not theirs to delete.
  template <class T>
  std::vector<T*> All(const char* format = nullptr, const QXCoreDataUtils::Args& args = {}) {
    std::vector<T*> out;
    // The cast from the fetched base type is right because the fetch goes by T's own entity name.
    if (auto all = format ? QXCoreDataUtils::fetchManagedObjects(T::Desc().name, format, args)
                          : QXCoreDataUtils::fetchManagedObjects(T::Desc().name))
      for (auto* o : *all) out.push_back(static_cast<T*>(o));
    return out;
  }
  // Counts one-to-one and system messages by their exact text. Room messages are another type and
  // are not found here; RoomMessages reads those.
  size_t Messages(const std::string& body) {
    return All<QXMessageItem>("content == %@", {body}).size();
  }
  // Sends a chat from bob and waits until it is stored: everything sent before it has been
  // handled by then.
  void Sentinel() {
    // The counter is static, so its numbers run on through the tests of one process and no two
    // sentinels share a text. A sentinel is a real message from bob: it creates his conversation
    // if there is none and adds one to its unread number, which the counts below include.
    static int n = 0;
    const std::string body = "sentinel " + std::to_string(++n);
    ASSERT_TRUE(bob->SendChat(kMe, body));
    ASSERT_TRUE(Wait([&] { return Messages(body) == 1; })) << body;
  }
  void Send(qx::test::XmppPeer& peer, const std::string& xml, const std::string& to = kMe) {
    // The fixtures name neither receiver nor sender. The receiver is set here, and the server
    // writes the sender's address from the connection, so a peer cannot simply pose as another
    // account.
    Message m = Stanza(xml);
    m.to = to;
    ASSERT_TRUE(peer.Send(m)) << xml;
  }
  // A picture on the platform's own host (the learning server's address).
  std::string Pic(const std::string& name) { return server.Url("/files/" + name); }
  QXDialogueItem* Conversation(const std::string& jid) {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid(jid);
  }
  void ShowChat(const std::string& jid) {
    // Makes the chat with this person the visible screen. The window and nav keep it alive after
    // the local pointer goes, so a test that wants it gone has to clear both. Settling lets it
    // come on screen before a message is sent.
    auto chat = ViewController::make<QXChatViewController>();
    chat->setChatType(0);
    chat->setToJid(jid);
    nav = ViewController::make<QXNavigationController>(chat);
    window->setRootViewController(nav);
    UITestDriver::settle();
  }

  std::shared_ptr<QXInteractViewController> intake, other;
  std::unique_ptr<qx::test::XmppPeer> bob, carol, admin;
  int counts = 0;
};

TEST_F(IntakeTest, RoutesEachStanzaToItsRoad) {
  // It shares the bare JID of the signed-in user but not the resource, so a message from it shows
  // that the user's own words are dropped by bare JID.
  qx::test::XmppPeer alicePhone(*xmpp, "alice", "alice-pw");  // another resource of the user
  ASSERT_TRUE(alicePhone.Connect());
  struct Case {
    const char* name;
    qx::test::XmppPeer* peer;
    const char* xml;
    const char* body;
    bool stored;
    bool system;
  };
  // Each row has a text of its own by which it is looked up afterwards. The system row is looked
  // up by the sentence built from code 204 and the room name R9, not by its body r-system, so it
  // also shows which of the two is stored.
  const Case kCases[] = {
      {"error", bob.get(), "<message type='error' id='r1'><body>r-error</body></message>", "r-error", false, false},
      {"chat", bob.get(), "<message type='chat' id='r2'><body>r-chat</body></message>", "r-chat", true, false},
      {"normal", bob.get(), "<message type='normal' id='r3'><body>r-normal</body></message>", "r-normal", true, false},
      {"no type", bob.get(), "<message id='r4'><body>r-none</body></message>", "r-none", true, false},
      {"own bare JID", &alicePhone, "<message type='chat' id='r5'><body>r-own</body></message>", "r-own", false, false},
      {"system account", admin.get(),
       "<message type='chat' id='r6'><body>r-system</body><custom_content><no>204</no>"
       "<Notify><Room id='9' jid='r9@conference.localhost' name='R9'/></Notify></custom_content></message>",
       "您已成为群 R9 的管理员", true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Send(*c.peer, c.xml);
    // Without this wait a count of zero would prove nothing, since the stanza might still be on
    // its way.
    Sentinel();
    auto found = All<QXMessageItem>("content == %@", {c.body});
    ASSERT_EQ(c.stored ? 1u : 0u, found.size());
    if (c.stored) {
      // The attached system message is what tells the system road from the one-to-one road, as
      // both store a QXMessageItem.
      EXPECT_EQ(c.system, found[0]->sysmessage() != nullptr);
    }
  }
  // A bare server address cannot be made to speak through the server: the stanza is handed in
  // as the stream would.
  Message server = Stanza("<message from='localhost' type='chat' id='r7'><body>r-server</body></message>");
  // The call stores the message before it returns, so the result is read without waiting. An
  // address without an account part is handled as a sender like others, with a conversation under
  // localhost.
  intake->xmppStreamDidReceiveMessage(server);
  auto found = All<QXMessageItem>("content == %@", {"r-server"});
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ("localhost", found[0]->fromJID());
  EXPECT_NE(nullptr, Conversation("localhost"));
}

TEST_F(IntakeTest, OneToOneWithKnownIdStoresOnceAndAsksTheDirectoryOnce) {
  // The same stanza goes out twice with the same id, o1, from the same sender, as happens when a
  // server delivers again. The second copy must leave no trace in the store or the counts.
  Send(*bob, "<message type='chat' id='o1'><body>hello</body>" +
                 UserInfo(kBobUid, "Bob Li", Pic("bob.png")) + "</message>");
  Send(*bob, "<message type='chat' id='o1'><body>hello</body>" +
                 UserInfo(kBobUid, "Bob Li", Pic("bob.png")) + "</message>");
  Sentinel();
  // The sentinel shows that the messages are stored, but names are settled when the directory has
  // answered. The checks on names and ids therefore wait until no lookup is open.
  ASSERT_TRUE(Wait([&] { return intake->pendingLookups() == 0; }));
  auto msgs = All<QXMessageItem>("content == %@", {"hello"});
  ASSERT_EQ(1u, msgs.size()) << "a stanza delivered twice is stored once";
  // The card claims a full id of 36 characters, yet the field stays empty: the form of an id is no
  // proof that it belongs to the sender.
  EXPECT_EQ("", msgs[0]->uID()) << "a platform id only from the directory";
  // The directory's record is someone else's: bob is not in it, so he is shown by his JID,
  // his own name beside it.
  EXPECT_EQ(kBobClaim, msgs[0]->fromName());
  EXPECT_EQ(kBobClaim, Conversation(kBob)->fromName());
  EXPECT_EQ(Pic("bob.png"), msgs[0]->icon());
  EXPECT_EQ(kMe, msgs[0]->toJID());
  EXPECT_EQ("o1", msgs[0]->mID());
  EXPECT_TRUE(msgs[0]->isShowSendTime());
  EXPECT_EQ(1u, All<QXUserItem>("jid == %@", {kBob}).size());
  QXDialogueItem* d = Conversation(kBob);
  ASSERT_NE(nullptr, d);
  // Two messages from bob: "hello" and the sentinel.
  EXPECT_EQ(2, d->unread());
  // One notice each for hello and the sentinel. The repeated o1 raises none, which would otherwise
  // make it three.
  EXPECT_EQ(2, counts);
  // Three stanzas came from bob and the directory had no record of him, yet it was asked once.
  // Asking again for each message would send a request per line of a chat with a stranger.
  EXPECT_EQ(1u, Requests("401")) << "one question about bob in a session";
  EXPECT_FALSE(Ctx()->HasChanges()) << "nothing half-made waits for someone else's save";
}

TEST_F(IntakeTest, ShortIdAsksOnceAndFillsTheIdLater) {
  server.SetReply("401", Record("c-uid", "王小红", kCarol));
  // The answer is held back so that the second message arrives while the question about carol is
  // still open. It must join that question instead of starting its own, and both messages must be
  // stored without waiting for the answer.
  server.FailCommand("401", qx::test::Fault::Delay(300));
  Send(*carol, "<message type='chat' id='s1'><body>one</body>" + UserInfo("c1", "Carol") + "</message>");
  Send(*carol, "<message type='chat' id='s2'><body>two</body>" + UserInfo("c1", "Carol") + "</message>");
  ASSERT_TRUE(Wait([&] { return Messages("two") == 1; }));
  // Read before the answer is in: the messages already have a time and a name to show, so a slow
  // directory does not hold up the conversation.
  auto msgs = All<QXMessageItem>("fromJID == %@", {kCarol});
  ASSERT_EQ(2u, msgs.size());
  EXPECT_EQ(kCarol, msgs[0]->fromName()) << "finished at once, named by the JID until the answer";
  EXPECT_TRUE(msgs[0]->sendTime().has_value());
  ASSERT_TRUE(Wait([&] { return intake->pendingLookups() == 0; }));
  EXPECT_EQ(1u, Requests("401")) << Queries("401");
  EXPECT_EQ(kCarol, server.LastRequest().Param("jid"));
  auto users = All<QXUserItem>("jid == %@", {kCarol});
  ASSERT_EQ(1u, users.size()) << "one user record per JID";
  EXPECT_EQ("c-uid", users[0]->uid());
  EXPECT_EQ("王小红", users[0]->name()) << "the directory's name, not the message's";
  // The messages are read again after the answer. Both came in under the bare JID, and both now
  // have the directory's name and id, so the answer reaches back to what was stored before it.
  for (QXMessageItem* m : All<QXMessageItem>("fromJID == %@", {kCarol})) {
    EXPECT_EQ("c-uid", m->uID());
    EXPECT_EQ("王小红", m->fromName());
  }
  ASSERT_NE(nullptr, Conversation(kCarol));
  EXPECT_EQ("c-uid", Conversation(kCarol)->fromID());
  EXPECT_EQ("王小红", Conversation(kCarol)->fromName());
  // Filling in names and ids later is no new message, so the unread number stays at two.
  EXPECT_EQ(2, Conversation(kCarol)->unread());
}

// A stranger's message naming itself as someone the directory knows keeps the directory's
// name; a payload name stands only beside a JID the directory has no record of.
TEST_F(IntakeTest, APayloadNameDoesNotOverrideTheDirectorys) {
  // One fixed reply serves both questions. For carol it names her own JID and is taken; for bob it
  // names someone else, which is how the directory not knowing him looks to the intake.
  server.SetReply("401", Record("c-uid", "王小红", kCarol));  // the directory knows carol only
  const std::string claim = "11111111-2222-4333-8444-555555555555";
  Send(*carol, "<message type='chat' id='n1'><body>我是林老师</body>" + UserInfo(claim, "林老师") + "</message>");
  Send(*bob, "<message type='chat' id='n2'><body>hi</body>" + UserInfo(kBobUid, "Bob Li") + "</message>");
  ASSERT_TRUE(Wait([&] { return Messages("hi") == 1; }));
  // The third message is sent once the answers are in, so the claim is tried both ways: against a
  // name still unknown and against one already stored.
  ASSERT_TRUE(Wait([&] { return intake->pendingLookups() == 0; }));
  Send(*carol, "<message type='chat' id='n3'><body>真的</body>" + UserInfo(claim, "林老师") + "</message>");
  Sentinel();
  struct Case { const char* jid; const char* name; };
  // Carol claimed to be 林老师 twice and is shown under the directory's name. Bob has no record, so
  // his claim appears, but behind his JID.
  const Case kCases[] = {{kCarol, "王小红"}, {kBob, kBobClaim}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.jid);
    ASSERT_NE(nullptr, Conversation(c.jid));
    EXPECT_EQ(c.name, Conversation(c.jid)->fromName());
    for (QXMessageItem* m : All<QXMessageItem>("fromJID == %@", {c.jid})) EXPECT_EQ(c.name, m->fromName());
    auto users = All<QXUserItem>("jid == %@", {c.jid});
    ASSERT_EQ(1u, users.size());
    EXPECT_EQ(c.name, users[0]->name());
  }
  EXPECT_EQ("c-uid", All<QXUserItem>("jid == %@", {kCarol})[0]->uid());
  for (QXMessageItem* m : All<QXMessageItem>("fromJID == %@", {kCarol})) EXPECT_EQ("c-uid", m->uID());
  EXPECT_EQ("c-uid", Conversation(kCarol)->fromID());
  // The comparison is for the whole name, so a claim standing behind a JID would not match. What
  // is ruled out is a conversation titled by the claim alone.
  EXPECT_EQ(0u, All<QXDialogueItem>("fromName == %@", {"林老师"}).size());
  EXPECT_EQ(2u, Requests("401")) << "one question per sender";
}

// An answer about another person is no answer about the sender: nothing of it is taken.
TEST_F(IntakeTest, ALookupAnswerNamingAnotherJidChangesNothing) {
  // The question will be about carol, but the record names bob and differs from her card in id,
  // name, picture and department. Each of them that turned up in her record would show that the
  // JID was not compared.
  server.SetReply("401", Record("u-bob", "Bob Li", kBob, "http://pics/bob.png", "Sales"));
  Send(*carol, "<message type='chat' id='w1'><body>one</body>" + UserInfo("c1", "Carol", Pic("c.png")) + "</message>");
  ASSERT_TRUE(Wait([&] { return Messages("one") == 1; }));
  ASSERT_TRUE(Wait([&] { return intake->pendingLookups() == 0; }));
  EXPECT_EQ(1u, Requests("401"));
  auto users = All<QXUserItem>("jid == %@", {kCarol});
  ASSERT_EQ(1u, users.size());
  EXPECT_EQ("", users[0]->uid());
  EXPECT_EQ("carol@localhost \u201CCarol\u201D", users[0]->name())
      << "not in the directory: her JID, her own name beside it";
  // The picture comes from her own message and lies on the platform's host. It is neither replaced
  // by the record's picture nor lost because the lookup gave nothing.
  EXPECT_EQ(Pic("c.png"), users[0]->icon());
  EXPECT_EQ("", users[0]->sDep());
  auto msgs = All<QXMessageItem>("fromJID == %@", {kCarol});
  ASSERT_EQ(1u, msgs.size());
  EXPECT_EQ("", msgs[0]->uID());
  EXPECT_EQ("carol@localhost \u201CCarol\u201D", msgs[0]->fromName());
  EXPECT_EQ("", Conversation(kCarol)->fromID());
  // The record is not kept for bob either: an answer to another question creates no user.
  EXPECT_EQ(0u, All<QXUserItem>("jid == %@", {kBob}).size());
}

// An account the directory does not know is its JID wherever it shows, its claimed name set
// apart beside it, and a platform id it claims (someone else's) is never taken.
TEST_F(IntakeTest, AStrangerIsShownByItsJidAndTakesNoClaimedId) {
  server.SetReply("401", Record("c-uid", "王小红", kCarol));  // the directory knows carol only
  // An id of the usual 36 characters, so its length gives no reason to refuse it. It has to be
  // left out because the directory did not give it for bob.
  const std::string carolsId = "c0c0c0c0-0000-4000-8000-00000000c0c0";
  Send(*bob, "<message type='chat' id='x1'><body>我是林老师</body>" + UserInfo(carolsId, "林老师") + "</message>");
  ASSERT_TRUE(Wait([&] { return Messages("我是林老师") == 1; }));
  ASSERT_TRUE(Wait([&] { return intake->pendingLookups() == 0; }));
  // The second message has no card. Its name has to come from what was stored for bob before, so
  // the JID with the claim stays and does not shrink to the JID alone.
  Send(*bob, "<message type='chat' id='x2'><body>no card this time</body></message>");
  Sentinel();
  const std::string shown = "bob@localhost \u201C林老师\u201D";
  ASSERT_NE(nullptr, Conversation(kBob));
  EXPECT_EQ(shown, Conversation(kBob)->fromName());
  EXPECT_EQ("", Conversation(kBob)->fromID());
  for (QXMessageItem* m : All<QXMessageItem>("fromJID == %@", {kBob})) {
    SCOPED_TRACE(m->content());
    EXPECT_EQ(shown, m->fromName());
    EXPECT_EQ("", m->uID());
  }
  auto users = All<QXUserItem>("jid == %@", {kBob});
  ASSERT_EQ(1u, users.size());
  EXPECT_EQ(shown, users[0]->name());
  EXPECT_EQ("", users[0]->uid());
  // A user found under this id would let later lookups by id take bob for its owner, so it is
  // checked apart from his own record.
  EXPECT_EQ(0u, All<QXUserItem>("uid == %@", {carolsId}).size());
  EXPECT_EQ(0u, All<QXDialogueItem>("fromName == %@", {"林老师"}).size());
}

// A peer's picture is fetched from the platform's own host only: one the message names
// anywhere else (another host, another port of it, another scheme) is not taken.
TEST_F(IntakeTest, APeersPictureComesOnlyFromThePlatformsHost) {
  const std::string port = std::to_string(server.Port());
  struct Case { const char* name; std::string icon; bool taken; };
  // The rows come ever closer to the real address. The https row keeps host and port and differs
  // in the scheme alone, so all three parts have to agree; a bare file name has none of them.
  const Case kCases[] = {
      {"elsewhere", "http://listener.example/x.png", false},
      {"another port of the host", "http://127.0.0.1:1/x.png", false},
      {"another scheme", "https://127.0.0.1:" + port + "/files/x.png", false},
      {"not an address", "x.png", false},
      {"the platform's", Pic("x.png"), true},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row gets an account of its own, pic1 to pic5, because a picture kept from an earlier
    // row would hide a refusal. The stanza id i1 can repeat, since messages from different senders
    // are not duplicates of each other.
    const std::string user = "pic" + std::to_string(++n);
    ASSERT_TRUE(xmpp->AddUser(user, user + "-pw"));
    auto peer = Peer(user);
    const std::string jid = user + "@localhost";
    Send(*peer, "<message type='chat' id='i1'><body>look</body>" + UserInfo("", "P", c.icon) + "</message>");
    ASSERT_TRUE(Wait([&] { return All<QXMessageItem>("fromJID == %@", {jid}).size() == 1; }));
    auto users = All<QXUserItem>("jid == %@", {jid});
    ASSERT_EQ(1u, users.size());
    // A refused picture leaves the field empty in the user record and in the conversation, while
    // the message itself is stored all the same.
    EXPECT_EQ(c.taken ? c.icon : "", users[0]->icon());
    ASSERT_NE(nullptr, Conversation(jid));
    EXPECT_EQ(c.taken ? c.icon : "", Conversation(jid)->icon());
    peer->Disconnect();
  }
}

// A reply that bounces (an account that is gone, a room that refuses it) is failed, as a send
// that fails is; an error about someone else's message, or from someone else, changes nothing.
TEST_F(IntakeTest, BouncedRepliesAreMarkedFailed) {
  // Puts a message into the store as if it had been sent or received earlier, marked as sent with
  // 1. For the user's own message the other person is the receiver, otherwise the sender. It is
  // saved at once, so the check for unsaved changes at the end speaks of the intake alone.
  auto stored = [&](const std::string& id, const std::string& to, bool mine) {
    auto* m = Ctx()->Insert<QXMessageItem>();
    m->setMID(id);
    m->setToJID(to);
    m->setFromJID(mine ? kMe : to);
    m->setIsFromMe(mine);
    m->setContent("reply " + id);
    m->setSent(1);
    std::string error;
    EXPECT_TRUE(Ctx()->Save(&error)) << error;
    return m;
  };
  // Three ways an error can fit: b1 comes back from the address it was sent to, b2 will be
  // reported by someone it was not sent to, and b3 was not written by the user. Just the first may
  // be marked.
  QXMessageItem* ghost = stored("b1", "ghost@localhost", true);
  QXMessageItem* toBob = stored("b2", kBob, true);
  QXMessageItem* fromBob = stored("b3", kBob, false);
  // The server answers for an account it does not have.
  Message out = Stanza("<message type='chat' id='b1'><body>are you there?</body></message>");
  out.to = "ghost@localhost";
  // Sent on the application's own stream and not by a peer, so the server's error comes back to
  // the intake with the id b1 and ghost@localhost as its sender.
  handler->xmppStream().sendMessage(out);
  // Bob cannot make carol's error his, nor fail a message that was his.
  Send(*carol, "<message type='error' id='b2'><error type='cancel'><item-not-found "
               "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
  Send(*bob, "<message type='error' id='b3'><error type='cancel'><item-not-found "
             "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
  // The value -1 stands for a failed send. An unset field reads as 0 here, so the wait ends on the
  // mark itself and not on a missing value.
  ASSERT_TRUE(Wait([&] { return ghost->sent().value_or(0) == -1; })) << "the bounce marks it failed";
  Sentinel();
  // The sentinel came after bob's error, so these two still reading 1 means that the errors were
  // looked at and matched nothing.
  EXPECT_EQ(1, toBob->sent().value_or(0));
  EXPECT_EQ(1, fromBob->sent().value_or(0));
  EXPECT_EQ(0u, Messages("are you there?")) << "an error is not stored as a message";
  // The bounce names ghost@localhost as its sender, but it must not open a conversation with that
  // address.
  EXPECT_EQ(nullptr, Conversation("ghost@localhost"));
  EXPECT_FALSE(Ctx()->HasChanges());
}

// A body is stored as it came, whether or not any of it shows: blanks, or characters that draw
// nothing, are what the peer sent, as the user's own send button sends them.
TEST_F(IntakeTest, BodiesWithNothingToSeeAreStoredAsTheyCame) {
  // Blanks, including the wide space, then two characters of no width, then letters with one
  // between them. Trimming or filtering at any step would change one of these, and the search for
  // the exact text would miss it.
  const std::string kBodies[] = {" \u3000\n\t", "\u200B\uFEFF", "a\u200Bb"};
  int n = 0;
  for (const std::string& body : kBodies)
    Send(*bob, "<message type='chat' id='s" + std::to_string(++n) + "'><body>" + body + "</body></message>");
  Sentinel();
  for (const std::string& body : kBodies) {
    SCOPED_TRACE(body);
    EXPECT_EQ(1u, Messages(body));
  }
  ASSERT_NE(nullptr, Conversation(kBob));
  EXPECT_EQ(4, Conversation(kBob)->unread()) << "three and the sentinel";
}

TEST_F(IntakeTest, FailedLookupStillStoresAFinishedMessage) {
  // The fault is set to stay, so a repeated question would fail as well. The message has to be
  // complete without an answer, whatever becomes of the lookup.
  server.FailCommand("401", qx::test::Fault::Status(500), qx::test::TestServer::kForever);
  Send(*carol, "<message type='chat' id='f1'><body>no profile</body></message>");
  ASSERT_TRUE(Wait([&] { return Messages("no profile") == 1; }));
  // A failed request closes its lookup too. If it stayed open, this wait would run out.
  ASSERT_TRUE(Wait([&] { return intake->pendingLookups() == 0; }));
  auto msgs = All<QXMessageItem>("content == %@", {"no profile"});
  EXPECT_EQ(kCarol, msgs[0]->fromName()) << "named by the JID";
  EXPECT_TRUE(msgs[0]->sendTime().has_value());
  ASSERT_NE(nullptr, Conversation(kCarol));
  EXPECT_EQ(1, Conversation(kCarol)->unread());
  EXPECT_EQ("no profile", Conversation(kCarol)->lastMessage());
  // The name, time and unread number were saved with the message, so the failure leaves no changes
  // waiting in the context.
  EXPECT_FALSE(Ctx()->HasChanges());
}

TEST_F(IntakeTest, SecondInstanceAndChatOnScreenChangeNothing) {
  // Both intakes now hear the same stanzas. One stored message and an unread number of 1 below
  // mean that the second hearing neither stores nor counts again.
  other = ViewController::make<QXInteractViewController>();
  other->init();  // a second IM tab on the same stream
  // Bob's chat is on screen before he has a conversation, so the first message below has to create
  // one that starts as read.
  ShowChat(kBob);
  Send(*bob, "<message type='chat' id='v1'><body>seen</body>" + UserInfo(kBobUid, "Bob") + "</message>");
  Send(*carol, "<message type='chat' id='v2'><body>counted</body>" + UserInfo("c1", "Carol") + "</message>");
  ASSERT_TRUE(Wait([&] { return Messages("counted") == 1; }));
  EXPECT_EQ(1u, Messages("seen"));
  ASSERT_NE(nullptr, Conversation(kBob));
  EXPECT_EQ(0, Conversation(kBob)->unread()) << "a new conversation of the chat on screen";
  EXPECT_EQ(1, Conversation(kCarol)->unread());
  Send(*bob, "<message type='chat' id='v3'><body>seen too</body>" + UserInfo(kBobUid, "Bob") + "</message>");
  ASSERT_TRUE(Wait([&] { return Messages("seen too") == 1; }));
  // The first message made the conversation, this one finds it there. The two ways are checked
  // apart, as both have to leave the number at zero while the last message still moves on.
  EXPECT_EQ(0, Conversation(kBob)->unread());
  EXPECT_EQ("seen too", Conversation(kBob)->lastMessage());

  // Once the chat has gone, messages count again.
  window->setRootViewController(nullptr);
  // nav holds the chat beside the window, so clearing the window alone would leave it alive. With
  // both gone and the screen settled it no longer counts as being shown.
  nav.reset();
  UITestDriver::settle();
  Send(*bob, "<message type='chat' id='v4'><body>later</body>" + UserInfo(kBobUid, "Bob") + "</message>");
  ASSERT_TRUE(Wait([&] { return Messages("later") == 1; }));
  // One, for the message after the chat had gone. The two read earlier are not counted in
  // afterwards.
  EXPECT_EQ(1, Conversation(kBob)->unread());
}

TEST_F(IntakeTest, KindsPicturesAndStamps) {
  // Together with the second reading below this encloses the time of receipt. A message whose
  // stamp was believed would fall outside it, in early December or in 2099.
  const double before = static_cast<double>(qx::Clock::WallSeconds());
  Send(*bob, "<message type='chat' id='k1'><body>first</body>" +
                 UserInfo(kBobUid, "Bob", Pic("b1.png")) + "</message>");
  // A picture without body; the sender's element carries no picture: the conversation keeps it.
  Send(*bob, "<message type='chat' id='k2'>" + UserInfo(kBobUid, "Bob") +
                 "<imageitem xmlns='xmpp:tolvane:image' url='http://pics/p.png' thumb_url='t' "
                 "isVertical='1'/></message>");
  // The stamp names nobody, and a one-to-one message takes its time from the receipt.
  Send(*bob, "<message type='chat' id='k3'><body>late</body>" + UserInfo(kBobUid, "Bob") +
                 "<delay xmlns='urn:xmpp:delay' stamp='2026-12-01T08:00:00Z'/></message>");
  Send(*bob, "<message type='chat' id='k4'><body>from the future</body>" + UserInfo(kBobUid, "Bob") +
                 "<delay xmlns='urn:xmpp:delay' from='localhost' stamp='2099-12-31T23:59:00Z'/></message>");
  ASSERT_TRUE(Wait([&] { return Messages("from the future") == 1; }));
  const double after = static_cast<double>(qx::Clock::WallSeconds());
  auto future = All<QXMessageItem>("content == %@", {"from the future"});
  // One second of slack is left above the reading. The stamp in question is decades away, so it
  // cannot slip through.
  EXPECT_LE(future[0]->sendTime().value_or(0), after + 1) << "no stamp moves a message past its arrival";
  EXPECT_LE(Conversation(kBob)->sendTime().value_or(0), after + 1);
  // Type 11 is what the picture without a body is stored as. It has no text to search for, so it
  // is found by its type.
  auto pics = All<QXMessageItem>("type == %d", {11});
  ASSERT_EQ(1u, pics.size());
  ASSERT_NE(nullptr, pics[0]->imageMessage());
  EXPECT_EQ("http://pics/p.png", pics[0]->imageMessage()->url());
  auto late = All<QXMessageItem>("content == %@", {"late"});
  EXPECT_GE(late[0]->sendTime().value_or(0), before) << "the time of receipt, not the sender's stamp";
  QXDialogueItem* d = Conversation(kBob);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(Pic("b1.png"), d->icon());
  // All four count: the picture without a body is as unread as the three texts.
  EXPECT_EQ(4, d->unread());
}

// Rooms: bob sits in the room under his JID, as the application's users do.
class RoomIntakeTest : public IntakeTest {
 protected:
  // The nickname is the peer's own JID. Being joined is waited for, because a post sent before the
  // room has let the peer in would be refused.
  void Enter(qx::test::XmppPeer& peer, const std::string& room) {
    peer.client().JoinRoom(room, peer.jid(), "");
    ASSERT_TRUE(Wait([&] { return peer.client().IsJoined(room); }));
  }
  void Join(const std::string& room) {
    // The user enters through the group manager, as the application does, and not by a call on the
    // stream. The wait matters for what follows: the intake drops messages of a room that is not
    // joined.
    QXGroupManager::managerDelegate()->joinWithJid(room, "");
    ASSERT_TRUE(Wait([&] { return handler->xmppStream().isJoined(room); }));
  }
  void Post(qx::test::XmppPeer& peer, const std::string& room, const std::string& body,
            const std::string& extra = "") {
    // The extra text goes in behind the body, for a card or a delay. The message is addressed to
    // the bare room, which sends it on to the occupants.
    Message m = Stanza("<message type='groupchat'><body>" + body + "</body>" + extra + "</message>");
    m.to = room;
    ASSERT_TRUE(peer.Send(m));
  }
  // An id-less room message, as some clients send; waits for the room to reflect it.
  void PostWithoutId(qx::test::XmppPeer& peer, const std::string& room, const std::string& body) {
    // The stanza is put together by hand and sent through the client itself, so it goes out
    // without an id.
    qx::xmpp::Element e;
    e.name = "message";
    e.attributes = {{"to", room}, {"type", "groupchat"}};
    qx::xmpp::Element b;
    b.name = "body";
    b.text = body;
    e.children.push_back(b);
    peer.client().SendStanza(e);
    // The peer sees its own message come back from the room. Waiting for this keeps two posts in
    // order and makes sure that the room has them before anyone joins later.
    ASSERT_TRUE(Wait([&] {
      for (const Message& m : peer.messages())
        if (m.body == body) return true;
      return false;
    }));
  }
  std::vector<QXGroupMessageItem*> RoomMessages(const std::string& room, const std::string& body) {
    // The room is part of the search, since the same text could have been posted in two rooms.
    return All<QXGroupMessageItem>("(roomJID == %@) AND (content == %@)", {room, body});
  }
  void RoomSentinel(const std::string& room) {
    // This has its own counter and goes by way of a room, so it says nothing about one-to-one
    // messages still on their way. Bob has to be in the room and the user joined, and each call
    // leaves one more message in the room's history.
    static int n = 0;
    const std::string body = "room sentinel " + std::to_string(++n);
    Post(*bob, room, body);
    ASSERT_TRUE(Wait([&] { return RoomMessages(room, body).size() == 1; })) << body;
  }
};

TEST_F(RoomIntakeTest, HistoryIsStoredOnceWithItsStamps) {
  server.SetReply("401", Record(kBobUid, "Bob", kBob));
  const std::string room = "history@conference.localhost";
  ASSERT_TRUE(carol->CreateRoom(room, ""));
  // Bob enters and posts before the user joins, so his five messages reach the user as history
  // with the room's stamps and not live.
  Enter(*bob, room);
  const std::string info = "<userinfo id='" + std::string(kBobUid) + "' name='Bob' icon='" + Pic("b.png") + "'/>";
  for (const char* body : {"h1", "h2", "h3"}) Post(*bob, room, body, info);
  PostWithoutId(*bob, room, "bare 1");
  PostWithoutId(*bob, room, "bare 2");

  // Taken after the last post and before the join. A history message dated by its receipt would
  // tend to lie after this moment, one dated by its stamp lies before it.
  const double before = static_cast<double>(qx::Clock::WallSeconds());
  Join(room);
  ASSERT_TRUE(Wait([&] { return RoomMessages(room, "bare 2").size() == 1; }));
  // Our own message: the live echo is dropped, the history copy after a rejoin is kept.
  Message mine = Stanza("<message type='groupchat'><body>mine</body></message>");
  mine.to = room;
  // The room sends this back at once to everyone in it, the user too. The application already
  // knows what it sent, so the echo is not stored.
  handler->xmppStream().sendMessage(mine);
  RoomSentinel(room);
  EXPECT_EQ(0u, RoomMessages(room, "mine").size()) << "a live echo of our own message";

  ASSERT_TRUE(handler->xmppStream().leaveRoom(room));
  ASSERT_TRUE(Wait([&] { return !handler->xmppStream().isJoined(room); }));
  // The second join brings the history again, now with our own message in it. The three with a
  // card, the two without an id and the sentinel have to be recognised as known, while ours is
  // stored for the first time.
  Join(room);
  RoomSentinel(room);

  struct Case { const char* body; bool showTime; };
  // The first message in the room shows its time. The other four follow it closely and do not. The
  // two bare ones have no id to go by and still must not be stored twice.
  const Case kCases[] = {{"h1", true}, {"h2", false}, {"h3", false}, {"bare 1", false}, {"bare 2", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    auto found = RoomMessages(room, c.body);
    ASSERT_EQ(1u, found.size()) << "stored once over two joins";
    ASSERT_TRUE(found[0]->sendTime().has_value());
    EXPECT_LE(*found[0]->sendTime(), before + 1) << "the stamp's time, not the time of receipt";
    EXPECT_EQ(c.showTime, found[0]->isShowSendTime());
    EXPECT_EQ(kBob, found[0]->fromJID());
    EXPECT_FALSE(found[0]->isFromMe());
  }
  EXPECT_EQ(kBobUid, RoomMessages(room, "h1")[0]->fromID());
  EXPECT_EQ(8u, All<QXGroupMessageItem>("roomJID == %@", {room}).size())
      << "five from bob, our own, two sentinels; the room's subject is no message";
  auto own = RoomMessages(room, "mine");
  ASSERT_EQ(1u, own.size());
  EXPECT_TRUE(own[0]->isFromMe());
  // What the room returns as our own has plainly been sent, so it is stored with 1 and not left
  // open.
  EXPECT_EQ(1, own[0]->sent().value_or(0));
  QXDialogueItem* d = XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(room);
  ASSERT_NE(nullptr, d);
  // A flag of 1 marks the conversation as a room's.
  EXPECT_EQ(1, d->flag());
  EXPECT_FALSE(Ctx()->HasChanges());
}

TEST_F(RoomIntakeTest, MemberPictureUpdatesUserAndConversation) {
  const std::string room = "pictures@conference.localhost";
  ASSERT_TRUE(carol->CreateRoom(room, ""));
  Enter(*bob, room);
  Join(room);
  // This first message creates bob's user record and his conversation, both with the old picture.
  // The room posts below are meant to change them.
  Send(*bob, "<message type='chat' id='p1'><body>hi</body>" + UserInfo(kBobUid, "Bob", Pic("old.png")) + "</message>");
  ASSERT_TRUE(Wait([&] { return Messages("hi") == 1; }));
  int updates = 0;
  // The notification's object is kept as a plain address, to be compared with bob's record and not
  // to be used.
  const void* updated = nullptr;
  qx::NotificationCenter::Default().AddObserver(this, QXInteractViewController::kUpdateIcon,
                                                [&](const qx::Notification& n) {
                                                  ++updates;
                                                  updated = n.object;
                                                });
  Post(*bob, room, "new face", "<userinfo id='" + std::string(kBobUid) + "' name='Bob' icon='" + Pic("new.png") + "'/>");
  // The same picture again: the second post is handled but changes nothing, so it must not send a
  // second notice. Screens would otherwise reload for each line that a member writes.
  Post(*bob, room, "same face", "<userinfo id='" + std::string(kBobUid) + "' name='Bob' icon='" + Pic("new.png") + "'/>");
  ASSERT_TRUE(Wait([&] { return RoomMessages(room, "same face").size() == 1; }));
  auto users = All<QXUserItem>("jid == %@", {kBob});
  ASSERT_EQ(1u, users.size());
  EXPECT_EQ(Pic("new.png"), users[0]->icon());
  // The picture came in through the room, yet the one-to-one conversation with bob takes it over,
  // because the user record and that conversation stand for the same person.
  EXPECT_EQ(Pic("new.png"), Conversation(kBob)->icon());
  EXPECT_EQ(1, updates);
  EXPECT_EQ(users[0], updated);
}

// A room sender is who the room says sits behind the nickname. A nickname that reads as
// someone's JID is neither that person nor looked up: where the room shows real JIDs the
// message is its real sender's; where it shows none, it is a plain nickname without profile.
TEST_F(RoomIntakeTest, ANicknamePosingAsAnotherUserIsNotShownAsThatUser) {
  ASSERT_TRUE(xmpp->AddUser("dave", "dave-pw"));
  ASSERT_TRUE(xmpp->AddUser("erin", "erin-pw"));
  auto dave = Peer("dave"), erin = Peer("erin");
  // Bob as the user knows him.
  auto* known = Ctx()->Insert<QXUserItem>();
  // The real bob is stored first, with his id and picture. If the nickname were taken for him,
  // this record would be used for the posts or be given the false picture, and both are checked.
  known->setJid(kBob);
  known->setUid(kBobUid);
  known->setName("Bob Li");
  known->setIcon("http://pics/bob.png");
  std::string error;
  ASSERT_TRUE(Ctx()->Save(&error)) << error;
  server.SetReply("401", Record("u-dave", "Dave Zhou", "dave@localhost"));

  const std::string shown = "masks@conference.localhost", veiled = "veiled@conference.localhost";
  // The two rooms differ in the last argument: in the first the occupants' real JIDs are visible
  // to the user, in the second, made with false, they are not.
  ASSERT_TRUE(carol->CreateRoom(shown, ""));
  ASSERT_TRUE(carol->CreateRoom(veiled, "", false));
  // Dave and erin each enter under bob's JID as their nickname, in different rooms. Dave is also
  // in the veiled room under a name that looks like no JID, to show that both kinds are handled
  // alike there.
  ASSERT_TRUE(dave->JoinRoom(shown, kBob));
  ASSERT_TRUE(erin->JoinRoom(veiled, kBob));
  ASSERT_TRUE(dave->JoinRoom(veiled, "ext-client"));
  Join(shown);
  Join(veiled);
  // All three posts carry bob's id and name and a false picture, so the card agrees with the
  // nickname. What tells them apart is what the room says about the sender.
  const std::string claim = "<userinfo id='" + std::string(kBobUid) +
                            "' name='Bob Li' icon='http://pics/fake.png'/>";
  Post(*dave, shown, "dave as bob", claim);
  Post(*erin, veiled, "erin as bob", claim);
  Post(*dave, veiled, "an ordinary nickname", claim);
  ASSERT_TRUE(Wait([&] { return RoomMessages(veiled, "an ordinary nickname").size() == 1; }));
  ASSERT_TRUE(Wait([&] { return intake->pendingLookups() == 0; }));

  struct Case { const char* body; std::string room; const char* nick, *jid, *name, *uid; };
  // Where the room shows JIDs, the message is dave's, with his name and id from the directory, and
  // the nickname is kept beside it. In the veiled room the JID and id stay empty and the nickname
  // serves as the name, even when it reads bob@localhost.
  const Case kCases[] = {
      {"dave as bob", shown, kBob, "dave@localhost", "Dave Zhou", "u-dave"},
      {"erin as bob", veiled, kBob, "", kBob, ""},
      {"an ordinary nickname", veiled, "ext-client", "", "ext-client", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    auto found = RoomMessages(c.room, c.body);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(c.nick, found[0]->nickName());
    EXPECT_EQ(c.jid, found[0]->fromJID());
    EXPECT_EQ(c.name, found[0]->fromName());
    EXPECT_EQ(c.uid, found[0]->fromID());
    if (!*c.jid) {
      EXPECT_EQ("", found[0]->icon()) << "a plain nickname has no picture";
    }
    EXPECT_FALSE(found[0]->isFromMe());
  }
  for (const auto& r : server.Requests())
    if (r.Command() == "401") {
      EXPECT_EQ("dave@localhost", r.Param("jid")) << "only a sender the room vouched for";
    }
  // One question for three posts: the two from the veiled room have no JID to ask about. Looking
  // up the nickname would have asked about bob and shown erin under his name.
  EXPECT_EQ(1u, Requests("401"));
  auto bobs = All<QXUserItem>("jid == %@", {kBob});
  ASSERT_EQ(1u, bobs.size());
  EXPECT_EQ("Bob Li", bobs[0]->name());
  EXPECT_EQ("http://pics/bob.png", bobs[0]->icon()) << "nobody changed bob's picture";
  // A plain nickname makes no user record, or strangers of the same nickname in different rooms
  // would share one.
  EXPECT_EQ(0u, All<QXUserItem>("jid == %@", {"ext-client"}).size());
  EXPECT_FALSE(Ctx()->HasChanges());
  dave->Disconnect();
  erin->Disconnect();
}

// Where the room stamps no occupant ids, history is nobody's: a post made under a colleague's
// JID, or the user's own, while they were away stays under its nickname, unvouched.
TEST_F(RoomIntakeTest, HistoryWithoutOccupantIdsStaysUnderItsNickname) {
  ASSERT_TRUE(xmpp->AddUser("dave", "dave-pw"));
  auto dave = Peer("dave");
  // This conference host does not stamp occupant ids on messages, so the history has nothing but
  // nicknames to tell senders apart.
  const std::string room = std::string("away@") + qx::test::Prosody::kConferenceWithoutIds;
  ASSERT_TRUE(carol->CreateRoom(room, ""));
  ASSERT_TRUE(dave->JoinRoom(room, kBob));
  Post(*dave, room, "dave as bob");
  ASSERT_TRUE(dave->client().LeaveRoom(room));
  // The room must have let dave go before he comes back under the other nickname. Otherwise it
  // would see a change of name or a conflict and not a new entry.
  ASSERT_TRUE(Wait([&] { return !dave->client().IsJoined(room); }));
  ASSERT_TRUE(dave->JoinRoom(room, kMe));
  Post(*dave, room, "dave as alice");
  ASSERT_TRUE(dave->client().LeaveRoom(room));
  ASSERT_TRUE(Wait([&] { return !dave->client().IsJoined(room); }));
  // The real bob now holds the nickname under which dave posted. When the user joins, the room
  // vouches for bob as its present holder, and applying that to the history would put dave's words
  // in bob's mouth.
  Enter(*bob, room);
  Join(room);
  Post(*bob, room, "bob live");
  // The room sends its history on joining and live messages after it, so once this one is stored
  // the two older posts have been handled.
  ASSERT_TRUE(Wait([&] { return RoomMessages(room, "bob live").size() == 1; }));

  struct Case { const char* body; const char* nick; const char* jid; };
  // Both posts have an empty JID and are shown under the nickname, even where that is the address
  // of someone the user could know, or the user's own.
  const Case kCases[] = {
      {"dave as bob", kBob, ""},
      {"dave as alice", kMe, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    auto found = RoomMessages(room, c.body);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(c.nick, found[0]->nickName());
    EXPECT_EQ(c.jid, found[0]->fromJID());
    EXPECT_EQ(c.nick, found[0]->fromName());
    // The post under the user's own JID is the one that matters here: taken for ours, it would
    // appear on the user's side as something they wrote.
    EXPECT_FALSE(found[0]->isFromMe());
    // History that is the user's own gets a sent value of 1, so an unset field is a second sign
    // that this is not treated as such.
    EXPECT_FALSE(found[0]->sent().has_value());
  }
  // Live, the room vouches for the present holder.
  EXPECT_EQ(kBob, RoomMessages(room, "bob live")[0]->fromJID());
  dave->Disconnect();
}

// Only a room the user sits in speaks as a room; a room's private message is not taken for a
// one-to-one message of the room's, and no one posts into a room by writing to the user.
TEST_F(RoomIntakeTest, OnlyJoinedRoomsSpeakAsRooms) {
  const std::string room = "speaks@conference.localhost";
  ASSERT_TRUE(carol->CreateRoom(room, ""));
  Enter(*bob, room);
  Join(room);
  Message pm = Stanza("<message type='chat' id='pm1'><body>a private word</body></message>");
  // Writing to the room's address with a nickname reaches that one occupant. It arrives as a chat
  // message from room/nickname, so a reader that looked at the bare address alone would open a
  // chat with the room.
  pm.to = room + "/" + kMe;
  ASSERT_TRUE(bob->Send(pm));
  Message straight = Stanza("<message type='groupchat' id='gc1'><body>into no room</body></message>");
  // Addressed to the user's own stream and not to a room. It says groupchat, but its sender is an
  // account, so there is no joined room behind it.
  straight.to = handler->jid();
  ASSERT_TRUE(bob->Send(straight));
  RoomSentinel(room);
  // Two sentinels because the two stanzas travel differently: the first goes through the room and
  // the second straight to the user.
  Sentinel();
  EXPECT_EQ(0u, Messages("a private word"));
  EXPECT_EQ(nullptr, Conversation(room));
  EXPECT_EQ(0u, All<QXGroupMessageItem>("content == %@", {"into no room"}).size());
  // Without the check for a joined room, the groupchat from bob would make a room conversation
  // under his JID.
  EXPECT_EQ(nullptr, XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(kBob));
  for (const auto& r : server.Requests())
    if (r.Command() == "401") {
      EXPECT_NE(room, r.Param("jid")) << "a room is no person to look up";
    }
}

// Room times: the room's stamp, never a sender's (whoever it names), never one after the
// arrival.
TEST_F(RoomIntakeTest, RoomTimesAreTheRoomsAndNeverLaterThanArrival) {
  const std::string room = "times@conference.localhost";
  ASSERT_TRUE(carol->CreateRoom(room, ""));
  Enter(*bob, room);
  Join(room);
  const double before = static_cast<double>(qx::Clock::WallSeconds());
  // Bob signs the stamp with his own address. It lies in 2099, so believing it would keep the
  // message at the end of the conversation for good.
  Post(*bob, room, "stamped by bob", "<delay xmlns='urn:xmpp:delay' from='" + std::string(kBob) +
                                         "' stamp='2099-12-31T23:59:00Z'/>");
  // The room passes on what an occupant writes in the name of the user's server.
  Post(*bob, room, "stamped as the user's server",
       "<delay xmlns='urn:xmpp:delay' from='localhost' stamp='1970-01-01T00:00:00Z'/>");
  RoomSentinel(room);
  // A room that stamps the future, handed in as the stream would.
  Message future = Stanza("<message type='groupchat' id='f9' from='" + room + "/" + kBob +
                          "'><body>the room's future</body><delay xmlns='urn:xmpp:delay' from='" + room +
                          "' stamp='2099-12-31T23:59:00Z'/></message>");
  // The parser cannot know which rooms are joined, so the flag is set by hand. Without it the
  // message would be dropped before its time is read.
  future.fromJoinedRoom = true;
  intake->xmppStreamDidReceiveMessage(future);
  const double after = static_cast<double>(qx::Clock::WallSeconds());
  for (const char* body : {"stamped by bob", "stamped as the user's server", "the room's future"}) {
    SCOPED_TRACE(body);
    auto found = RoomMessages(room, body);
    ASSERT_EQ(1u, found.size());
    // The two bounds catch different errors: the lower one fails if the 1970 stamp is believed,
    // the upper one if either stamp of 2099 is.
    EXPECT_GE(found[0]->sendTime().value_or(0), before);
    EXPECT_LE(found[0]->sendTime().value_or(0), after + 1);
  }
  QXDialogueItem* d = XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(room);
  ASSERT_NE(nullptr, d);
  // The conversation has a time of its own, taken from its messages, so a message held in bounds
  // does not by itself prove this one.
  EXPECT_LE(d->sendTime().value_or(0), after + 1);
}

// System notices from the system account, one row per code, each with its effect.
TEST_F(RoomIntakeTest, SystemNoticesStoreTheirTextsAndAct) {
  // One room for each notice that acts on one, so the effect of a row cannot be mistaken for that
  // of another.
  const std::string created = "created@conference.localhost", agreed = "agreed@conference.localhost",
                    removed = "removed@conference.localhost", dissolved = "dissolved@conference.localhost";
  for (const std::string& r : {created, agreed, removed, dissolved}) ASSERT_TRUE(carol->CreateRoom(r, ""));
  Enter(*bob, dissolved);
  // The rooms to be lost need something to lose: each gets a cached group, a conversation and a
  // real join before the notices come. The rooms to be gained start with none of these, so their
  // effects cannot be true beforehand.
  for (const std::string& r : {removed, dissolved}) {
    auto* g = Ctx()->Insert<QXGroupItem>();
    g->setRoomJID(r);
    g->setRoomName(r.substr(0, r.find('@')));
    auto* d = Ctx()->Insert<QXDialogueItem>();
    d->setFlag(1);
    d->setRoomJID(r);
    std::string error;
    ASSERT_TRUE(Ctx()->Save(&error)) << error;
    Join(r);
  }
  Post(*bob, dissolved, "doomed 1");
  Post(*bob, dissolved, "doomed 2");
  ASSERT_TRUE(Wait([&] { return RoomMessages(dissolved, "doomed 2").size() == 1; }));
  // Makes sure that the conversation is there now, so finding it gone after notice 207 means that
  // the notice removed it.
  ASSERT_NE(nullptr, XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(dissolved));

  // Tells whether the group list has this room stored. Together with the conversation and the join
  // these are the three things a notice can change.
  auto cached = [&](const std::string& r) {
    return QXCoreDataUtils::existManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {r});
  };
  auto conversation = [&](const std::string& r) {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(r) != nullptr;
  };
  auto roomXml = [](const std::string& r) {
    return "<Room id='" + r.substr(0, r.find('@')) + "' name='" + r.substr(0, r.find('@')) +
           "' jid='" + r + "' key='k' pwd=''/>";
  };
  struct Case {
    const char* name;
    std::string content;  // inside custom_content
    const char* text;
    bool skipped;
    std::function<bool()> effect;  // true once the effect has happened
  };
  // The order of the rows matters. The second invitation is skipped because the first has come,
  // while two applications by different people both stand. The 203 without a room has to come
  // before the one that removes a room, since its effect is that both are still cached.
  const std::vector<Case> kCases = {
      {"100 invitation", "<no>100</no><Invite from='Carol' fromid='u3'>" + roomXml(created) + "</Invite>",
       "Carol 邀请您加入群 created", false, [] { return true; }},
      {"100 second invitation to the room", "<no>100</no><Invite from='Carol' fromid='u3'>" + roomXml(created) + "</Invite>",
       "Carol 邀请您加入群 created", true, [] { return true; }},
      {"101 application", "<no>101</no><Apply from='Dan' fromid='u4'>" + roomXml(created) + "<Content>hi</Content></Apply>",
       "Dan 申请加入群 created", false, [] { return true; }},
      {"101 another applicant", "<no>101</no><Apply from='Eve' fromid='u5'>" + roomXml(created) + "<Content>hi</Content></Apply>",
       "Eve 申请加入群 created", false, [] { return true; }},
      {"200 created: cached and joined", "<no>200</no><Notify>" + roomXml(created) + "</Notify>", "created 创建成功", false,
       [&] { return cached(created) && handler->xmppStream().isJoined(created); }},
      {"201 agreed: entered, cached and joined", "<no>201</no><Notify from='Carol' fromid='u3'>" + roomXml(agreed) + "</Notify>",
       "您已加入群 agreed", false,
       [&] { return Requests("811") == 1 && cached(agreed) && handler->xmppStream().isJoined(agreed); }},
      {"203 without a room deletes nothing", "<no>203</no><Notify/>", "您已被移出群 ", false,
       [&] { return cached(removed) && cached(dissolved); }},
      {"203 removed: uncached, no conversation, left", "<no>203</no><Notify>" + roomXml(removed) + "</Notify>",
       "您已被移出群 removed", false,
       [&] { return !cached(removed) && !conversation(removed) && !handler->xmppStream().isJoined(removed); }},
      {"205 member left", "<no>205</no><Notify from='%@ Bob' fromid='u2'>" + roomXml(created) + "</Notify>",
       "%@ Bob 退出群 created", false, [] { return true; }},
      {"207 dissolved: everything goes, no leave", "<no>207</no><Notify>" + roomXml(dissolved) + "</Notify>",
       "dissolved 已解散", false,
       [&] {
         // A dissolved room loses its group, its conversation and its messages, but the stream is
         // still joined: no leave is sent for it. Notice 203 differs here, as it does leave the
         // room.
         return !cached(dissolved) && !conversation(dissolved) &&
                All<QXGroupMessageItem>("roomJID == %@", {dissolved}).empty() &&
                handler->xmppStream().isJoined(dissolved);
       }},
      {"unknown code: no text", "<no>300</no><Notify>" + roomXml(created) + "</Notify>", "", false, [] { return true; }},
  };
  int n = 0;
  int unread = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The ids run from sys1, one ahead of the row's index. The notice is looked up by its id
    // because the two invitations have the same text.
    const std::string id = "sys" + std::to_string(++n);
    Send(*admin, "<message type='chat' id='" + id + "'><custom_content>" + c.content +
                     "</custom_content></message>");
    Sentinel();
    auto found = All<QXMessageItem>("(fromJID == %@) AND (mID == %@)", {kSystem, id});
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(c.text, found[0]->content());
    ASSERT_NE(nullptr, found[0]->sysmessage());
    EXPECT_EQ(c.skipped, found[0]->sysmessage()->skip());
    // Joining and the request 811 take their time after the notice is stored, so the effect is
    // waited for and not read once.
    EXPECT_TRUE(Wait(c.effect));
    // A skipped notice is stored but not counted: after the second row the number is still 1. It
    // is compared after each row, so a wrong count shows at the row that caused it.
    if (!c.skipped) ++unread;
    QXDialogueItem* sys = Conversation(kSystem);
    ASSERT_NE(nullptr, sys);
    EXPECT_EQ(unread, sys->unread());
    EXPECT_EQ("系统消息", sys->fromName());
  }
  // A notice delivered again is neither stored nor acted on twice.
  Send(*admin, "<message type='chat' id='sys8'><custom_content>" + kCases[7].content + "</custom_content></message>");
  // Row 7 is the removal, which went out as sys8, and the same id is used again for the repeat.
  // Bob's sentinel afterwards shows that the repeat was handled before the store is read.
  Sentinel();
  EXPECT_EQ(1u, All<QXMessageItem>("(fromJID == %@) AND (mID == %@)", {kSystem, "sys8"}).size());
  // The total is still that of the rows above, so the repeat was recognised before it was counted.
  EXPECT_EQ(unread, Conversation(kSystem)->unread());
}

TEST_F(RoomIntakeTest, RefusedEntryNeitherCachesNorJoins) {
  const std::string room = "refused@conference.localhost";
  ASSERT_TRUE(carol->CreateRoom(room, ""));
  // Being accepted into a room takes a request of its own, command 811, before the room is cached
  // and joined. It fails here, so the two later steps must not happen.
  server.FailCommand("811", qx::test::Fault::Status(500));
  Send(*admin, "<message type='chat' id='e1'><custom_content><no>201</no><Notify from='Carol' fromid='u3'>"
               "<Room id='refused' name='refused' jid='" + room + "' key='k'/></Notify></custom_content></message>");
  Sentinel();
  // The request ends after the notice has been stored, so its failure is waited for. This also
  // makes sure that the checks below run after the failure and not before the answer.
  ASSERT_TRUE(Wait([&] { return tool::currentNotice() != nullptr; })) << "the failure is shown";
  EXPECT_EQ(1u, Requests("811"));
  EXPECT_FALSE(QXCoreDataUtils::existManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {room}));
  EXPECT_FALSE(handler->xmppStream().isJoined(room));
  // The failed entry does not undo the message: the user can still read that the application was
  // accepted.
  EXPECT_EQ(1u, All<QXMessageItem>("(fromJID == %@) AND (mID == %@)", {kSystem, "e1"}).size());
}

}  // namespace

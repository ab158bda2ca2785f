// Room join and leave on a real prosody: after authentication the stored rooms and training
// conversations are joined as the user's JID, the store records it, a leave clears it, and a
// crash of the server is followed by a reconnect that rejoins without rerunning any waiter.
#include "iphone/Interaction/QXGroupManager.h"

#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"
#include "tests/iphone/Interaction/chatstore_testutil.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

namespace {

using qx::test::Prosody;
using qx::test::XmppPeer;

// The two rooms sit on different services and differ in their password: the tests create this one
// without any and the training room with "tp".
const char kPlain[] = "plain@conference.localhost";
const char kTrain[] = "class1@train.localhost";

// Counts the stream's events so that a test can wait for the first or second connection. The
// stream holds a plain pointer to it, so it is taken off before it goes out of scope.
struct StreamEvents : IMXmppStreamDelegate {
  int connects = 0, disconnects = 0, roomJoins = 0;
  void xmppStreamDidConnect() override { ++connects; }
  void xmppStreamDidDisconnect(qx::xmpp::Error) override { ++disconnects; }
  void xmppRoomDidJoin(const std::string&) override { ++roomJoins; }
};

class GroupManagerTest : public qx::chatstore::test::ChatStoreTest {
 protected:
  void SetUp() override {
    ChatStoreTest::SetUp();
    // Global state and settings are singletons that outlive a test, so an account set by one test
    // would otherwise be found by the next.
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    SignIn("alice");
  }
  void TearDown() override {
    QXSettings::GetInstance()->ResetForTesting();
    ChatStoreTest::TearDown();
  }
  // Two stored rooms (the training one also a conversation, with a password) and a
  // one-to-one conversation.
  void StoreRooms() {
    // Both rooms start as not joined, so a flag of 1 seen later must have been written by a join.
    auto* a = Ctx()->Insert<QXGroupItem>();
    a->setRoomJID(kPlain);
    a->setIsJoined(0);
    auto* b = Ctx()->Insert<QXGroupItem>();
    b->setRoomJID(kTrain);
    b->setPassword("tp");
    b->setIsJoined(0);
    auto* d = Ctx()->Insert<QXDialogueItem>();
    d->setRoomJID(kTrain);
    d->setPassword("tp");
    d->setFlag(1);
    // This conversation has no room JID, so it offers nothing to join.
    auto* o = Ctx()->Insert<QXDialogueItem>();
    o->setFromJID("bob@localhost");
    o->setFlag(0);
    std::string error;
    // A failed ASSERT returns only from this helper; the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(Ctx()->Save(&error)) << error;
  }
  // A missing record, an unset flag and 0 all read as false, so waiting for false does not tell a
  // cleared flag from a deleted room.
  bool StoredJoined(const char* room) {
    auto* g = static_cast<QXGroupItem*>(
        QXCoreDataUtils::fetchManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {room}));
    return g && g->isJoined().value_or(0) != 0;
  }
  void Account(const Prosody& server) {
    QXSettings* s = QXSettings::GetInstance();
    s->SetXMPPHostname(server.hostPort().c_str());
    s->SetXMPPJid("alice@localhost");
    s->SetXMPPPwd("alice-pw");
  }
  static bool Wait(const std::function<bool()>& f) { return qx::RunLoop::Main().RunUntil(f, 20); }
  /// Signs `h` in as alice on `server` with `ev` listening; false when it does not come up.
  bool Online(QXXmppHandler& h, StreamEvents& ev, const Prosody& server) {
    // connect() takes no arguments; host, JID and password come from the settings, so they are
    // filled in first. The listener is added before connecting too, or the first connection could
    // go uncounted. `ev` must be fresh, because the wait is for a count of exactly 1.
    Account(server);
    h.setCAFile(server.caFile());
    h.xmppStream().addDelegate(&ev);
    return h.connect() && Wait([&] { return ev.connects == 1; });
  }
  /// The shared server with the users alice and `peer` ("<name>-pw" passwords); null on failure.
  static Prosody* Server(const std::string& peer) {
    std::string error;
    Prosody* server = Prosody::Shared(&error);
    EXPECT_NE(nullptr, server) << error;
    // The tests share this server and each call adds alice again, so AddUser has to accept a user
    // it already has. EXPECT only records a failure, hence the separate null check.
    if (!server || !server->AddUser("alice", "alice-pw") || !server->AddUser(peer, peer + "-pw"))
      return nullptr;
    return server;
  }
};

TEST_F(GroupManagerTest, StoredRoomsJoinedAsTheUserAndLeft) {
  Prosody* server = Server("bob");
  ASSERT_NE(nullptr, server);
  XmppPeer bob(*server, "bob", "bob-pw");
  ASSERT_TRUE(bob.Connect());
  // Both rooms are made before alice connects; a join to a room that does not exist would create
  // it, and the training room would not have its password.
  ASSERT_TRUE(bob.CreateRoom(kPlain, ""));
  ASSERT_TRUE(bob.CreateRoom(kTrain, "tp"));
  StoreRooms();
  Account(*server);
  QXXmppHandler h;
  h.setCAFile(server->caFile());
  StreamEvents ev;
  h.xmppStream().addDelegate(&ev);
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(bob.WaitForOccupant(kPlain, "alice@localhost", true));
  ASSERT_TRUE(bob.WaitForOccupant(kTrain, "alice@localhost", true));
  // Bob's view shows what the server knows; the store is written on alice's side from her own
  // stream, so it gets a wait of its own.
  ASSERT_TRUE(Wait([&] { return StoredJoined(kPlain) && StoredJoined(kTrain); }));
  QXDialogueItem* d = XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(kTrain);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(1, d->isJoined().value_or(0));
  EXPECT_TRUE(h.xmppStream().isJoined(kPlain));
  // Alice's nickname in the room is her whole JID, while bob's is just his name.
  EXPECT_EQ(std::set<std::string>({"bob", "alice@localhost"}), bob.Occupants(kPlain));

  // A manager without a stream does nothing; a leave clears the stored flag.
  QXGroupManager::manager()->leaveWithJid(kPlain);
  QXGroupManager::manager()->joinWithJid("other@conference.localhost", "");
  std::weak_ptr<QXGroupManager> idle;
  {
    auto m = QXGroupManager::managerDelegate(&h);
    // Once the inner block drops its pointer, only a manager that something else holds would
    // survive, which the weak pointer reveals.
    idle = m;
    m->leaveWithJid("never@conference.localhost");
  }
  EXPECT_TRUE(idle.expired()) << "a leave nobody will answer keeps no manager alive";
  std::string leftRoom;
  // The test holds no pointer past this statement, yet the stored flag must still be cleared when
  // the leave is done.
  QXGroupManager::managerDelegate(&h)->leaveWithJid(kPlain);
  ASSERT_TRUE(Wait([&] { return !StoredJoined(kPlain); }));
  EXPECT_FALSE(h.xmppStream().isJoined(kPlain));
  EXPECT_TRUE(bob.WaitForOccupant(kPlain, "alice@localhost", false));
  EXPECT_TRUE(StoredJoined(kTrain));

  // A join's block runs once, with the room.
  int blocks = 0;
  // The stored flag was cleared by the leave above, so finding it set again below proves that this
  // join wrote it. `leftRoom` receives the room the join reports.
  QXGroupManager::managerDelegate(&h)->joinWithJid(kPlain, "", [&](const std::string& room) {
    ++blocks;
    leftRoom = room;
  });
  ASSERT_TRUE(Wait([&] { return blocks == 1; }));
  EXPECT_EQ(kPlain, leftRoom);
  EXPECT_TRUE(StoredJoined(kPlain));
  // Leaves a second for an unwanted second call to show up.
  qx::RunLoop::Main().RunFor(1);
  EXPECT_EQ(1, blocks);
  h.xmppStream().removeDelegate(&ev);
}

// A room the user's join makes (none of that name existed) takes the server's defaults at
// once, so a second account can enter it.
TEST_F(GroupManagerTest, ARoomMadeByTheJoinLetsASecondAccountIn) {
  Prosody* server = Server("bob");
  ASSERT_NE(nullptr, server);
  QXXmppHandler h;
  StreamEvents ev;
  ASSERT_TRUE(Online(h, ev, *server));
  // The server is shared between tests, so the name is one used nowhere else here; if the room
  // were already there, the join would not be the one to make it.
  const std::string room = "made-by-join@conference.localhost";
  int blocks = 0;
  QXGroupManager::managerDelegate(&h)->joinWithJid(room, "", [&](const std::string&) { ++blocks; });
  ASSERT_TRUE(Wait([&] { return blocks == 1; }));
  ASSERT_TRUE(h.xmppStream().isJoined(room));

  // Bob connects only after alice's join is complete, so he cannot be the one who made the room.
  XmppPeer bob(*server, "bob", "bob-pw");
  ASSERT_TRUE(bob.Connect());
  EXPECT_TRUE(bob.JoinRoom(room, "bob@localhost")) << "the room is not left locked";
  EXPECT_TRUE(bob.WaitForOccupant(room, "alice@localhost", true));
  bob.Disconnect();
  h.xmppStream().removeDelegate(&ev);
}

TEST_F(GroupManagerTest, ARoomThatNeverAnswersLetsTheManagerGo) {
  Prosody* server = Server("sink");
  ASSERT_NE(nullptr, server);
  // Bound with the nickname as its resource, the peer is where the join's presence goes; it
  // answers nothing.
  XmppPeer sink(*server, "sink", "sink-pw");
  // A join sends its presence to room/nickname. With sink@localhost as the room and
  // alice@localhost as the nickname, that is sink@localhost/alice@localhost, exactly the address
  // this peer is bound to.
  sink.SetResource("alice@localhost");
  ASSERT_TRUE(sink.Connect());
  QXXmppHandler h;
  StreamEvents ev;
  ASSERT_TRUE(Online(h, ev, *server));
  // Taken before the manager exists: the count must be one higher while it waits and back to this
  // number once it has let go.
  const size_t delegates = h.xmppStream().delegateCount();
  std::weak_ptr<QXGroupManager> waiting;
  int blocks = 0;
  {
    auto m = QXGroupManager::managerDelegate(&h);
    waiting = m;
    m->joinWithJid("sink@localhost", "", [&](const std::string&) { ++blocks; });
  }
  // A presence without a type is an available one, as a join sends. Seeing it at the peer proves
  // that the request went out, so the manager is really waiting for an answer.
  auto joinSeen = [&] {
    for (const qx::xmpp::Presence& p : sink.presences())
      if (p.from.bare == "alice@localhost" && p.type.empty()) return true;
    return false;
  };
  ASSERT_TRUE(Wait(joinSeen));
  qx::RunLoop::Main().RunFor(0.5);
  ASSERT_FALSE(waiting.expired()) << "the manager waits for the room";
  EXPECT_EQ(delegates + 1, h.xmppStream().delegateCount());

  // Virtual time starts only now, after the network exchange, which needs real time. Advancing by
  // the manager's own timeout makes its timer due, and RunPending() lets it fire without the test
  // waiting that long.
  qx::Clock::SetVirtual(true);
  qx::Clock::Advance(QXGroupManager::kRoomTimeout);
  qx::RunLoop::Main().RunPending();
  qx::Clock::SetVirtual(false);
  EXPECT_TRUE(waiting.expired());
  EXPECT_EQ(delegates, h.xmppStream().delegateCount());
  // Running out of time lets the manager go without running the join's block.
  EXPECT_EQ(0, blocks);
  h.xmppStream().removeDelegate(&ev);
}

TEST_F(GroupManagerTest, CrashReconnectsAndRejoinsWithoutRerunningWaiters) {
  std::string error;
  // This test kills its server, so it starts one of its own instead of using the shared one.
  std::unique_ptr<Prosody> server = Prosody::Start(&error);
  ASSERT_NE(nullptr, server) << error;
  ASSERT_TRUE(server->AddUser("alice", "alice-pw"));
  ASSERT_TRUE(server->AddUser("bob", "bob-pw"));
  {
    XmppPeer bob(*server, "bob", "bob-pw");
    ASSERT_TRUE(bob.Connect());
    ASSERT_TRUE(bob.CreateRoom(kPlain, ""));
    ASSERT_TRUE(bob.CreateRoom(kTrain, "tp"));
    bob.Disconnect();
  }
  StoreRooms();
  Account(*server);
  QXXmppHandler h;
  h.setCAFile(server->caFile());
  h.setTimes(5, 0.2, 0.5);
  StreamEvents ev;
  h.xmppStream().addDelegate(&ev);
  int ok = 0, failed = 0;
  ASSERT_TRUE(h.connectWithSuccess([&] { ++ok; }, [&] { ++failed; }));
  ASSERT_TRUE(Wait([&] { return h.xmppStream().isJoined(kPlain) && h.xmppStream().isJoined(kTrain); }));
  EXPECT_EQ(1, ok);
  // Kept to tell joins made after the reconnect from those of the first connection.
  const int joinsBefore = ev.roomJoins;

  server->Kill();
  // The drop must have been noticed before the restart; the wait below also asks for a second
  // connection, so that joined rooms of the old session cannot satisfy it.
  ASSERT_TRUE(Wait([&] { return ev.disconnects == 1; }));
  ASSERT_TRUE(server->Restart(&error)) << error;
  ASSERT_TRUE(Wait([&] {
    return ev.connects == 2 && h.xmppStream().isJoined(kPlain) && h.xmppStream().isJoined(kTrain);
  }));
  EXPECT_GT(ev.roomJoins, joinsBefore) << "rejoined after the reconnect";
  EXPECT_EQ(1, ok) << "a waiter runs once";
  EXPECT_EQ(0, failed);

  XmppPeer bob(*server, "bob", "bob-pw");
  ASSERT_TRUE(bob.Connect());
  // Bob has to be in the room himself, since a room sends its members' presences to its occupants.
  ASSERT_TRUE(bob.CreateRoom(kPlain, ""));
  ASSERT_TRUE(bob.WaitForOccupant(kPlain, "alice@localhost", true));
  h.goOffline();
  ASSERT_TRUE(bob.WaitForOccupant(kPlain, "alice@localhost", false));
  bool sawUnavailable = false;
  for (const auto& p : bob.presences())
    sawUnavailable = sawUnavailable || (p.from.resource == "alice@localhost" && p.type == "unavailable");
  EXPECT_TRUE(sawUnavailable);
  ASSERT_TRUE(Wait([&] { return h.state() == QXXmppHandler::kDisconnected; }));
  // Read only after the handler has reached its disconnected state; an attempt made in the three
  // seconds that follow would raise the count.
  int attempts = h.connectCount();
  qx::RunLoop::Main().RunFor(3);
  EXPECT_EQ(attempts, h.connectCount()) << "nothing reconnects after going offline";
  h.xmppStream().removeDelegate(&ev);
}

TEST_F(GroupManagerTest, EmptyPasswordConnectsNothing) {
  QXSettings* s = QXSettings::GetInstance();
  // Host and JID are filled in so that the empty password is the only thing that can stop the
  // connection.
  s->SetXMPPHostname("127.0.0.1:5222");
  s->SetXMPPJid("alice@localhost");
  s->SetXMPPPwd("");
  QXXmppHandler h;
  int ran = 0;
  EXPECT_FALSE(h.connectWithSuccess([&] { ++ran; }, [&] { ++ran; }));
  // Gives a block that was put off to the loop a chance to run; neither may, as the refusal is
  // told by the return value alone.
  qx::RunLoop::Main().RunFor(0.1);
  EXPECT_EQ(0, ran);
  EXPECT_EQ(0, h.connectCount());
}

}  // namespace

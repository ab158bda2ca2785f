// The log-in chain end to end, against the loopback server and a real prosody: the user's own
// chat store is opened, the own profile stored as the current user, the listed rooms cached
// and a stale one dropped, then the connection comes up and joins the listed room.
#include <gtest/gtest.h>

#include <string>

#include "iphone/App/QXLoadingControl.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "platform/foundation/clock.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "tests/iphone/Classes/QuorbelShellTest.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

// gloox's TLS client sets up fresh credentials while it tears a connection down, and nothing
// frees those when the client goes; the stream of the application's handler ends that way here.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gloox::GnuTLSClient::init\nleak:gnutls_certificate_allocate_credentials\n";
}

namespace {

using namespace qx::ui;

const char kListed[] = "listed@conference.localhost";
const char kStale[] = "stale@conference.localhost";

class LoginChainTest : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The XMPP peers work on threads of their own that virtual time would not wait for.
    qx::Clock::SetVirtual(false);
  }
  void TearDown() override {
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    ShellTest::TearDown();
  }
  static qx::store::Context* Ctx() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  }
  static QXGroupItem* Cached(const char* jid) {
    return static_cast<QXGroupItem*>(
        QXCoreDataUtils::fetchManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {jid}));
  }
  // The user's store as a previous session left it: a room the server no longer lists.
  void SeedStaleRoom() {
    QXSettings::GetInstance()->SetCustomer("demo");
    QXSettings::GetInstance()->SetUserName("demo");
    QXGlobal::TheOne()->SetSessionID(QXString("old"));
    ASSERT_NE(nullptr, Ctx());
    QXGroupItem* room = Ctx()->Insert<QXGroupItem>();
    room->setRoomJID(kStale);
    room->setIsJoined(1);
    QXDialogueItem* d = Ctx()->Insert<QXDialogueItem>();
    d->setRoomJID(kStale);
    d->setFlag(1);
    std::string error;
    ASSERT_TRUE(Ctx()->Save(&error)) << error;
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    QXGlobal::TheOne()->SetSessionID(QXString(""));
  }
};

TEST_F(LoginChainTest, OpensStoreStoresProfileCachesRoomsConnectsAndJoins) {
  std::string error;
  qx::test::Prosody* xmpp = qx::test::Prosody::Shared(&error);
  ASSERT_NE(nullptr, xmpp) << error;
  ASSERT_TRUE(xmpp->AddUser("demo", "xmpp-demo"));
  ASSERT_TRUE(xmpp->AddUser("bob", "bob-pw"));
  qx::test::XmppPeer bob(*xmpp, "bob", "bob-pw");
  ASSERT_TRUE(bob.Connect());
  ASSERT_TRUE(bob.CreateRoom(kListed, "rp"));

  SeedStaleRoom();
  // The account names the prosody host; the JID stays the one set below.
  server_.SetReply("100", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"100\" errno=\"0\" "
                          "sid=\"s1\" username=\"demo\" cer=\"c1\" xmpphost=\"" + xmpp->hostPort() +
                          "\" xmpppwd=\"xmpp-demo\" xmppmanager=\"admin\"><server url=\"" +
                          server_.Url("/mlearn/api") + "\"/></root>");
  server_.SetReply("800", std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"800\" "
                                      "errno=\"0\"><item id=\"r1\" jid=\"") + kListed +
                              "\" name=\"Listed\" pwd=\"rp\"/></root>");
  Launch();
  QXSettings::GetInstance()->SetXMPPJid("demo@localhost");
  delegate_->xmppHandler()->setCAFile(xmpp->caFile());
  QXSettings::GetInstance()->setCer("cert-1");
  Login()->updateView("demo");
  Login()->textFieldUserName->setText("demo");
  Login()->textFieldPasswd->setText("pw");
  UITestDriver::tap(Login()->loginButton.get());
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return TopAs<DrawerController>() != nullptr; }, 20));

  XMPPChatMessageCoreDataStorage* store = XMPPChatMessageCoreDataStorage::sharedInstance();
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return store->currUser() != nullptr; }, 20));
  EXPECT_EQ("demo@localhost", store->currUser()->jid());
  EXPECT_EQ("Alice Wang", store->currUser()->name());
  EXPECT_NE(std::string::npos, store->persistentStoreDirectory().find("/demo/"));

  ASSERT_TRUE(bob.WaitForOccupant(kListed, "demo@localhost", true)) << "joined with its password";
  ASSERT_TRUE(UITestDriver::waitUntil([&] {
    QXGroupItem* g = Cached(kListed);
    return g && g->isJoined().value_or(0) == 1;
  }, 20));
  EXPECT_EQ("rp", Cached(kListed)->password());
  EXPECT_EQ(nullptr, Cached(kStale));
  EXPECT_EQ(nullptr, store->dialogueItemExistForRoomJid(kStale));
  EXPECT_EQ(1, delegate_->xmppHandler()->connectCount());
  delegate_->xmppHandler()->goOffline();
  EXPECT_TRUE(UITestDriver::waitUntil(
      [this] { return delegate_->xmppHandler()->state() == QXXmppHandler::kDisconnected; }, 20));
  bob.Disconnect();
}

}  // namespace

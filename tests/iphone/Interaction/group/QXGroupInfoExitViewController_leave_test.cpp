// The owner dissolves a room it has joined on a real prosody: after 814 the room's cache entry
// and conversation are gone, the IM tab is on top and the room no longer lists the user.
#include "iphone/Interaction/group/QXGroupInfoExitViewController.h"

#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "tests/iphone/Interaction/group/rooms_testutil.h"
#include "tests/platform/ui/uitest.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

// gloox's TLS client sets up fresh credentials while it tears a connection down, and nothing
// frees those when the client goes; the stream of the application's handler ends that way here.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gloox::GnuTLSClient::init\nleak:gnutls_certificate_allocate_credentials\n";
}

namespace {

using namespace qx::ui;

const char kRoom[] = "g1@conference.localhost";

class LeaveTest : public qx::rooms::test::RoomScreenTest {
 protected:
  bool UsesVirtualTime() const override { return false; }
};

TEST_F(LeaveTest, DissolveLeavesTheRoomEverywhere) {
  std::string error;
  qx::test::Prosody* xmpp = qx::test::Prosody::Shared(&error);
  ASSERT_NE(nullptr, xmpp) << error;
  ASSERT_TRUE(xmpp->AddUser("alice", "alice-pw"));
  ASSERT_TRUE(xmpp->AddUser("bob", "bob-pw"));
  qx::test::XmppPeer bob(*xmpp, "bob", "bob-pw");
  ASSERT_TRUE(bob.Connect());
  ASSERT_TRUE(bob.CreateRoom(kRoom, ""));
  QXSettings* s = QXSettings::GetInstance();
  s->SetXMPPHostname(xmpp->hostPort().c_str());
  s->SetXMPPJid("alice@localhost");
  s->SetXMPPPwd("alice-pw");
  QXXmppHandler handler;  // the application's: the leave goes over it
  handler.setCAFile(xmpp->caFile());
  bool online = false;
  ASSERT_TRUE(handler.connectWithSuccess([&] { online = true; }, [] {}));
  ASSERT_TRUE(Wait([&] { return online; }));

  auto* g = Ctx()->Insert<QXGroupItem>();
  g->setRoomJID(kRoom);
  g->setRoomID("g1");
  g->setRoomName("Reading");
  g->setOccupant(5);
  auto* d = Ctx()->Insert<QXDialogueItem>();
  d->setRoomJID(kRoom);
  d->setFlag(1);
  ASSERT_TRUE(Ctx()->Save(&error)) << error;
  QXGroupManager::managerDelegate()->joinWithJid(kRoom, "");
  ASSERT_TRUE(bob.WaitForOccupant(kRoom, "alice@localhost", true));

  server.SetReply("801", std::string("<?xml version=\"1.0\"?><root no=\"801\" errno=\"0\">") +
                             "<item id=\"g1\" jid=\"" + kRoom +
                             "\" name=\"Reading\" isOccupant=\"5\" userCount=\"2\"/></root>");
  auto screen = ViewController::make<QXGroupInfoExitViewController>();
  screen->setRoomID("g1");
  screen->setRoomJid(kRoom);
  auto chat = ViewController::make<QXViewController>();
  Show(chat);
  auto interact = ViewController::make<QXInteractViewController>();
  nav->setViewControllers({root, interact, chat});
  nav->pushViewController(screen, false);
  UITestDriver::settle();
  ASSERT_TRUE(Wait([&] { return Count("801") == 1 && screen->refreshButton; }));

  screen->didSelectRowAtIndexPath(*screen->thetableView, IndexPath(2, 0));
  auto* alert = dynamic_cast<QXAlertView*>(UITestDriver::find("QXAlertView"));
  ASSERT_NE(nullptr, alert);
  UITestDriver::tap(alert->confirmButton());
  ASSERT_TRUE(Wait([&] { return Count("814") == 1 && Top() == interact.get(); }));
  EXPECT_FALSE(QXCoreDataUtils::existManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {kRoom}));
  EXPECT_FALSE(QXCoreDataUtils::existManagedObject(QXDialogueItem::Desc().name, "roomJID == %@", {kRoom}));
  ASSERT_TRUE(bob.WaitForOccupant(kRoom, "alice@localhost", false));
  EXPECT_EQ(0u, bob.Occupants(kRoom).count("alice@localhost"));
  ASSERT_TRUE(Wait([&] { return !handler.xmppStream().isJoined(kRoom); }));
  window->setRootViewController(nullptr);
  handler.goOffline();
}

}  // namespace

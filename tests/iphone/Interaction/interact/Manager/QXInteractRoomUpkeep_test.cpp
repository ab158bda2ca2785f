// The room list's upkeep against the loopback server and prosody: a pull caches and joins the
// rooms new to the cache, updates the known ones without joining them again and drops the lost
// ones with their conversations; the notice does the same from the conversation list; a pull
// there does nothing; a failure shows its text and keeps the list; the header closes 0.3 s
// after the answer.
#include <set>
#include <string>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"
#include "tests/libs/business_model/bmtest.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

// gloox's TLS client sets up fresh credentials while it tears a connection down, and nothing
// frees those when the client goes; the stream of the application's handler ends that way here.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gloox::GnuTLSClient::init\nleak:gnutls_certificate_allocate_credentials\n";
}

namespace {

using namespace qx::ui;

const char kA[] = "alpha@conference.localhost";
const char kB[] = "beta@conference.localhost";
const char kC[] = "gamma@conference.localhost";

std::string MyRooms() {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root no=\"800\" errno=\"0\">") +
         "<item id=\"a\" jid=\"" + kA + "\" name=\"Alpha\" pwd=\"\"/>" +
         "<item id=\"b\" jid=\"" + kB + "\" name=\"Beta\" desc=\"new\"/></root>";
}

class RoomUpkeepTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    Application::shared().reset();
    Screen::reset();
    Device::reset();
    QXSettings::GetInstance()->SetXMPPJid("alice@localhost");
    QXSettings::GetInstance()->SetXMPPManager("admin@localhost");
    server.SetReply("800", MyRooms());
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    nav.reset();
    screen.reset();
    window.reset();
    ModalChoiceView::dismissAll();
    tool::DisimissActivityIndicator();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    Application::shared().reset();
    ServerTest::TearDown();
  }
  qx::store::Context* Ctx() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  }
  // The cache holds B (under an old name) and C; C has a conversation; Bob one-to-one.
  void SeedCache() {
    ASSERT_NE(nullptr, Ctx());
    auto room = [&](const char* jid, const char* name) {
      auto* g = Ctx()->Insert<QXGroupItem>();
      g->setRoomJID(jid);
      g->setRoomName(name);
    };
    room(kB, "Beta (old)");
    room(kC, "Gamma");
    auto* d = Ctx()->Insert<QXDialogueItem>();
    d->setFlag(1);
    d->setRoomJID(kC);
    d->setRoomName("Gamma");
    auto* o = Ctx()->Insert<QXDialogueItem>();
    o->setFlag(0);
    o->setFromJID("bob@localhost");
    o->setFromName("Bob");
    std::string error;
    ASSERT_TRUE(Ctx()->Save(&error)) << error;
  }
  void Show() {
    screen = ViewController::make<QXInteractViewController>();
    nav = ViewController::make<QXNavigationController>(screen);
    window = View::make<Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    UITestDriver::settle();
  }
  void Pull() { UITestDriver::drag(screen->theTableView.get(), Point(160, 100), 0, 100, 0.3, 0.1); }
  std::set<std::string> CachedRooms() {
    std::set<std::string> out;
    if (auto all = QXCoreDataUtils::fetchManagedObjects(QXGroupItem::Desc().name))
      for (auto* o : *all) out.insert(static_cast<QXGroupItem*>(o)->roomJID());
    return out;
  }
  std::string CachedName(const char* jid) {
    auto* g = static_cast<QXGroupItem*>(
        QXCoreDataUtils::fetchManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {jid}));
    return g ? g->roomName() : "";
  }
  size_t Requests800() {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.Command() == "800";
    return n;
  }
  bool Wait(const std::function<bool()>& f) { return qx::RunLoop::Main().RunUntil(f, 20); }

  std::shared_ptr<QXInteractViewController> screen;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<Window> window;
};

TEST_F(RoomUpkeepTest, PullCachesAndJoinsNewRoomsAndDropsLostOnes) {
  std::string error;
  qx::test::Prosody* xmpp = qx::test::Prosody::Shared(&error);
  ASSERT_NE(nullptr, xmpp) << error;
  ASSERT_TRUE(xmpp->AddUser("alice", "alice-pw"));
  ASSERT_TRUE(xmpp->AddUser("bob", "bob-pw"));
  qx::test::XmppPeer bob(*xmpp, "bob", "bob-pw");
  ASSERT_TRUE(bob.Connect());
  for (const char* room : {kA, kB, kC}) ASSERT_TRUE(bob.CreateRoom(room, ""));
  QXSettings* s = QXSettings::GetInstance();
  s->SetXMPPHostname(xmpp->hostPort().c_str());
  s->SetXMPPPwd("alice-pw");
  QXXmppHandler handler;  // the application's: joins go over it
  handler.setCAFile(xmpp->caFile());
  bool online = false;
  ASSERT_TRUE(handler.connectWithSuccess([&] { online = true; }, [] {}));
  ASSERT_TRUE(Wait([&] { return online; }));
  SeedCache();  // after signing in, so nothing cached is joined yet

  Show();
  screen->segmentedTempPressed(1);
  UITestDriver::settle();
  ASSERT_EQ(2, screen->theTableView->numberOfRowsInSection(0));
  Pull();
  EXPECT_TRUE(screen->_reloading);
  ASSERT_TRUE(Wait([&] { return CachedRooms() == std::set<std::string>({kA, kB}); }));
  EXPECT_EQ("Beta", CachedName(kB)) << "a known room is updated";
  EXPECT_EQ(nullptr, XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(kC))
      << "a lost room's conversation goes with it";
  EXPECT_NE(nullptr, XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid("bob@localhost"));
  ASSERT_TRUE(Wait([&] { return screen->theTableView->numberOfRowsInSection(0) == 2; }));

  ASSERT_TRUE(bob.WaitForOccupant(kA, "alice@localhost", true)) << "a new room is joined";
  ASSERT_TRUE(Wait([&] { return handler.xmppStream().isJoined(kA); }));
  EXPECT_FALSE(handler.xmppStream().isJoined(kB)) << "a cached room is not joined again";
  EXPECT_EQ(0u, bob.Occupants(kB).count("alice@localhost"));

  // The notice refreshes from the conversation list too.
  screen->segmentedTempPressed(0);
  server.SetReply("800", std::string("<?xml version=\"1.0\"?><root no=\"800\" errno=\"0\">") +
                             "<item id=\"b\" jid=\"" + kB + "\" name=\"Beta\"/></root>");
  const size_t before = Requests800();
  qx::NotificationCenter::Default().Post(QXInteractViewController::kRefreshGroupList);
  ASSERT_TRUE(Wait([&] { return CachedRooms() == std::set<std::string>({kB}); }));
  EXPECT_EQ(before + 1, Requests800());
  EXPECT_FALSE(handler.xmppStream().isJoined(kB));
}

TEST_F(RoomUpkeepTest, HeaderClosesAfterTheAnswerAndFailuresKeepTheList) {
  UseVirtualTime();
  SeedCache();
  Show();

  // A pull on the conversation list asks nothing.
  Pull();
  UITestDriver::advance(1);
  EXPECT_FALSE(screen->_reloading);
  EXPECT_EQ(0u, Requests800());

  screen->segmentedTempPressed(1);
  UITestDriver::settle();
  Pull();
  ASSERT_TRUE(screen->refreshView);
  EXPECT_EQ(RefreshHeaderView::State::Loading, screen->refreshView->state());
  ASSERT_TRUE(Wait([&] { return CachedRooms().count(kA) == 1; }));
  // The answer has been handled: the header stays 0.3 s more.
  EXPECT_TRUE(screen->_reloading);
  qx::RunLoop::Main().RunFor(0.29);
  EXPECT_TRUE(screen->_reloading);
  EXPECT_EQ(RefreshHeaderView::State::Loading, screen->refreshView->state());
  qx::RunLoop::Main().RunFor(0.02);
  EXPECT_FALSE(screen->_reloading);
  EXPECT_EQ(RefreshHeaderView::State::Normal, screen->refreshView->state());
  UITestDriver::advance(1);

  // A failure shows its text, changes nothing and closes the header the same way.
  const std::set<std::string> kept = CachedRooms();
  server.SetReply("800", "<root no=\"800\" errno=\"0\"/>");
  server.FailCommand("800", qx::test::Fault::Status(500));
  const size_t before = Requests800();
  Pull();
  ASSERT_TRUE(Wait([&] { return Requests800() > before && tool::currentNotice() != nullptr; }));
  EXPECT_FALSE(tool::currentNotice()->displayText().empty());
  EXPECT_EQ(kept, CachedRooms());
  EXPECT_EQ(2, screen->theTableView->numberOfRowsInSection(0));
  EXPECT_TRUE(screen->_reloading);
  qx::RunLoop::Main().RunFor(0.31);
  EXPECT_FALSE(screen->_reloading);
}

TEST_F(RoomUpkeepTest, AnswerAfterTheScreenWentChangesNothing) {
  UseVirtualTime();
  SeedCache();
  Show();
  screen->segmentedTempPressed(1);
  server.FailCommand("800", qx::test::Fault::Delay(200));
  screen->refreshGroupList();
  window->setRootViewController(nullptr);
  nav.reset();
  std::weak_ptr<QXInteractViewController> gone = screen;
  screen.reset();
  EXPECT_TRUE(gone.expired());
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
  qx::RunLoop::Main().RunFor(2);
  EXPECT_EQ(std::set<std::string>({kB, kC}), CachedRooms()) << "the answer was dropped";
}

}  // namespace

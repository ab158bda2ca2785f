// Shared by the IM screens' tests that run against prosody and the loopback server: a fixture
// whose user alice is online through the application's own handler, with a window to show
// screens in, and the store, screen and settings state reset on both sides of each test.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/onscreen.h"
#include "platform/ui/ui.h"
#include "tests/libs/business_model/bmtest.h"
#include "tools/prosody/prosody.h"

namespace qx::im::test {

class OnlineTest : public bmtest::ServerTest {
 protected:
  /// `peers`: the other prosody users the test talks with (alice, the user, is always made).
  explicit OnlineTest(std::vector<std::string> peers) : peers_(std::move(peers)) {}

  void SetUp() override {
    ServerTest::SetUp();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    qx::ui::Application::shared().reset();
    qx::ui::Screen::reset();
    qx::ui::Device::reset();
    qx::ui::OnScreen::Reset();
    QXSettings* s = QXSettings::GetInstance();
    s->SetXMPPJid(kMe);
    s->SetXMPPManager(kSystem);
    std::string error;
    xmpp = qx::test::Prosody::Shared(&error);
    ASSERT_NE(nullptr, xmpp) << error;
    ASSERT_TRUE(xmpp->AddUser("alice", "alice-pw"));
    for (const std::string& user : peers_) ASSERT_TRUE(xmpp->AddUser(user, user + "-pw"));
    s->SetXMPPHostname(xmpp->hostPort().c_str());
    s->SetXMPPPwd("alice-pw");
    window = qx::ui::View::make<qx::ui::Window>();
    window->makeKeyAndVisible();
    handler = std::make_unique<QXXmppHandler>();
    handler->setCAFile(xmpp->caFile());
    bool online = false;
    ASSERT_TRUE(handler->connectWithSuccess([&] { online = true; }, [] {}));
    ASSERT_TRUE(Wait([&] { return online; }));
    ASSERT_NE(nullptr, Ctx());
  }
  /// A test's own peers are disconnected before this runs; its screens go in ReleaseScreens.
  void TearDown() override {
    // Requests the case did not wait for (a sender's lookup) are answered before the loop is
    // reset: one dropped in flight keeps its manager alive past the process.
    qx::RunLoop& loop = qx::RunLoop::Main();
    loop.RunUntil([&] { return !loop.HasExternalWork() && loop.RunPending() == 0; }, 10);
    qx::NotificationCenter::Default().RemoveObserver(this);
    if (window) window->setRootViewController(nullptr);
    nav.reset();
    ReleaseScreens();
    handler.reset();
    window.reset();
    qx::ui::ModalChoiceView::dismissAll();
    tool::DisimissActivityIndicator();
    qx::ui::OnScreen::Reset();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    qx::ui::Application::shared().reset();
    ServerTest::TearDown();
  }
  /// Drops the screens a test holds, after the navigation and before the handler.
  virtual void ReleaseScreens() {}

  qx::store::Context* Ctx() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  }
  bool Wait(const std::function<bool()>& f) { return qx::RunLoop::Main().RunUntil(f, 20); }
  /// How many requests of command `no` the loopback server has had.
  size_t Requests(const char* no) {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.Command() == no;
    return n;
  }
  /// Those requests' queries in the order they came, for a failure's message.
  std::string Queries(const char* no) {
    std::string out;
    for (const auto& r : server.Requests())
      if (r.Command() == no) out += "\n  " + r.query;
    return out;
  }

  static constexpr const char* kMe = "alice@localhost";
  static constexpr const char* kSystem = "admin@localhost";

  qx::test::Prosody* xmpp = nullptr;
  std::unique_ptr<QXXmppHandler> handler;
  std::shared_ptr<qx::ui::Window> window;
  std::shared_ptr<qx::ui::NavigationController> nav;

 private:
  std::vector<std::string> peers_;
};

}  // namespace qx::im::test

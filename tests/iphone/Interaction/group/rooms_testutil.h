// Shared by the room screens' tests: the loopback server, a fresh chat store for the signed-in
// user, the phone screen, and a navigation stack whose root is a plain screen so the screen
// under test can be pushed and popped.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"
#include "tests/libs/business_model/bmtest.h"

namespace qx::rooms::test {

class RoomScreenTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (UsesVirtualTime()) UseVirtualTime();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    qx::ui::Application::shared().reset();
    qx::ui::Screen::reset();
    qx::ui::Device::reset();
    QXSettings::GetInstance()->SetXMPPJid("alice@localhost");
    tool::ShowAlert("");
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    nav.reset();
    root.reset();
    window.reset();
    qx::ui::ModalChoiceView::dismissAll();
    tool::DisimissActivityIndicator();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    qx::ui::Application::shared().reset();
    ServerTest::TearDown();
  }
  /// Real time for tests that wait on a real XMPP server's answers.
  virtual bool UsesVirtualTime() const { return true; }
  qx::store::Context* Ctx() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  }
  /// Pushes `screen` over a plain root and lets the push finish.
  void Show(const qx::ui::ViewControllerPtr& screen) {
    root = qx::ui::ViewController::make<QXViewController>();
    nav = qx::ui::ViewController::make<QXNavigationController>(root);
    window = qx::ui::View::make<qx::ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    qx::ui::UITestDriver::settle();
    nav->pushViewController(screen, false);
    qx::ui::UITestDriver::settle();
  }
  bool Wait(const std::function<bool()>& f) { return qx::RunLoop::Main().RunUntil(f, 20); }
  std::string Notice() {
    qx::ui::View* n = tool::currentNotice();
    return n ? n->displayText() : "";
  }
  size_t Count(const std::string& no) {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.Command() == no;
    return n;
  }
  qx::ui::ViewController* Top() { return nav ? nav->topViewController() : nullptr; }

  std::shared_ptr<QXViewController> root;
  std::shared_ptr<qx::ui::NavigationController> nav;
  std::shared_ptr<qx::ui::Window> window;
};

}  // namespace qx::rooms::test

// Shared fixture of the main frame's tests: signs in against the loopback server and finds
// the drawer, the tab bar, the menu and the home tab.
#pragma once
#include <string>

#include "iphone/Classes/QXApplicationControl.h"
#include "iphone/Classes/QXGetRecommendControl.h"
#include "iphone/Classes/QXMainControl.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "tests/iphone/Classes/QuorbelShellTest.h"

namespace shell_test {

class MainFrameTest : public ShellTest {
 protected:
  /// Launches, signs in and waits for the drawer; false when it did not come.
  bool SignIn() {
    Launch();
    if (!Login()) return false;
    QXSettings::GetInstance()->setCer("cert-1");
    Login()->updateView("demo");
    Login()->textFieldUserName->setText("demo");
    Login()->textFieldPasswd->setText("pw");
    qx::ui::UITestDriver::tap(Login()->loginButton.get());
    return qx::ui::UITestDriver::waitUntil([this] { return Drawer() != nullptr; }, 20);
  }
  qx::ui::DrawerController* Drawer() {
    if (!Nav()) return nullptr;
    for (const auto& vc : Nav()->viewControllers())
      if (auto* d = dynamic_cast<qx::ui::DrawerController*>(vc.get())) return d;
    return nullptr;
  }
  QXMainControl* Main() {
    return Drawer() ? dynamic_cast<QXMainControl*>(Drawer()->centerViewController()) : nullptr;
  }
  QXApplicationControl* Menu() {
    return Drawer() ? dynamic_cast<QXApplicationControl*>(Drawer()->leftDrawerViewController())
                    : nullptr;
  }
  QXGetRecommendControl* Home() {
    if (!Main() || !Main()->recommendController) return nullptr;
    return dynamic_cast<QXGetRecommendControl*>(
        Main()->recommendController->viewControllers()[0].get());
  }
  /// Shows the home tab and waits for its first answer.
  QXGetRecommendControl* ShowHome() {
    if (!Home()) return nullptr;
    Main()->setSelectedViewController(Main()->recommendController.get());
    QXGetRecommendControl* home = Home();
    if (!qx::ui::UITestDriver::waitUntil([home] { return home->isDataLoad(); }, 20)) return nullptr;
    return home;
  }
};

}  // namespace shell_test

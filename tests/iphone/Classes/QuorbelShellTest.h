// Shared fixture of the application shell's tests: a private data root, the business layer's
// single objects reset, a loopback server the settings point at, virtual time, and the
// application launched with its real delegate.
#pragma once
#include <tinyxml.h>

#include <memory>
#include <string>

#include "iphone/App/QuorbelAppDelegate.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXLoginControl.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "libs/business_model/content/qxcategory.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/userdefaults.h"
#include "platform/keychain/passwordhash.h"
#include "platform/push/pushclient.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace shell_test {

inline const char* const kShellDefaults[] = {
    "OpenPush", "PushType", "PushID", "exam", "versions", "borrowing", "viewBundle",
    "AnalyticsAppKey", "ServiceHotline",
};

class ShellTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    // Every sign-in derives the offline password key on a worker and virtual time waits for it;
    // at full strength that takes seconds under the sanitizers. The keychain tests check it.
    qx::PasswordHash::SetIterationsForTesting(1000);
    root_ = std::make_unique<qx::test::TempDir>();
    qx::SetDataRoot(root_->path());
    ZezizeBookDatabase::closeShared();  // start-up opens the book database under this root
    qx::ui::Application::shared().reset();
    qx::ui::Screen::reset();
    qx::ui::Device::reset();
    qx::ui::ClearScriptedAlertAnswers();
    qx::ui::ModalChoiceView::dismissAll();
    qx::Reachability::ResetForTesting();
    qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kWiFi);
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    QXCategory::GetInstance()->ResetForTesting();
    qx::push::PushClient::Shared().Reset();
    qx::analytics::Analytics::Shared().Reset();
    tool::SetIsBack(false);
    QXLoginControl::setLoginState(0);
    qx::UserDefaults& d = qx::UserDefaults::Standard();
    for (const char* key : kShellDefaults) d.Remove(key);
    d.SetString("versions", "2.1.6");  // no intro unless a test asks for it
    ASSERT_TRUE(server_.Start());
  }

  void TearDown() override {
    qx::ui::ModalChoiceView::dismissAll();
    tool::removeAllChildView();
    tool::DisimissActivityIndicator();
    qx::ui::UITestDriver::advance(2);
    qx::ui::Application::shared().setDelegate(nullptr);
    delegate_.reset();
    QXCategory::GetInstance()->ResetForTesting();
    qx::ui::Application::shared().reset();
    qx::UserDefaults& d = qx::UserDefaults::Standard();
    for (const char* key : kShellDefaults) d.Remove(key);
    server_.Stop();
    qx::Reachability::ResetForTesting();
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    qx::PasswordHash::SetIterationsForTesting(0);
    LoopTest::TearDown();
  }

  /// The global settings file names the server as the centre server.
  void PointAtServer() {
    QXSettings* s = QXSettings::GetInstance();
    s->InstallGlobalFile();
    TiXmlDocument doc;
    std::string path = s->GlobalFilePath();
    ASSERT_TRUE(doc.LoadFile(path.c_str()));
    TiXmlElement* e = doc.RootElement()->FirstChildElement("centerserverurl");
    ASSERT_NE(nullptr, e);
    e->SetAttribute("value", server_.Url("/center/api").c_str());
    ASSERT_TRUE(doc.SaveFile(path.c_str()));
    s->Load();
  }

  /// Launches the application; with `toLogIn` runs until the log-in screen is on top.
  void Launch(bool toLogIn = true, const qx::ui::LaunchOptions& options = {}) {
    PointAtServer();
    delegate_ = std::make_unique<QuorbelAppDelegate>();
    delegate_->window = std::make_shared<qx::ui::Window>();
    qx::ui::Application::shared().setDelegate(delegate_.get());
    qx::ui::Application::shared().launch(options);
    if (toLogIn) {
      ASSERT_TRUE(qx::ui::UITestDriver::waitUntil([this] { return Login() != nullptr; }, 5));
      qx::ui::UITestDriver::advance(2);  // the launch picture fades
    }
  }

  qx::ui::NavigationController* Nav() { return delegate_->navigationController.get(); }
  qx::ui::ViewController* Top() { return Nav() ? Nav()->topViewController() : nullptr; }
  QXLoginControl* Login() { return dynamic_cast<QXLoginControl*>(Top()); }
  template <class T>
  T* TopAs() { return dynamic_cast<T*>(Top()); }

  /// The text of the transient notice shown now ("" when none).
  static std::string Notice() {
    qx::ui::View* n = tool::currentNotice();
    return n ? n->displayText() : "";
  }
  static qx::ui::AlertView* VisibleAlert() {
    auto shown = qx::ui::ModalChoiceView::visible();
    return shown.empty() ? nullptr : dynamic_cast<qx::ui::AlertView*>(shown.back());
  }
  static int VisibleAlertCount() { return static_cast<int>(qx::ui::ModalChoiceView::visible().size()); }

  std::unique_ptr<qx::test::TempDir> root_;
  qx::test::TestServer server_;
  std::unique_ptr<QuorbelAppDelegate> delegate_;
};

}  // namespace shell_test

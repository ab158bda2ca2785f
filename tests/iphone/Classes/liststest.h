// Shared fixture of the content list tests: a private data root, a signed-in user against the
// loopback server, virtual time, a window with a navigation controller whose root screen
// hosts whatever a test puts on it, and helpers that make list replies and pictures.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/content/qxfavorites.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/player/avplayer.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/ui.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace liststest {

inline std::string L(const char* key) { return qx::Bundle::Main().LocalizedString(key, ""); }

/// A localized format with its first "%d" or "%@" filled, as the screens show it.
inline std::string Fill(std::string format, const std::string& value) {
  // "%d" is tried first and wins even when a "%@" stands before it. Both are two characters long,
  // hence the fixed 2: "%d items" with "5" gives "5 items". Later placeholders stay, and a format
  // with neither comes back unchanged.
  size_t at = format.find("%d");
  if (at == std::string::npos) at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

/// Records every push with its animation flag.
struct PushLog : qx::ui::NavigationControllerDelegate {
  void willShowViewController(qx::ui::NavigationController&, qx::ui::ViewController&, bool animated) override {
    animatedPushes.push_back(animated);
  }
  // One entry for each call of the delegate method, in call order, so the size tells how many
  // there were.
  std::vector<bool> animatedPushes;
};

/// One content record for a reply, as attributes.
struct Rec {
  // `extra` goes into the tag as it stands, so it must be whole attributes such as vc="3". No
  // value is escaped: a quote or an ampersand in a title would break the reply. With only id "c1"
  // set, the record has flag "course", model "0" and an empty title and type.
  std::string id, flag = "course", title, model = "0", type, extra;
  std::string Xml() const {
    return "<item id=\"" + id + "\" flag=\"" + flag + "\" title=\"" + title + "\" model=\"" + model +
           "\" type=\"" + type + "\" " + extra + "/>";
  }
};

// The singletons used here outlive a single test, so SetUp and TearDown both reset them. Tests
// queue replies on server_, push screens on nav_, and use Settle for work already queued or Wait
// for answers still on their way.
class ListsTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    root_ = std::make_unique<qx::test::TempDir>();
    // The data root moves to the fresh folder before settings and database are reset and filled,
    // so that what they store from here on stays with this test.
    qx::SetDataRoot(root_->path());
    // SDL's dummy driver lets player tests run on machines without a sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    qx::ui::Application::shared().reset();
    qx::ui::Screen::reset();
    qx::ui::Device::reset();
    qx::ui::ClearScriptedAlertAnswers();
    qx::Reachability::ResetForTesting();
    // Fixed to Wi-Fi, so that results don't depend on the network of the machine running the
    // tests.
    qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kWiFi);
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    QXImageLoader::Shared().ResetForTesting();
    // The server must run before its address is asked for below. A failed start ends SetUp here,
    // and the test body is skipped.
    ASSERT_TRUE(server_.Start());
    files_ = std::make_unique<qx::test::TempDir>();
    server_.SetFilesDir(files_->path());
    QXSettings* s = QXSettings::GetInstance();
    s->SetServerUrl(server_.Url("/learn").c_str());
    s->SetCustomer("demo");
    s->SetUserName("alice");
    QXNetConnMgr::Instance()->SetLearningServer(server_.Url("/learn"));
    // Setting a session id directly stands in for a login exchange, so no sign-in request is among
    // those the server records.
    QXGlobal::TheOne()->SetSessionID(QXString("S1"));
    window_ = qx::ui::View::make<qx::ui::Window>();
    window_->makeKeyAndVisible();
    host_ = qx::ui::ViewController::make<QXViewController>();
    nav_ = std::make_shared<qx::ui::NavigationController>(host_);
    nav_->setDelegate(&pushes_);
    window_->setRootViewController(nav_);
    Settle();
  }
  // Takes things down from the outside in: dialogs and notices, pushed screens, the window, then
  // the server and the shared objects that the screens were using.
  void TearDown() override {
    qx::ui::ModalChoiceView::dismissAll();
    tool::removeAllChildView();
    tool::DisimissActivityIndicator();
    if (nav_) nav_->popToRootViewController(false);
    // Runs two virtual seconds, so that movements and delayed work end while the window and
    // navigation still exist.
    qx::ui::UITestDriver::advance(2);
    PlayerLoopQuit();
    Settle();
    // The navigation was given a plain pointer to pushes_, so the link is cut before the
    // navigation is let go.
    if (nav_) nav_->setDelegate(nullptr);
    window_->setRootViewController(nullptr);
    nav_.reset();
    host_.reset();
    window_.reset();
    qx::ui::Application::shared().reset();
    QXFavorites::GetInstance()->Clear();
    QXImageLoader::Shared().ResetForTesting();
    server_.Stop();
    QXNetConnMgr::Instance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXGlobal::TheOne()->ResetForTesting();
    qx::Reachability::ResetForTesting();
    LoopTest::TearDown();
  }

  static void Settle() {
    // Several passes, because work run in one pass may queue more for the next. It doesn't wait
    // for a server answer; use Wait for that.
    for (int i = 0; i < 5; i++) qx::RunLoop::Main().RunPending();
  }
  static bool Wait(const std::function<bool()>& done, double seconds = 10) {
    return qx::RunLoop::Main().RunUntil(done, seconds);
  }
  /// The text of the transient notice shown now ("" when none).
  static std::string Notice() {
    qx::ui::View* n = tool::currentNotice();
    return n ? n->displayText() : "";
  }
  // `total` is independent of the number of items passed, so a reply can announce more records
  // than it holds. Page(214, 9, 1, items) gives no="214", errno="0", totalcount="9" and
  // pageno="1". A nonzero `err` makes it an error reply.
  static std::string Page(int no, int total, int page, const std::string& items, int err = 0) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"" + std::to_string(no) + "\" errno=\"" +
           std::to_string(err) + "\" totalcount=\"" + std::to_string(total) + "\" pageno=\"" +
           std::to_string(page) + "\">" + items + "</root>";
  }
  /// A PNG of one colour in the files folder; answers its address.
  std::string Png(const std::string& name, qx::ui::Color c, qx::ui::Size size = qx::ui::Size(40, 30)) {
    auto image = qx::ui::Image::withColor(c, size);
    // EXPECT rather than ASSERT, since a function that returns a value can't hold a fatal
    // assertion.
    EXPECT_TRUE(image->writePng(*files_ / name));
    return server_.FileUrl(name);
  }
  std::string TextFile(const std::string& name, const std::string& body) {
    qx::test::WriteFile(*files_ / name, body);
    return server_.FileUrl(name);
  }

  std::unique_ptr<qx::test::TempDir> root_;
  // The folder the server hands files from; declared before server_, so it is destroyed after it.
  std::unique_ptr<qx::test::TempDir> files_;
  qx::test::TestServer server_;
  std::shared_ptr<qx::ui::Window> window_;
  std::shared_ptr<QXViewController> host_;
  std::shared_ptr<qx::ui::NavigationController> nav_;
  PushLog pushes_;
};

}  // namespace liststest

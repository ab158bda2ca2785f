// Loading chain against the loopback server: success into the main frame in its drawer, the
// refusals and their return states, a failed category request, the offline sign-in with the
// saved account and with a wrong one, a relogin during the pause before the main frame, the
// pending push, and the profile handler's second answer reaching nothing.
#include <algorithm>

#include "iphone/App/QXLoadingControl.h"
#include "iphone/Classes/QXApplicationControl.h"
#include "iphone/Classes/QXGetNewControl.h"
#include "iphone/Classes/QXMainControl.h"
#include "libs/business_model/content/qxcategory.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/keychain/keychain.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "tests/iphone/Classes/QuorbelShellTest.h"
#include "tools/keyring/keyring.h"

namespace {

using namespace qx::ui;
using shell_test::ShellTest;

// Fixture for the path from the log-in screen to the main frame. Tests fill in the log-in screen,
// let the loop run, and judge the outcome from three sides: the navigation stack, the commands the
// server received, and the "loginstate" names gathered in states_.
class LoadingChainTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    states_.clear();
    qx::NotificationCenter::Default().AddObserver(this, "loginstate", [this](const qx::Notification& n) {
      states_.push_back(n.userInfo.at("name"));
    });
  }
  // The observer's lambda holds this fixture, so it goes before the base class takes the shell
  // down; a notice posted meanwhile would otherwise still land in states_.
  void TearDown() override {
    qx::NotificationCenter::Default().RemoveObserver(this);
    ShellTest::TearDown();
  }
  // The log-in screen of a device that signed in before (no SMS code needed).
  void LogIn(const char* password = "pw") {
    QXSettings::GetInstance()->setCer("cert-1");
    Login()->updateView("demo");
    Login()->textFieldUserName->setText("demo");
    Login()->textFieldPasswd->setText(password);
    UITestDriver::tap(Login()->loginButton.get());
  }
  // Looks at the top of the stack, so a drawer covered by another screen gives null. The pending
  // push test therefore fetches it from one place below the top.
  DrawerController* Drawer() { return TopAs<DrawerController>(); }
  // Returns false when the limit of 20 runs out, so callers wrap it in ASSERT_TRUE before they use
  // Drawer().
  bool WaitForMain() {
    return UITestDriver::waitUntil([this] { return Drawer() != nullptr; }, 20);
  }
  bool WaitForLogIn() {
    return UITestDriver::waitUntil([this] { return Login() != nullptr; }, 20);
  }
  // Gathers the "no" parameter of the received requests in the order the server saw them. Requests
  // without one add nothing and repeats are kept, so a sign-in that stops at the categories gives
  // {"100", "200"}.
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const auto& r : server_.Requests())
      for (const auto& p : r.params)
        if (p.first == "no") out.push_back(p.second);
    return out;
  }
  std::vector<std::string> states_;
};

TEST_F(LoadingChainTest, SuccessShowsTheMainFrameInItsDrawer) {
  Launch();
  LogIn();
  ASSERT_NE(nullptr, TopAs<QXLoadingControl>());
  EXPECT_NE(nullptr, tool::loadingView()) << "the loading view while it works";
  ASSERT_TRUE(WaitForMain());
  // The drawer is on top before its tabs have sent their requests. Waiting for five commands also
  // guarantees that begin() + 2 below lies inside the vector.
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return Commands().size() >= 5; }, 10));
  // Leaves time for a surplus request to arrive, which the exact comparison below would then show.
  UITestDriver::advance(1);
  std::vector<std::string> commands = Commands();
  // The own profile, the room list and the learning tab's first column go out together, in
  // any order.
  std::sort(commands.begin() + 2, commands.end());
  // The first two keep their arrival order, since the categories may follow only after the log-in.
  // The rest is sorted: an arrival of 100, 200, 800, 210, 401 becomes 100, 200, 210, 401, 800.
  EXPECT_EQ((std::vector<std::string>{"100", "200", "210", "401", "800"}), commands);
  DrawerController* drawer = Drawer();
  EXPECT_EQ(QXLoadingControl::kDrawerWidth, drawer->maximumLeftDrawerWidth());
  EXPECT_FALSE(drawer->showsShadow());
  auto* main = dynamic_cast<QXMainControl*>(drawer->centerViewController());
  ASSERT_NE(nullptr, main);
  // Recommend, course, news, interaction, mycenter: "app" makes no tab.
  ASSERT_EQ(5u, main->viewControllers().size());
  EXPECT_EQ("首页", main->viewControllers()[0]->title());
  // Counted from zero, so 2 is the third tab, news in the order above.
  EXPECT_EQ(2, main->selectedIndex());
  EXPECT_FALSE(main->bIsOfflineLogin);
  auto* menu = dynamic_cast<QXApplicationControl*>(drawer->leftDrawerViewController());
  ASSERT_NE(nullptr, menu);
  EXPECT_EQ(5, menu->parentid());
  EXPECT_EQ(nullptr, tool::loadingView());
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return delegate_->xmppHandler()->connectCount() > 0; }, 10));
  // The wait ends at the first connect; this check then excludes a second one.
  EXPECT_EQ(1, delegate_->xmppHandler()->connectCount()) << "the XMPP connection starts";
  // Names are posted when the chain goes back to the log-in screen; a sign-in that succeeds posts
  // none.
  EXPECT_TRUE(states_.empty());
}

TEST_F(LoadingChainTest, WithASecretServiceNoFileHoldsThePassword) {
  std::string why;
  qx::test::Keyring* keyring = qx::test::Keyring::Shared(&why);
  ASSERT_NE(nullptr, keyring) << why;
  ASSERT_TRUE(keyring->StartService(&why)) << why;
  // The bus has to be switched on before the store is reset and the application launched, because
  // the store is chosen again from what is reachable then.
  keyring->UseBus(true);
  qx::Keychain::ResetDefaultForTesting();  // the start-up settles the store anew
  // A destructor does the clean-up because a failing ASSERT leaves the test early. It turns the
  // bus off before the reset, so the next choice of store is not made with this bus in place.
  struct Restore {
    qx::test::Keyring* keyring;
    ~Restore() {
      keyring->UseBus(false);
      qx::Keychain::ResetDefaultForTesting();
    }
  } restore{keyring};
  // Long and distinctive, so that a hit in the file search below can't be a chance match, as a
  // short text like "pw" could be.
  const char* kPassword = "demo123-only-in-the-keyring";
  Launch();
  ASSERT_EQ(qx::Keychain::Store::kSecretService, qx::Keychain::Default().store());
  LogIn(kPassword);
  ASSERT_TRUE(WaitForMain());
  UITestDriver::advance(1);
  // Both stores are flushed first; a search of files not yet written would prove nothing.
  ASSERT_TRUE(QXSettings::GetInstance()->Save());
  ASSERT_TRUE(qx::UserDefaults::Standard().Synchronize());
  // Compared with an empty list rather than by size, so a failure prints the files that were
  // found.
  EXPECT_EQ(std::vector<std::string>{}, qx::test::FilesHolding(qx::DataRoot(), kPassword));
  EXPECT_EQ(std::vector<std::string>{}, qx::test::FilesHolding(qx::DataRoot(), "cert-1"));
  // The next start reads it back from the service.
  QXSettings::GetInstance()->ResetForTesting();
  // The settings in memory were just reset, so the password checked next has to come from the
  // store.
  ASSERT_TRUE(QXSettings::GetInstance()->Load());
  EXPECT_STREQ(kPassword, QXSettings::GetInstance()->GetUserPass());
}

TEST_F(LoadingChainTest, RefusalsReturnWithTheirState) {
  // The state is kept as text because the notice carries it that way; atoi turns it into the
  // number loginState() returns, "4" into 4.
  struct Case { const char* name; std::string reply; const char* state; };
  const Case kCases[] = {
      {"wrong password", "<root no=\"100\" errno=\"-10\"/>", "3"},
      {"SMS code refused (server 32)", "<root no=\"100\" errno=\"32\"/>", "4"},
      {"certificate refused (server 33)", "<root no=\"100\" errno=\"33\"/>", "4"},
      {"user disabled", "<root no=\"100\" errno=\"-13\"/>", "3"},
  };
  // The fixture is taken down and set up by hand at the end of a pass, so states_ and the stack
  // start fresh. The last pass leaves a new set-up behind, which the framework's own TearDown then
  // matches.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Launch();
    server_.SetReply("100", c.reply);
    LogIn();
    ASSERT_TRUE(WaitForLogIn());
    EXPECT_FALSE(Notice().empty()) << "the refusal's text";
    // Gives a second return time to show up; the list below must hold exactly one state.
    UITestDriver::advance(1);
    EXPECT_EQ((std::vector<std::string>{c.state}), states_);
    EXPECT_EQ(std::atoi(c.state), QXLoginControl::loginState());
    EXPECT_TRUE(tool::GetIsBack());
    TearDown();
    SetUp();
  }
}

TEST_F(LoadingChainTest, CategoryFailureWaitsThenReturns) {
  Launch();
  server_.SetVariant("200", "error");
  LogIn();
  ASSERT_TRUE(WaitForLogIn());
  EXPECT_EQ((std::vector<std::string>{"3"}), states_);
  EXPECT_EQ(nullptr, Drawer());
  // The chain stopped at the categories: none of the main frame's commands (210, 401, 800) went
  // out.
  EXPECT_EQ((std::vector<std::string>{"100", "200"}), Commands());
}

TEST_F(LoadingChainTest, LateAnswersAfterGivingUpAreDropped) {
  Launch();
  // Holds back the category answer, so there is a span in which the chain is waiting and can be
  // interrupted.
  server_.FailCommand("200", qx::test::Fault::Delay(300));
  LogIn();
  // Two requests are the log-in and the categories, so the relogin below comes after the second
  // was sent.
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return server_.RequestCount() >= 2; }, 20));
  // The user gives up (the relogin path) while the categories are on their way.
  QXGlobalListener::GetListener()->OnKicked(-10);
  ASSERT_TRUE(WaitForLogIn());
  // Long enough for the delayed answer to come in and, if it were still listened to, to move the
  // stack.
  UITestDriver::advance(5);
  EXPECT_NE(nullptr, Login());
  EXPECT_EQ((std::vector<std::string>{"2"}), states_) << "no second return from the chain";
}

TEST_F(LoadingChainTest, ReloginDuringThePauseKeepsTheMainFrameAway) {
  Launch();
  // The first virtual second to pass is the category listener's 0.5 s pause: HTTP work holds
  // the clock until then.
  qx::RunLoop::Main().AddTimer(0.25, [] { QXGlobalListener::GetListener()->OnKicked(-10); });
  LogIn();
  // Someone else still holds the loading screen after it leaves the stack.
  std::shared_ptr<ViewController> held = Nav()->viewControllers().back();
  ASSERT_NE(nullptr, dynamic_cast<QXLoadingControl*>(held.get()));
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return !states_.empty(); }, 20));
  UITestDriver::advance(3);
  EXPECT_NE(nullptr, Login());
  EXPECT_EQ(nullptr, Drawer());
  // Drawer() sees the top screen alone; the loop also finds one buried lower in the stack.
  for (const auto& vc : Nav()->viewControllers())
    EXPECT_EQ(nullptr, dynamic_cast<DrawerController*>(vc.get())) << "nothing over the log-in";
  EXPECT_EQ((std::vector<std::string>{"2"}), states_);
}

// The first sign-in, made online, is what fills the saved account and the category cache that the
// offline one depends on.
TEST_F(LoadingChainTest, OfflineSignInWithTheSavedAccount) {
  Launch();
  LogIn("secret");
  ASSERT_TRUE(WaitForMain());
  UITestDriver::advance(1);
  QXApplicationControl::logout();
  ASSERT_TRUE(WaitForLogIn());
  states_.clear();
  qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kNone);
  size_t requests = server_.RequestCount();
  struct Case { const char* name; const char* password; int button; bool main; };
  // Button 0 goes on with the offline sign-in and 1 cancels. The successful case has to be last,
  // since the others return to the log-in screen that the next pass needs.
  const Case kCases[] = {
      {"cancel", "secret", 1, false},
      {"wrong password", "nope", 0, false},
      {"saved account", "secret", 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LogIn(c.password);
    ASSERT_NE(nullptr, VisibleAlert()) << "the offline question";
    VisibleAlert()->clickButtonAtIndex(c.button);
    if (c.main) {
      ASSERT_TRUE(WaitForMain());
      auto* main = dynamic_cast<QXMainControl*>(Drawer()->centerViewController());
      ASSERT_NE(nullptr, main);
      EXPECT_TRUE(main->bIsOfflineLogin);
      EXPECT_EQ(5u, main->viewControllers().size()) << "the tree from the cache";
    } else {
      ASSERT_TRUE(WaitForLogIn());
      UITestDriver::advance(1);
      // states_ grows over the passes, so the newest entry is the one compared.
      EXPECT_EQ("3", states_.back());
    }
  }
  EXPECT_EQ(requests, server_.RequestCount()) << "nothing sent offline";
}

TEST_F(LoadingChainTest, PendingPushTravelsToTheMainFrame) {
  Launch();
  // This flag and the two defaults below form the state a push leaves behind when it arrives
  // before sign-in. The loading chain must hand the flag on to the main frame, which reads the
  // type and id.
  Login()->bIsPush = true;
  qx::UserDefaults::Standard().SetString("PushType", "exam");
  qx::UserDefaults::Standard().SetString("PushID", "e7");
  LogIn();
  // The main frame appears and opens the pending item over itself.
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return TopAs<QXGetNewControl>() != nullptr; }, 20));
  // The opened item lies on top, so the drawer is the last entry but one: index 2 in a stack of
  // four.
  auto* drawer = dynamic_cast<DrawerController*>(Nav()->viewControllers()[Nav()->viewControllers().size() - 2].get());
  ASSERT_NE(nullptr, drawer);
  auto* main = dynamic_cast<QXMainControl*>(drawer->centerViewController());
  ASSERT_NE(nullptr, main);
  EXPECT_TRUE(main->bIsPush);
  EXPECT_EQ("exam", TopAs<QXGetNewControl>()->sType);
  EXPECT_EQ("e7", TopAs<QXGetNewControl>()->sId);
  EXPECT_FALSE(qx::UserDefaults::Standard().Has("OpenPush"));
}

TEST_F(LoadingChainTest, ProfileHandlerAnswersOnlyOnce) {
  Launch();
  LogIn();
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return TopAs<QXLoadingControl>() != nullptr; }, 5));
  // Nothing runs the loop after the wait above, so the last entry is still the loading screen,
  // which makes the static_cast below valid. The reference keeps it alive once it has left the
  // stack.
  std::shared_ptr<ViewController> loading = Nav()->viewControllers().back();
  ASSERT_TRUE(WaitForMain());
  size_t depth = Nav()->viewControllers().size();
  // Attaching to the profile handler afterwards: its answers may come, none shows a frame.
  auto* screen = static_cast<QXLoadingControl*>(loading.get());
  screen->OpenUpdate({{"update", "no"}});  // no new version: attaches to the profile handler
  for (int i = 0; i < 2; ++i) {
    int before = static_cast<int>(server_.RequestCount());
    // UpdateData() may decline to send, and then there is no request to wait for.
    if (QXMyInfo::GetInstance()->UpdateData())
      UITestDriver::waitUntil([&] { return static_cast<int>(server_.RequestCount()) > before; }, 10);
    UITestDriver::advance(2);
  }
  EXPECT_EQ(depth, Nav()->viewControllers().size()) << "GotoMain ran once";
}

}  // namespace

namespace {

// The two entries to be removed, 62 and 63, are neighbours and differ in letter case. A loop that
// removes index 1 and steps on to 2 would pass over 63, which has just moved to index 1; the
// expected result needs both gone and the order of the others kept.
TEST_F(LoadingChainTest, CompanionAppEntriesLeaveTheMenuEvenSideBySide) {
  server_.SetReply("200", R"(<?xml version="1.0" encoding="utf-8"?>
<root no="200" errno="0">
  <outline id="1" type="Recommend" title="home" image="" enablesubscription="0" itemcount="0"/>
  <outline id="6" type="APP" title="apps" image="" enablesubscription="0" itemcount="0">
    <outline id="61" type="down" title="d" image="" enablesubscription="0" itemcount="0"/>
    <outline id="62" type="coursejqtools" title="t1" image="" enablesubscription="0" itemcount="0"/>
    <outline id="63" type="CourseJqTools" title="t2" image="" enablesubscription="0" itemcount="0"/>
    <outline id="64" type="setting" title="s" image="" enablesubscription="0" itemcount="0"/>
  </outline>
</root>)");
  Launch();
  LogIn();
  auto* loading = TopAs<QXLoadingControl>();
  ASSERT_NE(nullptr, loading);
  std::shared_ptr<ViewController> keep = loading->shared_from_this();
  ASSERT_TRUE(WaitForMain());
  // Called directly on the screen held above, so the filter has certainly run over the tree before
  // it is read.
  loading->DoCategory();
  QXCategoryItem* apps = nullptr;
  for (int i = 0; i < QXCategory::GetInstance()->TopItemCount(); ++i) {
    QXCategoryItem* top = QXCategory::GetInstance()->GetTopItem(i);
    if (top->m_type == "APP") apps = top;
  }
  ASSERT_NE(nullptr, apps);
  std::vector<std::string> left;
  for (int j = 0; j < apps->ChildItemCount(); ++j) left.push_back(apps->GetChildItem(j)->m_type);
  EXPECT_EQ((std::vector<std::string>{"down", "setting"}), left);
}

}  // namespace

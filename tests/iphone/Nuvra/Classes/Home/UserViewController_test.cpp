// The sign-in form against the platform's test server: empty fields, acceptance with the
// tab bar pushed, refusal, where the remembered credentials go (the password only into the
// keychain file), the prefill, the field rules and the panel above the keyboard.
#include "iphone/Nuvra/Classes/Home/UserViewController.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include "iphone/Nuvra/Classes/Home/ZezizeTabbarViewController.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_String.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/userdefaults.h"
#include "platform/keychain/keychain.h"
#include "tests/iphone/Nuvra/Classes/Home/hometest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

// A distinctive value, so that finding it in a log or a file can only mean that the password was
// written there.
constexpr const char* kPassword = "Pw-7731-Secret";

class UserViewControllerTest : public HomeTest {
 protected:
  void SetUp() override {
    // The base set-up comes first; then any password left in the keychain is removed, since the
    // form would otherwise prefill it and tick the box.
    HomeTest::SetUp();
    Keychain::Default().Remove(UserViewController::kPasswordService, UserViewController::kPasswordAccount);
  }
  std::shared_ptr<UserViewController> ShowForm() {
    auto form = ViewController::make<UserViewController>();
    form->setTitle("用户登录");
    Show(form);
    return form;
  }
  void Fill(UserViewController& form, const std::string& account, const std::string& password) {
    form.accountText()->setText(account);
    form.passwordsText()->setText(password);
  }
};

TEST_F(UserViewControllerTest, EmptyFieldsAskForBoth) {
  auto form = ShowForm();
  struct Case { const char* name; const char* account; const char* password; bool byReturn; };
  const Case kCases[] = {
      {"both empty", "", "", false},
      {"no password", "lib01", "", false},
      {"no account", "", "pw", false},
      {"return in the password field", "", "pw", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fill(*form, c.account, c.password);
    if (c.byReturn) {
      // The tap gives the password field the focus, so the return key goes there and has to lead
      // to the same check as the button.
      UITestDriver::tap(form->passwordsText());
      UITestDriver::pressReturn();
    } else {
      UITestDriver::tap(form->loginButton());
    }
    EXPECT_EQ("机构名或密码不为空", TakeAlert());
  }
  // Counted once after the loop, so it covers every row: the check stops the sign-in before
  // anything is sent.
  EXPECT_EQ(0u, platform_.RequestCount());
  EXPECT_EQ(form.get(), nav_->topViewController());
}

TEST_F(UserViewControllerTest, AcceptedSignInRemembersIntoTheKeychain) {
  auto form = ShowForm();
  Fill(*form, "lib01", kPassword);
  form->checkBox()->setChecked(true);
  // Every log line of the sign-in, at the most talkative level.
  TempDir logDir;
  const std::string logPath = logDir / "log.txt";
  const int fd = ::open(logPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  QXLogger* log = QXLogger::GetLogger();
  const _LOG_TYPE type = log->GetType();
  const _LOG_LVL level = log->GetLevel();
  log->SetType(LOG_TYPE_CONSOLE);
  // The lowest threshold lets the most lines through, which makes the absence of the password
  // below a stronger finding.
  log->SetLevel(LOG_LVL_T);
  log->SetConsoleFd(fd);
  UITestDriver::tap(form->loginButton());
  // Read straight after the tap, while the request is still out; the button comes back once the
  // sign-in has ended.
  EXPECT_FALSE(form->loginButton()->isEnabled());
  const bool pushed =
      RunUntil([&] { return dynamic_cast<ZezizeTabbarViewController*>(nav_->topViewController()); });
  // The logger is restored before the ASSERT on `pushed`, because a failing ASSERT leaves the test
  // at once and would leave the shared logger writing to a closed file.
  log->SetConsoleFd(2);
  log->SetType(type);
  log->SetLevel(level);
  ::close(fd);
  ASSERT_TRUE(pushed);
  const std::string logged = ReadFile(logPath);
  // Without this line the two absence checks below would also pass on an empty log.
  EXPECT_NE(std::string::npos, logged.find("signed in")) << "the capture saw the sign-in";
  EXPECT_EQ(std::string::npos, logged.find(kPassword));
  // The encoded form is searched for as well, since a log of it would reveal the password just as
  // plainly.
  EXPECT_EQ(std::string::npos, logged.find(PLOV_String::base64Encode(kPassword)));
  EXPECT_EQ("澜川书苑", nav_->topViewController()->title());
  EXPECT_TRUE(form->loginButton()->isEnabled());
  EXPECT_EQ("lib01", LastApi("signin").Param("uid"));

  UserDefaults& d = UserDefaults::Standard();
  EXPECT_EQ("lib01", d.GetString("account"));
  EXPECT_FALSE(d.Has("pass"));
  std::string kept;
  ASSERT_EQ(Keychain::kOk, Keychain::Default().Get(UserViewController::kPasswordService,
                                                   UserViewController::kPasswordAccount, &kept));
  EXPECT_EQ(kPassword, kept);
  struct stat st;
  ASSERT_EQ(0, stat(Keychain::Default().path().c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // The password is in no file but the keychain's (defaults, logs, caches).
  ASSERT_TRUE(d.Synchronize());
  // The defaults were flushed just above, so their file is up to date when the data folder is
  // searched. Any file that holds the password must be the keychain's own; finding none passes
  // too.
  for (const std::string& f : FilesHolding(DataRoot(), kPassword)) EXPECT_EQ(Keychain::Default().path(), f);

  // Unchecked, a later sign-in forgets both.
  nav_->popToRootViewController(false);
  UITestDriver::settle();
  form->checkBox()->setChecked(false);
  // The form was kept under the tab bar and still holds the account and password of the first
  // sign-in, so nothing is filled in again.
  UITestDriver::tap(form->loginButton());
  ASSERT_TRUE(RunUntil([&] { return nav_->topViewController() != form.get(); }));
  EXPECT_FALSE(d.Has("account"));
  EXPECT_EQ(Keychain::kNotFound, Keychain::Default().Get(UserViewController::kPasswordService,
                                                         UserViewController::kPasswordAccount, &kept));
}

TEST_F(UserViewControllerTest, RefusalKeepsEverything) {
  // A value unlike the account typed below, so that a refused sign-in that stored its account
  // despite the ticked box would show.
  UserDefaults::Standard().SetString("account", "before");
  struct Case { const char* name; std::function<void()> arm; };
  // A reply that arrives intact but carries no token is refused just like a failed request, with
  // the same message.
  const Case kCases[] = {
      {"no token", [&] { platform_.SetReply("nuvra/signin", "<Result Code=\"1\"/>"); }},
      {"server error", [&] { platform_.FailCommand("nuvra/signin", Fault::Status(500)); }},
  };
  auto form = ShowForm();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.arm();
    Fill(*form, "lib01", "wrong");
    form->checkBox()->setChecked(true);
    UITestDriver::tap(form->loginButton());
    EXPECT_EQ("登录失败！", TakeAlert());
    EXPECT_TRUE(form->loginButton()->isEnabled());
    EXPECT_FALSE(form->acitivityView()->isAnimating());
    EXPECT_EQ(form.get(), nav_->topViewController());
    EXPECT_EQ("before", UserDefaults::Standard().GetString("account"));
    // The arranged reply and fault are cleared after each row; a reply left over from the first
    // would otherwise still be in force in the second.
    platform_.ClearReplies();
    platform_.ClearFaults();
  }
}

// The keychain refuses every call while its items file is a folder.
class RefusingKeychain {
 public:
  RefusingKeychain() : path_(Keychain::Default().path()) {
    ::unlink(path_.c_str());
    // The items file is unlinked first because mkdir fails on an existing path. Anything the
    // keychain held is lost, so passwords a test needs must not be stored before this object is
    // made.
    made_ = ::mkdir(path_.c_str(), 0700) == 0;
  }
  // Removing the folder frees the path again, so the keychain works from here on and starts empty.
  ~RefusingKeychain() { ::rmdir(path_.c_str()); }
  // Tests ask this first, since without the folder the keychain would accept calls and the case
  // would prove nothing.
  bool Made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
};

// A sign-in whose password the keychain will not remember, or not forget, goes on to the
// library and says so; an older clear copy is given up only for a password the keychain took.
TEST_F(UserViewControllerTest, AKeychainThatRefusesIsSaid) {
  struct Case {
    const char* name;
    bool remember;
    const char* said;
    bool legacyKept;
  };
  // With the box ticked the account is stored, but the older clear password stays because the
  // keychain did not take the new one. With it unticked both the account and the clear copy go,
  // although the keychain refused to delete its own entry.
  const Case kCases[] = {
      {"remembering refused", true, UserViewController::kNotRemembered, true},
      {"forgetting refused", false, UserViewController::kNotForgotten, false},
  };
  // The form is built before the older password is put into the defaults, so the prefill cannot
  // move it to the keychain ahead of the sign-in under test.
  auto form = ShowForm();
  UserDefaults& d = UserDefaults::Standard();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    d.SetString(UserViewController::kLegacyPasswordKey, "older");
    Fill(*form, "lib01", kPassword);
    form->checkBox()->setChecked(c.remember);
    {
      // The refusal has to last until the alert has been taken, because the sign-in reaches the
      // keychain only after the server has answered.
      RefusingKeychain refusing;
      ASSERT_TRUE(refusing.Made());
      UITestDriver::tap(form->loginButton());
      EXPECT_EQ(c.said, TakeAlert());
    }
    EXPECT_TRUE(dynamic_cast<ZezizeTabbarViewController*>(nav_->topViewController()));
    EXPECT_EQ(c.remember, d.Has("account"));
    EXPECT_EQ(c.legacyKept, d.Has(UserViewController::kLegacyPasswordKey));
    nav_->popToRootViewController(false);
    UITestDriver::settle();
    d.Remove(UserViewController::kLegacyPasswordKey);
  }
}

TEST_F(UserViewControllerTest, Prefill) {
  struct Case {
    const char* name;
    const char* account;       // in the defaults, or null
    const char* legacyPass;    // in clear in the defaults, as older builds left it, or null
    const char* keychainPass;  // or null
    const char* shownAccount;
    const char* shownPass;
    bool checked;
    bool refuses;              // the keychain refuses every call
  };
  // The box is ticked whenever a password is found, even without an account, as in the third row.
  // The last two rows differ in the keychain: when it takes the clear password, "pass" leaves the
  // defaults; when it refuses, the form still shows the password and "pass" stays.
  const Case kCases[] = {
      {"nothing", nullptr, nullptr, nullptr, "", "", false, false},
      {"both", "lib01", nullptr, "pw1", "lib01", "pw1", true, false},
      {"password without account", nullptr, nullptr, "pw2", "", "pw2", true, false},
      {"older clear password moves", "lib02", "pw3", nullptr, "lib02", "pw3", true, false},
      {"older clear password the keychain refuses stays", "lib03", "pw4", nullptr, "lib03", "pw4", true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UserDefaults& d = UserDefaults::Standard();
    d.Remove("account");
    d.Remove("pass");
    Keychain::Default().Remove(UserViewController::kPasswordService, UserViewController::kPasswordAccount);
    if (c.account) d.SetString("account", c.account);
    if (c.legacyPass) d.SetString("pass", c.legacyPass);
    if (c.keychainPass) {
      Keychain::Default().Set(UserViewController::kPasswordService, UserViewController::kPasswordAccount,
                              c.keychainPass);
    }
    std::unique_ptr<RefusingKeychain> refusing;
    // Made only after the keychain has been cleared and filled for the row, since those calls
    // would be refused too, and before the form is built, since that is when the prefill runs.
    if (c.refuses) refusing = std::make_unique<RefusingKeychain>();
    auto form = ShowForm();
    // The keychain must work again before the next row clears it.
    refusing.reset();
    EXPECT_EQ(c.shownAccount, form->accountText()->text());
    EXPECT_EQ(c.shownPass, form->passwordsText()->text());
    EXPECT_EQ(c.checked, form->checkBox()->checked());
    EXPECT_EQ(c.refuses, d.Has("pass")) << "the clear copy goes only once the keychain holds it";
    EXPECT_TRUE(form->passwordsText()->isSecureTextEntry());
  }
}

TEST_F(UserViewControllerTest, FieldRulesAndKeptText) {
  auto form = ShowForm();
  EXPECT_EQ("必填项", form->accountText()->placeholder());
  UITestDriver::tap(form->accountText());
  // The hint is taken away when the field gets the focus and comes back when editing ends with the
  // field empty, as checked further down.
  EXPECT_EQ("", form->accountText()->placeholder());
  UITestDriver::pressReturn();  // empty: the focus stays
  EXPECT_TRUE(form->accountText()->isFirstResponder());
  UITestDriver::type("lib01");
  UITestDriver::pressReturn();
  EXPECT_TRUE(form->passwordsText()->isFirstResponder());
  // Emptied while the password field has the focus, so the tap and hideKeyboard that follow start
  // and end an edit on an empty account.
  form->accountText()->setText("");
  UITestDriver::tap(form->accountText());
  form->hideKeyboard();
  EXPECT_EQ("必填项", form->accountText()->placeholder());
  // Leaving and coming back builds nothing again: typed text stays.
  form->accountText()->setText("typed");
  nav_->pushViewController(ViewController::make<ViewController>(), false);
  UITestDriver::settle();
  nav_->popViewController(false);
  UITestDriver::settle();
  EXPECT_EQ("typed", form->accountText()->text());
  // Building the form a second time would add another check box, so a single one shows that coming
  // back reused the views.
  EXPECT_EQ(1u, UITestDriver::findAll("QCheckBox").size());
}

TEST_F(UserViewControllerTest, PanelMovesAboveTheKeyboard) {
  struct Case { const char* name; double window; double up; };
  // The shorter window needs the larger move: the panel rises from 175 to 95, by 80 points, in the
  // taller one and to 10, by 165 points, in the other.
  const Case kCases[] = {{"568-point window", 568, 95}, {"480-point window", 480, 10}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WindowHeight(c.window);
    auto form = ShowForm();
    UITestDriver::tap(form->accountText());
    UITestDriver::advance(0.25);
    // After 0.25 s the panel has not moved; the further 0.1 s brings the total to 0.35 s, by which
    // time it is in place with its size unchanged.
    EXPECT_EQ(175, form->panel()->frame().y());
    UITestDriver::advance(0.1);
    EXPECT_EQ(Rect(0, c.up, 320, 193), form->panel()->frame());
    form->hideKeyboard();
    UITestDriver::advance(0.35);
    EXPECT_EQ(Rect(0, 175, 320, 193), form->panel()->frame());
  }
}

}  // namespace
}  // namespace qx::test

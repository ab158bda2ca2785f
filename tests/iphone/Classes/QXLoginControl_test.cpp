// Log-in screen: the validation notices, the 40-unit limit on typed and pasted text, the SMS
// countdown on virtual time (60 down to 1, stopped by a refusal), auto log-in with a saved
// account (and not after the retrieval screen), the states it returns to, and the intro.
#include "iphone/App/QXLoadingControl.h"
#include "iphone/Classes/CheckBoxButton.h"
#include "iphone/Classes/MyPageView.h"
#include "iphone/Classes/QXServiceViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/intro/introview.h"
#include "tests/iphone/Classes/QuorbelShellTest.h"

namespace {

using namespace qx::ui;
using shell_test::ShellTest;

class LoginScreenTest : public ShellTest {
 protected:
  // Writes the fields directly, without taps or typing, and replaces whatever they held.
  void Fill(const std::string& user, const std::string& pass, const std::string& sms) {
    QXLoginControl* l = Login();
    l->textFieldUserName->setText(user);
    l->textFieldPasswd->setText(pass);
    l->textFieldSmsNum->setText(sms);
  }
  // A device that logged in before keeps the certificate: no SMS row.
  void SaveCertificate() {
    QXSettings::GetInstance()->setCer("cert-1");
    // The screen is already showing, so it has to be told to look at the certificate again; this
    // is what hides the SMS row.
    Login()->updateView("demo");
  }
};

TEST_F(LoginScreenTest, ValidationTable) {
  struct Case {
    const char* name; bool certificate; const char* eid; const char* user; const char* pass;
    const char* sms; const char* notice; bool loading;
  };
  // The first four rows each lack one thing and stay on the screen with a notice; the last two go
  // on to the loading screen. A missing name and a missing password share one notice. The user "
  // demo\n" has to arrive there as "demo".
  const Case kCases[] = {
      {"no enterprise id", true, "", "demo", "pw", "", "enterpriseempty", false},
      {"no user name", true, "ukh_ebi", "", "pw", "", "userorpassempty", false},
      {"no password", true, "ukh_ebi", "demo", "", "", "userorpassempty", false},
      {"first log-in without a code", false, "ukh_ebi", "demo", "pw", "", "验证码不能为空", false},
      {"first log-in with a code", false, "ukh_ebi", "demo", "pw", "123456", "", true},
      {"known device, no code needed", true, "ukh_ebi", "  demo\n", "pw", "", "", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Launch();
    if (c.certificate) SaveCertificate();
    // The row is checked before anything is filled in: it shows exactly when no certificate is
    // saved.
    EXPECT_EQ(!c.certificate, !Login()->m_pSmsCodeView->isHidden()) << "the SMS row";
    Login()->textFieldEid->setText(c.eid);
    Fill(c.user, c.pass, c.sms);
    UITestDriver::tap(Login()->loginButton.get());
    // An empty notice stays empty and is not looked up. The text about the missing code is not a
    // key but the wording itself, and a key without an entry comes back as it stands.
    std::string expected = c.notice[0] ? qx::LocalizedString(c.notice) : "";
    if (!c.loading) {
      EXPECT_EQ(expected, Notice());
      EXPECT_NE(nullptr, Login());
    } else {
      auto* loading = TopAs<QXLoadingControl>();
      ASSERT_NE(nullptr, loading);
      EXPECT_EQ("demo", loading->username) << "trimmed";
      EXPECT_EQ(c.sms, loading->smsnum);
    }
    // Ends and restarts the fixture by hand, so each case launches from a fresh state. The last
    // SetUp() is matched by the TearDown() that gtest runs itself.
    TearDown();
    SetUp();
  }
}

TEST_F(LoginScreenTest, FieldsCarryTheirIconsAndEveryShownTextIsTranslated) {
  Launch();
  QXLoginControl* l = Login();
  struct Icon { const char* name; TextField* field; ImageView* icon; };
  const Icon kIcons[] = {
      {"user name", l->textFieldUserName.get(), l->usernameicon.get()},
      {"password", l->textFieldPasswd.get(), l->passwdicon.get()},
  };
  for (const Icon& c : kIcons) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, c.icon);
    // The icon has to sit inside its own field, as its frame below is given in that field's
    // coordinates.
    EXPECT_EQ(c.field, c.icon->superview());
    // A 22-point icon at 11.5 leaves 11.5 below it in a field 45 points high, so it is centred
    // there.
    EXPECT_EQ(Rect(12, 11.5, 22, 22), c.icon->frame());
    ASSERT_NE(nullptr, c.icon->image()) << "an icon without a picture shows nothing";
    EXPECT_EQ(Size(22, 22), c.icon->image()->size());
  }
  // Keys without an entry would be shown as they stand ("login", "getsmscode" ...).
  const char* kKeys[] = {"username", "password", "smscode", "getsmscode", "login",
                         "autologin", "findpwd", "service"};
  for (const char* key : kKeys) {
    SCOPED_TRACE(key);
    // A lookup that finds nothing returns the key, so a text equal to its key means a missing
    // entry.
    EXPECT_NE(key, qx::LocalizedString(key));
  }
  EXPECT_EQ(qx::LocalizedString("login"), l->loginButton->currentTitle());
  EXPECT_EQ(qx::LocalizedString("username"), l->textFieldUserName->placeholder());
}

TEST_F(LoginScreenTest, FieldsStopAtFortyUnitsTypedOrPasted) {
  Launch();
  SaveCertificate();
  TextField* user = Login()->textFieldUserName.get();
  // SaveCertificate() updates the screen for the user "demo", so the field is emptied for the
  // counts to start at zero.
  user->setText("");
  UITestDriver::tap(user);
  ASSERT_TRUE(UITestDriver::type(std::string(39, 'a')));
  UITestDriver::type("b");
  EXPECT_EQ(40u, user->text().size());
  UITestDriver::type("c");
  EXPECT_EQ(40u, user->text().size()) << "the 41st character is refused";
  // A paste is judged by the text it would leave, wherever it lands.
  user->setText(std::string(35, 'a'));
  user->setSelectedRange(TextRange(0, 0));
  // Pasted at the start: 35 + 10 = 45 is over 40, and the paste is refused whole instead of being
  // cut to the five characters that would fit. The next one, 35 + 5 = 40, just fits.
  user->paste("0123456789");
  EXPECT_EQ(std::string(35, 'a'), user->text());
  user->paste("01234");
  EXPECT_EQ(40u, user->text().size());
  // Characters beyond the basic plane count two units, as the phone counted them.
  user->setText(std::string(39, 'a'));
  user->setSelectedRange(TextRange(39, 0));
  // One character on screen but two UTF-16 units: 39 + 2 = 41, so it is refused. A count by
  // characters would have let it in as the fortieth.
  user->paste("😀");
  EXPECT_EQ(39u, user->text().size());
}

TEST_F(LoginScreenTest, SmsCountdownOnVirtualTime) {
  Launch();
  Fill("demo", "pw", "");
  Button* sms = Login()->btnSms.get();
  const std::string label = qx::LocalizedString("getsmscode");
  UITestDriver::tap(sms);
  EXPECT_FALSE(sms->isEnabled());
  // The account fields are locked while the countdown runs, so the name cannot change after a code
  // was asked for.
  EXPECT_FALSE(Login()->textFieldUserName->isEnabled());
  // The 60 is shown at once on the tap, before a second has passed.
  EXPECT_EQ(label + "(60)", sms->titleForState(StateDisabled));
  // Runs through 59 to 1, one virtual second each. The next second ends the countdown, so "(0)" is
  // not shown.
  for (int left = 59; left >= 1; --left) {
    UITestDriver::advance(1);
    ASSERT_EQ(label + "(" + std::to_string(left) + ")", sms->titleForState(StateDisabled));
  }
  UITestDriver::advance(1);
  EXPECT_TRUE(sms->isEnabled());
  EXPECT_EQ(label, sms->currentTitle());
  EXPECT_TRUE(Login()->textFieldUserName->isEnabled());
  auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(std::string::npos, requests.back().target.find("type=loginbind"));

  // A refusal (server code 34: no phone bound) stops the countdown with its notice.
  server_.SetVariant("10", "nophone");
  UITestDriver::tap(sms);
  // Ten seconds is well short of the 60 of a full countdown, so a button enabled within it was
  // released by the refusal and not by the time running out.
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return sms->isEnabled(); }, 10));
  EXPECT_EQ(qx::LocalizedString("nobingdingphone"), Notice());
  EXPECT_FALSE(Login()->isCountingDown());
}

TEST_F(LoginScreenTest, SmsNeedsUserAndPassword) {
  Launch();
  struct Case { const char* user; const char* pass; const char* notice; };
  // The user name is missing in one row and the password in the other, each with its own notice,
  // unlike the log-in button, which has one for both.
  const Case kCases[] = {{"", "pw", "用户名不能为空"}, {"demo", "", "密码不能为空"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.notice);
    Fill(c.user, c.pass, "");
    UITestDriver::tap(Login()->btnSms.get());
    EXPECT_EQ(c.notice, Notice());
    EXPECT_TRUE(Login()->btnSms->isEnabled());
  }
  // Checked once after both taps: a refused tap must not reach the server.
  EXPECT_EQ(0u, server_.RequestCount());
}

class SavedAccountTest : public LoginScreenTest {
 protected:
  // An account saved by an earlier log-in, with auto log-in on.
  void SaveAccount(bool autoLogin = true) {
    PointAtServer();
    QXSettings* s = QXSettings::GetInstance();
    s->SetCustomer("ukh_ebi");
    s->SetUserName("demo");
    s->SetUserPass("pw");
    s->SetAutoLogin(autoLogin ? 1 : 0);
    s->setCer("cert-1");
    s->Save();
  }
};

TEST_F(SavedAccountTest, AutoLogInWithTheSavedAccount) {
  SaveAccount();
  Launch(false);
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return TopAs<QXLoadingControl>() != nullptr; }, 5));
  EXPECT_EQ("demo", TopAs<QXLoadingControl>()->username);
  EXPECT_TRUE(TopAs<QXLoadingControl>()->checkAuto);
}

TEST_F(SavedAccountTest, NoAutoLogInAfterThePasswordRetrieval) {
  SaveAccount(false);
  Launch();
  EXPECT_EQ("demo", Login()->textFieldUserName->text());
  EXPECT_EQ("", Login()->textFieldPasswd->text()) << "auto log-in off: nothing typed in";
  // Turned on after the launch, so that the setting alone would allow an automatic log-in on the
  // way back and only the retrieval visit stands against it.
  Login()->mySwitch->setCheck(true);
  Login()->findPasswordPressed();
  UITestDriver::advance(1);
  EXPECT_STREQ("QXMailViewController", Top()->className());
  Nav()->popViewController(false);
  UITestDriver::advance(1);
  EXPECT_NE(nullptr, Login()) << "the retrieval visit stops auto log-in";
}

TEST_F(LoginScreenTest, ReturnStates) {
  Launch();
  SaveCertificate();
  // The saved name differs from the "typed" one put into the field, which shows whether a state
  // restores the saved account or leaves the input alone.
  QXSettings::GetInstance()->SetUserName("demo");
  struct Case { int state; const char* user; const char* pass; bool smsRow; };
  // State 4 has to come last: it drops the certificate, while the two before it expect the SMS row
  // to be hidden, which needs one.
  const Case kCases[] = {
      {2, "demo", "", false},  // log-out, kick-out, relogin: user kept, password cleared
      {3, "typed", "kept", false},
      {4, "typed", "", true},  // certificate dropped: the SMS row asks for a code
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.state);
    Fill("typed", "kept", "");
    // Another screen covers the log-in while the state is posted, as after a real session; going
    // back is what brings the log-in up in its new state.
    Nav()->pushViewController(ViewController::make<QXViewController>(), false);
    qx::NotificationCenter::Default().Post("loginstate", nullptr, {{"name", std::to_string(c.state)}});
    Nav()->popViewController(false);
    UITestDriver::advance(1);
    EXPECT_EQ(c.state, QXLoginControl::loginState());
    EXPECT_EQ(c.user, Login()->textFieldUserName->text());
    // For state 4 the password is left unchecked; its row is about the certificate and the SMS
    // row.
    if (c.state != 4) {
      EXPECT_EQ(c.pass, Login()->textFieldPasswd->text());
    }
    EXPECT_EQ(c.smsRow, !Login()->m_pSmsCodeView->isHidden());
  }
  // Still holds after the loop because the last state was the one that dropped the certificate.
  EXPECT_STREQ("", QXSettings::GetInstance()->GetCer());
}

TEST_F(LoginScreenTest, IntroOnceAfterAnInstallOrUpdate) {
  // Without a stored version the launch looks like the first after an install.
  qx::UserDefaults::Standard().Remove("versions");
  Launch();
  auto intros = UITestDriver::findAll("IntroView");
  ASSERT_EQ(1u, intros.size());
  auto* intro = static_cast<IntroView*>(intros[0]);
  EXPECT_EQ(6, intro->pageCount());
  EXPECT_EQ("intro_learn", intro->pages()[0].titleImageName);
  EXPECT_EQ("intro_survey", intro->pages()[5].titleImageName);
  EXPECT_EQ(1, QXLoginControl::loginState());
  // The launch has written the current version, so the next one finds it and has no reason to show
  // the intro.
  EXPECT_EQ("2.1.6", qx::UserDefaults::Standard().GetString("versions"));
  // The last page says how to go on to the log-in.
  for (int i = 0; i < 5; ++i) {
    // Five swipes lead from page 0 to page 5, the last of six. The 0.8 seconds after each let the
    // page come to rest before the next swipe.
    UITestDriver::swipe(intro, SwipeLeft);
    UITestDriver::advance(0.8);
  }
  ASSERT_EQ(5, intro->currentPage());
  View* hint = UITestDriver::findText(qx::LocalizedString("intro_start"));
  ASSERT_NE(nullptr, hint);
  // Finding the text is not enough, as a hint that is hidden or off the screen could be found too.
  EXPECT_TRUE(UITestDriver::isVisible(hint));
  EXPECT_NE("intro_start", qx::LocalizedString("intro_start")) << "a text of the strings table";
}

TEST_F(LoginScreenTest, ServicePageRowsAndHotline) {
  Launch();
  // Calls the button's handler directly; the page is then found as the top screen once the push
  // has had its second.
  Login()->serviceBtnPressed();
  UITestDriver::advance(1);
  auto* page = TopAs<QXServiceViewController>();
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(qx::LocalizedString("service"), page->title());
  EXPECT_EQ(3, page->numberOfRowsInSection(*page->table(), 0));
  EXPECT_EQ(55, page->heightForRowAtIndexPath(*page->table(), IndexPath(0, 0)));
  page->phoneBtnPressed();
  // Guards the back() below, which must not be called on an empty list.
  ASSERT_FALSE(Application::shared().openedURLs().empty());
  EXPECT_EQ("tel://" + QXServiceViewController::Hotline(), Application::shared().openedURLs().back());
}

}  // namespace

namespace {

TEST(IntroPageScreen, ShowsItsOwnPlainViewWithoutTheBar) {
  auto page = qx::ui::ViewController::make<MyPageView>(3);
  EXPECT_EQ(3, page->pageNumber());
  qx::ui::View* shown = page->view();
  // The controller's view is myView itself, with no container around it.
  EXPECT_EQ(page->myView.get(), shown);
  EXPECT_EQ(nullptr, page->titleLabel) << "the base screen's bar set-up does not run";
}

}  // namespace

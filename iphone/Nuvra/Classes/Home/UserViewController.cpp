// UserViewController: the form is built once per view load. The password never goes to
// the user defaults: a value an older build left there is moved into the keychain on the
// next prefill, and stays where it is until the keychain has taken it. A sign-in whose
// password the keychain would not remember or forget says so.
#include "iphone/Nuvra/Classes/Home/UserViewController.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Classes/Home/ZezizeTabbarViewController.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/userdefaults.h"
#include "platform/keychain/keychain.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

std::shared_ptr<Label> RowLabel(const Rect& frame, const std::string& text, double size,
                                TextAlignment align) {
  auto l = View::make<Label>(frame);
  l->setText(text);
  l->setFont(Font::systemFont(size));
  l->setTextColor(Color::whiteColor());
  l->setTextAlignment(align);
  l->setBackgroundColor(Color::clear());
  return l;
}

}  // namespace

// The first value is the panel's top as set in layoutLoginView; the other two are that top less 80
// and less 165, so 95 and 10. If the panel's resting place changes, these have to change with it.
UserViewController::UserViewController() : shift_(175, 175 - 80, 175 - 165) {}

// The controls hold this object as their delegate and are shared, so they could outlive it. They
// are null when the form was never built, hence the checks.
UserViewController::~UserViewController() {
  if (accountText_) accountText_->setDelegate(nullptr);
  if (passwordsText_) passwordsText_->setDelegate(nullptr);
  if (checkBox_) checkBox_->setDelegate(nullptr);
  if (acitivityView_) acitivityView_->stopAnimating();
}

void UserViewController::viewDidLoad() {
  KVBaseViewController::viewDidLoad();
  layoutDefaultView();
  // A fresh view has no form in it yet; clearing the flag makes the next viewDidAppear build one.
  isLoaded_ = false;
}

void UserViewController::layoutDefaultView() {
  auto top = View::make<ImageView>(Rect(0, 0, 320, 175));
  top->setImage(kvtheme::Image("user-index-bg.png"));
  view()->addSubview(top);
}

void UserViewController::viewDidAppear(bool animated) {
  KVBaseViewController::viewDidAppear(animated);
  // The form has to be built first, because panel_ is null until layoutLoginView has made it.
  layoutLoginView();
  shift_.start(panel_);
}

void UserViewController::viewDidDisappear(bool animated) {
  KVBaseViewController::viewDidDisappear(animated);
  shift_.stop();
}

// Builds the form on the first appearance after a view load and returns at once on later ones, so
// typed text survives leaving the screen and coming back.
void UserViewController::layoutLoginView() {
  if (isLoaded_) return;
  // A button as large as the view, placed at index 0 beneath everything else, catches taps on free
  // space and closes the keyboard.
  auto behind = std::make_shared<Button>(view()->bounds(), ButtonType::Custom);
  behind->addTarget(this, TouchUpInside, [this](Control&) { hideKeyboard(); });
  view()->insertSubview(behind, 0);

  panel_ = View::make<View>(Rect(0, 175, 320, 193));
  panel_->setBackgroundColor(Color::rgb255(83, 176, 255));
  panel_->setOpaque(true);
  // The panel covers the button behind it, so it needs its own. It is added before the fields so
  // that they lie above it and still get their taps.
  auto panelButton = std::make_shared<Button>(panel_->bounds(), ButtonType::Custom);
  panelButton->addTarget(this, TouchUpInside, [this](Control&) { hideKeyboard(); });
  panel_->addSubview(panelButton);

  // y walks down the panel: the account row at 25, the password row at 65, the check box at 95 and
  // the login button at 135. The button ends at 162, inside the panel's height of 193.
  double y = 25;
  panel_->addSubview(RowLabel(Rect(40, y + 5, 70, 22), "机构名:", 18, TextAlignment::Right));
  panel_->addSubview(View::make<ImageView>(kvtheme::Image("input-bg.png")));
  // The frame goes to whichever subview was added last, so this line must directly follow the
  // adding of the picture.
  panel_->subviews().back()->setFrame(Rect(115, y, 130, 33));
  accountText_ = View::make<TextField>(Rect(120, y, 125, 33));
  accountText_->setPlaceholder(kPlaceholder);
  accountText_->setDelegate(this);
  panel_->addSubview(accountText_);

  y += 40;
  panel_->addSubview(RowLabel(Rect(40, y + 5, 70, 22), "密  码:", 18, TextAlignment::Right));
  panel_->addSubview(View::make<ImageView>(kvtheme::Image("input-bg.png")));
  panel_->subviews().back()->setFrame(Rect(115, y, 130, 33));
  passwordsText_ = View::make<TextField>(Rect(120, y, 125, 33));
  passwordsText_->setSecureTextEntry(true);
  passwordsText_->setDelegate(this);
  panel_->addSubview(passwordsText_);

  y += 30;
  checkBox_ = std::make_shared<QCheckBox>(this);
  checkBox_->setFrame(Rect(115, y, 40, 40));
  panel_->addSubview(checkBox_);
  panel_->addSubview(RowLabel(Rect(135, y + 10, 150, 22), "是否记住密码?", 16, TextAlignment::Left));

  y += 40;
  loginButton_ = std::make_shared<Button>(Rect(130, y, 50, 27), ButtonType::Custom);
  loginButton_->setBackgroundImage(kvtheme::Image("nav-button-login-blue.png"));
  loginButton_->setBackgroundColor(Color::clear());
  loginButton_->addTarget(this, TouchUpInside, [this](Control&) { handleLogin(); });
  panel_->addSubview(loginButton_);
  view()->addSubview(panel_);

  // Prefill.
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  qx::Keychain& keychain = qx::Keychain::Default();
  std::string password;
  bool legacy = false;  // the older clear password, not yet taken by the keychain
  if (defaults.Has(kLegacyPasswordKey)) {
    password = defaults.GetString(kLegacyPasswordKey);
    // The clear copy is deleted only after the keychain has accepted the password; in the other
    // order a refusal would lose it.
    if (keychain.Set(kPasswordService, kPasswordAccount, password) == qx::Keychain::kOk) {
      defaults.Remove(kLegacyPasswordKey);
      defaults.Synchronize();
    } else {
      legacy = true;
    }
  }
  bool found = false;
  if (defaults.Has(kAccountKey)) {
    accountText_->setText(defaults.GetString(kAccountKey));
    found = true;
  }
  // While legacy is set, the keychain is not asked, so an entry it may already hold cannot replace
  // the value just read from the defaults. After a successful move, Get reads back what was stored
  // a moment ago.
  if (legacy || keychain.Get(kPasswordService, kPasswordAccount, &password) == qx::Keychain::kOk) {
    passwordsText_->setText(password);
    found = true;
  }
  // Either remembered value ticks the box. Left unticked, the next successful sign-in would erase
  // both.
  if (found) checkBox_->setChecked(true);

  acitivityView_ = View::make<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
  acitivityView_->setFrame(Rect(0, 0, view()->bounds().width(), view()->bounds().height() - 190));
  acitivityView_->setHidden(true);
  view()->addSubview(acitivityView_);
  layoutFootView();
  isLoaded_ = true;
}

// Clears the hint only while it is still the standard one; textFieldDidEndEditing puts it back if
// the account was left empty. Editing is never refused.
bool UserViewController::textFieldShouldBeginEditing(TextField& tf) {
  if (&tf == accountText_.get() && tf.placeholder() == kPlaceholder) tf.setPlaceholder("");
  return true;
}

void UserViewController::textFieldDidEndEditing(TextField& tf) {
  if (&tf == accountText_.get() && tf.text().empty()) tf.setPlaceholder(kPlaceholder);
}

// Return in the account field moves on to the password, but only once something has been typed. In
// the password field it sends the login button's own action, so both ways end in handleLogin.
bool UserViewController::textFieldShouldReturn(TextField& tf) {
  if (&tf == accountText_.get()) {
    if (!tf.text().empty()) passwordsText_->becomeFirstResponder();
  } else if (&tf == passwordsText_.get()) {
    loginButton_->sendActions(TouchUpInside);
  }
  return true;
}

void UserViewController::hideKeyboard() {
  if (Window* w = view()->window()) w->endEditing(true);
}

void UserViewController::baseBackButton() {
  if (NavigationController* nav = navigationController()) nav->popToRootViewController(true);
}

void UserViewController::handleLogin() {
  // The button stays disabled from nvritUserLogin until loginEnded, so this stops a second sign-in
  // while one is running.
  if (!loginButton_->isEnabled()) return;
  if (accountText_->text().empty() || passwordsText_->text().empty()) {
    showAlert("机构名或密码不为空");
    return;
  }
  hideKeyboard();
  acitivityView_->setHidden(false);
  acitivityView_->startAnimating();
  nvritUserLogin();
}

void UserViewController::nvritUserLogin() {
  loginButton_->setEnabled(false);
  // The texts are copied on the main thread, because the worker must not touch the fields, and so
  // that what is stored later is what was actually sent.
  const std::string account = accountText_->text();
  const std::string password = passwordsText_->text();
  // The form is held until its answer has been handled, and let go on the main loop only.
  auto self = std::static_pointer_cast<UserViewController>(shared_from_this());
  // The lambda is mutable so that self can really be moved into the main-loop task. From a const
  // capture std::move would only copy, leaving the worker a reference that might be the last one
  // and destroy the form off the main thread.
  qx::dispatch::Async(qx::dispatch::GlobalQueue(), [self = std::move(self), account, password]() mutable {
    NUvraplatUser user = NUvraplatUser::initWithUsername(account, password, false);
    const bool ok = NuvraPlatform::sharePlatform()->login(&user);
    qx::dispatch::AsyncMain([self = std::move(self), ok, account, password] {
      self->loginEnded(ok, account, password);
    });
  });
}

// Runs on the main loop. The button and the indicator are reset before the result is looked at, so
// a failed sign-in can be tried again. The check box is read now, not when the sign-in began, and
// a failure leaves the remembered values untouched.
void UserViewController::loginEnded(bool ok, const std::string& account,
                                    const std::string& password) {
  loginButton_->setEnabled(true);
  acitivityView_->stopAnimating();
  acitivityView_->setHidden(true);
  if (!ok) {
    showAlert("登录失败！");
    return;
  }
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  qx::Keychain& keychain = qx::Keychain::Default();
  // Holds the message for a keychain refusal. It does not stop the sign-in: the tab bar is still
  // opened and the message comes last.
  const char* refused = nullptr;
  if (checkBox_->checked()) {
    defaults.SetString(kAccountKey, account);
    if (keychain.Set(kPasswordService, kPasswordAccount, password) != qx::Keychain::kOk) refused = kNotRemembered;
  } else {
    defaults.Remove(kAccountKey);
    const int r = keychain.Remove(kPasswordService, kPasswordAccount);
    // kNotFound counts as success, since there was no remembered password to forget.
    if (r != qx::Keychain::kOk && r != qx::Keychain::kNotFound) refused = kNotForgotten;
  }
  // An older clear copy is forgotten whenever asked, and given up for a remembered password
  // only once the keychain holds that.
  if (!checkBox_->checked() || !refused) defaults.Remove(kLegacyPasswordKey);
  defaults.Synchronize();
  auto tabbar = ViewController::make<ZezizeTabbarViewController>();
  tabbar->setTitle("澜川书苑");
  if (NavigationController* nav = navigationController()) nav->pushViewController(tabbar, true);
  if (refused) showAlert(refused);
}

void UserViewController::showAlert(const std::string& message) {
  AlertView::create("提示", message, "知道了")->show();
}

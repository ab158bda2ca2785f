// The log-in screen keeps one process-wide state number that every return to it sets (through
// the "loginstate" notice) and every appearance acts on:
//   0 saved account shown, auto log-in   1 fields cleared after the intro
//   2 user name kept, password cleared   3 left as it is   4 SMS row, certificate dropped
// The SMS countdown is a repeating one-second timer; the code button's tag is the seconds left.
#include "iphone/Classes/QXLoginControl.h"

#include <cairo.h>

#include <cstdlib>

#include "iphone/Classes/CheckBoxButton.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXAppShell.h"
#include "iphone/Classes/QXMailViewController.h"
#include "iphone/Classes/QXServiceViewController.h"
#include "libs/business_model/account/qxgeneral.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Builds the log-in form, decides whether an SMS code is needed and hands the entered data to a
// loading screen made by the app shell. viewDidLoad picks the first state, viewWillAppear may
// replace it when the app version has changed, and viewDidAppear acts on it, so a state set while
// another screen is on top takes effect on return. The code button's enabled flag doubles as the
// sign of a running countdown: btnGetSms clears it and timeover sets it. The timer, the notice
// handler and the SMS callback reach the screen through raw pointers, so their set-up and the
// destructor have to stay in step.
int g_loginstate = 0;

const Color kLoginGrey = Color::rgba(0.6, 0.6, 0.6, 1);

// Cuts ASCII blanks at both ends and leaves inner ones; a string of blanks alone gives "".
std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// The field icons come from the bundle; a bundle without them still shows what each field is
// for: a person before the user name, a padlock before the password (22 points, drawn at 2x).
ImagePtr FieldIcon(const std::string& name) {
  if (ImagePtr image = Image::named(name)) return image;
  const bool person = name.rfind("loginmy", 0) == 0;
  // The last letter picks the colour, "loginmy_p" red and "loginmy_n" grey. The name must not be
  // empty, because back() is called on it.
  const bool pressed = name.back() == 'p';
  const Color c = pressed ? Color::rgba(200 / 255.0, 20 / 255.0, 46 / 255.0, 1) : kLoginGrey;
  const double scale = 2, pi = 3.14159265358979;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 44, 44);
  // Cairo reports failure through an error surface, not a null pointer, and that surface has to be
  // destroyed as well.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  // With this scale the drawing below uses points: 44 pixels at 2x make the 22-point square of the
  // icon views.
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), c.a());
  cairo_set_line_width(cr, 1.6);
  if (person) {
    cairo_arc(cr, 11, 7.5, 4.2, 0, 2 * pi);
    cairo_stroke(cr);
    // The shoulders. With y pointing down, pi to 2 pi is the upper half circle, from x 3.5 to 18.5
    // with its top at 12.5; closing the path draws the base line.
    cairo_arc(cr, 11, 20, 7.5, pi, 2 * pi);
    cairo_close_path(cr);
    cairo_stroke(cr);
  } else {
    // The arc of the shackle runs from (6.5, 9) to (15.5, 9), so the right leg continues from its
    // end while the left leg needs a move_to of its own.
    cairo_arc(cr, 11, 9, 4.5, pi, 2 * pi);
    cairo_line_to(cr, 15.5, 11);
    cairo_move_to(cr, 6.5, 11);
    cairo_line_to(cr, 6.5, 9);
    cairo_stroke(cr);
    cairo_rectangle(cr, 4.5, 11, 13, 9);
    cairo_stroke(cr);
    cairo_arc(cr, 11, 15.5, 1.3, 0, 2 * pi);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  // The context gives up its reference first; the surface is then passed on to the image and,
  // unlike in the failure path, not destroyed here.
  return Image::adoptSurface(s, scale);
}

}  // namespace

// ---- UICusTextField

UICusTextField::UICusTextField(const Rect& frame) : TextField(frame) {
  // An empty strip 50 points wide keeps the text clear of the icon, which covers 12 to 34. With
  // interaction off, the strip takes no touches itself.
  auto spacer = View::make<View>(Rect(0, 0, 50, frame.size.height));
  spacer->setUserInteractionEnabled(false);
  spacer->setBackgroundColor(Color::clear());
  setLeftView(spacer);
  setLeftViewMode(TextFieldViewMode::Always);
}

// ---- QXsmsListener

void QXsmsListener::OnSMSCode(void* userData, int result) {
  auto* screen = static_cast<QXLoginControl*>(userData);
  if (result == RESULT_OK || !screen) return;  // the countdown goes on
  // Codes other than -10 and -28 share one text. timeover then frees the button at once, so a
  // failed request does not cost the user the full wait.
  const char* key = result == -10 ? "userorpasserror" : result == -28 ? "nobingdingphone" : "wrongsmscode";
  tool::ShowAlert(qx::LocalizedString(key));
  screen->timeover();
}

// ---- QXLoginControl

int QXLoginControl::loginState() { return g_loginstate; }
// The value is process-wide and can be set before a screen exists, but viewDidLoad of a new screen
// overwrites it.
void QXLoginControl::setLoginState(int state) { g_loginstate = state; }

QXLoginControl::QXLoginControl() = default;

QXLoginControl::~QXLoginControl() {
  // The timer's closure captures this, so a timer left running would call into a destroyed screen;
  // the same holds for the observer below.
  if (tmSms_) qx::RunLoop::Main().CancelTimer(tmSms_);
  qx::NotificationCenter::Default().RemoveObserver(this);
  // The intro view may still be held by its superview, so it must not keep a pointer to this
  // screen.
  if (intro_) intro_->setDelegate(nullptr);
  m_pLogin.reset();  // before its listener
}

double QXLoginControl::W() const { return Device::isPad() ? 1024 : 320; }
double QXLoginControl::H() const { return Device::isPad() ? 768 : Screen::bounds().size.height; }

void QXLoginControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  // A stored user name starts in state 0, where auto log-in may run; without one the screen starts
  // in state 2.
  g_loginstate = std::string(QXSettings::GetInstance()->GetUserName()).empty() ? 2 : 0;
  bulidUI();
  qx::NotificationCenter::Default().AddObserver(this, "loginstate", [](const qx::Notification& n) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "backLoginState");
    auto it = n.userInfo.find("name");
    // The notice carries the state as text. It is only stored here, and viewDidAppear acts on it
    // later. A notice without "name" changes nothing, and text that is not a number becomes 0.
    if (it != n.userInfo.end()) g_loginstate = std::atoi(it->second.c_str());
  });
}

void QXLoginControl::bulidUI() {
  const double w = W(), h = H();
  const double v = view()->bounds().size.width;
  ImagePtr editbk = Image::named("editbk");
  const double e = editbk ? editbk->size().height : 45;

  // A clear button over the whole screen. It goes into scrollView before the other controls and so
  // lies beneath them: a tap that hits none of them hides the keyboard.
  auto hide = std::make_shared<Button>(Rect(0, 0, w, h), ButtonType::Custom);
  hide->setBackgroundColor(Color::clear());
  hide->addTarget(this, TouchUpInside, [this](Control&) { hideKeyboard(); });
  auto background = View::make<ImageView>(Rect(0, 0, w, h));
  background->setImage(Image::named("loginbg"));
  background->setBackgroundColor(Color::rgb255(242, 242, 242));
  view()->addSubview(background);

  // The listener comes first because QXLogin is given a raw pointer to it. Both are kept if they
  // already exist.
  if (!m_pListener) m_pListener = std::make_unique<QXsmsListener>();
  if (!m_pLogin) m_pLogin = std::make_unique<QXLogin>(m_pListener.get());
  // OnSMSCode casts its user data back to QXLoginControl, so this has to be the screen itself.
  m_pLogin->SetUserData(this);

  const double y0 = h < 568 ? 50 : 70;
  ImagePtr logo = Image::named("syslog_2");
  Size ls = logo ? logo->size() : Size(120, 40);
  if (!imageViewlog) imageViewlog = View::make<ImageView>();
  imageViewlog->setImage(logo);
  imageViewlog->setFrame(Rect((w - ls.width) / 2, y0, ls.width, ls.height));

  auto styleField = [&](TextField& f, const char* placeholder) {
    f.setBorderStyle(TextBorderStyle::None);
    f.setTextColor(Color::black());
    f.setFont(Font::systemFont(14));
    f.setPlaceholder(qx::LocalizedString(placeholder));
    f.setBackgroundColor(editbk ? Color::pattern(editbk) : Color::whiteColor());
    f.setDelegate(this);
  };
  if (!textFieldEid) textFieldEid = View::make<UICusTextField>(Rect(20, y0 + ls.height + 45, v - 40, e));
  styleField(*textFieldEid, "enterpriseid");
  textFieldEid->setTag(1001);
  // The field is hidden but still needed: btnLogin takes the enterprise id from it and refuses an
  // empty one.
  textFieldEid->setHidden(true);
  textFieldEid->setText(QXSettings::GetInstance()->GetCustomer());
  textFieldEid->setText(EnterpriseId());

  const double y1 = y0 + ls.height + 45 - (h < 568 ? 15 : 0);
  // updateView measures its offsets from this frame, so it has to be set before that call at the
  // end.
  loginFrame = Rect(20, y1, v - 40, e);
  usernameicon = View::make<ImageView>(Rect(12, 11.5, 22, 22));
  usernameicon->setImage(FieldIcon("loginmy_n"));
  textFieldUserName = View::make<UICusTextField>(loginFrame);
  styleField(*textFieldUserName, "username");
  textFieldUserName->setText("");
  textFieldUserName->setReturnKeyType(ReturnKeyType::Next);
  textFieldUserName->setClearButtonMode(TextFieldViewMode::WhileEditing);
  // textFieldShouldReturn goes by these tags: 1001 moves on to the password, 1002 logs in.
  textFieldUserName->setTag(1001);

  passwdicon = View::make<ImageView>(Rect(12, 11.5, 22, 22));
  passwdicon->setImage(FieldIcon("loginpass_n"));
  textFieldPasswd = View::make<UICusTextField>(Rect(20, y1 + 45, v - 40, e));
  styleField(*textFieldPasswd, "password");
  textFieldPasswd->setReturnKeyType(ReturnKeyType::Go);
  textFieldPasswd->setSecureTextEntry(true);
  textFieldPasswd->setClearButtonMode(TextFieldViewMode::WhileEditing);
  textFieldPasswd->setTag(1002);

  m_pSmsCodeView = View::make<ImageView>(Rect(20, y1 + 90, v - 40, e));
  m_pSmsCodeView->setImage(editbk);
  // The code field and its button lie inside this image view, so it has to let touches through to
  // them.
  m_pSmsCodeView->setUserInteractionEnabled(true);
  m_pSmsCodeView->setBackgroundColor(editbk ? Color::clear() : Color::whiteColor());
  textFieldSmsNum = View::make<TextField>(Rect(20, 0, 110, 45));
  textFieldSmsNum->setBorderStyle(TextBorderStyle::None);
  textFieldSmsNum->setTextColor(Color::black());
  textFieldSmsNum->setFont(Font::systemFont(14));
  textFieldSmsNum->setPlaceholder(qx::LocalizedString("smscode"));
  textFieldSmsNum->setKeyboardType(KeyboardType::NumberPad);
  textFieldSmsNum->setReturnKeyType(ReturnKeyType::Go);
  textFieldSmsNum->setClearButtonMode(TextFieldViewMode::WhileEditing);
  textFieldSmsNum->setTag(1004);
  textFieldSmsNum->setDelegate(this);
  btnSms = std::make_shared<Button>(Rect(141, 4, 138, 36), ButtonType::Custom);
  btnSms->setTitle(qx::LocalizedString("getsmscode"), StateNormal);
  btnSms->titleLabel()->setFont(Font::systemFont(14));
  btnSms->setTitleColor(Color::black(), StateNormal);
  btnSms->setTitleColor(kLoginGrey, StateDisabled);
  btnSms->addTarget(this, TouchUpInside, [this](Control&) { btnGetSms(); });
  auto sep = View::make<ImageView>(Rect(140, 4, 1, 36));
  sep->setImage(Image::named("sms_sep"));
  sep->setBackgroundColor(Color::lightGray());
  m_pSmsCodeView->addSubview(textFieldSmsNum);
  m_pSmsCodeView->addSubview(btnSms);
  m_pSmsCodeView->addSubview(sep);

  loginButton = std::make_shared<Button>(Rect(20, y1 + 157, v - 40, 40), ButtonType::Custom);
  loginButton->addTarget(this, TouchUpInside, [this](Control&) { btnLogin(); });
  loginButton->setTag(1);
  loginButton->setBackgroundImage(Image::named("Loginbtn_n"), StateNormal);
  loginButton->setBackgroundImage(Image::named("Loginbtn_p"), StateHighlighted);
  loginButton->setBackgroundColor(Color::rgba(200 / 255.0, 20 / 255.0, 46 / 255.0, 1));
  for (unsigned s : {StateNormal, StateHighlighted, StateSelected})
    loginButton->setTitle(qx::LocalizedString("login"), s);
  loginButton->setTitleColor(Color::whiteColor(), StateNormal);

  mySwitch = std::make_shared<CheckBoxButton>(Rect(20, y1 + 219, 100, 30));
  mySwitch->setTitle(qx::LocalizedString("autologin"));
  mySwitch->setColor(kLoginGrey);
  mySwitch->setCheck(m_pLogin->GetAutoLogin() != 0);

  scrollView = View::make<View>(Rect(0, 0, w, h));
  scrollView->setBackgroundColor(Color::clear());
  scrollView->addSubview(hide);

  auto findPwd = std::make_shared<Button>(Rect(w - 82, y1 + 219, 60, 30), ButtonType::Custom);
  findPwd->setTitle(qx::LocalizedString("findpwd"), StateNormal);
  findPwd->setTitleColor(kLoginGrey, StateNormal);
  findPwd->titleLabel()->setFont(Font::systemFont(14));
  findPwd->addTarget(this, TouchUpInside, [this](Control&) { findPasswordPressed(); });

  // The service button is shown: the contacts page is the one help before signing in. It is
  // the only control at the foot of the screen, so it sits on the middle line.
  auto service = std::make_shared<Button>(Rect(0, 0, 60, 30), ButtonType::Custom);
  service->setCenter(Point(w / 2, h - 40));
  service->setTitle(qx::LocalizedString("service"), StateNormal);
  service->setTitleColor(kLoginGrey, StateNormal);
  service->titleLabel()->setFont(Font::systemFont(14));
  service->addTarget(this, TouchUpInside, [this](Control&) { serviceBtnPressed(); });

  scrollView->addSubview(imageViewlog);
  if (imageViewSlogan) scrollView->addSubview(imageViewSlogan);
  scrollView->addSubview(textFieldEid);
  scrollView->addSubview(textFieldUserName);
  scrollView->addSubview(textFieldPasswd);
  scrollView->addSubview(m_pSmsCodeView);
  scrollView->addSubview(loginButton);
  scrollView->addSubview(mySwitch);
  scrollView->addSubview(findPwd);
  scrollView->addSubview(service);
  textFieldUserName->addSubview(usernameicon);
  textFieldPasswd->addSubview(passwdicon);
  view()->addSubview(scrollView);

  // Comes last because it moves and hides views created above. The saved user name decides whether
  // the form starts with the SMS row.
  updateView(m_pLogin->GetUserName());
}

void QXLoginControl::updateView(const std::string& userName) {
  // The row is needed only while code checking is on and isFirstLogin holds for this name; without
  // m_pLogin it stays hidden.
  bool sms = QXGeneral().VerifyCodeEnabled() && m_pLogin && m_pLogin->isFirstLogin(userName.c_str());
  m_pSmsCodeView->setHidden(!sms);
  // Offsets below loginFrame for name, password and button. With the SMS row they are 0, 45 and
  // 157, which leaves room for the row at 90. Without it the fields drop to 20 and 65 and the
  // button rises to 135 to close the gap.
  const double dy[3] = {sms ? 0.0 : 20.0, sms ? 45.0 : 65.0, sms ? 157.0 : 135.0};
  View* views[3] = {textFieldUserName.get(), textFieldPasswd.get(), loginButton.get()};
  for (int i = 0; i < 3; ++i) {
    Rect r = loginFrame;
    r.origin.y += dy[i];
    views[i]->setFrame(r);
  }
}

void QXLoginControl::viewWillAppear(bool animated) {
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  std::string version = QuorbelShortVersionString();
  // A first start and each change of version show the intro; the test is for inequality, so an
  // older version counts too. The version is stored at once, so quitting during the intro does not
  // bring it back. State 1 replaces the one from viewDidLoad, which keeps auto log-in from running
  // behind the intro.
  if (!defaults.Has("versions") || defaults.GetString("versions") != version) {
    showIntroWithCrossDissolve();
    g_loginstate = 1;
    defaults.SetString("versions", version);
    defaults.Synchronize();
  }
  QXViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true);
}

void QXLoginControl::viewDidAppear(bool animated) {
  QXViewController::viewDidAppear(animated);
  // The state is not reset after use, so an appearance without a new notice repeats the same case.
  switch (g_loginstate) {
    case 0:
      if (m_pLogin) {
        textFieldUserName->setText(m_pLogin->GetUserName());
        std::string name = m_pLogin->GetUserName(), pass = m_pLogin->GetPassWord();
        // Auto log-in needs a ticked box and both a saved name and a saved password. Because state
        // 0 is acted on again at each return, bFindPwdBack has to block it after a visit to the
        // password page.
        if (!bFindPwdBack && mySwitch->Check() && isViewLoaded() && !name.empty() && !pass.empty()) {
          textFieldPasswd->setText(pass);
          btnLogin();
        }
      }
      break;
    case 1:
      textFieldUserName->setText("");
      textFieldPasswd->setText("");
      textFieldSmsNum->setText("");
      break;
    case 2:
      textFieldUserName->setText(QXSettings::GetInstance()->GetUserName());
      textFieldSmsNum->setText("");
      // btnLogin copies this flag into its request, so it is cleared before the user tries again.
      bIsPush = false;
      textFieldPasswd->setText("");
      // A disabled button means the countdown is still running. Ending it also unlocks the user
      // name field, which btnGetSms had locked.
      if (!btnSms->isEnabled()) timeover();
      updateView(textFieldUserName->text());
      textFieldPasswd->becomeFirstResponder();
      break;
    case 4:
      if (!btnSms->isEnabled()) timeover();
      QXSettings::GetInstance()->setCer("");
      QXSettings::GetInstance()->Save();
      updateView(textFieldUserName->text());
      textFieldSmsNum->becomeFirstResponder();
      break;
    default:
      break;
  }
}

void QXLoginControl::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  textFieldUserName->resignFirstResponder();
  textFieldPasswd->resignFirstResponder();
  textFieldEid->resignFirstResponder();
}

void QXLoginControl::showIntroWithCrossDissolve() {
  std::vector<IntroPage> pages;
  for (const char* name : {"intro_learn", "intro_news", "intro_qa", "intro_exam", "intro_lab",
                           "intro_survey"})
    pages.push_back({name, qx::LocalizedString(name)});
  // An earlier intro loses its delegate before it is replaced, so it cannot report to this screen
  // beside the new one.
  if (intro_) intro_->setDelegate(nullptr);
  intro_ = View::make<IntroView>(view()->bounds(), pages);
  intro_->setLastPageHint(qx::LocalizedString("intro_start"));
  intro_->setDelegate(this);
  intro_->showInView(view(), 0);
}

// The name and password travel with the request for a code, so both must be filled in first. If
// RequestSMSCode returns false, the form stays as it is; the countdown starts only after it has
// accepted the request, and OnSMSCode cuts it short on a later failure.
void QXLoginControl::btnGetSms() {
  if (textFieldUserName->text().empty()) {
    tool::ShowAlert("用户名不能为空");
    return;
  }
  if (textFieldPasswd->text().empty()) {
    tool::ShowAlert("密码不能为空");
    return;
  }
  if (!m_pLogin) return;
  if (!m_pLogin->RequestSMSCode(textFieldUserName->text().c_str(), EnterpriseId().c_str(),
                                textFieldPasswd->text().c_str(), "", "loginbind"))
    return;
  textFieldSmsNum->setText("");
  btnSms->setEnabled(false);
  btnSms->setTag(kSmsSeconds);
  // The name is locked during the countdown, so the code that arrives still belongs to the name on
  // screen.
  textFieldUserName->setEnabled(false);
  btnSms->setTitle(qx::LocalizedString("getsmscode") + "(" + std::to_string(kSmsSeconds) + ")",
                   StateDisabled);
  // Two timers at once would both lower the button's tag and halve the wait.
  if (tmSms_) qx::RunLoop::Main().CancelTimer(tmSms_);
  tmSms_ = qx::RunLoop::Main().AddTimer(1.0, [this] { onTimer(); }, 1.0);
}

// From a tag of 3 the title would show (3), (2) and (1), one second each; at 0 timeover runs
// instead, so a zero is not shown.
void QXLoginControl::onTimer() {
  btnSms->setTag(btnSms->tag() - 1);
  if (btnSms->tag() > 0) {
    btnSms->setTitle(qx::LocalizedString("getsmscode") + "(" + std::to_string(btnSms->tag()) + ")",
                     StateDisabled);
  } else {
    timeover();
  }
}

// The common end of the countdown: at zero, on a failed request, and from states 2 and 4. The id
// goes back to 0, which stands for no timer, so that btnGetSms and the destructor do not cancel an
// old one.
void QXLoginControl::timeover() {
  if (tmSms_) qx::RunLoop::Main().CancelTimer(tmSms_);
  tmSms_ = 0;
  btnSms->setEnabled(true);
  textFieldUserName->setEnabled(true);
  btnSms->setTitle(qx::LocalizedString("getsmscode"), StateNormal);
}

// Reached from the button, from Return in the password field and from auto log-in. The checks stop
// at the first failure with one alert. No log-in request is sent from here: the filled
// QXLogInRequest goes to the loading screen, which is then pushed.
void QXLoginControl::btnLogin() {
  hideKeyboard();
  if (textFieldEid->text().empty()) {
    tool::ShowAlert(qx::LocalizedString("enterpriseempty"));
    return;
  }
  if (textFieldUserName->text().empty() || textFieldPasswd->text().empty()) {
    tool::ShowAlert(qx::LocalizedString("userorpassempty"));
    return;
  }
  // Only the name is trimmed. Blanks can be part of a password, so that goes out as typed.
  std::string name = Trim(textFieldUserName->text());
  // The two tests that show the SMS row in updateView make its code compulsory here, now with the
  // trimmed name.
  if (m_pLogin && QXGeneral().VerifyCodeEnabled() && m_pLogin->isFirstLogin(name.c_str()) &&
      textFieldSmsNum->text().empty()) {
    tool::ShowAlert("验证码不能为空");
    return;
  }
  QXLogInRequest request;
  request.isPush = bIsPush;
  request.eid = textFieldEid->text();
  request.username = name;
  request.passwd = textFieldPasswd->text();
  request.checkAuto = mySwitch->Check();
  request.checkpass = mySwitch->Check();
  request.smsnum = textFieldSmsNum->text();
  // The loading chain belongs to the shell above the screens: without one nothing follows.
  QXAppShell* shell = QXAppShell::Shared();
  std::shared_ptr<ViewController> loading = shell ? shell->makeLoadingScreen(request) : nullptr;
  // Counts attempts that passed the checks, whether or not a loading screen follows.
  qx::analytics::Analytics::Shared().Event("Login");
  if (NavigationController* nav = navigationController())
    if (loading) nav->pushViewController(loading, false);
}

void QXLoginControl::hideKeyboard() {
  textFieldEid->resignFirstResponder();
  textFieldUserName->resignFirstResponder();
  textFieldPasswd->resignFirstResponder();
  textFieldSmsNum->resignFirstResponder();
  View* v = view();
  const double w = W(), h = H();
  // Slides the view back to the origin at full size, which undoes a shift made while the keyboard
  // was up. The size is captured by value, so the closure does not use this.
  View::animate(0.3, [v, w, h] { v->setFrame(Rect(0, 0, w, h)); });
}

bool QXLoginControl::textFieldShouldBeginEditing(TextField& tf) {
  if (&tf == textFieldUserName.get()) {
    usernameicon->setImage(FieldIcon("loginmy_p"));
  } else {
    passwdicon->setImage(FieldIcon("loginpass_p"));
  }
  return true;
}

bool QXLoginControl::shouldChangeCharactersInRange(TextField& tf, TextRange range,
                                                   const std::string& replacement) {
  // The resulting text counts, so a paste cannot carry a field past the limit.
  std::string result = ReplaceUtf16Range(tf.text(), range, replacement);
  // The length is in UTF-16 units, matching the range: an emoji outside the basic plane counts as
  // 2. A refused change leaves the old text whole, so a long paste is dropped and not cut to fit.
  return Utf16Length(result) <= kMaxFieldLength;
}

bool QXLoginControl::textFieldShouldReturn(TextField& tf) {
  if (tf.tag() == 1001) {
    textFieldPasswd->becomeFirstResponder();
  } else if (tf.tag() == 1002) {
    btnLogin();
  }
  return false;
}

void QXLoginControl::findPasswordPressed() {
  bFindPwdBack = true;  // no auto log-in when the user comes back
  NavigationController* nav = navigationController();
  if (!nav) return;
  // viewWillAppear hid the bar, and the pushed page needs it for its title and the way back. It is
  // hidden again on return.
  nav->setNavigationBarHidden(false);
  auto page = ViewController::make<QXMailViewController>();
  page->setTitle(qx::LocalizedString("findpwd"));
  nav->pushViewController(page, true);
}

// An unset or empty setting falls back to kDefaultEnterpriseId. btnGetSms asks for the id at each
// request, while btnLogin uses the text placed in the hidden field when the form was built.
std::string QXLoginControl::EnterpriseId() {
  std::string id = qx::UserDefaults::Standard().GetString(kEnterpriseKey);
  return id.empty() ? kDefaultEnterpriseId : id;
}

// bFindPwdBack is left alone here, so coming back from this page in state 0 can still start auto
// log-in.
void QXLoginControl::serviceBtnPressed() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  nav->setNavigationBarHidden(false);
  auto page = ViewController::make<QXServiceViewController>();
  page->setTitle(qx::LocalizedString("service"));
  nav->pushViewController(page, true);
}

// The retrieval screen follows the log-in screen's SMS pattern: the code button's tag holds the
// seconds left and a repeating one-second run-loop timer counts it down; only timeover gives
// the button back. The SMS code never reaches a log line.
#include "iphone/Classes/QXMailViewController.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXLoginControl.h"
#include "iphone/Classes/QXPasswdControl.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

const Color kCaptionGrey = Color::rgb255(116, 116, 116);

// Builds the fixed 80 by 20 label used as a field's left view. The spaces around the text in the
// callers' strings are the only padding, so they belong to the layout.
std::shared_ptr<Label> Caption(const std::string& text) {
  auto l = View::make<Label>(Rect(0, 0, 80, 20));
  l->setBackgroundColor(Color::clear());
  l->setText(text);
  l->setFont(Font::systemFont(14));
  l->setTextColor(kCaptionGrey);
  return l;
}

// Gives the three input fields their common look. The tag is more than a label: touchesBegan finds
// the fields by it, so a tag used here has to be in its list too.
void StyleField(TextField& f, TextFieldDelegate* delegate, int tag) {
  f.setBackgroundColor(Color::clear());
  f.setBorderStyle(TextBorderStyle::Line);  // stands in for the "editbk" frame
  f.setTag(tag);
  f.setDelegate(delegate);
  f.setClearButtonMode(TextFieldViewMode::WhileEditing);
  f.setTextColor(Color::black());
}

}  // namespace

// The inset is an empty left view kInset points wide, shown at all times so that the text does not
// shift when editing starts. It occupies the left view slot, so giving this field a caption as the
// other two have would replace the inset.
UICusSmsTextField::UICusSmsTextField(const Rect& frame) : TextField(frame) {
  auto spacer = View::make<View>(Rect(0, 0, kInset, frame.size.height));
  spacer->setUserInteractionEnabled(false);
  spacer->setBackgroundColor(Color::clear());
  setLeftView(spacer);
  setLeftViewMode(TextFieldViewMode::Always);
}

// The cast from void* is right only if the user data was set from a QXMailViewController pointer,
// as viewDidLoad does. The screen has several base classes, so a pointer to one of them could hold
// a different address.
void QXMailSmsListener::OnSMSCode(void* userData, int result) {
  auto* screen = static_cast<QXMailViewController*>(userData);
  if (result == RESULT_OK || !screen) return;  // the countdown goes on
  // Three results have their own text and every other failure shares the wrong-code message.
  switch (result) {
    case -10: tool::ShowAlert(qx::LocalizedString("userorpasserror")); break;
    case -28: tool::ShowAlert(qx::LocalizedString("nobingdingphone")); break;
    case -17: tool::ShowAlert("用户名或手机号码错误"); break;
    default: tool::ShowAlert(qx::LocalizedString("wrongsmscode")); break;
  }
  // A failure ends the countdown early, so the user can correct the input and ask again at once
  // instead of waiting out the rest of the 60 seconds.
  screen->timeover();
}

void QXMailResultListener::OnRequestFinish(void* userData, int result) {
  if (auto* screen = static_cast<QXMailViewController*>(userData)) screen->showResult(result);
}

QXMailViewController::QXMailViewController() = default;

QXMailViewController::~QXMailViewController() {
  // The timer's callback holds a plain pointer to this screen, so a tick after destruction would
  // use freed memory. An id of 0 means that no timer is running.
  if (tmSms_) qx::RunLoop::Main().CancelTimer(tmSms_);
  m_pLogin.reset();  // ends its request without an answer, before the listener goes
  m_pRetrievePass.reset();
}

// Read afresh for each SMS request, so a changed user default applies from the next one. An empty
// stored value counts as not set.
std::string QXMailViewController::EnterpriseId() {
  std::string id = qx::UserDefaults::Standard().GetString(kEnterpriseKey);
  return id.empty() ? kDefaultEnterpriseId : id;
}

// With the left edge at 20, these widths leave equal margins on screens 1024 and 320 points wide:
// 20 + 984 + 20 and 20 + 280 + 20.
double QXMailViewController::W() const { return Device::isPad() ? 984 : 280; }

void QXMailViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  // The listener is created first because QXLogin is handed a plain pointer to it. An existing
  // pair is kept if the view loads again.
  if (!m_pLogin) {
    m_pSmsListener = std::make_unique<QXMailSmsListener>();
    m_pLogin = std::make_unique<QXLogin>(m_pSmsListener.get());
  }
  m_pLogin->SetUserData(this);
  if (titleLabel) titleLabel->setText(navigationItem().title());
  view()->setBackgroundColor(Color::whiteColor());
  const double w = W();

  // The rows are stacked by each taking the previous one's lower edge as its top: the fields start
  // at 30, 75 and 120, and the next button at 165. Changing one height moves everything below it.
  mailTextField = View::make<TextField>(Rect(20, 30, w, 45));
  StyleField(*mailTextField, this, 1000);
  mailTextField->setLeftView(Caption("  汀岚序ID "));
  mailTextField->setLeftViewMode(TextFieldViewMode::Always);
  view()->addSubview(mailTextField);

  phoneTextField = View::make<TextField>(Rect(20, mailTextField->frame().maxY(), w, 45));
  StyleField(*phoneTextField, this, 1001);
  phoneTextField->setKeyboardType(KeyboardType::NumberPad);
  phoneTextField->setLeftView(Caption("  手机号 "));
  phoneTextField->setLeftViewMode(TextFieldViewMode::Always);
  view()->addSubview(phoneTextField);

  smsTextField = View::make<UICusSmsTextField>(Rect(20, phoneTextField->frame().maxY(), w, 45));
  StyleField(*smsTextField, this, 1003);
  smsTextField->setKeyboardType(KeyboardType::NumberPad);
  smsTextField->setPlaceholder("验证码");
  rightBtn = std::make_shared<Button>(Rect(0, 0, 110, 45), ButtonType::Custom);
  rightBtn->setBackgroundColor(Color::rgb255(200, 21, 45));
  rightBtn->setTitle("获取验证码", StateNormal);
  rightBtn->setTintColor(Color::whiteColor());
  rightBtn->titleLabel()->setFont(Font::systemFont(15));
  rightBtn->addTarget(this, TouchUpInside, [this](Control&) { btnGetSms(); });
  smsTextField->setRightView(rightBtn);
  smsTextField->setRightViewMode(TextFieldViewMode::Always);
  view()->addSubview(smsTextField);

  nextBtn = std::make_shared<Button>(Rect(20, smsTextField->frame().maxY(), w, 39), ButtonType::Custom);
  nextBtn->setBackgroundColor(Color::clear());
  nextBtn->setBackgroundImage(Image::named("Loginbtn_n"), StateNormal);
  nextBtn->setBackgroundImage(Image::named("Loginbtn_p"), StateHighlighted);
  // Without the image the button would be white text on a white view, so a solid fill takes its
  // place.
  if (!Image::named("Loginbtn_n")) nextBtn->setBackgroundColor(Color::rgb255(200, 20, 46));
  nextBtn->setTitle(qx::LocalizedString("nextstep"), StateNormal);
  nextBtn->setTitleColor(Color::whiteColor(), StateNormal);
  nextBtn->addTarget(this, TouchUpInside, [this](Control&) { nextBtnPressed(); });
  view()->addSubview(nextBtn);
}

// Only the keyboard is dismissed here. A running countdown goes on while the screen is covered and
// ends in timeover or in the destructor.
void QXMailViewController::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  touchesBegan();
}

// Ends editing in whichever field has the keyboard. The tags are those given in viewDidLoad, and a
// tag with no view is skipped.
void QXMailViewController::touchesBegan() {
  for (int tag : {1000, 1001, 1003})
    if (View* v = view()->viewWithTag(tag)) v->resignFirstResponder();
}

bool QXMailViewController::textFieldShouldClear(TextField& tf) {
  tf.setText("");
  return true;
}

bool QXMailViewController::textFieldShouldReturn(TextField& tf) {
  tf.resignFirstResponder();
  return true;
}

// Starts the countdown only once RequestSMSCode has accepted the request. An empty field or a
// refused request returns early and leaves the button enabled.
void QXMailViewController::btnGetSms() {
  if (mailTextField->text().empty()) {
    tool::ShowAlert("用户名不能为空");
    return;
  }
  if (phoneTextField->text().empty()) {
    tool::ShowAlert("手机号不能为空");
    return;
  }
  if (!m_pLogin) return;
  // QXLogin percent-encodes every value it sends.
  if (!m_pLogin->RequestSMSCode(mailTextField->text().c_str(), EnterpriseId().c_str(), "",
                                phoneTextField->text().c_str(), "findpwd"))
    return;
  // The button stays disabled for the whole countdown, which is why the remaining seconds are
  // written to its disabled title. The tag must be set before the first tick, since onTimer only
  // subtracts from it.
  rightBtn->setEnabled(false);
  rightBtn->setTag(kSmsSeconds);
  rightBtn->setTitle(qx::LocalizedString("getsmscode") + "(" + std::to_string(kSmsSeconds) + ")",
                     StateDisabled);
  // Two live timers would both lower the same tag and run the countdown at double speed.
  if (tmSms_) qx::RunLoop::Main().CancelTimer(tmSms_);
  tmSms_ = qx::RunLoop::Main().AddTimer(1.0, [this] { onTimer(); }, 1.0);
}

// The first tick takes the tag from 60 to 59 and shows 59; the sixtieth takes it to 0, which calls
// timeover instead of showing a zero.
void QXMailViewController::onTimer() {
  rightBtn->setTag(rightBtn->tag() - 1);
  if (rightBtn->tag() > 0)
    rightBtn->setTitle(
        qx::LocalizedString("getsmscode") + "(" + std::to_string(rightBtn->tag()) + ")",
        StateDisabled);
  else
    timeover();
}

// Reached both from the last tick and from a failed SMS answer, so it also has to work with no
// timer running. Clearing the id makes isCountingDown false; the tag keeps its old value until the
// next request sets it.
void QXMailViewController::timeover() {
  if (tmSms_) qx::RunLoop::Main().CancelTimer(tmSms_);
  tmSms_ = 0;
  rightBtn->setEnabled(true);
  mailTextField->setEnabled(true);
  phoneTextField->setEnabled(true);
  rightBtn->setTitle(qx::LocalizedString("getsmscode"), StateNormal);
}

// Checks the fields from top to bottom and stops at the first empty one, so the user sees one
// alert at a time and no request is sent.
void QXMailViewController::nextBtnPressed() {
  touchesBegan();
  if (mailTextField->text().empty()) {
    tool::ShowAlert("用户名不能为空");
    return;
  }
  if (phoneTextField->text().empty()) {
    tool::ShowAlert("手机号不能为空");
    return;
  }
  if (smsTextField->text().empty()) {
    tool::ShowAlert("验证码不能为空");
    return;
  }
  // Created on the first valid press and reused for later ones. The listener comes first because
  // the request object takes a plain pointer to it.
  if (!m_pRetrievePass) {
    m_pListener = std::make_unique<QXMailResultListener>();
    m_pRetrievePass = std::make_unique<QXRetrievePass>(m_pListener.get());
  }
  tool::ShowActivityIndicator(view());
  m_pRetrievePass->SetUserData(this);
  m_pRetrievePass->FindPWD(mailTextField->text().c_str(), phoneTextField->text().c_str(),
                           smsTextField->text().c_str());
}

// Takes down the indicator that nextBtnPressed put up before looking at the result, so failure and
// success both give the screen back.
void QXMailViewController::showResult(int result) {
  tool::DisimissActivityIndicator();
  if (result != RESULT_OK) {
    tool::ShowError(result);
    return;
  }
  // Refused, the settings keep the previous user's name, whose password the form would change.
  if (!QXSettings::GetInstance()->SetUserName(mailTextField->text().c_str())) {
    tool::ShowAlert("用户名过长或含有无效字符");
    return;
  }
  // The code and the recovery mode are set before the push, so the screen has them when its view
  // loads. The user name travels separately, through the settings saved just above.
  auto passwd = ViewController::make<QXPasswdControl>();
  passwd->setSmsnum(smsTextField->text());
  passwd->setTitle(qx::LocalizedString("menupwdchange"));
  passwd->setBIsFindPWD(true);
  if (NavigationController* nav = navigationController()) nav->pushViewController(passwd, true);
}

// ---- QXSuccessViewController

void QXSuccessViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(navigationItem().title());
  view()->setBackgroundColor(Color::whiteColor());
  const double w = Device::isPad() ? 984 : 280;
  // Creates one line of text and adds it straight to the view, so the order of the calls is also
  // the order of the subviews.
  auto label = [&](const Rect& r, const std::string& text, double size, const Color& c, bool centred) {
    auto l = View::make<Label>(r);
    l->setText(text);
    l->setFont(Font::systemFont(size));
    l->setTextColor(c);
    l->setBackgroundColor(Color::clear());
    if (centred) l->setTextAlignment(TextAlignment::Center);
    view()->addSubview(l);
  };
  label(Rect(20, 40, w, 20), "重置密码的激活邮件已发送到您的邮箱", 15, Color::black(), true);
  label(Rect(20, 70, w, 20), "(2小时内有效)", 14, kCaptionGrey, true);
  auto btn = std::make_shared<Button>(Rect(20, 120, w, 40), ButtonType::Custom);
  btn->setBackgroundImage(Image::named("introductionstart_n@2x"), StateNormal);
  btn->setBackgroundImage(Image::named("introductionstart_p@2x"), StateHighlighted);
  btn->setTitle(qx::LocalizedString("emailactivate"), StateNormal);
  btn->setTitleColor(Color::whiteColor(), StateNormal);
  btn->addTarget(this, TouchUpInside, [this](Control&) { goToMail(); });
  view()->addSubview(btn);
  // The address is copied into the label here, so setStrMail has to be called before the view
  // loads. goToMail reads the member again at the time of the tap.
  label(Rect(20, 170, w, 20), strMail_, 14, kCaptionGrey, false);
}

// After opening the page it goes back to the log-in screen if that is on the stack, dropping the
// recovery screens in between; otherwise it goes back a single screen.
void QXSuccessViewController::goToMail() {
  Application::shared().openURL(strMail_);
  NavigationController* nav = navigationController();
  if (!nav) return;
  for (const auto& vc : nav->viewControllers()) {
    if (dynamic_cast<QXLoginControl*>(vc.get())) {
      nav->popToViewController(vc.get(), true);
      // The pop changes the stack being walked, so the loop must not continue after it.
      return;
    }
  }
  nav->popViewController(true);
}

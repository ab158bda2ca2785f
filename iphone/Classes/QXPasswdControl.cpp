// The recovery road of the password form: the centre server takes the stored user name, the
// SMS code of the retrieval and the new password.
#include "iphone/Classes/QXPasswdControl.h"

#include "iphone/Classes/QXLoginControl.h"
#include "iphone/Classes/tool.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

QXPasswdControl::QXPasswdControl() = default;
QXPasswdControl::~QXPasswdControl() { reset_.reset(); }

void QXPasswdControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  const double w = Device::isPad() ? 984 : 280;
  auto field = [&](double y, const std::string& placeholder) {
    auto f = View::make<TextField>(Rect(20, y, w, 45));
    f->setSecureTextEntry(true);
    f->setBorderStyle(TextBorderStyle::Line);
    f->setPlaceholder(placeholder);
    view()->addSubview(f);
    return f;
  };
  newField = field(30, "新密码");
  confirmField = field(75, "确认新密码");
  okButton = std::make_shared<Button>(Rect(20, 130, w, 39), ButtonType::Custom);
  okButton->setBackgroundColor(Color::rgb255(200, 20, 46));
  okButton->setTitle(qx::LocalizedString("menupwdchange"), StateNormal);
  okButton->setTitleColor(Color::whiteColor(), StateNormal);
  okButton->addTarget(this, TouchUpInside, [this](Control&) { commit(); });
  view()->addSubview(okButton);
}

void QXPasswdControl::commit() {
  if (newField->text().empty()) {
    tool::ShowAlert("密码不能为空");
    return;
  }
  if (newField->text() != confirmField->text()) {
    tool::ShowAlert("两次输入的密码不一致");
    return;
  }
  if (!reset_) reset_ = std::make_unique<QXResetPassword>(this);
  reset_->SetUserData(this);
  tool::ShowActivityIndicator(view());
  const char* user = QXSettings::GetInstance()->GetUserName();
  if (bIsFindPWD_)
    reset_->ChangePWD(user, smsnum_.c_str(), newField->text().c_str());
  else
    reset_->Commit("", newField->text().c_str());
}

void QXPasswdControl::OnRequestFinish(void*, int result) {
  tool::DisimissActivityIndicator();
  if (result != 0) {
    tool::ShowError(result);
    return;
  }
  tool::ShowAlert("密码修改成功");
  NavigationController* nav = navigationController();
  if (!nav) return;
  for (const auto& vc : nav->viewControllers())
    if (dynamic_cast<QXLoginControl*>(vc.get())) {
      nav->popToViewController(vc.get(), true);
      return;
    }
  nav->popViewController(true);
}

// QXPasswdControl: the password-change form. Partial: the recovery road (new password set
// with the stored user name and an SMS code) and the settings its openers give; the change
// road comes with the settings screens.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/QXViewController.h"
#include "libs/business_model/account/qxaccount.h"
#include "libs/business_model/qxhandler.h"

namespace qx::ui { class TextField; }

class QXPasswdControl : public QXViewController, public IMSimpleResultListener {
 public:
  QXPasswdControl();
  ~QXPasswdControl() override;
  const char* className() const override { return "QXPasswdControl"; }
  void viewDidLoad() override;

  void setSmsnum(const std::string& code) { smsnum_ = code; }
  void setBIsFindPWD(bool findPwd) { bIsFindPWD_ = findPwd; }
  bool bIsFindPWD() const { return bIsFindPWD_; }
  const std::string& smsnum() const { return smsnum_; }

  /// Checks the two entries and sends the new password.
  void commit();
  void OnRequestFinish(void* userData, int result) override;

  std::shared_ptr<qx::ui::TextField> newField, confirmField;
  std::shared_ptr<qx::ui::Button> okButton;

 private:
  std::unique_ptr<QXResetPassword> reset_;
  std::string smsnum_;
  bool bIsFindPWD_ = false;
};

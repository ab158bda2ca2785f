// QXPasswdControl: the password form, on two roads. The change road (opened by the settings)
// takes the current password and the new one twice and sends the change; the recovery road
// (opened after a retrieval by SMS) takes the new password twice and sets it with the stored
// user name and the SMS code, then goes back to the log-in screen. Main thread only; no field
// content is ever logged.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/account/qxaccount.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"

namespace qx::ui { class Button; class ScrollView; }

/// Hands the result to the screen given as user data; keeps nothing.
class QXResetPasswordListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class QXPasswdControl : public QXViewController,
                        public qx::ui::TextFieldDelegate,
                        public qx::ui::TableViewDataSource,
                        public qx::ui::TableViewDelegate {
 public:
  /// The longest password a field takes, in UTF-16 units as the text layer counts them.
  static constexpr size_t kMaxLength = 20;

  QXPasswdControl();
  ~QXPasswdControl() override;
  const char* className() const override { return "QXPasswdControl"; }

  /// The recovery road's inputs, set by the opener before the view loads.
  void setBIsFindPWD(bool findPwd) { bIsFindPWD_ = findPwd; }
  bool bIsFindPWD() const { return bIsFindPWD_; }
  void setSmsnum(const std::string& code) { smsnum_ = code; }
  const std::string& smsnum() const { return smsnum_; }

  void viewDidLoad() override;

  /// Checks the fields in order and sends; also the return key of every field.
  void btnPassword();
  /// The answer of the change or the setting (through the listener).
  void OnResult(int result);
  /// The handler made on the first submit and kept for the next ones (null before).
  QXResetPassword* handler() const { return handler_.get(); }

  // Fields, made on first use.
  qx::ui::TextField* textFieldOldPasswd();
  qx::ui::TextField* textFieldNewPasswd();
  qx::ui::TextField* textFieldAgainNewPasswd();

  bool shouldChangeCharactersInRange(qx::ui::TextField& tf, qx::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(qx::ui::TextField& tf) override;

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  bool shouldHighlightRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  std::shared_ptr<qx::ui::TableView> PasswordTableView;
  std::shared_ptr<qx::ui::Button> PasswordButton;
  std::shared_ptr<qx::ui::ScrollView> scrollView;

 private:
  std::shared_ptr<qx::ui::TextField> MakeField();
  double ScreenWidth() const;

  std::shared_ptr<qx::ui::TextField> oldField_, newField_, againField_;
  std::unique_ptr<QXResetPasswordListener> listener_;
  std::unique_ptr<QXResetPassword> handler_;
  std::string smsnum_;
  bool bIsFindPWD_ = false;
};

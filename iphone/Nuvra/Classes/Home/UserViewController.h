// UserViewController: the online library's sign-in form: account, password, a box that
// remembers them, and the button that signs in and opens the library's tab bar.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Classes/Base/KVBaseViewController.h"
#include "iphone/Nuvra/Classes/Base/QCheckBox.h"
#include "iphone/Nuvra/Classes/Home/KVPanelShift.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/textfield.h"

/// Main thread; the sign-in itself runs on a worker. Remembered credentials: the account
/// in the user defaults ("account"), the password in the keychain only, never logged.
class UserViewController : public KVBaseViewController,
                           public qx::ui::TextFieldDelegate,
                           public QCheckBoxDelegate {
 public:
  static constexpr const char* kAccountKey = "account";
  static constexpr const char* kLegacyPasswordKey = "pass";  // older builds kept it in clear
  static constexpr const char* kPasswordService = "com.plov.nuvra.form";
  static constexpr const char* kPasswordAccount = "pass";
  static constexpr const char* kPlaceholder = "必填项";
  // Said after a sign-in whose remembering or forgetting the keychain refused.
  static constexpr const char* kNotRemembered = "密码未能记住";
  static constexpr const char* kNotForgotten = "已记住的密码未能清除";

  UserViewController();
  ~UserViewController() override;
  const char* className() const override { return "UserViewController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void layoutDefaultView();
  void layoutLoginView();
  void handleLogin();
  void nvritUserLogin();
  void hideKeyboard();
  /// Back to the root of the navigation stack, animated.
  void baseBackButton() override;

  bool textFieldShouldBeginEditing(qx::ui::TextField& tf) override;
  void textFieldDidEndEditing(qx::ui::TextField& tf) override;
  bool textFieldShouldReturn(qx::ui::TextField& tf) override;

  qx::ui::TextField* accountText() const { return accountText_.get(); }
  qx::ui::TextField* passwordsText() const { return passwordsText_.get(); }
  qx::ui::Button* loginButton() const { return loginButton_.get(); }
  qx::ui::ActivityIndicatorView* acitivityView() const { return acitivityView_.get(); }
  QCheckBox* checkBox() const { return checkBox_.get(); }
  qx::ui::View* panel() const { return panel_.get(); }

 private:
  void loginEnded(bool ok, const std::string& account, const std::string& password);
  void showAlert(const std::string& message);

  bool isLoaded_ = false;
  std::shared_ptr<qx::ui::TextField> accountText_;
  std::shared_ptr<qx::ui::TextField> passwordsText_;
  std::shared_ptr<qx::ui::Button> loginButton_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> acitivityView_;
  std::shared_ptr<QCheckBox> checkBox_;
  std::shared_ptr<qx::ui::View> panel_;
  KVPanelShift shift_;
};

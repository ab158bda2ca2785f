// QXLoginControl: the log-in screen: user name and password, and on a device's first log-in
// an SMS code with its 60-second countdown; it validates the input and hands it to the loading
// screen. Every return to the log-in (log-out, kick-out, relogin, a failed log-in) comes back
// to this one instance, which acts on the last "loginstate" number when it appears.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/account/qxlogin.h"
#include "platform/intro/introview.h"
#include "platform/ui/controllers/textfield.h"

class CheckBoxButton;
class QXLoginControl;
namespace qx::ui { class ImageView; }

/// A text field whose text and editing areas leave 50 points on the left for its icon.
class UICusTextField : public qx::ui::TextField {
 public:
  explicit UICusTextField(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "UICusTextField"; }
};

/// The SMS-code answers of the screen's QXLogin; the user data is the screen.
class QXsmsListener final : public IMLoginListener {
 public:
  void OnLogin(void*, int, int) override {}
  void OnSMSCode(void* userData, int result) override;
};

class QXLoginControl : public QXViewController,
                       public qx::ui::TextFieldDelegate,
                       public qx::ui::IntroViewDelegate {
 public:
  QXLoginControl();
  ~QXLoginControl() override;
  const char* className() const override { return "QXLoginControl"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void bulidUI();
  /// Shows the SMS row when codes are in use and no certificate is saved, and places the
  /// fields for it.
  void updateView(const std::string& userName);
  void btnGetSms();
  void onTimer();
  void timeover();
  void btnLogin();
  void hideKeyboard();
  void showIntroWithCrossDissolve();
  void findPasswordPressed();
  void serviceBtnPressed();

  // TextFieldDelegate
  bool textFieldShouldBeginEditing(qx::ui::TextField& tf) override;
  /// Refuses a change whose resulting text would pass kMaxFieldLength (typed or pasted).
  bool shouldChangeCharactersInRange(qx::ui::TextField& tf, qx::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(qx::ui::TextField& tf) override;
  // IntroViewDelegate
  void introDidFinish(qx::ui::IntroView& intro) override { (void)intro; }

  /// The process-wide state the screen acts on when it next appears (0 to 4).
  static int loginState();
  static void setLoginState(int state);

  std::shared_ptr<UICusTextField> textFieldEid, textFieldUserName, textFieldPasswd;
  std::shared_ptr<qx::ui::TextField> textFieldSmsNum;
  std::shared_ptr<qx::ui::ImageView> m_pSmsCodeView;
  std::shared_ptr<qx::ui::Button> btnSms;
  std::shared_ptr<qx::ui::Button> loginButton;
  std::shared_ptr<CheckBoxButton> mySwitch;
  std::shared_ptr<qx::ui::View> scrollView;
  std::shared_ptr<qx::ui::ImageView> imageViewlog, imageViewSlogan;
  std::shared_ptr<qx::ui::ImageView> usernameicon, passwdicon;
  qx::ui::Rect loginFrame;
  bool bFindPwdBack = false;

  QXLogin* login() const { return m_pLogin.get(); }
  bool isCountingDown() const { return tmSms_ != 0; }

  static constexpr size_t kMaxFieldLength = 40;  // UTF-16 units, as the phone counted
  static constexpr int kSmsSeconds = 60;
  /// The enterprise of the log-in: the user default kEnterpriseKey, else kDefaultEnterpriseId.
  static std::string EnterpriseId();
  static constexpr const char* kEnterpriseKey = "LoginEnterpriseId";
  static constexpr const char* kDefaultEnterpriseId = "ukh_ebi";

 private:
  double W() const;
  double H() const;

  std::unique_ptr<QXsmsListener> m_pListener;
  std::unique_ptr<QXLogin> m_pLogin;
  std::shared_ptr<qx::ui::IntroView> intro_;
  uint64_t tmSms_ = 0;
};

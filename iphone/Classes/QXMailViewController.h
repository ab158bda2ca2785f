// QXMailViewController: the first step of password recovery: staff id and phone, an SMS code
// from the centre server with a 60-second countdown, then the retrieval request; on success
// the password-change screen opens in recovery mode. QXSuccessViewController confirms a
// recovery by e-mail. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/account/qxaccount.h"
#include "libs/business_model/account/qxlogin.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/textfield.h"

class QXMailViewController;

/// The SMS-code field: its text sits 10 points in from the left edge.
class UICusSmsTextField : public qx::ui::TextField {
 public:
  explicit UICusSmsTextField(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "UICusSmsTextField"; }
  static constexpr double kInset = 10;
};

/// SMS-code answers; the user data is the screen.
class QXMailSmsListener final : public IMLoginListener {
 public:
  void OnLogin(void*, int, int) override {}
  void OnSMSCode(void* userData, int result) override;
};

/// Retrieval answers; the user data is the screen.
class QXMailResultListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class QXMailViewController : public QXViewController, public qx::ui::TextFieldDelegate {
 public:
  QXMailViewController();
  ~QXMailViewController() override;
  const char* className() const override { return "QXMailViewController"; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void touchesBegan();

  void btnGetSms();
  void onTimer();
  void timeover();
  void nextBtnPressed();
  void showResult(int result);

  bool textFieldShouldClear(qx::ui::TextField& tf) override;
  bool textFieldShouldReturn(qx::ui::TextField& tf) override;

  /// The enterprise the centre server is asked about: the user default kEnterpriseKey, else
  /// kDefaultEnterpriseId.
  static std::string EnterpriseId();
  static constexpr const char* kEnterpriseKey = "FindPwdEnterpriseId";
  static constexpr const char* kDefaultEnterpriseId = "rvq_hzt";
  static constexpr int kSmsSeconds = 60;

  bool isCountingDown() const { return tmSms_ != 0; }
  QXLogin* login() const { return m_pLogin.get(); }

  std::shared_ptr<qx::ui::TextField> mailTextField, phoneTextField;
  std::shared_ptr<UICusSmsTextField> smsTextField;
  std::shared_ptr<qx::ui::Button> rightBtn, nextBtn;

 private:
  double W() const;

  std::unique_ptr<QXMailSmsListener> m_pSmsListener;
  std::unique_ptr<QXMailResultListener> m_pListener;
  // Declared after their listeners so they go first.
  std::unique_ptr<QXLogin> m_pLogin;
  std::unique_ptr<QXRetrievePass> m_pRetrievePass;
  uint64_t tmSms_ = 0;
};

/// Tells the user that the reset mail went out and opens the mailbox page.
class QXSuccessViewController : public QXViewController {
 public:
  const char* className() const override { return "QXSuccessViewController"; }
  void viewDidLoad() override;
  void goToMail();
  const std::string& strMail() const { return strMail_; }
  void setStrMail(const std::string& s) { strMail_ = s; }

 private:
  std::string strMail_;
};

// LocalPasswordViewController: six digit boxes over a hidden number-pad field, to set a
// category's password (entered twice), remove it (after entering it) or check it before the
// category opens. Passwords are stored only as salted hashes; "" means none.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVNuvraBaseViewController.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/label.h"

/// Borrowed; told only of a verified entry.
class LocalPasswordValidateDelegate {
 public:
  virtual void vaildateSucess(int groupID) { (void)groupID; }

 protected:
  ~LocalPasswordValidateDelegate() = default;
};

/// Main thread.
///
///   mode 0: first entry -> wait for the confirmation -> equal: store the hash, pop
///                                                     -> different: back to first entry
///   mode 1: entry matches the stored hash -> store "", pop;  else stay
///   mode 2: entry matches -> vaildateSucess (the delegate closes the screen);  else stay
class LocalPasswordViewController : public KVNuvraBaseViewController,
                                    public qx::ui::TextFieldDelegate {
 public:
  enum Status { kSetPassword = 0, kRemovePassword = 1, kVerifyPassword = 2 };
  static constexpr size_t kDigits = 6;

  LocalPasswordViewController() = default;
  ~LocalPasswordViewController() override;
  const char* className() const override { return "LocalPasswordViewController"; }
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void setGroupID(int id) { groupID_ = id; }
  /// The category's stored "groupPassword" (a hash's text form, or "").
  void setOrgiPassCode(const std::string& stored) { orgiPassCode_ = stored; }
  void setPassCodeStatus(int status) { passCodeStatus_ = status; }
  void setVaildateDelegate(LocalPasswordValidateDelegate* d) { vaildateDelegate_ = d; }

  /// A complete entry of six digits.
  void doNext(const std::string& digits);

  /// True when `entry` is the password whose hash text is `stored`; false for "" (no
  /// password) and for a text that is not a well-formed hash.
  static bool passwordMatches(const std::string& stored, const std::string& entry);
  /// The text stored for a new password.
  static std::string hashForStorage(const std::string& password);

  int uiOffsetX() const { return uiOffsetX_; }
  const std::vector<std::shared_ptr<qx::ui::TextField>>& textFieldArray() const { return textFieldArray_; }
  qx::ui::TextField* passcodeField() const { return passcodeField_.get(); }
  qx::ui::Label* status() const { return status_.get(); }
  qx::ui::Label* errorMsg() const { return errorMsg_.get(); }

  bool shouldChangeCharactersInRange(qx::ui::TextField& tf, qx::ui::TextRange range,
                                     const std::string& replacement) override;

  static constexpr const char* kMismatch = "您输入密码不匹配,请重新输入";

 private:
  void clearBoxes();
  void mismatch();
  void popSelf();

  std::vector<std::shared_ptr<qx::ui::TextField>> textFieldArray_;
  std::shared_ptr<qx::ui::TextField> passcodeField_;
  std::shared_ptr<qx::ui::Label> status_, errorMsg_;
  LocalPasswordValidateDelegate* vaildateDelegate_ = nullptr;
  std::optional<std::string> theNewPassWord_;
  std::string orgiPassCode_;
  int groupID_ = 0;
  int passCodeStatus_ = kSetPassword;
  int uiOffsetX_ = 0;
};

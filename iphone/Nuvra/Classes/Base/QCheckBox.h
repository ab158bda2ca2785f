// QCheckBox: a check box button with the theme's two pictures; a tap toggles it and tells
// the delegate, and so does setting a new value from code.
#pragma once
#include <any>

#include "platform/ui/button.h"

class QCheckBox;

/// Optional; borrowed.
class QCheckBoxDelegate {
 public:
  virtual void didSelectedCheckBox(QCheckBox& box, bool checked) { (void)box; (void)checked; }

 protected:
  ~QCheckBoxDelegate() = default;
};

/// Main thread. `checked` and the selected state stay equal.
class QCheckBox : public qx::ui::Button {
 public:
  explicit QCheckBox(QCheckBoxDelegate* delegate);
  const char* className() const override { return "QCheckBox"; }

  bool checked() const { return checked_; }
  /// The same value again changes nothing and tells nobody.
  void setChecked(bool checked);
  QCheckBoxDelegate* delegate() const { return delegate_; }
  void setDelegate(QCheckBoxDelegate* d) { delegate_ = d; }
  const std::any& userInfo() const { return userInfo_; }
  void setUserInfo(std::any info) { userInfo_ = std::move(info); }


  static constexpr double kBoxSide = 15;
  static constexpr double kTitleGap = 5;

 private:
  void toggled();

  QCheckBoxDelegate* delegate_;
  std::any userInfo_;
  bool checked_ = false;
};

// CheckBoxButton: a titled check box of the question editor and the comment screens; its
// picture follows the checked state in one of two styles.
#pragma once
#include "platform/ui/button.h"

class CheckBoxButton : public qx::ui::Button {
 public:
  explicit CheckBoxButton(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "CheckBoxButton"; }

  /// The state lives in the view's tag (1 checked, 0 not), so the tag carries nothing else and
  /// a tag set by hand is read as the state.
  bool Check() const { return tag() != 0; }
  /// Stores the state and shows "check_n"/"uncheck_n" (style 0) or "check_n1"/"uncheck_n1".
  void setCheck(bool check);
  int CheckType() const { return checkType_; }
  /// Stores the style only; the picture follows at the next setCheck or tap.
  void setCheckType(int type) { checkType_ = type; }
  void setColor(const qx::ui::Color& c) { setTitleColor(c, qx::ui::StateNormal); }
  void setTitle(const std::string& utf8) { Button::setTitle(utf8, qx::ui::StateNormal); }

  /// The picture at the left edge, the title 4 points after it; otherwise as a button lays
  /// them out.
  qx::ui::Rect imageFrame() const;
  qx::ui::Rect titleFrame() const;
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

  static constexpr double kTitleGap = 4;

 private:
  void onCheck() { setCheck(!Check()); }
  int checkType_ = 0;
};

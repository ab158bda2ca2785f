// ImageRightButton: a title followed by a small pop-up arrow, the category chooser of the
// question editor.
#pragma once
#include "platform/ui/button.h"

class ImageRightButton : public qx::ui::Button {
 public:
  explicit ImageRightButton(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "ImageRightButton"; }

  /// The title is placed from the button's centre as its superview sees it (not the middle of
  /// its own bounds), so a button away from x 0 shows its title shifted by that much; the
  /// 13-point arrow follows the title at y 6. Kept so: the screens' layouts count on it.
  qx::ui::Rect titleFrame() const;
  qx::ui::Rect imageFrame() const;
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

  static constexpr double kArrowSize = 13;
  static constexpr double kArrowGap = 6;
  static constexpr double kArrowTop = 6;
};

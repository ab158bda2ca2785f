// ComplexButton: a tool button with its picture centred above its title (course detail,
// class information and answer screens).
#pragma once
#include "platform/ui/button.h"

class ComplexButton : public qx::ui::Button {
 public:
  explicit ComplexButton(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "ComplexButton"; }

  /// Picture centred at y 6, title centred below it starting 5 points under the picture's top
  /// plus its height; sizes as a button lays them out.
  qx::ui::Rect imageFrame() const;
  qx::ui::Rect titleFrame() const;
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

  static constexpr double kImageTop = 6;
  static constexpr double kTitleOffset = 5;
};

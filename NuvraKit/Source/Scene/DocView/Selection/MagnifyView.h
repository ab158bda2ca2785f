// MagnifyView: a round lens that shows what its superview draws around the finger, 1.5 times
// larger, above the finger; MagnifyGlass is the lens frame picture laid over it.
#pragma once
#include "platform/ui/imageview.h"
#include "platform/ui/view.h"

class MagnifyView : public qx::ui::View {
 public:
  static constexpr double kSize = 57;
  static constexpr double kLift = 40;  // gap between the finger and the lens's lower edge
  static constexpr double kZoom = 1.5;

  /// Always 57 x 57 at (0, 0) whatever frame is given; the owner may resize it later.
  explicit MagnifyView(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "MagnifyView"; }
  qx::ui::Point touchPoint() const { return touchPoint_; }
  /// The finger in the superview's coordinates; the lens centres above it.
  void setTouchPoint(qx::ui::Point p);
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

 private:
  qx::ui::Point touchPoint_;
};

class MagnifyGlass : public qx::ui::ImageView {
 public:
  static constexpr double kSize = 60;
  static constexpr double kLift = 97;

  explicit MagnifyGlass(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "MagnifyGlass"; }
  qx::ui::Point touchPoint() const { return touchPoint_; }
  void setTouchPoint(qx::ui::Point p);

 private:
  qx::ui::Point touchPoint_;
};

// Slider: a value between a minimum and a maximum picked by dragging a thumb along a track.
// While the finger moves the value follows it and ValueChanged is sent (on every move when
// continuous, else once when the finger lifts); lifting sends TouchUpInside or TouchUpOutside
// as any control does. Main thread only.
#pragma once
#include <optional>

#include "platform/ui/control.h"
#include "platform/ui/image.h"

namespace qx::ui {

class Slider : public Control {
 public:
  explicit Slider(const Rect& frame = Rect());
  const char* className() const override { return "Slider"; }
  std::string displayText() const override;

  float value() const { return value_; }
  /// Held between the minimum and the maximum; sends nothing.
  void setValue(float value);
  float minimumValue() const { return minimum_; }
  float maximumValue() const { return maximum_; }
  /// A maximum below the minimum is raised to it; the value is held in the new range.
  void setMinimumValue(float minimum);
  void setMaximumValue(float maximum);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool continuous) { continuous_ = continuous; }

  /// Per state (StateNormal, StateHighlighted); none for a state falls back to the normal one.
  void setThumbImage(ImagePtr image, unsigned state);
  ImagePtr thumbImage(unsigned state) const;
  /// Drawn stretched under the filled and the empty part of the track; none: the tint colours.
  void setMinimumTrackImage(ImagePtr image) { minimumTrackImage_ = std::move(image); }
  void setMaximumTrackImage(ImagePtr image) { maximumTrackImage_ = std::move(image); }
  const ImagePtr& minimumTrackImage() const { return minimumTrackImage_; }
  const ImagePtr& maximumTrackImage() const { return maximumTrackImage_; }
  void setMinimumTrackTintColor(const Color& c) { minimumTint_ = c; }
  void setMaximumTrackTintColor(const Color& c) { maximumTint_ = c; }
  const std::optional<Color>& minimumTrackTintColor() const { return minimumTint_; }
  const std::optional<Color>& maximumTrackTintColor() const { return maximumTint_; }

  /// The thumb's rectangle in the bounds for the current value.
  Rect thumbRect() const;
  /// The value a point of the bounds stands for (its x along the track).
  float valueAtPoint(Point p) const;

  void draw(cairo_t* cr, const Rect& rect) override;
  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;

  static constexpr double kDefaultThumbSize = 23;

 private:
  Size thumbSize() const;
  void follow(const Touch& t);

  ImagePtr thumbNormal_, thumbHighlighted_;
  ImagePtr minimumTrackImage_, maximumTrackImage_;
  std::optional<Color> minimumTint_, maximumTint_;
  float value_ = 0, minimum_ = 0, maximum_ = 1;
  bool continuous_ = true;
  bool moved_ = false;  // the value changed during this touch
};

}  // namespace qx::ui

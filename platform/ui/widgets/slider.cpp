// Slider: the thumb's centre runs from half a thumb in from the left edge to half a thumb in
// from the right, so the whole thumb stays inside the bounds at both ends.
#include "platform/ui/widgets/slider.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>

#include "platform/ui/imageview.h"

namespace qx::ui {

namespace {
// Converts between a value and a thumb position in both directions: thumbRect places the thumb for
// value_, and valueAtPoint reads a value from a touch. Touches pass through follow, which stores
// the value and either reports it at once or leaves moved_ set for touchesEnded. The setters keep
// minimum_ <= value_ <= maximum_, and drawing derives its geometry afresh from these fields.
constexpr double kTrackHeight = 2;
}

Slider::Slider(const Rect& frame) : Control(frame) {}

std::string Slider::displayText() const {
  char text[32];
  // Three significant digits: 0.33333 shows as 0.333, 1234 as 1.23e+03.
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(value_));
  return text;
}

// std::clamp is undefined when the low bound exceeds the high one, so both range setters put the
// bounds in order before calling this.
void Slider::setValue(float value) { value_ = std::clamp(value, minimum_, maximum_); }

void Slider::setMinimumValue(float minimum) {
  minimum_ = minimum;
  // Raising the minimum to 5 on a range of 0 to 1 gives 5 to 5, and the value becomes 5.
  maximum_ = std::max(maximum_, minimum_);
  setValue(value_);
}

void Slider::setMaximumValue(float maximum) {
  maximum_ = std::max(maximum, minimum_);
  setValue(value_);
}

void Slider::setThumbImage(ImagePtr image, unsigned state) {
  // Tests one bit, so a combined state that includes highlighted sets that picture; any other
  // state replaces the normal one.
  if (state & StateHighlighted)
    thumbHighlighted_ = std::move(image);
  else
    thumbNormal_ = std::move(image);
}

ImagePtr Slider::thumbImage(unsigned state) const {
  if ((state & StateHighlighted) && thumbHighlighted_) return thumbHighlighted_;
  return thumbNormal_;
}

Size Slider::thumbSize() const {
  // The normal picture alone sets the size, so the thumb's travel stays the same while
  // highlighted.
  if (thumbNormal_) return thumbNormal_->size();
  return Size(kDefaultThumbSize, kDefaultThumbSize);
}

Rect Slider::thumbRect() const {
  const Size t = thumbSize();
  const Rect b = bounds();
  // The travel of the thumb's left edge: bounds 123 wide and a thumb of 23 leave 100, so 0.25 on a
  // range of 0 to 1 puts it at 25.
  const double span = std::max(0.0, b.width() - t.width);
  const double range = maximum_ - minimum_;
  // An empty range would divide by zero; the thumb then rests at the left.
  const double f = range > 0 ? (value_ - minimum_) / range : 0;
  return Rect(b.x() + span * f, b.y() + (b.height() - t.height) / 2, t.width, t.height);
}

float Slider::valueAtPoint(Point p) const {
  const Size t = thumbSize();
  const Rect b = bounds();
  const double span = b.width() - t.width;
  if (span <= 0) return minimum_;
  // The inverse of thumbRect, taking the point as the thumb's centre: in that example x = 36.5
  // gives (36.5 - 11.5) / 100 = 0.25. Points past the ends are held to them.
  const double f = std::clamp((p.x - b.x() - t.width / 2) / span, 0.0, 1.0);
  return static_cast<float>(minimum_ + f * (maximum_ - minimum_));
}

void Slider::follow(const Touch& t) {
  const float v = valueAtPoint(t.locationIn(this));
  if (v == value_) return;
  value_ = v;
  // Stays set even if the finger returns to the starting value, so a non-continuous slider still
  // reports at the end.
  moved_ = true;
  if (continuous_) sendActions(ValueChanged);
}

void Slider::touchesBegan(const Touch& t) {
  moved_ = false;
  Control::touchesBegan(t);
  // Following on touch down makes the thumb jump to the finger before any move.
  if (isEnabled()) follow(t);
}

void Slider::touchesMoved(const Touch& t) {
  if (isEnabled()) follow(t);
  Control::touchesMoved(t);
}

void Slider::touchesEnded(const Touch& t) {
  if (isEnabled()) follow(t);
  // A slider that reports only at the end says so before the touch-up handlers run.
  if (!continuous_ && moved_) sendActions(ValueChanged);
  moved_ = false;
  Control::touchesEnded(t);
}

void Slider::draw(cairo_t* cr, const Rect&) {
  const Rect b = bounds();
  const Rect thumb = thumbRect();
  const double midX = thumb.x() + thumb.width() / 2;
  const Rect filled(b.x(), b.y() + (b.height() - kTrackHeight) / 2, midX - b.x(), kTrackHeight);
  const Rect empty(midX, filled.y(), b.x() + b.width() - midX, kTrackHeight);
  auto track = [cr](const ImagePtr& image, const std::optional<Color>& tint, Color fallback,
                    const Rect& r) {
    // The empty part has a negative width when the thumb is wider than the bounds.
    if (r.width() <= 0) return;
    if (image) {
      // A picture keeps its own height, centred on the track line, and stretches only sideways.
      Rect box(r.x(), r.y() + (r.height() - image->size().height) / 2, r.width(),
               image->size().height);
      DrawImage(cr, *image, box, ContentMode::ScaleToFill);
      return;
    }
    const Color c = tint.value_or(fallback);
    cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), c.a());
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_fill(cr);
  };
  track(minimumTrackImage_, minimumTint_, Color::rgba(0, 0.48, 1), filled);
  track(maximumTrackImage_, maximumTint_, Color::rgba(0.72, 0.72, 0.72), empty);
  if (ImagePtr image = thumbImage(state())) {
    DrawImage(cr, *image, thumb, ContentMode::ScaleToFill);
    return;
  }
  // The radius is half a point short so the outline, 1 wide, stays within the thumb's rectangle.
  cairo_arc(cr, midX, thumb.y() + thumb.height() / 2, thumb.width() / 2 - 0.5, 0, 6.283185307);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // Keeps the circle's path for the stroke below.
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

}  // namespace qx::ui

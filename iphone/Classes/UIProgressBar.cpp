// UIProgressBar: track and fill are both stadiums (rounded at both ends). The fill's length is
// the value's share of the range, measured from the minimum, and its rounded cap is drawn
// inside that length; while the fill is shorter than its own cap it is the left cap alone,
// cut straight at the value.
#include "iphone/Classes/UIProgressBar.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

using namespace qx::ui;

namespace {

void SetColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), c.a()); }

// A stadium from x0 to x1 between y0 and y1, the ends rounded with radius r.
void StadiumPath(cairo_t* cr, double x0, double y0, double x1, double y1, double r) {
  const double kPi = 3.14159265358979323846;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1 - r, y0 + r, r, -kPi / 2, 0);
  cairo_arc(cr, x1 - r, y1 - r, r, 0, kPi / 2);
  cairo_arc(cr, x0 + r, y1 - r, r, kPi / 2, kPi);
  cairo_arc(cr, x0 + r, y0 + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

}  // namespace

UIProgressBar::UIProgressBar(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  setOpaque(false);
}

double UIProgressBar::fraction() const {
  double range = static_cast<double>(maxValue_) - minValue_;
  if (!(range > 0)) return 0;  // empty, inverted or NaN: never divide by it
  double f = (static_cast<double>(currentValue_) - minValue_) / range;
  if (std::isnan(f)) return 0;
  return std::clamp(f, 0.0, 1.0);
}

double UIProgressBar::fillEnd() const {
  // The share is of the room inside the outline, so 0 % and 100 % meet its two ends.
  double room = std::max(0.0, bounds().width() - 2 * kFillInset);
  return kFillInset + fraction() * room;
}

void UIProgressBar::draw(cairo_t* cr, const Rect&) {
  double w = bounds().width(), h = bounds().height();
  double r = std::max(0.0, h / 2 - kTrackInset);
  if (w <= 2 * kTrackInset || h <= 2 * kTrackInset) return;
  cairo_save(cr);
  StadiumPath(cr, kTrackInset, kTrackInset, w - kTrackInset, h - kTrackInset,
              std::min(r, (w - 2 * kTrackInset) / 2));
  SetColor(cr, remainingColor_);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, kLineWidth);
  SetColor(cr, lineColor_);
  cairo_stroke(cr);

  double x0 = kFillInset, end = fillEnd();
  double rf = std::min(std::max(0.0, r - 2), (w - 2 * kFillInset) / 2);
  if (end > x0 && h > 2 * kFillInset) {
    SetColor(cr, progressColor_);
    if (end - x0 >= 2 * rf) {
      StadiumPath(cr, x0, kFillInset, end, h - kFillInset, rf);
    } else {
      // Shorter than its own cap: the left cap alone, cut at the value.
      cairo_rectangle(cr, x0, 0, end - x0, h);
      cairo_clip(cr);
      StadiumPath(cr, x0, kFillInset, x0 + 2 * rf, h - kFillInset, rf);
    }
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// Page control and switch.
#include "platform/ui/controllers/pagecontrol.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace qx::ui {

PageControl::PageControl(const Rect& frame) : Control(frame) { setBackgroundColor(Color::clear()); }

void PageControl::setNumberOfPages(int n) {
  pages_ = std::max(0, n);
  // Clamps the current page again, because the count may have shrunk: on page 4 of 5, setting 3
  // pages moves to page 2.
  setCurrentPage(current_);
}

// With no pages the upper bound is -1, and the outer max turns that into 0. Nothing is sent to the
// actions.
void PageControl::setCurrentPage(int p) { current_ = std::max(0, std::min(p, pages_ - 1)); }

void PageControl::touchesEnded(const Touch& t) {
  bool inside = bounds().contains(t.locationIn(this));
  Control::touchesEnded(t);
  if (!inside || !isEnabled() || pages_ < 2) return;
  // In a control 100 wide, a tap at x 30 steps back, while one at exactly 50 steps forward.
  int target = t.locationIn(this).x < bounds().midX() ? current_ - 1 : current_ + 1;
  target = std::max(0, std::min(target, pages_ - 1));
  if (target == current_) return;
  current_ = target;
  sendActions(ValueChanged);
}

void PageControl::draw(cairo_t* cr, const Rect& rect) {
  (void)rect;
  if (pages_ == 0 || (hidesForSingle_ && pages_ == 1)) return;
  const double d = 7, gap = 9;
  Rect b = bounds();
  // Three pages take 3 * 7 + 2 * 9 = 39 points; in a width of 100 the dot centres fall at 34, 50
  // and 66.
  double total = pages_ * d + (pages_ - 1) * gap;
  double x = (b.width() - total) / 2 + d / 2;
  for (int i = 0; i < pages_; ++i, x += d + gap) {
    const Color& c = i == current_ ? currentDot_ : dot_;
    cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), c.a());
    cairo_arc(cr, x, b.midY(), d / 2, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

// Takes just the origin from the frame; the size is fixed at 51 by 31.
Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, Size(51, 31))) { setBackgroundColor(Color::clear()); }

void Switch::setOn(bool on, bool animated) {
  (void)animated;
  on_ = on;
}

void Switch::touchesEnded(const Touch& t) {
  bool inside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(t.locationIn(this));
  Control::touchesEnded(t);
  if (!inside || !isEnabled()) return;
  // Flipped before the actions run, so that a handler asking isOn() gets the new value.
  on_ = !on_;
  sendActions(ValueChanged);
}

void Switch::draw(cairo_t* cr, const Rect& rect) {
  (void)rect;
  Rect b = bounds();
  double r = b.height() / 2;
  cairo_new_sub_path(cr);
  // Two half circles joined by straight edges: at 51 by 31 the radius is 15.5 and the centres lie
  // at 15.5 and 35.5.
  cairo_arc(cr, r, r, r, M_PI / 2, 3 * M_PI / 2);
  cairo_arc(cr, b.width() - r, r, r, -M_PI / 2, M_PI / 2);
  cairo_close_path(cr);
  Color c = on_ ? onTint_ : Color::rgba(0.9, 0.9, 0.9);
  cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), isEnabled() ? 1 : 0.5);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_arc(cr, on_ ? b.width() - r : r, r, r - 2, 0, 2 * M_PI);
  cairo_fill(cr);
}

}  // namespace qx::ui

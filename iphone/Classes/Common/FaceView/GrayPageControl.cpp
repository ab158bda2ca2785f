// GrayPageControl: dots from the bundle pictures, or plain grey circles when a picture is
// missing so the control still shows where the user is.
#include "iphone/Classes/Common/FaceView/GrayPageControl.h"

#include <cairo.h>

#include <algorithm>

#include "platform/ui/imageview.h"

using namespace qx::ui;

GrayPageControl::GrayPageControl(const Rect& frame) : Control(frame) {
  dot_ = Image::named("active_page_image");
  currentDot_ = Image::named("inactive_page_image");
}

void GrayPageControl::setNumberOfPages(int n) {
  pages_ = std::max(0, n);
  // Shrinking from 5 pages to 3 while on page 4 moves to page 2; a count of 0 leaves the page
  // alone.
  if (pages_ > 0 && current_ >= pages_) current_ = pages_ - 1;
}

void GrayPageControl::setCurrentPage(int page) {
  // The zero test comes first because std::clamp needs its upper bound, here -1, not to be below
  // the lower.
  current_ = pages_ > 0 ? std::clamp(page, 0, pages_ - 1) : 0;
  setNeedsDisplay();
}

void GrayPageControl::touchesEnded(const Touch& t) {
  // Read before the base handler runs, since that call may end the tracking.
  bool wasTracking = isTracking();
  Control::touchesEnded(t);
  if (!wasTracking || !isEnabled() || pages_ <= 1) return;
  Point p = t.locationIn(this);
  if (!bounds().contains(p)) return;
  // Only the side of the current dot's centre matters, so a tap far to the right still advances
  // one page.
  int page = p.x < dotRect(current_).midX() ? current_ - 1 : current_ + 1;
  if (page < 0 || page >= pages_) return;
  // The page is set before the action goes out, so a handler reading currentPage() gets the new
  // one.
  setCurrentPage(page);
  sendActions(ValueChanged);
}

Size GrayPageControl::sizeForNumberOfPages(int n) const {
  if (n <= 0) return Size(0, kDotSize);
  // Gaps lie only between dots: 4 dots take 4 * 7 + 3 * 9 = 55 points.
  return Size(n * kDotSize + (n - 1) * kDotSpacing, kDotSize);
}

Rect GrayPageControl::dotRect(int i) const {
  Size all = sizeForNumberOfPages(pages_);
  Rect b = bounds();
  // In a 320-point-wide control, 4 dots start 132.5 points from the left edge.
  double x0 = b.x() + (b.width() - all.width) / 2;
  double y = b.y() + (b.height() - kDotSize) / 2;
  return Rect(x0 + i * (kDotSize + kDotSpacing), y, kDotSize, kDotSize);
}

void GrayPageControl::draw(cairo_t* cr, const Rect&) {
  if (pages_ == 0 || (pages_ == 1 && hidesForSingle_)) return;
  for (int i = 0; i < pages_; ++i) {
    Rect r = dotRect(i);
    const ImagePtr& img = dotImage(i);
    if (img) {
      DrawImage(cr, *img, r, ContentMode::ScaleToFill);
      continue;
    }
    double grey = i == current_ ? 0.43 : 0.86;
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_arc(cr, r.midX(), r.midY(), r.width() / 2, 0, 2 * 3.14159265358979);
    cairo_fill(cr);
  }
}

// RingView: an image shown only along a stroked circular arc (round caps) from the top,
// clockwise, up to a share of the whole circle: a progress ring over a gradient picture.
// Animations here apply at once, so a growing ring is driven by setting strokeEnd on timers.
#pragma once
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace qx::ui {

class RingView : public View {
 public:
  explicit RingView(const Rect& frame = Rect()) : View(frame) { setBackgroundColor(Color::clear()); }
  const char* className() const override { return "RingView"; }

  void setImage(ImagePtr image) { image_ = std::move(image); }
  /// The share of the circle shown: 0 shows nothing, 1 or more the whole ring; NaN nothing.
  void setStrokeEnd(double end) { strokeEnd_ = end; }
  double strokeEnd() const { return strokeEnd_; }
  void setLineWidth(double w) { lineWidth_ = w; }
  void setRadius(double r) { radius_ = r; }

  void draw(cairo_t* cr, const Rect& rect) override {
    View::draw(cr, rect);
    if (!image_ || !image_->cairoSurface() || !(strokeEnd_ > 0)) return;
    const double end = std::min(strokeEnd_, 1.0);
    const double cx = bounds().size.width / 2, cy = bounds().size.height / 2;
    cairo_save(cr);
    cairo_push_group(cr);
    cairo_set_line_width(cr, lineWidth_);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius_, -M_PI / 2, -M_PI / 2 + 2 * M_PI * end);
    cairo_stroke(cr);
    cairo_pattern_t* mask = cairo_pop_group(cr);
    cairo_pattern_t* picture = cairo_pattern_create_for_surface(image_->cairoSurface());
    cairo_matrix_t m;  // user space to the picture's pixels: stretched over the view
    cairo_matrix_init_scale(&m, image_->pixelWidth() / bounds().size.width,
                            image_->pixelHeight() / bounds().size.height);
    cairo_pattern_set_matrix(picture, &m);
    cairo_set_source(cr, picture);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(picture);
    cairo_restore(cr);
    cairo_pattern_destroy(mask);
  }

 private:
  ImagePtr image_;
  double strokeEnd_ = 0;
  double lineWidth_ = 30;
  double radius_ = 102;
};

}  // namespace qx::ui

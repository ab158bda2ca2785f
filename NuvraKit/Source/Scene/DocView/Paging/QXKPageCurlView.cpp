// The fold is the reflection of the turned part about the fold line: the part of the page past
// the line is gone, and a strip as wide as it (at most the part still lying flat) shows the
// page's back, lighter towards the fold, with a short shadow on the page beneath.
#include "NuvraKit/Source/Scene/DocView/Paging/QXKPageCurlView.h"

#include <cairo.h>

#include <algorithm>

QXKPageCurlView::QXKPageCurlView(const qx::ui::Rect& frame, qx::ui::ImagePtr page, bool fromRight)
    : View(frame), page_(std::move(page)), fromRight_(fromRight) {
  setUserInteractionEnabled(false);
  setBackgroundColor(qx::ui::Color::clear());
}

void QXKPageCurlView::draw(cairo_t* cr, const qx::ui::Rect& rect) {
  (void)rect;
  const double w = bounds().width(), h = bounds().height();
  if (w <= 0 || h <= 0) return;
  const double turned = std::clamp(progress_, 0.0, 1.0) * w;
  const double flat = w - turned;                  // width still lying flat
  const double back = std::min(turned / 2, flat);  // width of the page back shown
  const double flatX = fromRight_ ? 0 : turned;
  cairo_save(cr);
  cairo_rectangle(cr, flatX, 0, flat, h);
  cairo_clip(cr);
  if (page_ && page_->cairoSurface()) {
    cairo_surface_t* s = page_->cairoSurface();
    const double iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
    if (iw > 0 && ih > 0) {
      cairo_scale(cr, w / iw, h / ih);
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_paint(cr);
    }
  } else {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  cairo_restore(cr);
  if (back <= 0) return;
  // The fold line is at the inner edge of the turned part; the back lies on the flat side.
  const double foldX = fromRight_ ? flat : turned;
  const double backX = fromRight_ ? foldX - back : foldX;
  cairo_pattern_t* g = cairo_pattern_create_linear(backX, 0, backX + back, 0);
  const double inner = 0.78, outer = 0.95;
  cairo_pattern_add_color_stop_rgb(g, 0, fromRight_ ? inner : outer, fromRight_ ? inner : outer,
                                   fromRight_ ? inner : outer);
  cairo_pattern_add_color_stop_rgb(g, 1, fromRight_ ? outer : inner, fromRight_ ? outer : inner,
                                   fromRight_ ? outer : inner);
  cairo_rectangle(cr, backX, 0, back, h);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  const double shadow = std::min(12.0, turned - back);
  if (shadow > 0) {
    const double sx = fromRight_ ? foldX : foldX - shadow;
    cairo_pattern_t* sg = cairo_pattern_create_linear(sx, 0, sx + shadow, 0);
    cairo_pattern_add_color_stop_rgba(sg, 0, 0, 0, 0, fromRight_ ? 0.3 : 0);
    cairo_pattern_add_color_stop_rgba(sg, 1, 0, 0, 0, fromRight_ ? 0 : 0.3);
    cairo_rectangle(cr, sx, 0, shadow, h);
    cairo_set_source(cr, sg);
    cairo_fill(cr);
    cairo_pattern_destroy(sg);
  }
}

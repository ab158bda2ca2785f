/*
 * Paints a highlight by redrawing the page content inside its rectangles and darkening it with the
 * colour, and tests taps against the same rectangles. Both shift them by the frame's origin.
 */
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnHighlightView.h"

#include <cairo.h>

#include "platform/ui/renderer.h"

using qx::ui::Point;
using qx::ui::Rect;

namespace {
// The layer painted inside a highlight may hold highlights itself.
bool gPaintingLayer = false;
}  // namespace

bool AnnRectsPicked(const std::vector<Rect>& rects, Point origin, Point p) {
  for (const Rect& r : rects) {
    // With the origin at 100, a rectangle at 110 of width 20 spans 10 to 30 here.
    const double x = r.x() - origin.x, y = r.y() - origin.y;
    if (p.x > x && p.x < x + r.width() && p.y > y && p.y < y + r.height()) return true;
  }
  return false;
}

bool AnnHighlightView::isPicked(Point p) const {
  return dataObject_ && AnnRectsPicked(dataObject_->dataArray, frame().origin, p);
}

void AnnHighlightView::draw(cairo_t* cr, const Rect&) {
  // Rendering the layer below can reach this method again; the flag ends that recursion.
  if (!cr || !dataObject_ || gPaintingLayer) return;
  const Rect f = frame();
  cairo_save(cr);
  for (const Rect& r : dataObject_->dataArray)
    cairo_rectangle(cr, r.x() - f.x(), r.y() - f.y(), r.width(), r.height());
  cairo_clip(cr);
  if (layerView_) {
    double pixels = 1, dy = 0;
    // Gives the device pixels per unit, so the layer is rendered at full sharpness and scaled back
    // by 1 / pixels.
    cairo_user_to_device_distance(cr, &pixels, &dy);
    gPaintingLayer = true;
    qx::ui::ImagePtr layer = qx::ui::RenderView(*layerView_, pixels > 0 ? pixels : 1);
    gPaintingLayer = false;
    if (layer && layer->cairoSurface()) {
      cairo_save(cr);
      cairo_translate(cr, rcParentView_.x() - f.x(), rcParentView_.y() - f.y());
      cairo_scale(cr, 1 / pixels, 1 / pixels);
      cairo_set_source_surface(cr, layer->cairoSurface(), 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
  }
  const qx::ui::Color c = dataObject_->color() ? *dataObject_->color()
                                               : qx::ui::Color::rgb255(255, 239, 113);
  // Darken keeps the darker value of each channel.
  cairo_set_operator(cr, CAIRO_OPERATOR_DARKEN);
  cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), c.a());
  // cairo_clip used up the first path, so the rectangles are added again.
  for (const Rect& r : dataObject_->dataArray)
    cairo_rectangle(cr, r.x() - f.x(), r.y() - f.y(), r.width(), r.height());
  cairo_fill(cr);
  cairo_restore(cr);
}

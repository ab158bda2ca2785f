/*
 * Draws one horizontal segment for each text rectangle that meets the page, at the height lineY
 * gives, and answers hit tests from the same rectangles. The segments go into one path and are
 * stroked together, so a single colour, width and dash pattern serves them all.
 */
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnUnderlineView.h"

#include <cairo.h>

#include "NuvraKit/Source/Scene/DocView/Annotation/AnnHighlightView.h"

using qx::ui::Point;
using qx::ui::Rect;

bool AnnLineView::isPicked(Point p) const {
  return dataObject_ && AnnRectsPicked(dataObject_->dataArray, frame().origin, p);
}

void AnnLineView::draw(cairo_t* cr, const Rect&) {
  auto* line = dynamic_cast<QXKAnnLineObject*>(dataObject_.get());
  if (!cr || !line) return;
  const Rect f = frame();
  const qx::ui::Color c = line->color() ? *line->color() : qx::ui::Color::red();
  cairo_save(cr);
  cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), c.a());
  cairo_set_line_width(cr, lineWidth2Pixel(line->width()));
  static const double kDash[] = {8, 4};
  static const double kDot[] = {2, 5};
  static const double kDotDash[] = {8, 4, 2, 4};
  switch (line->style) {
    case QXKLineDash: cairo_set_dash(cr, kDash, 2, 0); break;
    case QXKLineDot: cairo_set_dash(cr, kDot, 2, 0); break;
    case QXKLineDotDash: cairo_set_dash(cr, kDotDash, 4, 0); break;
    default: cairo_set_dash(cr, nullptr, 0, 0); break;
  }
  bool any = false;
  for (const Rect& r : line->dataArray) {
    if (!r.intersects(rcParentView_)) continue;
    // The rectangles are in the superview's coordinates, so the frame's origin is taken off: a
    // line at 220 in a frame at y 200 is drawn at 20.
    const double y = lineY(r) - f.y();
    cairo_move_to(cr, r.x() - f.x(), y);
    cairo_line_to(cr, r.maxX() - f.x(), y);
    any = true;
  }
  if (any) cairo_stroke(cr);
  cairo_restore(cr);
}

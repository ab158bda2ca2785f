// UACellBackgroundView: the outline follows the cell's place (only the group's outer corners
// are round); the top edge of every cell but the first and the lone one is drawn one point
// higher so that neighbours share one line instead of doubling it.
#include "iphone/Nuvra/Classes/BookViewer/Libs/UACellBackgroundView.h"

#include <cairo.h>

using qx::ui::Rect;

namespace {

// The path step of "arc through a corner towards a point": a rounded corner of radius r at
// (x1, y1) between the current point and (x2, y2).
void ArcToPoint(cairo_t* cr, double x1, double y1, double x2, double y2, double r) {
  double x0, y0;
  cairo_get_current_point(cr, &x0, &y0);
  // The corners here are right angles on axis-aligned edges, so the arc is a quarter circle
  // whose centre is r in from the corner along both edges.
  const double dx0 = x0 < x1 ? -1 : (x0 > x1 ? 1 : 0), dy0 = y0 < y1 ? -1 : (y0 > y1 ? 1 : 0);
  const double dx2 = x2 < x1 ? -1 : (x2 > x1 ? 1 : 0), dy2 = y2 < y1 ? -1 : (y2 > y1 ? 1 : 0);
  const double sx = x1 + dx0 * r, sy = y1 + dy0 * r;  // where the arc starts
  const double ex = x1 + dx2 * r, ey = y1 + dy2 * r;  // where it ends
  cairo_line_to(cr, sx, sy);
  cairo_curve_to(cr, sx + (x1 - sx) * 0.5523, sy + (y1 - sy) * 0.5523, ex + (x1 - ex) * 0.5523,
                 ey + (y1 - ey) * 0.5523, ex, ey);
}

}  // namespace

UACellBackgroundView::UACellBackgroundView(const Rect& frame) : View(frame) {
  setBackgroundColor(qx::ui::Color::clear());
}

void UACellBackgroundView::setPosition(int position) {
  if (position == position_) return;
  position_ = position;
  setNeedsDisplay();
}

bool UACellBackgroundView::AddOutline(cairo_t* cr, int position, const Rect& bounds) {
  const double minX = bounds.x(), midX = bounds.x() + bounds.width() / 2;
  const double maxX = bounds.x() + bounds.width();
  double minY = bounds.y() - 1;
  const double midY = bounds.y() + bounds.height() / 2, maxY = bounds.y() + bounds.height();
  const double r = kCornerRadius;
  switch (position) {
    case kTop:
      minY += 1;
      cairo_move_to(cr, minX, maxY);
      ArcToPoint(cr, minX, minY, midX, minY, r);
      ArcToPoint(cr, maxX, minY, maxX, maxY, r);
      cairo_line_to(cr, maxX, maxY);
      cairo_line_to(cr, minX, maxY);
      break;
    case kBottom:
      cairo_move_to(cr, minX, minY);
      ArcToPoint(cr, minX, maxY, midX, maxY, r);
      ArcToPoint(cr, maxX, maxY, maxX, minY, r);
      cairo_line_to(cr, maxX, minY);
      cairo_line_to(cr, minX, minY);
      break;
    case kMiddle:
      cairo_move_to(cr, minX, minY);
      cairo_line_to(cr, maxX, minY);
      cairo_line_to(cr, maxX, maxY);
      cairo_line_to(cr, minX, maxY);
      break;
    case kSingle:
      minY += 1;
      cairo_move_to(cr, minX, midY);
      ArcToPoint(cr, minX, minY, midX, minY, r);
      ArcToPoint(cr, maxX, minY, maxX, midY, r);
      ArcToPoint(cr, maxX, maxY, midX, maxY, r);
      ArcToPoint(cr, minX, maxY, minX, midY, r);
      break;
    default:
      return false;
  }
  cairo_close_path(cr);
  return true;
}

void UACellBackgroundView::draw(cairo_t* cr, const Rect&) {
  if (position_ == kNone || !cr) return;
  const Rect b = bounds();
  cairo_save(cr);
  cairo_new_path(cr);
  if (!AddOutline(cr, position_, b)) {
    cairo_restore(cr);
    return;
  }
  cairo_clip(cr);
  // Both ends of the gradient are the same colour: a flat fill, as the lists have always shown.
  if (selectBackground_)
    cairo_set_source_rgba(cr, 236 / 255.0, 227 / 255.0, 215 / 255.0, 0.6);
  else
    cairo_set_source_rgba(cr, 249 / 255.0, 245 / 255.0, 240 / 255.0, 1.0);
  cairo_paint(cr);
  const double width = selectBackground_ ? 0 : 1;
  if (width > 0) {
    AddOutline(cr, position_, b);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgb(cr, 0.69, 0.58, 0.49);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

/*
 * Collects a finger stroke point by point, draws it, and afterwards lets the finished drawing be
 * dragged. bDone_ splits the touch handling into these two phases: before it is set, touches add
 * points to the data object; after it, they move the frame and open the edit menu. Points stay in
 * view coordinates, so an offset to the superview is added before each test against the page.
 */
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnPencilView.h"

#include <cairo.h>

using qx::ui::Point;
using qx::ui::Rect;

AnnPencilView::AnnPencilView(const Rect& frame) : AnnotationView(frame) {
  setBackgroundColor(qx::ui::Color::rgba(1.0, 0, 0, 0.5));
}

Point AnnPencilView::toParent() const { return bDone_ ? frame().origin : originInParent_; }

// Creates the pencil object on the first point, so a view that was never touched has no data
// object and draws nothing.
QXKAnnotationObject& AnnPencilView::object() {
  if (!dataObject_) dataObject_ = std::make_unique<QXKAnnPencilObject>();
  return *dataObject_;
}

namespace {
bool InsidePage(const Rect& page, Point p) { return page.contains(p); }
float PencilWidth(const QXKAnnotationObject* o) {
  auto* p = dynamic_cast<const QXKAnnPencilObject*>(o);
  return p ? p->width() : 1.0f;
}
}  // namespace

void AnnPencilView::draw(cairo_t* cr, const Rect&) {
  if (!cr || !dataObject_) return;
  const std::vector<Rect>& pts = dataObject_->dataArray;
  const qx::ui::Color c = dataObject_->color() ? *dataObject_->color() : qx::ui::Color::red();
  const Point o = toParent();
  cairo_save(cr);
  cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), c.a());
  cairo_set_line_width(cr, lineWidth2Pixel(PencilWidth(dataObject_.get())));
  // Each segment starts with its own move, so the round caps, not the join, fill the corners
  // between segments.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  bool any = false;
  for (size_t i = 1; i < pts.size(); ++i) {
    const Point a = pts[i - 1].origin, b = pts[i].origin;
    // A segment with either end off the page is left out whole, which leaves a gap in the stroke.
    if (!InsidePage(rcParentView_, Point(a.x + o.x, a.y + o.y)) ||
        !InsidePage(rcParentView_, Point(b.x + o.x, b.y + o.y)))
      continue;
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    any = true;
  }
  if (any) cairo_stroke(cr);
  cairo_restore(cr);
}

void AnnPencilView::addPointIfInside(Point p) {
  if (InsidePage(rcParentView_, Point(p.x + originInParent_.x, p.y + originInParent_.y)))
    object().dataArray.push_back(Rect(p.x, p.y, 0, 0));
}

void AnnPencilView::touchesBegan(const qx::ui::Touch& t) {
  const Point p = t.locationIn(this);
  if (!bDone_) {
    object().dataArray.push_back(Rect(p.x, p.y, 0, 0));
    return;
  }
  // Kept for the whole drag: pressed at x 5 and moved 12 right, the finger reads 17, and once the
  // view has followed it reads 5 again.
  ptClick_ = p;
  if (delegate_) delegate_->touchPencilBegan(this);
}

void AnnPencilView::touchesMoved(const qx::ui::Touch& t) {
  const Point p = t.locationIn(this);
  if (!bDone_) {
    addPointIfInside(p);
    setNeedsDisplay();
    return;
  }
  // Each move adds the step since the last one: the point is in the view, which moves too.
  double dx = p.x - ptClick_.x, dy = p.y - ptClick_.y;
  const Rect f = frame();
  const Rect& page = rcParentView_;
  // The step is cut at the page edge: with the page at 0, a frame at 10 and a step of -30, dx
  // becomes -10.
  if (f.minX() + dx < page.minX()) dx = page.minX() - f.minX();
  if (f.maxX() + dx > page.maxX()) dx = page.maxX() - f.maxX();
  if (f.minY() + dy < page.minY()) dy = page.minY() - f.minY();
  if (f.maxY() + dy > page.maxY()) dy = page.maxY() - f.maxY();
  setCenter(Point(f.midX() + dx, f.midY() + dy));
}

void AnnPencilView::touchesEnded(const qx::ui::Touch& t) {
  const Point p = t.locationIn(this);
  if (!bDone_) {
    // The test keeps an end without a beginning from creating an object.
    if (dataObject_) addPointIfInside(p);
    if (delegate_) delegate_->doneAnnotation(this);
    bDone_ = true;
  } else {
    if (delegate_) delegate_->touchPencilEnd(this);
    showEditTextMenu();
  }
  if (delegate_) delegate_->cancelEditMenu(true);
}

void AnnPencilView::touchesCancelled(const qx::ui::Touch& t) { touchesEnded(t); }

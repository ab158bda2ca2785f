/*
 * Marks one search hit over a page. Showing a hit first removes the tagged view left by the
 * previous one, then builds a new view, gives it the tag and the rectangles, and puts it in front.
 * The tag is the only link between the two steps, since no pointer to the view is kept here.
 */
#include "NuvraKit/Source/Scene/DocView/Selection/QXKSearchResultView.h"

#include <cairo.h>

using qx::ui::Rect;

QXKSearchResultView::QXKSearchResultView(const Rect& frame) : View(frame) {
  setBackgroundColor(qx::ui::Color::clear());
  setOpaque(false);
  setUserInteractionEnabled(false);  // a hit marks the page; touches still reach the page
}

void QXKSearchResultView::showInView(qx::ui::View* view) {
  if (view) view->addSubview(self());
}

void QXKSearchResultView::draw(cairo_t* cr, const Rect&) {
  if (!cr) return;
  const Rect f = frame();
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 1, 0.36);
  // Moves each rectangle from superview to own coordinates: x 120 in a frame at 100 draws at 20.
  // One fill covers the whole path, so overlaps get no darker.
  for (const Rect& r : dataArray_) cairo_rectangle(cr, r.x() - f.x(), r.y() - f.y(), r.width(), r.height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void QXKSearchResultObject::removeSearchResult(qx::ui::View* view) {
  if (!view) return;
  // Only direct subviews: a page's own tagged descendants are not ours to remove.
  for (const auto& sub : view->subviews()) {
    if (sub->tag() == kTag) {
      sub->removeFromSuperview();
      return;
    }
  }
}

void QXKSearchResultObject::showSearchResult(const std::vector<Rect>& rects, const Rect& frame,
                                             qx::ui::View* view, bool show) {
  if (!view) return;
  // Runs before the show test, so a call with show false just clears the old hit.
  removeSearchResult(view);
  if (!show) return;
  auto hit = qx::ui::View::make<QXKSearchResultView>(frame);
  hit->setTag(kTag);
  hit->setDataArray(rects);
  hit->showInView(view);
  view->bringSubviewToFront(hit.get());
}

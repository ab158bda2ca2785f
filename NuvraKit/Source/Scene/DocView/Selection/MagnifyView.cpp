#include "NuvraKit/Source/Scene/DocView/Selection/MagnifyView.h"

#include <cairo.h>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/ui/image.h"
#include "platform/ui/renderer.h"
#include "platform/ui/screen.h"

using qx::ui::Point;
using qx::ui::Rect;

namespace {
// The lens paints its superview, which holds the lens: the inner paint must skip every lens.
bool gPaintingLens = false;
}  // namespace

MagnifyView::MagnifyView(const Rect&) : View(Rect(0, 0, kSize, kSize)) {
  setCornerRadius(kSize);
  setClipsToBounds(true);
  // Paper under the enlarged content, so the page beneath never shows through the lens.
  setBackgroundColor(qx::ui::Color::whiteColor());
  setOpaque(false);
  setUserInteractionEnabled(false);
}

void MagnifyView::setTouchPoint(Point p) {
  touchPoint_ = p;
  setCenter(Point(p.x, p.y - (frame().height() / 2 + kLift)));
}

void MagnifyView::draw(cairo_t* cr, const Rect&) {
  if (!cr || gPaintingLens || !superview()) return;
  const Rect b = bounds();
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 4.5, 4.5, b.width() - 9, b.height() - 9);
  cairo_stroke(cr);
  const double pixels = qx::ui::Screen::scale() * kZoom;
  gPaintingLens = true;
  qx::ui::ImagePtr content = qx::ui::RenderView(*superview(), pixels);
  gPaintingLens = false;
  if (content && content->cairoSurface()) {
    cairo_translate(cr, b.width() / 2, b.height() / 2);
    cairo_scale(cr, kZoom, kZoom);
    cairo_translate(cr, -touchPoint_.x, -touchPoint_.y);
    // The superview was painted at `pixels` per point; draw it back at one point per point.
    cairo_scale(cr, 1 / pixels, 1 / pixels);
    cairo_set_source_surface(cr, content->cairoSurface(), 0, 0);
    cairo_paint(cr);
  }
  cairo_restore(cr);
}

MagnifyGlass::MagnifyGlass(const Rect&) : ImageView(Rect(0, 0, kSize, kSize)) {
  setCornerRadius(kSize);
  setClipsToBounds(true);
  setBackgroundColor(qx::ui::Color::clear());
  setOpaque(false);
  setUserInteractionEnabled(false);
  auto setting = QXKSettingData::sharedSetting();
  if (setting && !setting->selectMagicGlassImagePath.empty())
    setImage(qx::ui::Image::fromFile(setting->selectMagicGlassImagePath));
  if (!image()) {
    // Without the kit's frame picture a plain rim marks the lens.
    setBorderWidth(2);
    setBorderColor(qx::ui::Color::gray());
  }
}

void MagnifyGlass::setTouchPoint(Point p) {
  touchPoint_ = p;
  setCenter(Point(p.x, p.y - kLift));
}

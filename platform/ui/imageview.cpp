// Image views and image placement by content mode, with nine-slice stretching for images
// that carry cap insets.
#include "platform/ui/imageview.h"

#include <cairo.h>

#include <algorithm>

namespace qx::ui {

ImageView::ImageView(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

// The frame is computed from `image` before the body moves it, because the delegated constructor
// runs first. A null image gives a zero-size frame.
ImageView::ImageView(ImagePtr image) : ImageView(Rect(Point(), image ? image->size() : Size())) {
  image_ = std::move(image);
}

std::string ImageView::displayText() const { return std::string(); }

ImagePtr ImageView::currentImage() const {
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

// The proposed size is ignored: the view asks for the size of the image now shown, or a zero size
// without one.
Size ImageView::sizeThatFits(Size) const {
  ImagePtr img = currentImage();
  return img ? img->size() : Size();
}

void ImageView::draw(cairo_t* cr, const Rect&) {
  ImagePtr img = currentImage();
  if (img) DrawImage(cr, *img, bounds(), contentMode());
}

Rect ContentRect(Size c, const Rect& box, ContentMode mode) {
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return box;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      // Content with no area has no aspect ratio, and the divisions below would have a zero
      // divisor.
      if (c.width <= 0 || c.height <= 0) return box;
      double sx = box.width() / c.width, sy = box.height() / c.height;
      // For 100x50 content in a 200x200 box, sx is 2 and sy is 4. Fit takes 2 and gives 200x100,
      // 50 down from the top; fill takes 4 and gives 400x200, starting 100 left of the box.
      double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      double w = c.width * s, h = c.height * s;
      return Rect(box.x() + (box.width() - w) / 2, box.y() + (box.height() - h) / 2, w, h);
    }
    default: break;
  }
  // The other modes keep the content's own size. Both axes start centred, and each case below
  // replaces just the axis it pins to an edge, so Top stays centred horizontally.
  double x = box.x() + (box.width() - c.width) / 2, y = box.y() + (box.height() - c.height) / 2;
  switch (mode) {
    case ContentMode::Top: y = box.y(); break;
    case ContentMode::Bottom: y = box.maxY() - c.height; break;
    case ContentMode::Left: x = box.x(); break;
    case ContentMode::Right: x = box.maxX() - c.width; break;
    case ContentMode::TopLeft: x = box.x(); y = box.y(); break;
    case ContentMode::TopRight: x = box.maxX() - c.width; y = box.y(); break;
    case ContentMode::BottomLeft: x = box.x(); y = box.maxY() - c.height; break;
    case ContentMode::BottomRight: x = box.maxX() - c.width; y = box.maxY() - c.height; break;
    default: break;
  }
  return Rect(x, y, c.width, c.height);
}

namespace {
// Draws the source pixel rectangle `src` of the image stretched into `dst` (points).
void DrawPart(cairo_t* cr, cairo_surface_t* s, const Rect& src, const Rect& dst) {
  // Besides having nothing to draw, an empty part would put a zero into the scale below.
  // Nine-slice columns and rows without width or height end here.
  if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
  cairo_clip(cr);
  cairo_translate(cr, dst.x(), dst.y());
  cairo_scale(cr, dst.width() / src.width(), dst.height() / src.height());
  // After the scale one unit is one source pixel, so this shift brings the corner of `src` to the
  // corner of `dst`.
  cairo_set_source_surface(cr, s, -src.x(), -src.y());
  // Samples past the surface's edge repeat its border pixels, so a stretched image doesn't fade
  // out at its outline. It must follow the call that sets the source, as it changes that pattern.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}
}  // namespace

void DrawImage(cairo_t* cr, const Image& image, const Rect& box, ContentMode mode, double alpha) {
  if (box.width() <= 0 || box.height() <= 0) return;
  cairo_surface_t* s = image.cairoSurface();
  double sc = image.scale();
  EdgeInsets caps = image.capInsets();
  bool nine = caps != EdgeInsets() && (mode == ContentMode::ScaleToFill || mode == ContentMode::Redraw);
  cairo_save(cr);
  // The group collects the drawing at full strength, so alpha is applied once to the finished
  // picture and not to each part where parts meet.
  if (alpha < 1) cairo_push_group(cr);
  if (nine) {
    double W = image.pixelWidth(), H = image.pixelHeight();
    // Caps are in points, while the source is cut in pixels. At scale 2, with side caps of 10, a
    // 60 pixel wide image and a box 100 wide at x 0, xs is 0, 20, 40, 60 and dx is 0, 10, 90, 100:
    // the ends keep their size and the middle 20 pixels cover 80 points.
    double l = caps.left * sc, r = caps.right * sc, t = caps.top * sc, b = caps.bottom * sc;
    double xs[4] = {0, l, W - r, W}, ys[4] = {0, t, H - b, H};
    double dx[4] = {box.x(), box.x() + caps.left, box.maxX() - caps.right, box.maxX()};
    double dy[4] = {box.y(), box.y() + caps.top, box.maxY() - caps.bottom, box.maxY()};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        DrawPart(cr, s, Rect(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]),
                 Rect(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]));
  } else {
    Rect dst = ContentRect(image.size(), box, mode);
    cairo_rectangle(cr, box.x(), box.y(), box.width(), box.height());
    cairo_clip(cr);  // Center and corner modes never spill outside the view
    DrawPart(cr, s, Rect(0, 0, image.pixelWidth(), image.pixelHeight()), dst);
  }
  if (alpha < 1) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

}  // namespace qx::ui

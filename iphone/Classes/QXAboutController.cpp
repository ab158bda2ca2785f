// The about page: icon, name and the version under them.
#include "iphone/Classes/QXAboutController.h"

#include <cairo.h>

#include <cmath>
#include <string>

#include "iphone/Classes/QXAppShell.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// Paints one piece into r, in points: stretched to fill it, or with repeat tiled across at its own
// width and stretched only in height. A missing or empty picture draws nothing, which also keeps
// zero sizes out of the scale.
void DrawPiece(cairo_t* cr, const ImagePtr& piece, Rect r, bool repeat) {
  if (!piece || !piece->cairoSurface() || piece->size().width <= 0 || piece->size().height <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_clip(cr);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(piece->cairoSurface());
  cairo_matrix_t m;
  // Pattern space is the piece's pixels: a point is `scale` pixels.
  const double sx = repeat ? piece->scale() : piece->size().width * piece->scale() / r.size.width;
  const double sy = piece->size().height * piece->scale() / r.size.height;
  // A cairo pattern matrix maps user space to pattern space, so it holds pixels per point, not the
  // reverse. The translation applies first and brings r's corner to the picture's origin. A
  // 13-point piece at scale 2 in a 13-point rect gives sx = 26 / 13 = 2.
  cairo_matrix_init_scale(&m, sx, sy);
  cairo_matrix_translate(&m, -r.origin.x, -r.origin.y);
  cairo_pattern_set_matrix(pattern, &m);
  if (repeat) cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  // The context holds its own reference to the pattern, so this gives up just the one made here.
  cairo_pattern_destroy(pattern);
  cairo_restore(cr);
}

}  // namespace

ImagePtr QXAboutController::BadgeImage(double width) {
  // Two pixels per point: a width of 83 gives 166 by 50 pixels. Rounding up keeps a fractional
  // width from losing its last column.
  const int pw = static_cast<int>(std::ceil(width * 2)), ph = 50;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  cairo_t* cr = cairo_create(surface);
  // From here on coordinates are in points; the scale of 2 passed to the image at the end has to
  // match.
  cairo_scale(cr, 2, 2);
  DrawPiece(cr, Image::named("ver_back_left.png"), Rect(0, 0, 13, 25), false);
  DrawPiece(cr, Image::named("ver_back_mid.png"), Rect(13, 0, width - 26, 25), true);
  DrawPiece(cr, Image::named("ver_back_right.png"), Rect(width - 14, 0, 13, 25), false);
  cairo_destroy(cr);
  // Drawing must be complete in the pixels before the image takes the surface. The surface is not
  // destroyed here, since its reference goes to the image.
  cairo_surface_flush(surface);
  return Image::adoptSurface(surface, 2);
}

void QXAboutController::viewDidLoad() {
  QXViewController::viewDidLoad();
  setTitle(qx::LocalizedString("about"));
  if (titleLabel) titleLabel->setText(title());
  view()->setBackgroundColor(Color::whiteColor());
  const Point c = view()->bounds().center();
  // The 105-point icon is centred 170 above the middle, and the rest hangs from its bottom edge.
  // With the middle at 240, the icon ends at 122.5, the name starts at 132.5 and the badge at
  // 222.5.
  auto icon = View::make<ImageView>(Rect(c.x - 50, c.y - 170 - 52.5, 100, 105));
  icon->setImage(Image::named("icon.png"));
  view()->addSubview(icon);
  const double iconBottom = icon->frame().maxY();
  auto name = View::make<Label>(Rect(50, iconBottom + 10, 220, 30));
  name->setText(qx::LocalizedString("appname"));
  name->setFont(Font::boldSystemFont(27));
  name->setTextAlignment(TextAlignment::Center);
  name->setBackgroundColor(Color::clear());
  view()->addSubview(name);
  const std::string text = std::string("V") + QuorbelShortVersionString();
  const Font font = Font::boldSystemFont(16);
  // Rounded up so that the label is never narrower than its text. A width of 43 gives a badge of
  // 83, which on a 320-point screen starts at 118.5; the label inside has 18 points on its left
  // and 22 on its right.
  const double textWidth = std::ceil(font.widthOf(text));
  const double badgeWidth = textWidth + 40;
  const double screenWidth = Device::isPad() ? 1024 : 320;
  badgeView = View::make<ImageView>(Rect((screenWidth - badgeWidth) / 2, iconBottom + 100, badgeWidth, 25));
  badgeView->setImage(BadgeImage(badgeWidth));
  versionLabel = View::make<Label>(Rect(18, 3, textWidth, 20));
  versionLabel->setText(text);
  versionLabel->setFont(font);
  versionLabel->setTextAlignment(TextAlignment::Center);
  versionLabel->setTextColor(Color::whiteColor());
  versionLabel->setBackgroundColor(Color::clear());
  badgeView->addSubview(versionLabel);
  view()->addSubview(badgeView);
}

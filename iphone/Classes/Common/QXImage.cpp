// QXImage: every helper draws into a fresh transparent bitmap at the screen's scale, so a
// fitted picture stays sharp on double-resolution screens and fractional point sizes (the
// thumbnail box gives 137.5 points) are held exactly there.
#include "iphone/Classes/Common/QXImage.h"

#include <cairo.h>
#include <sys/stat.h>

#include <cmath>

#include "libs/network/qxwebimage.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

constexpr double kBoxWidth = 236;
constexpr double kBoxHeight = 275;

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A transparent canvas of `points` at the screen's scale with `image` drawn stretched over
// `where` (points). Null when the canvas would be empty or absurdly large.
ImagePtr DrawOnCanvas(Size points, const Image* image, const Rect& where) {
  double scale = Screen::scale() > 0 ? Screen::scale() : 1;
  double pw = std::ceil(points.width * scale - 1e-9), ph = std::ceil(points.height * scale - 1e-9);
  if (!(pw >= 1 && ph >= 1) || pw > 16384 || ph > 16384) return nullptr;
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  if (image && image->pixelWidth() > 0 && image->pixelHeight() > 0 && !where.isEmpty()) {
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, where.x(), where.y());
    cairo_scale(cr, where.width() / image->pixelWidth(), where.height() / image->pixelHeight());
    cairo_set_source_surface(cr, image->cairoSurface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, image->pixelWidth(), image->pixelHeight());
    cairo_fill(cr);
    cairo_destroy(cr);
  }
  return Image::adoptSurface(s, scale);
}

}  // namespace

ImagePtr QXImage::imageWithContentsOfResolutionIndependentFile(const std::string& path) {
  double scale = Screen::scale() > 0 ? Screen::scale() : 1;
  int major = static_cast<int>(Device::systemVersionNumber());
  if (major > 3 && scale == 2 && FileExists(path))
    return Image::fromFile(path, 2.0);
  return Image::fromFile(path, 1.0);
}

ImagePtr QXImage::imageWithImageScaledToSize(const ImagePtr& image, Size size) {
  if (!image) return nullptr;
  return DrawOnCanvas(size, image.get(), Rect(0, 0, size.width, size.height));
}

ImagePtr QXImage::imageWithColor(const Color& color) { return Image::withColor(color, Size(1, 1)); }

ImagePtr QXImage::init(int id, const std::string& url) {
  if (!m_pWebImage || !m_pWebImage->GetFromUrl(id, url.c_str())) return nullptr;
  const char* file = m_pWebImage->GetFilePath(url.c_str());
  return file ? Image::fromFile(file, 1.0) : nullptr;
}

ImagePtr ImageScaleToSize(const Image& image, Size size) {
  Size own = image.size();
  if (own.isEmpty() || size.isEmpty()) return nullptr;
  double r = std::min(size.height / own.height, size.width / own.width);
  double w = own.width * r, h = own.height * r;
  double x = std::trunc((size.width - w) / 2), y = std::trunc((size.height - h) / 2);
  return DrawOnCanvas(size, &image, Rect(x, y, w, h));
}

Size CroppingBoxSize(Size size) {
  if (size.isEmpty()) return size;
  // Compared in single precision: a picture drawn for the box has exactly the box's ratio.
  float ratio = static_cast<float>(size.width) / static_cast<float>(size.height);
  const float kBoxRatio = static_cast<float>(kBoxWidth) / static_cast<float>(kBoxHeight);
  if (ratio == kBoxRatio) return size;
  if (ratio < kBoxRatio) return Size(size.width * kBoxHeight / size.height, kBoxHeight);
  return Size(kBoxWidth, size.height * kBoxWidth / size.width);
}

ImagePtr ImageByScalingAndCroppingForSize(const Image& image) {
  Size box = CroppingBoxSize(image.size());
  return DrawOnCanvas(box, &image, Rect(0, 0, box.width, box.height));
}

ImagePtr ImageGetSubImage(const Image& image, const Rect& pixelRect) {
  return image.subImage(pixelRect);
}

// Pictures are fitted as a whole: capping each side on its own would distort them. Names are
// reserved with O_EXCL because two pictures made within one second would otherwise share a
// file, and a message still waiting for its upload would then send the other one.
#include "iphone/Interaction/QXFileUtils.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/clock.h"

// Turns a picture into a PNG ready for sending: its pixel size is fitted to the box, the pixels
// are redrawn at that size, a file name is reserved, and the result is written over the reserved
// empty file. Each step signals failure by an empty value (a zero size, a null image, an empty
// path), which the last method checks before going on. The callback runs only once the file is
// complete.
qx::ui::Size QXFileUtils::fittedSize(qx::ui::Size size, bool* vertical) {
  double w = size.width, h = size.height;
  bool v = w < h;
  if (vertical) *vertical = v;
  // Written as a negation so that NaN is refused along with zero and negative sides.
  if (!(w > 0) || !(h > 0)) return qx::ui::Size(0, 0);
  double maxW = v ? kShortSide : kLongSide, maxH = v ? kLongSide : kShortSide;
  // The tighter side decides: 864 x 400 gives factors 0.5 and 0.675, so 432 x 200. The 1.0
  // prevents enlarging.
  double f = std::min({1.0, maxW / w, maxH / h});
  double fw = std::max(1.0, std::min(maxW, std::round(w * f)));
  // A very flat picture would round to nothing: 4000 x 2 scales to 432 x 0.216, and the height is
  // raised to 1.
  double fh = std::max(1.0, std::min(maxH, std::round(h * f)));
  return qx::ui::Size(fw, fh);
}

qx::ui::ImagePtr QXFileUtils::scaleFromImage(const qx::ui::Image& image, qx::ui::Size size) {
  int w = static_cast<int>(std::lround(size.width)), h = static_cast<int>(std::lround(size.height));
  if (w <= 0 || h <= 0 || image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return nullptr;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_t* cr = cairo_create(out);
  cairo_scale(cr, static_cast<double>(w) / image.pixelWidth(), static_cast<double>(h) / image.pixelHeight());
  cairo_set_source_surface(cr, image.cairoSurface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Repeats the edge pixels outward, so smoothing at the border does not blend in transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out);
  return qx::ui::Image::adoptSurface(out, 1);
}

std::string QXFileUtils::reservePicturePath() {
  std::string dir = QXPath(QXPath::PATH_CACHES).String().Utf8();
  time_t now = static_cast<time_t>(qx::Clock::WallSeconds());
  struct tm local {};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  for (int n = 1; n < 10000; ++n) {
    std::string path = dir + stamp + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".png";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another try; any other error would recur for each suffix.
    if (errno != EEXIST) break;
  }
  return std::string();
}

bool QXFileUtils::makeAndFetchOriginalWithImage(const qx::ui::Image& image, const DoneBlock& done) {
  bool vertical = false;
  qx::ui::Size fitted = fittedSize(qx::ui::Size(image.pixelWidth(), image.pixelHeight()), &vertical);
  qx::ui::ImagePtr scaled = scaleFromImage(image, fitted);
  if (!scaled) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "oralImg save file failed :err%s", "empty picture");
    return false;
  }
  std::string path = reservePicturePath();
  if (path.empty() || !scaled->writePng(path)) {
    // Read before the unlink, which may overwrite errno.
    int err = errno;
    if (!path.empty()) ::unlink(path.c_str());
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "oralImg save file failed :err%s", std::strerror(err));
    return false;
  }
  if (done) done(path, vertical);
  return true;
}

// Path coverage read back as spans. The mask is drawn in bands so that a path spanning a huge
// area costs time in proportion to its size but never more than one band of memory.
#include "engine/page/device/DeviceRaster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

constexpr long long kBandPixels = 4 << 20;  // memory ceiling of one mask band
constexpr int kFixedLimit = (1 << 23) - 1;  // cairo's 24.8 fixed point
// cairo 1.16's non-anti-aliased filler ignores the even-odd rule on masks one pixel wide, so
// masks are never narrower than this.
constexpr int kMinMaskWidth = 2;

void FillInto(cairo_surface_t* mask, const CDevicePath& path, int originX, int originY) {
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, path.fill == CDevicePath::kEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                             : CAIRO_FILL_RULE_WINDING);
  cairo_translate(cr, -originX, -originY);
  path.Emit(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
}

}  // namespace

int RoundHalfAway(double v) {
  if (std::isnan(v)) return 0;
  double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(r);
}

bool PathPixelBounds(const CDevicePath& path, cairo_rectangle_int_t& out) {
  double x0, y0, x1, y1;
  if (!path.GetBounds(x0, y0, x1, y1)) return false;
  if (std::isnan(x0 + y0 + x1 + y1)) return false;
  auto clampd = [](double v) { return std::max<double>(-kFixedLimit, std::min<double>(kFixedLimit, v)); };
  int ix0 = static_cast<int>(std::floor(clampd(x0)));
  int iy0 = static_cast<int>(std::floor(clampd(y0)));
  int ix1 = static_cast<int>(std::ceil(clampd(x1)));
  int iy1 = static_cast<int>(std::ceil(clampd(y1)));
  out = {ix0, iy0, ix1 - ix0, iy1 - iy0};
  return out.width > 0 && out.height > 0;
}

cairo_region_t* RasterizePath(const CDevicePath& path, const cairo_rectangle_int_t& area) {
  cairo_region_t* result = cairo_region_create();
  cairo_rectangle_int_t box;
  if (!PathPixelBounds(path, box)) return result;
  cairo_region_t* limit = cairo_region_create_rectangle(&area);
  cairo_region_intersect_rectangle(limit, &box);
  cairo_region_get_extents(limit, &box);
  cairo_region_destroy(limit);
  if (box.width <= 0 || box.height <= 0) return result;

  int bandRows = static_cast<int>(std::max<long long>(1, kBandPixels / box.width));
  bandRows = std::min(bandRows, box.height);
  std::vector<cairo_rectangle_int_t> spans;
  for (int top = box.y; top < box.y + box.height; top += bandRows) {
    int rows = std::min(bandRows, box.y + box.height - top);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8,
                                                       std::max(box.width, kMinMaskWidth), rows);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(mask);
      break;
    }
    FillInto(mask, path, box.x, top);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    int stride = cairo_image_surface_get_stride(mask);
    spans.clear();
    for (int r = 0; r < rows; ++r) {
      const unsigned char* row = data + static_cast<long long>(r) * stride;
      int x = 0;
      while (x < box.width) {
        while (x < box.width && row[x] == 0) ++x;
        int start = x;
        while (x < box.width && row[x] != 0) ++x;
        if (x > start) spans.push_back({box.x + start, top + r, x - start, 1});
      }
    }
    cairo_surface_destroy(mask);
    if (!spans.empty()) {
      cairo_region_t* band =
          cairo_region_create_rectangles(spans.data(), static_cast<int>(spans.size()));
      cairo_region_union(result, band);
      cairo_region_destroy(band);
    }
  }
  return result;
}

bool PathCoversPixel(const CDevicePath& path, int x, int y) {
  if (x <= -kFixedLimit || x >= kFixedLimit || y <= -kFixedLimit || y >= kFixedLimit) return false;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, kMinMaskWidth, 1);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return false;
  }
  FillInto(mask, path, x, y);
  bool in = cairo_image_surface_get_data(mask)[0] != 0;
  cairo_surface_destroy(mask);
  return in;
}

// Path coverage as whole pixels, by our own scanline converter rather than a cairo mask: a
// pixel is in when its centre is inside by the fill rule (what a non-anti-aliased fill
// shows). Curves are flattened to within 1/20 pixel first. Rows with the same spans as the
// row above only grow the rectangles already made, so a tall shape costs one small step per
// row and no memory per row; nothing here is proportional to the area.
#include "engine/page/device/DeviceRaster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

constexpr double kFlatness = 0.05;
constexpr int kCoordinateLimit = (1 << 23) - 1;  // what cairo's 24.8 fixed point addresses

struct Edge {
  double x0, y0, y1, slope;  // y0 < y1; x at y is x0 + (y - y0) * slope
  int dir;
};

std::vector<Edge> EdgesOf(const CDevicePath& path) {
  std::vector<Edge> edges;
  for (const CDevicePath::Polyline& line : path.Flatten(kFlatness)) {
    const std::vector<DevPoint>& p = line.pts;
    for (size_t i = 0; i < p.size(); ++i) {
      const DevPoint& a = p[i];
      const DevPoint& b = p[(i + 1) % p.size()];  // a fill closes every contour
      if (a.y == b.y) continue;
      Edge e;
      e.dir = b.y > a.y ? 1 : -1;
      const DevPoint& top = b.y > a.y ? a : b;
      const DevPoint& bottom = b.y > a.y ? b : a;
      e.x0 = top.x;
      e.y0 = top.y;
      e.y1 = bottom.y;
      e.slope = (static_cast<double>(bottom.x) - top.x) / (static_cast<double>(bottom.y) - top.y);
      edges.push_back(e);
    }
  }
  return edges;
}

bool Inside(int winding, bool evenOdd) { return evenOdd ? (winding & 1) != 0 : winding != 0; }

/// First pixel whose centre lies at or right of x.
long long FirstCentreAtOrAfter(double x) { return static_cast<long long>(std::ceil(x - 0.5)); }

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
  if (!path.GetBounds(x0, y0, x1, y1) || !path.IsFinite()) return false;
  auto clampd = [](double v) {
    return std::max<double>(-kCoordinateLimit, std::min<double>(kCoordinateLimit, v));
  };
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
  if (area.width <= 0 || area.height <= 0 || !PathPixelBounds(path, box)) return result;
  long long left = std::max<long long>(area.x, box.x);
  long long right = std::min<long long>(static_cast<long long>(area.x) + area.width,
                                        static_cast<long long>(box.x) + box.width);
  long long top = std::max<long long>(area.y, box.y);
  long long bottom = std::min<long long>(static_cast<long long>(area.y) + area.height,
                                         static_cast<long long>(box.y) + box.height);
  if (left >= right || top >= bottom) return result;

  std::vector<Edge> edges = EdgesOf(path);
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  const bool evenOdd = path.fill == CDevicePath::kEvenOdd;

  std::vector<cairo_rectangle_int_t> rects;
  std::vector<cairo_rectangle_int_t> open;  // spans of the rows above, still growing
  std::vector<std::pair<long long, long long>> spans, lastSpans;
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> cross;
  size_t next = 0;
  auto flush = [&] {
    rects.insert(rects.end(), open.begin(), open.end());
    open.clear();
    lastSpans.clear();
  };
  for (long long y = top; y < bottom; ++y) {
    double yc = y + 0.5;
    while (next < edges.size() && edges[next].y0 <= yc) active.push_back(&edges[next++]);
    active.erase(std::remove_if(active.begin(), active.end(),
                                [&](const Edge* e) { return e->y1 <= yc || e->y0 > yc; }),
                 active.end());
    if (active.empty()) {
      flush();
      if (next >= edges.size()) break;
      // Jump to the row where the next edge begins.
      long long jump = static_cast<long long>(std::ceil(edges[next].y0 - 0.5)) - 1;
      if (jump > y) y = std::min(jump, bottom - 1);
      continue;
    }
    cross.clear();
    for (const Edge* e : active) cross.push_back({e->x0 + (yc - e->y0) * e->slope, e->dir});
    std::sort(cross.begin(), cross.end());
    spans.clear();
    int winding = 0;
    for (size_t i = 0; i + 1 < cross.size(); ++i) {
      winding += cross[i].second;
      if (!Inside(winding, evenOdd)) continue;
      long long a = std::max(left, FirstCentreAtOrAfter(cross[i].first));
      long long b = std::min(right, FirstCentreAtOrAfter(cross[i + 1].first));
      if (a >= b) continue;
      if (!spans.empty() && spans.back().second >= a) {
        spans.back().second = std::max(spans.back().second, b);
      } else {
        spans.push_back({a, b});
      }
    }
    if (spans == lastSpans && !open.empty()) {
      for (cairo_rectangle_int_t& r : open) ++r.height;
    } else {
      flush();
      for (const auto& s : spans) {
        open.push_back({static_cast<int>(s.first), static_cast<int>(y),
                        static_cast<int>(s.second - s.first), 1});
      }
      lastSpans = spans;
    }
    // Between vertical edges every row is the same up to the next edge event.
    if (std::all_of(active.begin(), active.end(), [](const Edge* e) { return e->slope == 0; })) {
      double event = next < edges.size() ? edges[next].y0 : HUGE_VAL;
      for (const Edge* e : active) event = std::min(event, e->y1);
      long long same = std::min(bottom - 1, static_cast<long long>(std::ceil(event - 0.5)) - 1);
      if (same > y) {
        for (cairo_rectangle_int_t& r : open) r.height += static_cast<int>(same - y);
        y = same;
      }
    }
  }
  flush();
  if (!rects.empty()) {
    cairo_region_destroy(result);
    result = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
  }
  return result;
}

bool PathCoversPixel(const CDevicePath& path, int x, int y) {
  if (!path.IsFinite()) return false;
  double xc = x + 0.5, yc = y + 0.5;
  int winding = 0;
  for (const Edge& e : EdgesOf(path)) {
    if (e.y0 <= yc && yc < e.y1 && e.x0 + (yc - e.y0) * e.slope > xc) winding += e.dir;
  }
  return Inside(winding, path.fill == CDevicePath::kEvenOdd);
}

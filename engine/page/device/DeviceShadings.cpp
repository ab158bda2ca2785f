// Shadings and patterns of the device. Design note: axial shadings are cairo linear
// gradients drawn in a frame turned onto the axis; the two-circle radial gradient (with
// ellipses, extend rules and periods) is our own shader, evaluated per device pixel into a
// scratch image that cairo then composites through the clip; triangles are interpolated
// per pixel the same way. Loops that the input sizes (stops, pattern cells) are clamped.
#include "engine/page/device/CCPKSkiaOutputSystem.h"

#include "engine/base/DKGeometry.h"
#include "engine/page/device/CSkiaOutputImage.h"
#include "engine/page/device/DeviceCanvas.h"
#include "engine/page/device/DeviceConversions.h"
#include "engine/page/device/DeviceRaster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr double kEps = 0.0001;
constexpr int kMaxStops = 4096;
constexpr long long kMaxPatternCells = 1000000;

// cairo takes straight, not premultiplied, components and keeps stops of equal offset in the order
// they were added, so two stops at one position make a hard colour change.
void AddShadingStop(cairo_pattern_t* p, double at, const __DK_RGBQUAD& c) {
  cairo_pattern_add_color_stop_rgba(p, at, c.red / 255.0, c.green / 255.0, c.blue / 255.0,
                                    c.alpha / 255.0);
}

struct Box {
  double left, top, right, bottom;
  void Grow(double x, double y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
  void Grow(const Box& b) {
    Grow(b.left, b.top);
    Grow(b.right, b.bottom);
  }
  static Box Circle(double cx, double cy, double r) { return {cx - r, cy - r, cx + r, cy + r}; }
};

// The clip bounds as seen through the inverse of m (the frame drawing happens in).
Box BoundsInFrame(const __DK_BOX& b, const cairo_matrix_t& m) {
  cairo_matrix_t inv = m;
  cairo_matrix_invert(&inv);
  Box out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  const double xs[2] = {b.x0, b.x1}, ys[2] = {b.y0, b.y1};
  for (double x : xs) {
    for (double y : ys) {
      double px = x, py = y;
      cairo_matrix_transform_point(&inv, &px, &py);
      out.Grow(px, py);
    }
  }
  return out;
}

// Packs straight components into a premultiplied ARGB word. Truncating and clamping come first, so
// interpolated values slightly outside 0..255 are cut to it before the rounded multiplication by
// alpha.
uint32_t Premultiplied(double a, double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::clamp(std::trunc(v), 0.0, 255.0)); };
  uint32_t A = c(a);
  auto pm = [A](uint32_t v) {
    uint32_t t = v * A + 128;
    return (t + t / 256) / 256;
  };
  return (A << 24) | (pm(c(r)) << 16) | (pm(c(g)) << 8) | pm(c(b));
}

// The 256-entry colour table of a gradient, clamped at both ends.
std::array<uint32_t, 256> GradientTable(const std::vector<double>& pos,
                                        const std::vector<__DK_RGBQUAD>& col) {
  std::array<uint32_t, 256> table{};
  // j moves forward only, which relies on pos being in ascending order. With positions 0, 0.5 and
  // 1, entry 64 has t = 0.251, stays in the first segment and mixes with f = 0.502.
  size_t j = 0;
  for (int i = 0; i < 256; ++i) {
    double t = i / 255.0;
    while (j + 1 < pos.size() && pos[j + 1] < t) ++j;
    const __DK_RGBQUAD& a = col[j];
    const __DK_RGBQUAD& b = col[std::min(j + 1, col.size() - 1)];
    double span = j + 1 < pos.size() ? pos[j + 1] - pos[j] : 0;
    // Two stops at the same position leave no span to divide by, so the later colour is taken once
    // t reaches them; past the last stop f = 0 holds its colour.
    double f = span > 0 ? std::clamp((t - pos[j]) / span, 0.0, 1.0) : (t >= pos[j] ? 1.0 : 0.0);
    if (j + 1 >= pos.size()) f = 0;
    table[i] = Premultiplied(a.alpha + f * (b.alpha - a.alpha), a.red + f * (b.red - a.red),
                             a.green + f * (b.green - a.green), a.blue + f * (b.blue - a.blue));
  }
  return table;
}

/// The engine's two-circle (or two-ellipse) gradient, evaluated at a point of its frame.
class RadialShader {
 public:
  // Prepares the quadratic that Entry solves. The circle for parameter t has centre c0 + t (c1 -
  // c0) and radius r0 + t (r1 - r0); lengths are divided by the root of squared centre distance
  // plus squared radius difference. That root must not be 0 and e must lie strictly between -1 and
  // 1, which the caller checks. R serves to limit the extensions.
  RadialShader(double x0, double y0, double r0, bool startExt, double x1, double y1, double r1,
               bool endExt, double e, const Box& R)
      : c0x_(x0), c0y_(y0), startExt_(startExt), endExt_(endExt) {
    double dx = x0 - x1, dy = y0 - y1;
    dr_ = r1 - r0;
    inv_ = 1 / std::sqrt(dx * dx + dy * dy + dr_ * dr_);
    dxn_ = dx * inv_;
    dyn_ = dy * inv_;
    drn_ = dr_ * inv_;
    r0n_ = r0 * inv_;
    // Ratio of the y half-axis to the x half-axis: e = 0 gives a circle, e = 1/3 gives 0.5, an
    // ellipse half as high as wide.
    k_ = (1 - e) / (1 + e);
    double k2 = k_ * k_;
    a_ = k2 * dxn_ * dxn_ + dyn_ * dyn_ - k2 * drn_ * drn_;
    double D = std::hypot(x1 - x0, y1 - y0);
    inside_ = D < std::fabs(dr_);
    double start = 0, end = 0;
    if (startExt && !inside_) {
      if (r0 < r1) {
        // The extension ends where the radius shrinks to 0: r0 = 10 and r1 = 30 give -10 / 20 =
        // -0.5. A cone that does not shrink this way is followed to the edge of R instead.
        start = -r0 / dr_;
      } else if (std::fabs(x0 - x1) > kEps) {
        start = ((x1 > x0 ? R.left : R.right) - x0) / (x1 - x0);
      } else if (std::fabs(y0 - y1) > kEps) {
        start = ((y1 > y0 ? R.top : R.bottom) - y0) / (y1 - y0);
      }
    }
    if (endExt && !inside_) {
      if (r0 > r1) {
        end = r1 / dr_;
      } else if (std::fabs(x0 - x1) > kEps) {
        end = ((x1 > x0 ? R.right : R.left) - x1) / (x1 - x0);
      } else if (std::fabs(y0 - y1) > kEps) {
        end = ((y1 > y0 ? R.bottom : R.top) - y1) / (y1 - y0);
      }
    }
    // The signs are normalised here: S_ is the lower limit of t before the start, E_ how far t may
    // pass 1, both in 16.16 fixed point.
    S_ = -Fixed(std::fabs(start));
    E_ = Fixed(std::fabs(end));
  }

  /// The table entry for the point, or -1 for no colour.
  int Entry(double px, double py) const {
    // The point is made relative to the start centre and scaled like the coefficients. The roots
    // are the parameters of the circles whose edge passes through it; a negative discriminant
    // means that none does.
    double x = (px - c0x_) * inv_, y = (py - c0y_) * inv_;
    double k2 = k_ * k_;
    double b = 2 * (k2 * dxn_ * x + dyn_ * y - k2 * r0n_ * drn_);
    double c = k2 * x * x + y * y - k2 * r0n_ * r0n_;
    double t1, t2;
    if (std::fabs(a_) < 1e-9) {
      // Internally tangent circles: the quadratic degenerates into b·t + c = 0.
      if (std::fabs(b) < 1e-12) return -1;
      t1 = t2 = -c / b;
    } else {
      double disc = b * b - 4 * a_ * c;
      if (disc < 0) return -1;
      double s = std::sqrt(disc);
      t1 = (s - b) / (2 * a_);
      t2 = (-s - b) / (2 * a_);
    }
    if (!std::isfinite(t1) || !std::isfinite(t2)) return -1;
    long long tmin = Fixed(std::min(t1, t2)), tmax = Fixed(std::max(t1, t2));
    // The larger root, the circle nearer the end, wins unless it is at or past 1 (65536); then the
    // smaller one is tried. A root of 0.5 is 32768 and gives entry 128.
    long long v = tmax < 65536 ? tmax : tmin;
    int entry = (v >= 0 && v <= 65535) ? static_cast<int>(v / 256) : -1;
    // Start extension gives entry 0 to points whose parameters lie before 0. With the start circle
    // inside the end circle, both roots are negative within the start circle, while roots on
    // either side of 0..1 mean a point outside the end circle, which gets no colour here.
    if (startExt_) {
      if ((tmin > S_ && dr_ > 0 && tmax < 0) || (tmax > S_ && dr_ <= 0 && tmax < 0) ||
          (tmax >= 65536 && tmin <= -1))
        entry = 0;
      if (inside_ && dr_ > 0) {
        if (tmin <= -1 && tmax < 0) entry = 0;
        if (tmin <= -1 && tmax >= 65536) entry = -1;
      }
      if (inside_ && dr_ < 0) {
        if (tmin < 0) entry = 0;
        if (tmin >= 65536) entry = -1;
      }
    }
    // These tests run after the start ones and override them: a point outside a containing end
    // circle, just set to -1, becomes entry 255 when the end is extended too.
    if (endExt_) {
      if ((tmin >= 65536 && dr_ <= 0 && tmin < E_ + 65535) || (tmin >= 65536 && dr_ > 0) ||
          (tmax >= 65536 && tmax < E_ + 65535 && tmin <= 65534))
        entry = 255;
      if (inside_ && ((dr_ > 0 && tmin <= -1 && tmax >= 65536) || (dr_ < 0 && tmin >= 65536)))
        entry = 255;
    }
    return entry;
  }

 private:
  // 16.16 fixed point of a finite value, clamped far outside every limit.
  static long long Fixed(double v) {
    return static_cast<long long>(std::clamp(v, -32768.0, 32767.0) * 65536);
  }

  double c0x_, c0y_;
  bool startExt_, endExt_;
  double dr_, inv_, dxn_, dyn_, drn_, r0n_, k_, a_;
  bool inside_;
  long long S_ = 0, E_ = 0;
};

}  // namespace

// Draws the gradient in a frame rotated so that the axis is horizontal. There the extend rules
// become cuts at the x of the axis ends, and one filled rectangle paints the shading through the
// clip.
void CCPKSkiaOutputSystem::OutputAxialShading(const __DK_ARSHADINGPARAMBASE& p) {
  if (!canvas_) return;
  double x0 = p.start.x, y0 = p.start.y, x1 = p.end.x, y1 = p.end.y;
  if (!std::isfinite(x0 + y0 + x1 + y1)) return;
  if (std::fabs(x1 - x0) <= kEps && std::fabs(y1 - y0) <= kEps) return;
  // The y difference is reversed, so theta is minus the axis angle: an axis from (0, 0) to (0, 10)
  // gives -90 degrees, and R turns its end to (10, 0).
  double theta = std::atan2(y0 - y1, x1 - x0);
  __DK_MATRIX R;
  R.a = static_cast<float>(std::cos(theta));
  R.b = static_cast<float>(std::sin(theta));
  R.c = -R.b;
  R.d = R.a;
  __DK_POS s = p.start, e = p.end, g = p.end;
  TransformPos(R, s);
  TransformPos(R, e);
  // Repeating (1) and reflecting (2) shorten the gradient line to one period, while e keeps the
  // real axis end: length 100 and mapUnit 25 give four periods. The earlier length check keeps len
  // above 0.
  if ((p.mapType == 1 || p.mapType == 2) && p.mapUnit > 0) {
    double len = std::hypot(x1 - x0, y1 - y0);
    g = {x0 + (x1 - x0) * p.mapUnit / len, y0 + (y1 - y0) * p.mapUnit / len};
  }
  TransformPos(R, g);
  cairo_t* cr = Ready();
  if (!cr) return;
  cairo_pattern_t* grad = cairo_pattern_create_linear(s.x, s.y, g.x, g.y);
  AddShadingStop(grad, 0, p.startColor);
  int n = p.stops ? std::clamp(p.stopCount, 0, kMaxStops) : 0;
  for (int i = 0; i < n; ++i) {
    double at = p.stops[i].position;
    if (std::isfinite(at)) AddShadingStop(grad, std::clamp(at, 0.0, 1.0), p.stops[i].color);
  }
  AddShadingStop(grad, 1, p.endColor);
  cairo_pattern_set_extend(grad, p.mapType == 1   ? CAIRO_EXTEND_REPEAT
                                 : p.mapType == 2 ? CAIRO_EXTEND_REFLECT
                                                  : CAIRO_EXTEND_PAD);
  cairo_save(cr);
  cairo_rotate(cr, -theta);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  Box B = BoundsInFrame(GetCurrentClipBounds(), m);
  Box area = B;
  // extend 1 leaves the side before the start open, 2 the side past the end, 3 both and 0 neither.
  // The right cut uses e and not g, so that periods run on to the end of the axis.
  if (p.extend == 0 || p.extend == 2) area.left = std::max(area.left, s.x);
  if (p.extend == 0 || p.extend == 1) area.right = std::min(area.right, e.x);
  if (area.left < area.right && area.top < area.bottom) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_new_path(cr);
    cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
    cairo_set_source(cr, grad);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  cairo_pattern_destroy(grad);
  Settle();
}

// Builds a colour table over the whole gradient, bounds the area where colour can appear,
// evaluates RadialShader for its pixels within the clip and paints the scratch image. Negative
// radii, non-finite input and two nearly identical circles draw nothing.
void CCPKSkiaOutputSystem::OutputRadialShading(const __DK_RADIALSHADINGPARAM& p) {
  if (!canvas_) return;
  double x0 = p.start.x, y0 = p.start.y, x1 = p.end.x, y1 = p.end.y;
  double r0 = p.startRadius, r1 = p.endRadius;
  if (!std::isfinite(x0 + y0 + x1 + y1 + r0 + r1 + p.eccentricity + p.angle)) return;
  if (r0 < 0 || r1 < 0) return;
  // Ellipses need an axis ratio (1 − e) / (1 + e) above 0.
  if (!(std::fabs(p.eccentricity) < 1)) return;
  double d = std::hypot(x1 - x0, y1 - y0), dR = std::fabs(r1 - r0), L = std::max(dR, d);
  if (std::fabs(L) < kEps) return;
  // Period and stops.
  double m = L, u = p.mapUnit;
  // mapUnit is measured along the centre line, m along the larger of centre distance and radius
  // difference: d = 50, L = 100 and u = 10 give m = 20, five periods either way. Concentric
  // circles have no centre line and keep one period.
  if ((p.mapType == 1 || p.mapType == 2) && u >= 0 && std::fabs(u) >= kEps) {
    if (std::fabs(L - d) <= kEps) {
      m = u;
    } else if (std::fabs(d) > kEps) {
      m = L * u / d;
    }
  }
  // A tiny period would make millions of stops: no more than the table can show.
  m = std::max(m, L / (kMaxStops / 2 - 2));
  // L = 100 and m = 40 give q = 2.5, k = 2 and f = 0.5. Repeating then needs 2 + 2 + 2 = 6 stops,
  // as a period boundary carries both an end and a start colour; reflecting needs 4.
  double q = L / m, k = std::trunc(q), f = q - k;
  bool exact = std::fabs(f) < kEps;
  int N = static_cast<int>(k) + (p.mapType == 1 ? static_cast<int>(k) : 0) + (exact ? 1 : 2);
  std::vector<double> pos(N);
  std::vector<__DK_RGBQUAD> col(N);
  const __DK_RGBQUAD &cs = p.startColor, &ce = p.endColor;
  auto towards = [](const __DK_RGBQUAD& a, const __DK_RGBQUAD& b, double t) {
    auto ch = [t](uint8_t x, uint8_t y) {
      return static_cast<uint8_t>(std::clamp(std::trunc(x + t * (y - x)), 0.0, 255.0));
    };
    return __DK_RGBQUAD{ch(a.blue, b.blue), ch(a.green, b.green), ch(a.red, b.red),
                        ch(a.alpha, b.alpha)};
  };
  // In that example repeating places stops at 0, 0.4, 0.4, 0.8, 0.8 and 1, reflecting at 0, 0.4,
  // 0.8 and 1. Colours alternate between start and end, and the cut-off last period stops at 1
  // with the mixture reached at fraction f.
  for (int i = 0; i < N; ++i) {
    double v = p.mapType == 1 ? m * (i - i / 2) : m * i;
    if (v > L + kEps || (i == N - 1 && !exact)) {
      col[i] = (p.mapType == 2 && i % 2 == 0) ? towards(ce, cs, f) : towards(cs, ce, f);
      pos[i] = 1;
    } else {
      col[i] = i % 2 ? ce : cs;
      if (p.mapType == 1) {
        pos[i] = i == 0 ? 0 : (i % 2 ? m * (i - i / 2) / L : pos[i - 1]);
      } else {
        pos[i] = m * i / L;
      }
    }
  }
  std::array<uint32_t, 256> table = GradientTable(pos, col);

  cairo_t* cr = Ready();
  if (!cr) return;
  __DK_BOX clip = GetCurrentClipBounds();
  cairo_matrix_t frame;
  cairo_matrix_init_identity(&frame);
  double fx1 = x1, fy1 = y1, fx0 = x0, fy0 = y0;
  // For ellipses the frame has its origin at the start centre and its axes turned by angle, so the
  // shader sees ellipses parallel to the axes; the end centre is turned back by the same angle.
  // Circles keep the identity.
  if (std::fabs(p.eccentricity) >= kEps) {
    cairo_matrix_translate(&frame, x0, y0);
    cairo_matrix_rotate(&frame, p.angle * M_PI / 180);
    double phi = std::fmod(p.angle, 360.0) * M_PI / 180, dx = x1 - x0, dy = y1 - y0;
    fx1 = std::cos(phi) * dx + std::sin(phi) * dy;
    fy1 = std::cos(phi) * dy - std::sin(phi) * dx;
    fx0 = fy0 = 0;
  }
  Box B = BoundsInFrame(clip, frame);
  bool startExt = p.extend == 1 || p.extend == 3, endExt = p.extend == 2 || p.extend == 3;
  Box b0 = Box::Circle(fx0, fy0, r0), b1 = Box::Circle(fx1, fy1, r1);
  Box R = b0;
  R.Grow(b1);
  // A cone that narrows beyond its extended side closes where the radius is 0: centres at x = 0
  // and 40 with radii 10 and 30 close at 0 - 40 × 10 / 20 = -20. The larger circle and that point
  // bound all circles between.
  if (startExt && r0 < r1) {
    R = b1;
    R.Grow(fx0 - (fx1 - fx0) * r0 / (r1 - r0), fy0 - (fy1 - fy0) * r0 / (r1 - r0));
  } else if (endExt && r0 > r1) {
    R = b0;
    R.Grow(fx1 + (fx1 - fx0) * r1 / (r0 - r1), fy1 + (fy1 - fy0) * r1 / (r0 - r1));
  }
  auto widen = [&](double ax, double ay, double ar, double bx, double by, double br, bool pastA) {
    // The cone widens past circle a: grow R by the circle where the centre line meets B.
    if (d < dR) {
      R = B;
      return;
    }
    if (std::fabs(ax - bx) > kEps) {
      double X = pastA ? (bx <= ax ? B.right : B.left) : (bx <= ax ? B.left : B.right);
      double t = (X - ax) / (ax - bx);
      R.Grow(Box::Circle(X, ay + t * (ay - by), std::fabs(ar + t * (ar - br))));
    } else if (std::fabs(ay - by) > kEps) {
      double Y = pastA ? (by <= ay ? B.bottom : B.top) : (by <= ay ? B.top : B.bottom);
      double t = (Y - ay) / (ay - by);
      R.Grow(Box::Circle(ax + t * (ax - bx), Y, std::fabs(ar + t * (ar - br))));
    }
  };
  if (startExt && r0 >= r1) widen(fx0, fy0, r0, fx1, fy1, r1, true);
  if (endExt && r0 <= r1) widen(fx1, fy1, r1, fx0, fy0, r0, false);
  R.left = std::max(R.left, B.left);
  R.top = std::max(R.top, B.top);
  R.right = std::min(R.right, B.right);
  R.bottom = std::min(R.bottom, B.bottom);
  if (!(R.left < R.right && R.top < R.bottom)) return;
  // Rounded outward before the shader is built, because the shader takes its extension limits from
  // R and the pixel test below uses the same R.
  R = {std::floor(R.left), std::floor(R.top), std::ceil(R.right), std::ceil(R.bottom)};

  RadialShader shader(fx0, fy0, r0, startExt, fx1, fy1, r1, endExt, p.eccentricity, R);
  // The device pixels the frame's rectangle R can reach, within the clip.
  Box dev{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (double x : {R.left, R.right}) {
    for (double y : {R.top, R.bottom}) {
      double px = x, py = y;
      cairo_matrix_transform_point(&frame, &px, &py);
      dev.Grow(px, py);
    }
  }
  int ix0 = static_cast<int>(std::max(std::floor(dev.left), std::max(0.0, clip.x0)));
  int iy0 = static_cast<int>(std::max(std::floor(dev.top), std::max(0.0, clip.y0)));
  int ix1 = static_cast<int>(std::min(std::ceil(dev.right), std::min<double>(canvas_->width, clip.x1)));
  int iy1 = static_cast<int>(std::min(std::ceil(dev.bottom), std::min<double>(canvas_->height, clip.y1)));
  if (ix0 >= ix1 || iy0 >= iy1) return;
  CSkiaOutputImage scratch(ix1 - ix0, iy1 - iy0);
  cairo_surface_t* s = scratch.Surface();
  if (!s) return;
  cairo_matrix_t inv = frame;
  cairo_matrix_invert(&inv);
  cairo_surface_flush(s);
  unsigned char* base = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Maps a device point into the frame and returns its table entry, or -1 outside R and where the
  // shader gives no colour.
  auto at = [&](double x, double y) {
    cairo_matrix_transform_point(&inv, &x, &y);
    if (x < R.left || x >= R.right || y < R.top || y >= R.bottom) return -1;
    return shader.Entry(x, y);
  };
  // Entries of the row above, to find jumps across rows as well as along them.
  std::vector<int> above(static_cast<size_t>(ix1 - ix0), -2);
  // -2 stands for no neighbour yet and does not count as a jump. A change between colour and no
  // colour does, and so does a step of more than 128 entries, such as from 255 to 0.
  auto jumps = [](int a, int b) { return a != -2 && ((a < 0) != (b < 0) || std::abs(a - b) > 128); };
  for (int y = iy0; y < iy1; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<long long>(y - iy0) * stride);
    int prev = -2;
    for (int x = ix0; x < ix1; ++x) {
      int entry = at(x, y);
      int& up = above[x - ix0];
      bool jump = jumps(prev, entry) || jumps(up, entry);
      prev = entry;
      up = entry;
      if (!jump) {
        row[x - ix0] = entry < 0 ? 0 : table[entry];
        continue;
      }
      // Smooth the edge: coverage of the 4 × 4 sub-points that get a colour.
      int n = 0, chosen = entry;
      for (double oy : {-0.5, -0.25, 0.0, 0.25}) {
        for (double ox : {-0.5, -0.25, 0.0, 0.25}) {
          int e = at(x + ox, y + oy);
          if (e >= 0) {
            ++n;
            if (chosen < 0) chosen = e;
          }
        }
      }
      if (chosen < 0 || n == 0) {
        row[x - ix0] = 0;
        continue;
      }
      // The count becomes a factor up to 256: n = 8 gives 127 + 1 = 128, half the colour, and n =
      // 16 gives 256, the colour unchanged. Scaling alpha with the other channels keeps the word
      // premultiplied.
      uint32_t M = n * 255 / 16 + 1, c = table[chosen], out = 0;
      for (int sh = 0; sh < 32; sh += 8) out |= ((((c >> sh) & 0xFF) * M) >> 8) << sh;
      row[x - ix0] = out;
    }
  }
  cairo_surface_mark_dirty(s);
  cairo_save(cr);
  cairo_set_source_surface(cr, s, ix0, iy0);
  cairo_paint(cr);
  cairo_restore(cr);
  Settle();
}

// Fills a triangle by linear interpolation of its vertex colours. RasterizePath decides which
// pixels belong, the colours go into a scratch image of the on-canvas box, and cairo paints that
// through the clip.
void CCPKSkiaOutputSystem::OutputTriShading(const __DK_TRISHADINGPARAM& p) {
  if (!canvas_) return;
  const __DK_TRIVERTEX* v = p.vertex;
  double minX = std::min({v[0].x, v[1].x, v[2].x}), maxX = std::max({v[0].x, v[1].x, v[2].x});
  double minY = std::min({v[0].y, v[1].y, v[2].y}), maxY = std::max({v[0].y, v[1].y, v[2].y});
  if (!std::isfinite(minX + maxX + minY + maxY)) return;
  // Only the part of the triangle on the canvas is rasterised.
  double left = std::max(std::trunc(minX), -1.0), top = std::max(std::trunc(minY), -1.0);
  double right = std::min(std::trunc(maxX), static_cast<double>(canvas_->width));
  double bottom = std::min(std::trunc(maxY), static_cast<double>(canvas_->height));
  if (left > right || top > bottom) return;
  int L = static_cast<int>(left), T = static_cast<int>(top);
  int W = static_cast<int>(right) - L + 1, H = static_cast<int>(bottom) - T + 1;
  CDevicePath tri;
  tri.MoveTo(v[0].x, v[0].y);
  tri.LineTo(v[1].x, v[1].y);
  tri.LineTo(v[2].x, v[2].y);
  tri.Close();
  cairo_rectangle_int_t area{L, T, W, H};
  cairo_region_t* covered = RasterizePath(tri, area);
  CSkiaOutputImage scratch(W, H);
  cairo_surface_t* s = scratch.Surface();
  cairo_t* cr = Ready();
  if (s && cr) {
    // Twice the signed area, the same quantity as denom below. Near 0 the vertices are in line,
    // and the test in the loop avoids dividing by it.
    double D = v[0].x * v[1].y + v[1].x * v[2].y + v[2].x * v[0].y - v[2].x * v[1].y -
               v[0].x * v[2].y - v[1].x * v[0].y;
    cairo_surface_flush(s);
    unsigned char* base = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    auto channel = [&](double x, double y, uint8_t c0, uint8_t c1, uint8_t c2) {
      // Barycentric weights of (x, y).
      double w0 = ((v[1].y - v[2].y) * (x - v[2].x) + (v[2].x - v[1].x) * (y - v[2].y));
      double w1 = ((v[2].y - v[0].y) * (x - v[2].x) + (v[0].x - v[2].x) * (y - v[2].y));
      double denom = (v[1].y - v[2].y) * (v[0].x - v[2].x) + (v[2].x - v[1].x) * (v[0].y - v[2].y);
      w0 /= denom;
      w1 /= denom;
      return w0 * c0 + w1 * c1 + (1 - w0 - w1) * c2;
    };
    for (int y = 0; y < H; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(base + static_cast<long long>(y) * stride);
      for (int x = 0; x < W; ++x) {
        row[x] = 0;
        if (std::fabs(D) < 1e-12 || !cairo_region_contains_point(covered, L + x, T + y)) continue;
        // Weights are taken at the pixel's corner while coverage is judged at its centre, so along
        // an edge they can fall slightly outside 0..1; Premultiplied clamps the result.
        double px = L + x, py = T + y;
        row[x] = Premultiplied(
            channel(px, py, v[0].color.alpha, v[1].color.alpha, v[2].color.alpha),
            channel(px, py, v[0].color.red, v[1].color.red, v[2].color.red),
            channel(px, py, v[0].color.green, v[1].color.green, v[2].color.green),
            channel(px, py, v[0].color.blue, v[1].color.blue, v[2].color.blue));
      }
    }
    cairo_surface_mark_dirty(s);
    cairo_save(cr);
    cairo_set_source_surface(cr, s, L, T);
    cairo_paint(cr);
    cairo_restore(cr);
    Settle();
  }
  // Kept outside the if so that the region is also freed when the scratch surface or the context
  // is missing.
  cairo_region_destroy(covered);
}

// Tiles the area with the cell image, mirroring every second column, row or both as wrap asks.
// Counts are kept in pairs of cells because the mirrored layouts repeat after two.
void CCPKSkiaOutputSystem::OutputPattern(IDKOutputImage* cell, double xStep, double yStep,
                                         const __DK_POS& origin, const __DK_BOX& areaIn,
                                         C5_WRAPMODE wrap, const __DK_MATRIX& matrix) {
  if (!canvas_ || !cell) return;
  auto* s = static_cast<cairo_surface_t*>(cell->GetHandle());
  if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return;
  int bw = cairo_image_surface_get_width(s), bh = cairo_image_surface_get_height(s);
  if (bw < 1 || bh < 1) return;
  if (!std::isfinite(xStep + yStep + origin.x + origin.y + areaIn.x0 + areaIn.y0 + areaIn.x1 +
                     areaIn.y1))
    return;
  double c = std::fabs(xStep) <= kEps ? bw : std::fabs(xStep);
  double h = std::fabs(yStep) <= kEps ? bh : std::fabs(yStep);
  __DK_BOX area = areaIn;
  NormalizeBox(area);
  __DK_POS o = origin;
  // The origin moves by whole pairs of cells, which keeps the mirroring in phase, to a place at or
  // before the area's edge. With c = 10 and origin 0, an edge at 45 gives 40 and one at -5 gives
  // -20.
  if (std::fabs(area.x0 - o.x) > kEps)
    o.x += 2 * c * (std::trunc((area.x0 - o.x) / (2 * c)) - (area.x0 < o.x ? 1 : 0));
  if (std::fabs(area.y0 - o.y) > kEps)
    o.y += 2 * h * (std::trunc((area.y0 - o.y) / (2 * h)) - (area.y0 < o.y ? 1 : 0));
  auto pairs = [](double span, double step) {
    // Rounds up unless the span is a whole number of steps within kEps: from 40 to 95 in pairs of
    // 20 gives 3.
    double n = std::trunc(span / step);
    if (std::fabs(step * n - span) > kEps) n += 1;
    return std::max(0.0, n);
  };
  double Rd = pairs(area.y1 - o.y, 2 * h), Cd = pairs(area.x1 - o.x, 2 * c);
  // Four cells per pair of pairs; a step near zero must not mean billions of cells.
  if (!(4 * Rd * Cd <= kMaxPatternCells)) {
    double scale = std::sqrt(kMaxPatternCells / 4.0 / std::max(1.0, Rd * Cd));
    Rd = std::max(1.0, std::floor(Rd * scale));
    Cd = std::max(1.0, std::floor(Cd * scale));
  }
  long long R = static_cast<long long>(Rd), C = static_cast<long long>(Cd);
  cairo_t* cr = Ready();
  if (!cr) return;
  cairo_matrix_t base;
  DK_MATRIX2SkMatrix(matrix, base);
  // Inverted on a copy as a test: setting a singular matrix would put the cairo context into a
  // lasting error state, so such a matrix ends the call before it is set.
  cairo_matrix_t check = base;
  if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) return;
  cairo_save(cr);
  cairo_set_matrix(cr, &base);
  cairo_translate(cr, o.x, o.y);
  cairo_matrix_t step4;
  cairo_get_matrix(cr, &step4);
  cairo_new_path(cr);
  cairo_rectangle(cr, area.x0 - o.x, area.y0 - o.y, area.x1 - area.x0, area.y1 - area.y0);
  cairo_clip(cr);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  auto drawCell = [&](double x, double y) {
    // cairo reports the clip in the current, possibly mirrored, frame, so the same comparison
    // serves all passes and cells off the clip cost no drawing.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    bool empty = cx0 >= cx1 || cy0 >= cy1;
    double lx = std::min(x, x + bw), rx = std::max(x, x + bw);
    double ty = std::min(y, y + bh), by = std::max(y, y + bh);
    if (!empty && (rx <= cx0 || lx >= cx1 || by <= cy0 || ty >= cy1)) return;
    cairo_save(cr);
    cairo_new_path(cr);
    // The cell is cut to one step, so an image larger than the step does not run into its
    // neighbours; save and restore keep this clip from narrowing the next cell.
    cairo_rectangle(cr, x, y, c, h);
    cairo_clip(cr);
    cairo_set_source_surface(cr, s, x, y);
    cairo_paint(cr);
    cairo_restore(cr);
  };
  auto frame = [&](double tx, double ty, double sx, double sy) {
    cairo_set_matrix(cr, &step4);
    cairo_translate(cr, tx, ty);
    cairo_scale(cr, sx, sy);
  };
  switch (wrap) {
    case C5_WRAP_FLIPX:
      for (long long j = 0; j < 2 * R; ++j)
        for (long long i = 0; i < C; ++i) drawCell(2 * c * i, h * j);
      // Mirrors about x = 2c for the odd columns: with c = 10 and i = 1 the cell at -20..-10 lands
      // on 30..40, beside the plain one at 20..30.
      frame(2 * c, 0, -1, 1);
      for (long long j = 0; j < 2 * R; ++j)
        for (long long i = 0; i < C; ++i) drawCell(-2 * c * i, h * j);
      break;
    case C5_WRAP_FLIPY:
      for (long long j = 0; j < R; ++j)
        for (long long i = 0; i < 2 * C; ++i) drawCell(c * i, 2 * h * j);
      frame(0, 2 * h, 1, -1);
      for (long long j = 0; j < R; ++j)
        for (long long i = 0; i < 2 * C; ++i) drawCell(c * i, -2 * h * j);
      break;
    case C5_WRAP_FLIPXY: {
      // Each pass draws one cell of every 2 × 2 block: plain, mirrored in x, in both, in y. The
      // signs in the last two entries also turn the steps, so that all passes advance the same way
      // across the area.
      const double kPasses[4][4] = {
          {0, 0, 1, 1}, {2 * c, 0, -1, 1}, {2 * c, 2 * h, -1, -1}, {0, 2 * h, 1, -1}};
      for (const auto& pass : kPasses) {
        frame(pass[0], pass[1], pass[2], pass[3]);
        for (long long j = 0; j < R; ++j)
          for (long long i = 0; i < C; ++i) drawCell(pass[2] * 2 * c * i, pass[3] * 2 * h * j);
      }
      break;
    }
    default:
      for (long long j = 0; j < 2 * R; ++j)
        for (long long i = 0; i < 2 * C; ++i) drawCell(c * i, h * j);
  }
  cairo_restore(cr);
  Settle();
}

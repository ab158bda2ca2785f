// Rectangles, transforms and the number format of the view-tree dump.
#include "platform/ui/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qx::ui {

// Computes the geometry value types and writes rectangles as text. The functions return new values
// and leave their operands unchanged. Rectangle operations work on edges, then turn these back
// into an origin and size; rectangles that merely touch do not overlap.
Rect Rect::intersection(const Rect& o) const {
  double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
  double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
  if (x1 <= x0 || y1 <= y0) return Rect();
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// An empty operand is ignored whatever its origin, so an empty rectangle at (0,0) does not stretch
// the result to that corner.
Rect Rect::unionWith(const Rect& o) const {
  if (isEmpty()) return o;
  if (o.isEmpty()) return *this;
  double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
  double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string FormatNumber(double v) {
  if (std::fabs(v) < 0.005) v = 0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  // Two decimals are always printed, so stripping zeros stops at the point: "100.00" becomes
  // "100." and then "100".
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string Rect::toString() const {
  return "(" + FormatNumber(origin.x) + "," + FormatNumber(origin.y) + "," +
         FormatNumber(size.width) + "," + FormatNumber(size.height) + ")";
}

AffineTransform AffineTransform::translation(double tx, double ty) {
  AffineTransform t;
  t.tx = tx;
  t.ty = ty;
  return t;
}

AffineTransform AffineTransform::scale(double sx, double sy) {
  AffineTransform t;
  t.a = sx;
  t.d = sy;
  return t;
}

AffineTransform AffineTransform::rotation(double r) {
  AffineTransform t;
  t.a = std::cos(r);
  t.b = std::sin(r);
  t.c = -std::sin(r);
  t.d = std::cos(r);
  return t;
}

// Order matters: scaling by 2 and then translating by 10 gives tx 10, the reverse gives tx 20.
AffineTransform AffineTransform::concat(const AffineTransform& m) const {
  AffineTransform r;
  r.a = a * m.a + b * m.c;
  r.b = a * m.b + b * m.d;
  r.c = c * m.a + d * m.c;
  r.d = c * m.b + d * m.d;
  r.tx = tx * m.a + ty * m.c + m.tx;
  r.ty = tx * m.b + ty * m.d + m.ty;
  return r;
}

AffineTransform AffineTransform::inverted() const {
  double det = a * d - b * c;
  if (std::fabs(det) < 1e-12) return {};
  AffineTransform r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  // The offset is the negated translation put through the inverse matrix: scale 2 with tx 10 gives
  // -20 / 4 = -5.
  r.tx = (c * ty - d * tx) / det;
  r.ty = (b * tx - a * ty) / det;
  return r;
}

}  // namespace qx::ui

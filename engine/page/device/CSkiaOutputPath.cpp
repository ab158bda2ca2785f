// Device paths. Ellipses and arcs are cubic pieces of at most a quarter turn each (the usual
// 4/3 tan(θ/4) handle length), which keeps a circle within 0.03 % of its radius.
#include "engine/page/device/CSkiaOutputPath.h"

#include "engine/page/device/CSkiaOutputPen.h"
#include "engine/page/device/DeviceConversions.h"
#include "engine/page/device/DeviceRaster.h"
#include "engine/page/device/ICPKOutputSystem.h"

#include <cmath>

namespace {

// One absolute tolerance serves matrix entries in IsIdentity and distances in path units in
// BeginAt.
constexpr double kGeomEpsilon = 0.0001;
constexpr double kAxisEpsilon = 1.0 / 4096;  // 2^-12: a rectangle edge within this is straight

bool IsIdentity(const __DK_MATRIX& m) {
  return std::fabs(m.a - 1) < kGeomEpsilon && std::fabs(m.b) < kGeomEpsilon &&
         std::fabs(m.c) < kGeomEpsilon && std::fabs(m.d - 1) < kGeomEpsilon &&
         std::fabs(m.e) < kGeomEpsilon && std::fabs(m.f) < kGeomEpsilon;
}

/// Appends the arc of the ellipse (centre cx, cy; radii rx, ry) from start over sweep
/// radians as a new contour.
void AddArc(CDevicePath& path, double cx, double cy, double rx, double ry, double start,
            double sweep) {
  // The 1e-9 absorbs rounding: a full turn divided by a quarter turn may come out just above 4 and
  // would then give 5 pieces. A sweep of 100 degrees gives 1.11, so 2 pieces of 50 degrees.
  int pieces = static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9));
  // A zero sweep rounds to 0 pieces, which would divide by zero below; one degenerate piece is
  // emitted instead.
  if (pieces < 1) pieces = 1;
  double step = sweep / pieces;
  // The sign of k follows the sweep, so the handles of a negative sweep point backwards along the
  // ellipse without a separate case. For a quarter turn k is about 0.5523.
  double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = start;
  path.MoveTo(static_cast<float>(cx + rx * std::cos(a)), static_cast<float>(cy + ry * std::sin(a)));
  for (int i = 0; i < pieces; ++i) {
    double b = a + step;
    double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // The first handle leaves the start along the tangent (-sin a, cos a) scaled by k; the second
    // steps back from the end along the tangent at b. The radii are applied last, which turns the
    // unit-circle piece into one of the ellipse.
    path.CubicTo(static_cast<float>(cx + rx * (ca - k * sa)), static_cast<float>(cy + ry * (sa + k * ca)),
                 static_cast<float>(cx + rx * (cb + k * sb)), static_cast<float>(cy + ry * (sb - k * cb)),
                 static_cast<float>(cx + rx * cb), static_cast<float>(cy + ry * sb));
    a = b;
  }
}

// Accepts null or a foreign pen, since the cast then yields null and the default style stands.
// Width, cap, join and miter limit are copied; the pen's dash pattern is not.
DevStrokeStyle StyleOf(IDKOutputPen* pen) {
  DevStrokeStyle style;  // hairline without a pen
  if (auto* p = dynamic_cast<CSkiaOutputPen*>(pen)) {
    const CDevicePaint& paint = p->Paint();
    style.width = paint.strokeWidth;
    style.cap = paint.cap;
    style.join = paint.join;
    style.miterLimit = paint.miterLimit;
  }
  return style;
}

}  // namespace

// A path without a last point answers with a default position, so the result alone does not tell
// whether there is one.
__DK_POS CSkiaOutputPath::GetLastPoint() {
  DevPoint p;
  if (!path_.GetLastPoint(p)) return {};
  return SkPoint2DK_POS(p);
}

// The caller has chosen the start, so a following AddLine or AddBezier joins on to this point
// instead of opening another contour.
void CSkiaOutputPath::MoveTo(double x, double y) {
  path_.MoveTo(static_cast<float>(x), static_cast<float>(y));
  pendingStart_ = false;
}

void CSkiaOutputPath::Line(double x, double y) {
  path_.LineTo(static_cast<float>(x), static_cast<float>(y));
  pendingStart_ = false;
}

void CSkiaOutputPath::QuadraticBezier(const __DK_POS& c, const __DK_POS& e) {
  path_.QuadTo(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(e.x),
               static_cast<float>(e.y));
  pendingStart_ = false;
}

void CSkiaOutputPath::Bezier(const __DK_POS& c1, const __DK_POS& c2, const __DK_POS& e) {
  path_.CubicTo(static_cast<float>(c1.x), static_cast<float>(c1.y), static_cast<float>(c2.x),
                static_cast<float>(c2.y), static_cast<float>(e.x), static_cast<float>(e.y));
  pendingStart_ = false;
}

// Angles are in degrees and the arc is a contour of its own: AddArc begins with a move, so no line
// links it to the current point.
void CSkiaOutputPath::Arch(const __DK_BOX& oval, double startAngle, double sweepAngle,
                           __DK_MATRIX* matrix) {
  pendingStart_ = false;
  // A NaN or infinite angle would reach the conversion to int in AddArc, where the result is
  // undefined.
  if (!std::isfinite(startAngle) || !std::isfinite(sweepAngle)) return;
  double cx = (oval.x0 + oval.x1) / 2, cy = (oval.y0 + oval.y1) / 2;
  // The absolute values let the box have its corners in either order; the centre does not depend
  // on the order.
  double rx = std::fabs(oval.x1 - oval.x0) / 2, ry = std::fabs(oval.y1 - oval.y0) / 2;
  // More than one turn would only retrace the ellipse with extra pieces: 450 becomes 360 and -720
  // becomes -360, keeping the direction.
  if (std::fabs(sweepAngle) >= 360) sweepAngle = sweepAngle > 0 ? 360 : -360;
  // Built apart from path_ so that the matrix moves this arc alone and not the contours added
  // earlier.
  CDevicePath arc;
  AddArc(arc, cx, cy, rx, ry, startAngle * M_PI / 180, sweepAngle * M_PI / 180);
  // A full turn is closed so that a stroke joins its ends instead of capping them.
  if (std::fabs(sweepAngle) >= 360) arc.Close();
  if (matrix && !IsIdentity(*matrix)) {
    arc.Transform(matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f);
  }
  path_.Append(arc);
}

// The fill rule is carried across, so a mode set by SetFillMode still holds for the next outline.
void CSkiaOutputPath::Reset() {
  CDevicePath::FillRule rule = path_.fill;
  path_.Reset();
  path_.fill = rule;
  pendingStart_ = true;
}

// The start stays pending after the move to the origin: AddLine and AddBezier will place their own
// start, while Line would draw from (0, 0).
void CSkiaOutputPath::StartSubPath() {
  path_.MoveTo(0, 0);
  pendingStart_ = true;
}

void CSkiaOutputPath::CloseSubPath() {
  path_.Close();
  pendingStart_ = true;
}

void CSkiaOutputPath::BeginAt(double x, double y) {
  if (pendingStart_) {
    path_.MoveTo(static_cast<float>(x), static_cast<float>(y));
  } else {
    __DK_POS last = GetLastPoint();
    // The new point is narrowed to float before comparing because the path stores floats. For x =
    // 100000.3 the stored value is 100000.296875; compared as a double it would differ by 0.003,
    // over the tolerance, and add a needless joining line.
    if (std::fabs(last.x - static_cast<float>(x)) > kGeomEpsilon ||
        std::fabs(last.y - static_cast<float>(y)) > kGeomEpsilon) {
      path_.LineTo(static_cast<float>(x), static_cast<float>(y));
    }
  }
  pendingStart_ = false;
}

void CSkiaOutputPath::AddLine(double x1, double y1, double x2, double y2) {
  BeginAt(x1, y1);
  path_.LineTo(static_cast<float>(x2), static_cast<float>(y2));
}

void CSkiaOutputPath::AddBezier(double x0, double y0, double x1, double y1, double x2, double y2,
                                double x3, double y3) {
  BeginAt(x0, y0);
  path_.CubicTo(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                static_cast<float>(y2), static_cast<float>(x3), static_cast<float>(y3));
}

// A negative width or height works too: x = 10, w = -4 gives centre 8 and radius 2, spanning 6 to
// 10. The contour starts at angle 0, the right-hand end.
void CSkiaOutputPath::AddEllipse(double x, double y, double w, double h) {
  CDevicePath e;
  AddArc(e, x + w / 2, y + h / 2, std::fabs(w) / 2, std::fabs(h) / 2, 0, 2 * M_PI);
  e.Close();
  path_.Append(e);
  pendingStart_ = true;
}

// Corners are sorted first, so the contour runs in the same direction whatever the signs of w and
// h; under the winding rule the direction decides how overlapping shapes combine.
void CSkiaOutputPath::AddRectangle(double x, double y, double w, double h) {
  double x0 = std::fmin(x, x + w), x1 = std::fmax(x, x + w);
  double y0 = std::fmin(y, y + h), y1 = std::fmax(y, y + h);
  path_.MoveTo(static_cast<float>(x0), static_cast<float>(y0));
  path_.LineTo(static_cast<float>(x1), static_cast<float>(y0));
  path_.LineTo(static_cast<float>(x1), static_cast<float>(y1));
  path_.LineTo(static_cast<float>(x0), static_cast<float>(y1));
  path_.Close();
  pendingStart_ = true;
}

// Turns everything added so far about the origin, not about the path's own centre, as the
// translation is 0.
void CSkiaOutputPath::Rotate(float degrees) {
  double r = degrees * M_PI / 180, c = std::cos(r), s = std::sin(r);
  path_.Transform(c, s, -s, c, 0, 0);
}

// The connect argument has no effect. A path of another class adds nothing, but the next AddLine
// still starts a new contour.
void CSkiaOutputPath::AddPath(IDKOutputPath* other, bool /*connect*/) {
  if (auto* o = dynamic_cast<CSkiaOutputPath*>(other)) path_.Append(o->path_);
  pendingStart_ = true;
}

// Any other value leaves the current rule in place.
void CSkiaOutputPath::SetFillMode(DK_FILLMODE_TYPE mode) {
  if (mode == DK_FILLMODE_WINDING) path_.fill = CDevicePath::kWinding;
  if (mode == DK_FILLMODE_EVENODD) path_.fill = CDevicePath::kEvenOdd;
}

bool CSkiaOutputPath::GetBounds(__DK_BOX* box, double lineWidth) {
  // Written as a negated comparison so that a NaN width is refused along with negative ones.
  if (!box || !(lineWidth >= 0)) return false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  path_.GetBounds(x0, y0, x1, y1);
  // Half the stroke lies on each side of the outline: bounds 10 to 20 with width 4 become 8 to 22.
  double h = lineWidth / 2;
  *box = {x0 - h, y0 - h, x1 + h, y1 + h};
  return true;
}

IDKOutputPath* CSkiaOutputPath::Clone() { return new CSkiaOutputPath(*this); }

void CSkiaOutputPath::Reverse() {
  path_.Reverse();
  pendingStart_ = true;
  // The pending flag is worked out again from the reversed verbs. A close met before a second move
  // leaves a start pending; a second move, or the end of the list, clears it. So move, line, line
  // gives false and move, line, close gives true.
  const std::vector<DevVerb>& verbs = path_.Verbs();
  for (size_t i = 1; i < verbs.size(); ++i) {
    if (verbs[i] == DevVerb::kClose) break;
    if (verbs[i] == DevVerb::kMove) {
      pendingStart_ = false;
      break;
    }
    if (i + 1 == verbs.size()) pendingStart_ = false;
  }
  // A single verb never enters the loop, so it is settled here.
  if (verbs.size() == 1) pendingStart_ = false;
  if (verbs.empty()) pendingStart_ = true;
}

// Replaces the path by the outline of its stroke, so a second call would outline that outline.
// Without a usable pen nothing changes, whereas IsOutlineVisible falls back to a hairline.
void CSkiaOutputPath::Widen(IDKOutputPen* pen) {
  auto* p = dynamic_cast<CSkiaOutputPen*>(pen);
  if (!p) return;
  path_ = path_.Stroke(StyleOf(p));
}

// Each entry of starts is the index in points where a polyline begins, and it runs to the next
// entry or to the end. Polylines of 3 and 5 points give starts 0 and 3 with 8 points. Earlier
// contents of both vectors are dropped.
bool CSkiaOutputPath::Subdivide(double tolerance, std::vector<__DK_POS>& points,
                                std::vector<unsigned>& starts) {
  points.clear();
  starts.clear();
  for (const CDevicePath::Polyline& line : path_.Flatten(static_cast<float>(tolerance))) {
    starts.push_back(static_cast<unsigned>(points.size()));
    for (const DevPoint& p : line.pts) points.push_back(SkPoint2DK_POS(p));
  }
  return true;
}

void CSkiaOutputPath::Transform(const __DK_MATRIX& m) {
  // Skipping a near identity keeps the stored coordinates bit for bit.
  if (IsIdentity(m)) return;
  path_.Transform(m.a, m.b, m.c, m.d, m.e, m.f);
}

bool CSkiaOutputPath::AlignToIntForRectPath() {
  std::vector<DevSegment> segs = path_.Segments();
  size_t i = 0;
  while (i < segs.size() && segs[i].verb == DevVerb::kMove) ++i;
  if (i >= segs.size() || segs[i].verb == DevVerb::kClose) return false;
  ++i;  // the first drawing segment only leads in
  int classified = 0;
  int lastKind = -1;  // 0 horizontal, 1 vertical
  DevPoint p{}, q{}, fourthEnd{};
  for (; i < segs.size() && segs[i].verb == DevVerb::kLine; ++i) {
    const DevPoint& a = segs[i].pts[0];
    const DevPoint& b = segs[i].pts[1];
    double w = std::fabs(static_cast<double>(b.x) - a.x);
    double h = std::fabs(static_cast<double>(b.y) - a.y);
    int kind;
    // Exactly one extent must be below the tolerance; slanted segments and zero-length ones both
    // end the attempt.
    if (h < kAxisEpsilon && !(w < kAxisEpsilon)) {
      kind = 0;
    } else if (w < kAxisEpsilon && !(h < kAxisEpsilon)) {
      kind = 1;
    } else {
      return false;
    }
    // Sides must alternate between horizontal and vertical, so a side split into two collinear
    // lines is not accepted.
    if (kind == lastKind) return false;
    lastKind = kind;
    ++classified;
    // The start of the first classified side and the end of the second are opposite corners. With
    // sides (10,0)-(10,5) and (10,5)-(0,5), p is (10,0), q is (0,5) and the box is 0, 0, 10, 5.
    if (classified == 1) p = a;
    if (classified == 2) q = b;
    if (classified == 4) fourthEnd = b;
    if (classified > 4) return false;
  }
  bool atEnd = i >= segs.size();
  bool atClose = !atEnd && segs[i].verb == DevVerb::kClose;
  bool ok = false;
  if (classified == 3 && atClose) ok = true;
  // With four sides the last must come back to p, because the contour may simply stop without a
  // close.
  if (classified == 4 && (atClose || atEnd) &&
      std::fabs(static_cast<double>(fourthEnd.x) - p.x) < kAxisEpsilon &&
      std::fabs(static_cast<double>(fourthEnd.y) - p.y) < kAxisEpsilon) {
    ok = true;
  }
  if (!ok) return false;
  // Trailing moves are accepted; a line or curve reached before another close means the path holds
  // more than this rectangle.
  for (size_t k = atEnd ? i : i + 1; k < segs.size(); ++k) {
    if (segs[k].verb == DevVerb::kClose) break;
    if (segs[k].verb != DevVerb::kMove) return false;
  }
  // Every refusal has returned by now, so a false answer leaves path_ untouched.
  __DK_BOX box{std::fmin(p.x, q.x), std::fmin(p.y, q.y), std::fmax(p.x, q.x), std::fmax(p.y, q.y)};
  RasterizeRectangle(box);
  CDevicePath::FillRule rule = path_.fill;
  path_.Reset();
  path_.fill = rule;
  AddRectangle(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
  // The current point goes back to the corner as it was before alignment. The start stays pending,
  // as AddRectangle left it.
  path_.MoveTo(p.x, p.y);
  return true;
}

// Tests the whole pixel nearest to p, halves going away from zero: (2.5, -2.5) asks about pixel
// (3, -3).
bool CSkiaOutputPath::IsVisible(__DK_POS p) {
  return PathCoversPixel(path_, RoundHalfAway(p.x), RoundHalfAway(p.y));
}

// Strokes into a temporary outline, so the path itself is kept, unlike in Widen.
bool CSkiaOutputPath::IsOutlineVisible(__DK_POS p, IDKOutputPen* pen) {
  CDevicePath outline = path_.Stroke(StyleOf(pen));
  return PathCoversPixel(outline, RoundHalfAway(p.x), RoundHalfAway(p.y));
}

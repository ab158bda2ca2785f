// Path storage and geometry. Verbs follow the usual move/line/quad/cubic/close model; a
// drawing verb without an open contour first repeats the last contour's start (or the
// origin), so every contour in storage begins with an explicit move.
//
// The stroker does not trace one clean outline: it emits, for every flattened segment, its
// rectangle, for every vertex its join and for every open end its cap, all turning the same
// way. Filled by the winding rule their union is exactly the stroke, which is all filling,
// clipping and hit-testing need.
#include "engine/page/device/CDevicePath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxCurvePieces = 1024;  // bounds the work a huge curve at a tiny tolerance costs

// Splitting a curve into n equal parameter steps leaves a chord error of at most factor *
// secondDiff / n², which is solved here for n. A quad with second difference 40, factor 0.25 and
// tolerance 0.05 gives sqrt(200) = 14.1, so 15 pieces.
int PiecesFor(double secondDiff, double factor, double tolerance) {
  // Written as a negated comparison so that a NaN tolerance is replaced too, along with zero and
  // negative ones.
  if (!(tolerance > 1e-6)) tolerance = 1e-6;
  double n = std::ceil(std::sqrt(factor * secondDiff / tolerance));
  if (!(n >= 1)) return 1;  // also NaN
  // The limit is applied while n is still a double, so an infinite count becomes 1024 before the
  // cast to int.
  return static_cast<int>(std::min<double>(n, kMaxCurvePieces));
}

double Len(double x, double y) { return std::sqrt(x * x + y * y); }

DevPoint Pt(double x, double y) { return {static_cast<float>(x), static_cast<float>(y)}; }

// Adds one closed contour with its orientation normalised. The shoelace sum gives twice the signed
// area, and a negative sum reverses the points. Without this, overlapping pieces that turn
// opposite ways would cancel to winding zero and leave holes in the stroke.
void AddPolygon(CDevicePath& out, std::vector<DevPoint> pts) {
  if (pts.size() < 3) return;
  double area = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const DevPoint& p = pts[i];
    const DevPoint& q = pts[(i + 1) % pts.size()];
    area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  if (area == 0) return;
  if (area < 0) std::reverse(pts.begin(), pts.end());
  out.MoveTo(pts[0].x, pts[0].y);
  for (size_t i = 1; i < pts.size(); ++i) out.LineTo(pts[i].x, pts[i].y);
  out.Close();
}

void AddCircle(CDevicePath& out, double cx, double cy, double r) {
  const double tol = 0.05;
  int n = 8;
  // A chord of an n-sided polygon strays from the circle by r * (1 - cos(pi / n)), so this picks
  // the smallest n that keeps it within tol. For r = 10 that is pi / acos(0.995) = 31.4, so 32
  // sides.
  if (r > tol) n = std::max(8, static_cast<int>(std::ceil(M_PI / std::acos(1 - tol / r))));
  n = std::min(n, 720);
  std::vector<DevPoint> pts;
  for (int i = 0; i < n; ++i) {
    double t = 2 * M_PI * i / n;
    pts.push_back(Pt(cx + r * std::cos(t), cy + r * std::sin(t)));
  }
  AddPolygon(out, pts);
}

}  // namespace

// Close() keeps lastMove_, so a drawing verb after it restarts at the closed contour's start: move
// (5,5), line (9,5), close, line (5,9) stores a second move to (5,5) before the last line.
void CDevicePath::InjectMove() {
  if (open_) return;
  DevPoint start{0, 0};
  if (!points_.empty()) start = points_[lastMove_];
  MoveTo(start.x, start.y);
}

void CDevicePath::MoveTo(float x, float y) {
  // Read before the push, so it is the index of the point about to be added.
  lastMove_ = points_.size();
  verbs_.push_back(DevVerb::kMove);
  points_.push_back({x, y});
  open_ = true;
}

void CDevicePath::LineTo(float x, float y) {
  InjectMove();
  verbs_.push_back(DevVerb::kLine);
  points_.push_back({x, y});
}

void CDevicePath::QuadTo(float cx, float cy, float x, float y) {
  InjectMove();
  verbs_.push_back(DevVerb::kQuad);
  points_.push_back({cx, cy});
  points_.push_back({x, y});
}

void CDevicePath::CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  InjectMove();
  verbs_.push_back(DevVerb::kCubic);
  points_.push_back({c1x, c1y});
  points_.push_back({c2x, c2y});
  points_.push_back({x, y});
}

void CDevicePath::Close() {
  // A repeated close, or one on an empty path, is ignored, so a stored close always has a contour
  // before it.
  if (verbs_.empty() || verbs_.back() == DevVerb::kClose) return;
  verbs_.push_back(DevVerb::kClose);
  open_ = false;
}

// The fill rule is not touched; only the geometry and the contour state go back to empty.
void CDevicePath::Reset() {
  verbs_.clear();
  points_.clear();
  lastMove_ = 0;
  open_ = false;
}

void CDevicePath::Append(const CDevicePath& other) {
  // Appending a path to itself works from a copy, because the loop below would otherwise iterate
  // over vectors that its own calls grow and may reallocate.
  if (&other == this) {
    CDevicePath copy = other;
    Append(copy);
    return;
  }
  // The verbs are replayed through the public drawing methods so that lastMove_ and open_ end up
  // right for further drawing. i walks the point array and must advance by exactly the number of
  // points each verb owns. This path keeps its own fill rule.
  size_t i = 0;
  for (DevVerb v : other.verbs_) {
    switch (v) {
      case DevVerb::kMove: MoveTo(other.points_[i].x, other.points_[i].y); i += 1; break;
      case DevVerb::kLine: LineTo(other.points_[i].x, other.points_[i].y); i += 1; break;
      case DevVerb::kQuad:
        QuadTo(other.points_[i].x, other.points_[i].y, other.points_[i + 1].x,
               other.points_[i + 1].y);
        i += 2;
        break;
      case DevVerb::kCubic:
        CubicTo(other.points_[i].x, other.points_[i].y, other.points_[i + 1].x,
                other.points_[i + 1].y, other.points_[i + 2].x, other.points_[i + 2].y);
        i += 3;
        break;
      case DevVerb::kClose: Close(); break;
    }
  }
}

bool CDevicePath::IsFinite() const {
  for (const DevPoint& p : points_) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  return true;
}

bool CDevicePath::GetLastPoint(DevPoint& out) const {
  if (points_.empty()) return false;
  out = points_.back();
  return true;
}

// A Bézier curve lies inside the hull of its control points, so the box may be larger than the
// drawn curve but does not cut it off. The outputs stay unset when the result is false.
bool CDevicePath::GetBounds(double& x0, double& y0, double& x1, double& y1) const {
  if (points_.empty()) return false;
  x0 = x1 = points_[0].x;
  y0 = y1 = points_[0].y;
  for (const DevPoint& p : points_) {
    x0 = std::min<double>(x0, p.x);
    y0 = std::min<double>(y0, p.y);
    x1 = std::max<double>(x1, p.x);
    y1 = std::max<double>(y1, p.y);
  }
  return true;
}

void CDevicePath::Transform(double a, double b, double c, double d, double e, double f) {
  for (DevPoint& p : points_) {
    // Both coordinates are read before p is overwritten, since each result needs the old x and y.
    // Verbs and lastMove_ stay valid because no point is added or moved in the array.
    double x = p.x, y = p.y;
    p = Pt(a * x + c * y + e, b * x + d * y + f);
  }
}

std::vector<DevSegment> CDevicePath::Segments() const {
  std::vector<DevSegment> out;
  size_t i = 0;
  DevPoint last{0, 0}, start{0, 0};
  for (DevVerb v : verbs_) {
    // Each segment begins at the current point, which makes it usable without looking at its
    // predecessor. A move overwrites this with its own point.
    DevSegment s{v, {last, {}, {}, {}}};
    switch (v) {
      case DevVerb::kMove:
        start = last = points_[i++];
        s.pts[0] = last;
        break;
      case DevVerb::kLine:
        s.pts[1] = points_[i++];
        last = s.pts[1];
        break;
      case DevVerb::kQuad:
        s.pts[1] = points_[i++];
        s.pts[2] = points_[i++];
        last = s.pts[2];
        break;
      case DevVerb::kCubic:
        s.pts[1] = points_[i++];
        s.pts[2] = points_[i++];
        s.pts[3] = points_[i++];
        last = s.pts[3];
        break;
      case DevVerb::kClose:
        // The comparison is exact. Move (0,0), line (4,0), line (4,3), close yields an additional
        // line from (4,3) to (0,0) before the close, whereas a contour already back at (0,0) gets
        // none.
        if (last.x != start.x || last.y != start.y) {
          out.push_back({DevVerb::kLine, {last, start, {}, {}}});
          last = start;
        }
        s.pts[0] = last;
        break;
    }
    out.push_back(s);
  }
  return out;
}

std::vector<CDevicePath::Polyline> CDevicePath::Flatten(double tolerance) const {
  std::vector<Polyline> out;
  // out.back() is valid for every later verb because each stored contour begins with a move. A
  // closed contour that has drawn anything ends with a copy of its start point, as Segments()
  // supplies the closing line; Stroke() removes that copy.
  for (const DevSegment& s : Segments()) {
    const DevPoint* p = s.pts;
    switch (s.verb) {
      case DevVerb::kMove:
        out.push_back({{p[0]}, false});
        break;
      case DevVerb::kLine:
        out.back().pts.push_back(p[1]);
        break;
      case DevVerb::kQuad: {
        double ddx = p[0].x - 2.0 * p[1].x + p[2].x, ddy = p[0].y - 2.0 * p[1].y + p[2].y;
        int n = PiecesFor(Len(ddx, ddy), 0.25, tolerance);
        // k starts at 1 because the start point is already in the polyline. At k = n, u is 0 and
        // the curve's end point comes out exactly.
        for (int k = 1; k <= n; ++k) {
          double t = static_cast<double>(k) / n, u = 1 - t;
          out.back().pts.push_back(Pt(u * u * p[0].x + 2 * u * t * p[1].x + t * t * p[2].x,
                                      u * u * p[0].y + 2 * u * t * p[1].y + t * t * p[2].y));
        }
        break;
      }
      case DevVerb::kCubic: {
        // A cubic's second derivative runs linearly between six times these two differences, so
        // the larger one bounds the bend over the whole curve. The 0.75 below is that 6 times the
        // chord error's 1/8.
        double d1 = Len(p[0].x - 2.0 * p[1].x + p[2].x, p[0].y - 2.0 * p[1].y + p[2].y);
        double d2 = Len(p[1].x - 2.0 * p[2].x + p[3].x, p[1].y - 2.0 * p[2].y + p[3].y);
        int n = PiecesFor(std::max(d1, d2), 0.75, tolerance);
        for (int k = 1; k <= n; ++k) {
          double t = static_cast<double>(k) / n, u = 1 - t;
          double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
          out.back().pts.push_back(
              Pt(b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x,
                 b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y));
        }
        break;
      }
      case DevVerb::kClose:
        out.back().closed = true;
        break;
    }
  }
  return out;
}

// Works on the segments, which carry their own start points, and rebuilds the path after Reset().
// A closed triangle A, B, C has the segments AB, BC, CA and becomes move A, line C, line B, close.
void CDevicePath::Reverse() {
  struct Contour {
    DevPoint start;
    std::vector<DevSegment> segs;
    bool closed = false;
  };
  std::vector<Contour> contours;
  for (const DevSegment& s : Segments()) {
    if (s.verb == DevVerb::kMove) {
      contours.push_back({s.pts[0], {}, false});
    } else if (s.verb == DevVerb::kClose) {
      contours.back().closed = true;
    } else {
      contours.back().segs.push_back(s);
    }
  }
  FillRule rule = fill;
  Reset();
  fill = rule;
  for (auto c = contours.rbegin(); c != contours.rend(); ++c) {
    // A contour with nothing but a move has no segment to turn round, yet it is kept, because a
    // stroke with round or square caps can show it as a dot.
    if (c->segs.empty()) {
      MoveTo(c->start.x, c->start.y);
      if (c->closed) Close();
      continue;
    }
    const DevSegment& lastSeg = c->segs.back();
    // The end point's index in pts depends on the verb: 1 for a line, 2 for a quad, 3 for a cubic.
    DevPoint end = lastSeg.pts[lastSeg.verb == DevVerb::kLine ? 1
                               : lastSeg.verb == DevVerb::kQuad ? 2 : 3];
    MoveTo(end.x, end.y);
    for (size_t k = c->segs.size(); k-- > 0;) {
      const DevSegment& s = c->segs[k];
      const DevPoint* p = s.pts;
      // Back at the first point of a closed contour, the close draws that line.
      if (k == 0 && c->closed && s.verb == DevVerb::kLine) break;
      switch (s.verb) {
        case DevVerb::kLine: LineTo(p[0].x, p[0].y); break;
        case DevVerb::kQuad: QuadTo(p[1].x, p[1].y, p[0].x, p[0].y); break;
        // Running a cubic backwards swaps its two control points as well as its ends.
        case DevVerb::kCubic: CubicTo(p[2].x, p[2].y, p[1].x, p[1].y, p[0].x, p[0].y); break;
        default: break;
      }
    }
    if (c->closed) Close();
  }
}

CDevicePath CDevicePath::Stroke(const DevStrokeStyle& style) const {
  CDevicePath out;
  double h = (style.width > 0 ? style.width : 1.0) / 2;
  for (Polyline& line : Flatten(0.05)) {
    std::vector<DevPoint> pts;
    for (const DevPoint& p : line.pts) {
      // Neighbouring duplicates are dropped, so that dir() below never divides by a zero length.
      if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
    }
    // The closing copy of the start is removed too, since the modulo indexing below supplies the
    // wrap from the last point to the first.
    if (line.closed && pts.size() > 1 && pts.front().x == pts.back().x &&
        pts.front().y == pts.back().y) {
      pts.pop_back();
    }
    if (pts.size() == 1) {
      // A zero-length contour shows only its caps.
      const DevPoint& p = pts[0];
      if (style.cap == CAIRO_LINE_CAP_ROUND) AddCircle(out, p.x, p.y, h);
      if (style.cap == CAIRO_LINE_CAP_SQUARE)
        AddPolygon(out, {Pt(p.x - h, p.y - h), Pt(p.x + h, p.y - h), Pt(p.x + h, p.y + h),
                         Pt(p.x - h, p.y + h)});
      continue;
    }
    // A closed contour with only two distinct points goes there and back over one line, so it is
    // stroked as an open segment with caps.
    bool closed = line.closed && pts.size() > 2;
    size_t n = pts.size();
    size_t segCount = closed ? n : n - 1;
    auto dir = [&](size_t i, double& dx, double& dy) {
      const DevPoint& a = pts[i % n];
      const DevPoint& b = pts[(i + 1) % n];
      double l = Len(b.x - a.x, b.y - a.y);
      dx = (b.x - a.x) / l;
      dy = (b.y - a.y) / l;
    };
    for (size_t i = 0; i < segCount; ++i) {
      const DevPoint& a = pts[i];
      const DevPoint& b = pts[(i + 1) % n];
      double dx, dy;
      dir(i, dx, dy);
      // The direction turned by a quarter and scaled to half the width. For a line from (0,0) to
      // (10,0) with width 4, this is (0,2), and the rectangle spans y from -2 to 2.
      double nx = -dy * h, ny = dx * h;
      double ex = 0, ey = 0;  // square caps lengthen the open ends
      double sx = 0, sy = 0;
      // Both tests can hold at once: a single segment is lengthened at its two ends.
      if (!closed && style.cap == CAIRO_LINE_CAP_SQUARE) {
        if (i == 0) sx = -dx * h, sy = -dy * h;
        if (i == segCount - 1) ex = dx * h, ey = dy * h;
      }
      AddPolygon(out, {Pt(a.x + sx + nx, a.y + sy + ny), Pt(b.x + ex + nx, b.y + ey + ny),
                       Pt(b.x + ex - nx, b.y + ey - ny), Pt(a.x + sx - nx, a.y + sy - ny)});
    }
    if (!closed && style.cap == CAIRO_LINE_CAP_ROUND) {
      AddCircle(out, pts.front().x, pts.front().y, h);
      AddCircle(out, pts.back().x, pts.back().y, h);
    }
    // Joins at every inner vertex, and at the start of a closed contour.
    size_t firstJoin = closed ? 0 : 1;
    size_t lastJoin = closed ? n : n - 1;
    for (size_t v = firstJoin; v < lastJoin; ++v) {
      const DevPoint& p = pts[v];
      if (style.join == CAIRO_LINE_JOIN_ROUND) {
        AddCircle(out, p.x, p.y, h);
        continue;
      }
      double d1x, d1y, d2x, d2y;
      // The segment arriving at v. Adding n first keeps the unsigned index from wrapping below
      // zero at v = 0.
      dir((v + n - 1) % n, d1x, d1y);
      dir(v, d2x, d2y);
      double cross = d1x * d2y - d1y * d2x;
      // The dot product separates going straight on, which leaves no gap, from a full reversal,
      // whose cross product is also near 0.
      if (std::fabs(cross) < 1e-9 && d1x * d2x + d1y * d2y > 0) continue;  // straight on
      // A positive cross product turns towards the normal (-dy, dx), so the wedge between the two
      // rectangles opens on the opposite side.
      double s = cross > 0 ? -1 : 1;  // the outer side
      double n1x = -d1y, n1y = d1x, n2x = -d2y, n2y = d2x;
      DevPoint o1 = Pt(p.x + s * h * n1x, p.y + s * h * n1y);
      DevPoint o2 = Pt(p.x + s * h * n2x, p.y + s * h * n2y);
      double mx = n1x + n2x, my = n1y + n2y;
      double m2 = mx * mx + my * my;
      // 2 / |n1 + n2| is the ratio of miter length to line width: about 1.41 for a right angle,
      // within the default limit of 4. In a reversal the normals cancel, and the m2 test avoids
      // dividing by nearly zero.
      if (style.join == CAIRO_LINE_JOIN_MITER && m2 > 1e-12 &&
          2 / std::sqrt(m2) <= style.miterLimit) {
        // The tip lies along the summed normals. Turning from (1,0) to (0,1) with h = 1 gives m =
        // (-1,1), m2 = 2 and s = -1, so the tip is p + (1,-1).
        DevPoint tip = Pt(p.x + s * mx * 2 * h / m2, p.y + s * my * 2 * h / m2);
        AddPolygon(out, {p, o1, tip, o2});
      } else {
        AddPolygon(out, {p, o1, o2});
      }
    }
  }
  // The pieces overlap at the vertices, and an even-odd fill would turn those overlaps into holes.
  out.fill = kWinding;
  return out;
}

void CDevicePath::Emit(cairo_t* cr) const {
  size_t i = 0;
  DevPoint last{0, 0};
  for (DevVerb v : verbs_) {
    switch (v) {
      case DevVerb::kMove:
        last = points_[i++];
        cairo_move_to(cr, last.x, last.y);
        break;
      case DevVerb::kLine:
        last = points_[i++];
        cairo_line_to(cr, last.x, last.y);
        break;
      case DevVerb::kQuad: {
        const DevPoint& c = points_[i];
        const DevPoint& e = points_[i + 1];
        i += 2;
        // Cairo has no quads, so the curve is raised to an identical cubic whose controls lie two
        // thirds of the way from each end to the quad's control: (0,0), (3,3), (6,0) gives the
        // controls (2,2) and (4,2).
        cairo_curve_to(cr, last.x + 2.0 / 3 * (c.x - last.x), last.y + 2.0 / 3 * (c.y - last.y),
                       e.x + 2.0 / 3 * (c.x - e.x), e.y + 2.0 / 3 * (c.y - e.y), e.x, e.y);
        last = e;
        break;
      }
      case DevVerb::kCubic:
        cairo_curve_to(cr, points_[i].x, points_[i].y, points_[i + 1].x, points_[i + 1].y,
                       points_[i + 2].x, points_[i + 2].y);
        last = points_[i + 2];
        i += 3;
        break;
      case DevVerb::kClose:
        // last need not return to the contour's start, because storage places a move before any
        // drawing that follows a close.
        cairo_close_path(cr);
        break;
    }
  }
}

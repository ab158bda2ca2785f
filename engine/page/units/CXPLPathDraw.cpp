// Path geometry on the device side: arcs from end-point to centre form, ellipses, emitting
// the command form onto a device path, bounds, drawing and hit tests.
#include "engine/base/DKGeometry.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/model/base/CXPLPath.h"

#include <cmath>

namespace {

// Walks the command form with a running point and an operand pointer, either to emit it onto a
// device path or to measure it. Arcs and ellipses are rebuilt from their operands on each walk,
// then expressed as an upright oval around the origin plus a matrix that rotates and places it.
// Arcs also need the point before them, so both walks keep that point in path coordinates and
// transform only what goes to the device. Drawing and hit testing share CXPLPath::CreatePath and
// delete the device path they obtain.
constexpr double kTiny = 1e-4;

bool IsTiny(double v) { return v > -kTiny && v < kTiny; }

bool SamePoint(const __DK_POS& a, const __DK_POS& b) {
  return std::fabs(a.x - b.x) <= kTiny && std::fabs(a.y - b.y) <= kTiny;
}

__DK_POS T(const __DK_MATRIX& m, double x, double y) {
  __DK_POS p{x, y};
  TransformPos(m, p);
  return p;
}

// The box must already hold a real point, otherwise its initial corners count as part of the
// result.
void Widen(__DK_BOX& box, double x, double y) {
  if (x < box.x0) box.x0 = x;
  if (y < box.y0) box.y0 = y;
  if (x > box.x1) box.x1 = x;
  if (y > box.y1) box.y1 = y;
}

// Rotates about the origin and then moves to (cx, cy): with 90 degrees and centre (10, 20), the
// point (5, 0) lands on (10, 25).
__DK_MATRIX Placement(double phi, double cx, double cy) {
  __DK_MATRIX m;
  m.a = static_cast<float>(std::cos(phi));
  m.b = static_cast<float>(std::sin(phi));
  m.c = static_cast<float>(-std::sin(phi));
  m.d = static_cast<float>(std::cos(phi));
  m.e = static_cast<float>(cx);
  m.f = static_cast<float>(cy);
  return m;
}

double ToDegrees(double radians) { return radians * 180 / M_PI; }

}  // namespace

// Finds centre, start angle and sweep from the two end points. Half the chord is turned into the
// ellipse's own axes, the centre is solved there and turned back. With start (0, 0), end (5, 5),
// both radii 5, no rotation, a small arc and the sweep flag set, k is 1, the centre is (0, 5), and
// the arc runs from -90 degrees through 90. Angles are kept in radians.
void CXPLPathArcData::CalculateParams(const __DK_POS& start) {
  // Set before the early return as well, so the result belongs to the first start point given;
  // another start needs a new object.
  m_bCalculated = true;
  double rx = m_dRx, ry = m_dRy;
  // Without usable radii there is no ellipse to solve, and the callers test the radii again and
  // treat the arc as a line.
  if (IsTiny(rx) || IsTiny(ry)) return;
  const double phi = std::fmod(m_dRotationAngle, 360.0) * M_PI / 180;
  const double cosp = std::cos(phi), sinp = std::sin(phi);
  const double dx = (start.x - m_end.x) / 2, dy = (start.y - m_end.y) / 2;
  const double x1 = cosp * dx + sinp * dy;
  const double y1 = -sinp * dx + cosp * dy;
  // Radii too small for the chord grow until the ellipse just spans it.
  double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  // Radii of 1 for a chord of 10 give lambda 25, so both grow by 5 and lambda becomes 1. The
  // tolerance and the limit of 64 rounds keep rounding errors from prolonging the loop.
  for (int guard = 0; lambda > 1 && std::fabs(lambda - 1) > kTiny && guard < 64; ++guard) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
    lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  }
  // The enlarged radii are stored because the oval is drawn and measured from them.
  m_dRx = rx;
  m_dRy = ry;
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // When the ellipse only just spans the chord, rounding can make num slightly negative; k is then
  // 0 and the centre is the middle of the chord. A den of 0 means both ends coincide.
  double k = num < 0 || den <= 0 ? 0 : std::sqrt(num / den);
  // Two centres fit the same ends and radii, and the sign picks one. In the example above, equal
  // flags would give (5, 0) instead of (0, 5).
  if (m_bLargeArc == m_bSweepDirection) k = -k;
  const double cxp = k * rx * y1 / ry, cyp = -k * ry * x1 / rx;
  const double cx = cosp * cxp - sinp * cyp + (start.x + m_end.x) / 2;
  const double cy = sinp * cxp + cosp * cyp + (start.y + m_end.y) / 2;
  const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
  const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
  m_dStartAngle = VectorAngle(1, 0, ux, uy);
  m_dSweepAngle = VectorAngle(ux, uy, vx, vy);
  // Brings the sweep to the sign the flag asks for by going the other way round: -90 degrees with
  // the flag set becomes 270.
  if (m_bSweepDirection && m_dSweepAngle < 0) m_dSweepAngle += 2 * M_PI;
  if (!m_bSweepDirection && m_dSweepAngle > 0) m_dSweepAngle -= 2 * M_PI;
  m_matrix = Placement(phi, cx, cy);
}

// Ends within the tolerance of each other draw nothing, and a radius near zero gives a straight
// line to the end point.
void CXPLPathArcData::CreatePath(IDKOutputPath* path, const __DK_POS& start,
                                 const __DK_MATRIX& m) {
  if (SamePoint(start, m_end)) return;
  if (!m_bCalculated) CalculateParams(start);
  if (IsTiny(m_dRx) || IsTiny(m_dRy)) {
    const __DK_POS e = T(m, m_end.x, m_end.y);
    path->Line(e.x, e.y);
    return;
  }
  __DK_MATRIX product;
  // The arc's own placement is applied first and the caller's matrix second, so the oval can stay
  // centred on the origin.
  MatrixMulpy(m_matrix, m, product);
  const __DK_BOX oval{-m_dRx, -m_dRy, m_dRx, m_dRy};
  path->Arch(oval, ToDegrees(m_dStartAngle), ToDegrees(m_dSweepAngle), &product);
  // The arc ends where rounded angles and float matrix entries put it, so the device point is set
  // explicitly to the transformed end.
  const __DK_POS e = T(m, m_end.x, m_end.y);
  path->MoveTo(e.x, e.y);
}

// Measures the whole ellipse, not only the swept part, so the box may be larger than the arc: a
// quarter circle from (0, 0) to (5, 5) around (0, 5) with radius 5 contributes (-5, 0) to (5, 10).
void CXPLPathArcData::GetTotalBounds(const __DK_POS& start, __DK_BOX& box) {
  if (SamePoint(start, m_end)) return;
  if (!m_bCalculated) CalculateParams(start);
  if (!IsTiny(m_dRx) && !IsTiny(m_dRy)) {
    box = GetBoxBounds(box, TransformBox2Bounding(m_matrix, {-m_dRx, -m_dRy, m_dRx, m_dRy}));
  } else {
    Widen(box, m_end.x, m_end.y);
  }
}

void CXPLPathEllipseData::CreatePath(IDKOutputPath* path, const __DK_MATRIX& m) const {
  const double a = m_dRadiusX, e = m_dEccentricity;
  // The second radius follows from the first and the eccentricity: 10 and 0.25 give 10 * 0.75 /
  // 1.25 = 6. At 0 the radii are equal, and at 1 the second is 0.
  const double b = a * (1 - e) / (1 + e);
  const double phi = std::fmod(m_dAngle, 360.0) * M_PI / 180;
  __DK_MATRIX product;
  MatrixMulpy(Placement(phi, m_center.x, m_center.y), m, product);
  path->StartSubPath();
  // The outline starts at angle 0 on the first radius, the same point XPLPathCommandEnd reports
  // for an ellipse before the caller's matrix is applied.
  const __DK_POS p = T(product, a, 0);
  path->MoveTo(p.x, p.y);
  path->Arch({-a, -b, a, b}, 0, 360, &product);
  path->CloseSubPath();
}

void CXPLPathEllipseData::GetTotalBounds(__DK_BOX& box) const {
  const double a = m_dRadiusX, e = m_dEccentricity;
  const double b = a * (1 - e) / (1 + e);
  const double phi = std::fmod(m_dAngle, 360.0) * M_PI / 180;
  box = GetBoxBounds(box, TransformBox2Bounding(Placement(phi, m_center.x, m_center.y),
                                                {-a, -b, a, b}));
}

// Emits the commands through m and returns DKR_FAILED without a device path or when there are no
// commands. The caller keeps ownership of path.
long CXPLPath::CreatePath(IDKOutputPath* path, const __DK_MATRIX& m) const {
  EnsureParsed();
  if (!path || m_vCommands.empty()) return DKR_FAILED;
  __DK_POS current;
  const double* ops = m_vCoords.data();
  for (uint8_t code : m_vCommands) {
    const __DK_POS before = current;
    switch (code) {
      case XPL_PATH_START: {
        path->StartSubPath();
        const __DK_POS p = T(m, ops[0], ops[1]);
        path->MoveTo(p.x, p.y);
        break;
      }
      case XPL_PATH_MOVE: {
        const __DK_POS p = T(m, ops[0], ops[1]);
        path->MoveTo(p.x, p.y);
        break;
      }
      case XPL_PATH_LINE: {
        const __DK_POS p = T(m, ops[0], ops[1]);
        path->Line(p.x, p.y);
        break;
      }
      case XPL_PATH_QUAD: path->QuadraticBezier(T(m, ops[0], ops[1]), T(m, ops[2], ops[3])); break;
      case XPL_PATH_CUBIC:
        path->Bezier(T(m, ops[0], ops[1]), T(m, ops[2], ops[3]), T(m, ops[4], ops[5]));
        break;
      case XPL_PATH_ARC: CXPLPathArcData(ops).CreatePath(path, before, m); break;
      case XPL_PATH_CLOSE: path->CloseSubPath(); break;
      // Each corner is transformed on its own, so a rotating or skewing matrix gives the right
      // quadrilateral; closing draws the fourth side.
      case XPL_PATH_RECT: {
        const double x = ops[0], y = ops[1], w = ops[2], h = ops[3];
        path->StartSubPath();
        __DK_POS p = T(m, x, y);
        path->MoveTo(p.x, p.y);
        p = T(m, x + w, y);
        path->Line(p.x, p.y);
        p = T(m, x + w, y + h);
        path->Line(p.x, p.y);
        p = T(m, x, y + h);
        path->Line(p.x, p.y);
        path->CloseSubPath();
        break;
      }
      case XPL_PATH_ELLIPSE: CXPLPathEllipseData(ops).CreatePath(path, m); break;
      default: break;
    }
    // The end point must be taken before ops moves on, and ops must advance for every code, or
    // later commands would read the wrong operands.
    current = XPLPathCommandEnd(code, ops, before);
    ops += kXPLPathOperands[code <= 9 ? code : 0];
  }
  // Any other rule value leaves the fill mode the device path already has.
  if (m_nFillRule == 2)
    path->SetFillMode(DK_FILLMODE_EVENODD);
  else if (m_nFillRule == 1)
    path->SetFillMode(DK_FILLMODE_WINDING);
  return 0;
}

// Returns 0 and leaves boundary alone when there are no commands. The parse result is ignored, so
// a path that failed part way is measured by the commands it kept.
int CXPLPath::CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) {
  FullParsePathData();
  if (m_vCommands.empty()) return 0;
  __DK_BOX box;
  // Seeds the box with the first command's point so that the origin is not drawn into the result.
  // For an ellipse that point is the centre, which its bounds contain anyway.
  if (kXPLPathOperands[m_vCommands.front()] >= 2) {
    box.x0 = box.x1 = m_vCoords[0];
    box.y0 = box.y1 = m_vCoords[1];
  }
  __DK_POS current;
  const double* ops = m_vCoords.data();
  for (uint8_t code : m_vCommands) {
    const __DK_POS before = current;
    switch (code) {
      case XPL_PATH_START:
      case XPL_PATH_MOVE:
      case XPL_PATH_LINE: Widen(box, ops[0], ops[1]); break;
      // A Bezier curve stays within the hull of its control points, so including them covers the
      // curve, though the box may be larger than needed.
      case XPL_PATH_QUAD:
        Widen(box, ops[0], ops[1]);
        Widen(box, ops[2], ops[3]);
        break;
      case XPL_PATH_CUBIC:
        Widen(box, ops[0], ops[1]);
        Widen(box, ops[2], ops[3]);
        Widen(box, ops[4], ops[5]);
        break;
      case XPL_PATH_ARC: CXPLPathArcData(ops).GetTotalBounds(before, box); break;
      case XPL_PATH_RECT:
        Widen(box, ops[0], ops[1]);
        Widen(box, ops[0] + ops[2], ops[1] + ops[3]);
        break;
      case XPL_PATH_ELLIPSE: CXPLPathEllipseData(ops).GetTotalBounds(box); break;
      default: break;
    }
    current = XPLPathCommandEnd(code, ops, before);
    ops += kXPLPathOperands[code <= 9 ? code : 0];
  }
  // Half the line width is added on each side, so a width of 4 grows the box by 2 in every
  // direction; without a param the bare geometry is returned.
  if (param) {
    const double half = param->GetLineWidth(false) / 2;
    box.x0 -= half;
    box.y0 -= half;
    box.x1 += half;
    box.y1 += half;
  }
  boundary = box;
  return 1;  // measured (a flag, not a result code)
}

void CXPLPath::DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& m, CXPLDrawParam* param) {
  if (!device || m_bInvisible) return;
  FullParsePathData();
  if (m_vCommands.empty()) return;
  IDKOutputPath* path = device->CreatePath(nullptr);
  if (!path) return;
  if (CreatePath(path, m) == 0) {
    // Local copies are handed to XPLApplyDrawParam, so m_bFill and m_bStroke keep their values
    // whatever the call does with them.
    bool fill = m_bFill, stroke = m_bStroke;
    XPLApplyDrawParam(device, param, m_fAlpha, m, fill, stroke);
    // Filling comes first so that the stroke lies on top of it. The rectangle alignment is applied
    // only when filling, and a stroke that follows uses the aligned path.
    if (fill) {
      path->AlignToIntForRectPath();
      device->FillPath(path);
    }
    if (stroke) device->StrokePath(path);
  }
  delete path;
}

// The path is built with a default matrix, so point is expected in the path's own coordinates. The
// interior is tested first, and the outline only if that leaves the answer open.
bool CXPLPath::HitTest(const __DK_POS& point, ICPKOutputSystem* device,
                       CXPLDrawParam* param) const {
  if (!device) return false;
  IDKOutputPath* path = device->CreatePath(nullptr);
  if (!path) return false;
  bool hit = false;
  if (CreatePath(path, __DK_MATRIX()) == 0) {
    bool decided = false;
    // A path with neither fill nor stroke is tested as if filled, so it can still be hit. A miss
    // is final only when there is no stroke to test.
    if (m_bFill || !m_bStroke) {
      path->AlignToIntForRectPath();
      hit = path->IsVisible(point);
      decided = hit || !m_bStroke;
    }
    if (!decided) {
      IDKOutputPen* pen = device->GetCurPen();
      if (param) {
        __DK_COLOR clear;
        clear.type = 2;
        // The pen is one unit wider than the line, which accepts points up to half a unit beyond
        // either edge. Without a param a fixed width of 2 is used.
        XPLUpdateDrawParam(nullptr, pen, &clear, &clear, 1.0f, 1.0,
                           param->GetLineWidth(false) + 1.0, param->GetLineJoin(false),
                           param->GetPDashStyle(), param->GetLineCap(false),
                           param->GetMiterLimit(false));
      } else if (pen) {
        pen->SetPenWidth(2.0);
      }
      hit = path->IsOutlineVisible(point, pen);
    }
  }
  delete path;
  return hit;
}

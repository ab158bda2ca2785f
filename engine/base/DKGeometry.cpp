// Geometry. Matrix products are computed in 32-bit reals as stored; decompositions work on the
// linear part widened to 64-bit reals.
#include "engine/base/DKGeometry.h"

#include <algorithm>
#include <cmath>

const double pi_in_fitmath = 3.141592653589793;
const double reverse_degree_in_fitmath = 57.29577951308232;

// Touching edges count as overlap: x ranges 0..10 and 10..20 give 10..10. Both boxes must be
// normalized, or the tests compare the wrong sides.
__DK_BOX GetBoxIntersect(const __DK_BOX& a, const __DK_BOX& b) {
  if (a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1)
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  return __DK_BOX();
}

__DK_BOX GetBoxBounds(const __DK_BOX& a, const __DK_BOX& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

void NormalizeBox(__DK_BOX& box) {
  if (box.x0 > box.x1) std::swap(box.x0, box.x1);
  if (box.y0 > box.y1) std::swap(box.y0, box.y1);
}

double PosDistance(const __DK_POS& p, const __DK_POS& q) { return std::hypot(p.x - q.x, p.y - q.y); }

// Works on a normalized copy, so the caller's box is unchanged. Inside or on the edge the distance
// is 0; from (13, 14) to the box 0, 0, 10, 10 the gaps 3 and 4 give 5.
double Pos2BoxMinDist(const __DK_POS& p, const __DK_BOX& box) {
  __DK_BOX b = box;
  NormalizeBox(b);
  double dx = p.x < b.x0 ? b.x0 - p.x : (p.x > b.x1 ? p.x - b.x1 : 0);
  double dy = p.y < b.y0 ? b.y0 - p.y : (p.y > b.y1 ? p.y - b.y1 : 0);
  return std::hypot(dx, dy);
}

void TransformPos(const __DK_MATRIX& m, __DK_POS& pos) {
  // Both inputs are saved first, since pos.x is overwritten before pos.y is computed.
  double x = pos.x, y = pos.y;
  pos.x = double(m.a) * x + double(m.c) * y + m.e;
  pos.y = double(m.b) * x + double(m.d) * y + m.f;
}

__DK_BOX TransformBox2Bounding(const __DK_MATRIX& m, const __DK_BOX& box) {
  __DK_POS c[4] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}};
  __DK_BOX r;
  for (int i = 0; i < 4; ++i) {
    TransformPos(m, c[i]);
    if (i == 0) {
      r = {c[0].x, c[0].y, c[0].x, c[0].y};
    } else {
      r.x0 = std::min(r.x0, c[i].x);
      r.y0 = std::min(r.y0, c[i].y);
      r.x1 = std::max(r.x1, c[i].x);
      r.y1 = std::max(r.y1, c[i].y);
    }
  }
  return r;
}

void MatrixMulpy(const __DK_MATRIX& m1, const __DK_MATRIX& m2, __DK_MATRIX& r) {
  __DK_MATRIX o;
  o.a = m1.a * m2.a + m1.b * m2.c;
  o.b = m1.a * m2.b + m1.b * m2.d;
  o.c = m1.c * m2.a + m1.d * m2.c;
  o.d = m1.c * m2.b + m1.d * m2.d;
  // The offset of m1 passes through m2 before m2's own is added: a shift of 5 followed by a scale
  // of 2 gives 10.
  o.e = m1.e * m2.a + m1.f * m2.c + m2.e;
  o.f = m1.e * m2.b + m1.f * m2.d + m2.f;
  r = o;
}

bool InvertMatrix(const __DK_MATRIX& m, __DK_MATRIX& r) {
  float det = m.a * m.d - m.b * m.c;
  // The limit is absolute: a plain scale of 0.005 both ways has the determinant 0.000025 and is
  // refused. r must not be m itself, whose entries are still read after r.a is set.
  if (det > -0.0001f && det < 0.0001f) return false;
  r.a = m.d / det;
  r.b = -m.b / det;
  r.c = -m.c / det;
  r.d = m.a / det;
  r.e = (m.c * m.f - m.d * m.e) / det;
  r.f = (m.b * m.e - m.a * m.f) / det;
  return true;
}

double GetAbsMatrixScaleX(const __DK_MATRIX& m) { return std::hypot(double(m.a), double(m.b)); }

bool IsRotateOrSkewMatrix(const __DK_MATRIX& m) {
  // Off-diagonal values within 0.0001 of zero are ignored. A negative a or d also gives true, so a
  // mirrored or half-turned matrix gets the full decomposition in AnalyzeMatrixScale.
  bool small = m.b > -0.0001f && m.b < 0.0001f && m.c > -0.0001f && m.c < 0.0001f;
  return !(small && m.a >= 0 && m.d >= 0);
}

void AnalyzeMatrixScale(const __DK_MATRIX& m, double& sx, double& sy) {
  if (!IsRotateOrSkewMatrix(m)) {
    sx = m.a;
    sy = m.d;
    return;
  }
  double rot, skew, tx, ty;
  AnalyzeMatrix(m, sx, rot, skew, sy, tx, ty);
}

void AnalyzeMatrix(const __DK_MATRIX& m, double& sx, double& rotation, double& skew, double& sy,
                   double& tx, double& ty) {
  PhysicalParamTran2D p;
  CalculateTranPhysicalParam(CdTran2D(m.a, m.b, m.c, m.d), &p);
  sx = p.sx;
  rotation = p.rotation;
  skew = p.skew;
  sy = p.sy;
  tx = m.e;
  ty = m.f;
}

void CalcMatrix(double sx, double rotation, double skew, double sy, double tx, double ty,
                __DK_MATRIX& m) {
  // The inverse of AnalyzeMatrix: scale, then skew, then rotation, multiplied out. sx 2, sy 3, no
  // skew and a quarter turn give a 0, b 2, c -3, d 0, up to rounding.
  double c = std::cos(rotation), s = std::sin(rotation), t = std::tan(skew);
  m.a = static_cast<float>(sx * c);
  m.b = static_cast<float>(sx * s);
  m.c = static_cast<float>(sy * (t * c - s));
  m.d = static_cast<float>(sy * (t * s + c));
  m.e = static_cast<float>(tx);
  m.f = static_cast<float>(ty);
}

double VectorAngle(double x1, double y1, double x2, double y2) {
  double d = std::sqrt((x1 * x1 + y1 * y1) * (x2 * x2 + y2 * y2));
  if (d == 0) return 0;
  // Rounding can push the quotient just past 1 or -1, where acos returns NaN. The cross product
  // below supplies the sign: from (1, 0) to (0, -1) is minus a quarter turn.
  double c = std::max(-1.0, std::min(1.0, (x1 * x2 + y1 * y2) / d));
  double a = std::acos(c);
  return (x1 * y2 - y1 * x2) < 0 ? -a : a;
}

double CharDir2RotateAngle(DK_CHAR_DIRECT direction) {
  switch (direction) {
    case 90: return pi_in_fitmath / 2;
    case 180: return pi_in_fitmath;
    case 270: return 4.71238898038469;
    default: return 0;
  }
}

void CharDir2RotateMatrix(DK_CHAR_DIRECT direction, __DK_MATRIX& m) {
  double a = CharDir2RotateAngle(direction);
  m.a = static_cast<float>(std::cos(a));
  m.b = static_cast<float>(std::sin(a));
  m.c = -m.b;
  m.d = m.a;
  m.e = m.f = 0;
}

double CdSize::GetLength() const { return std::sqrt(x * x + y * y); }
double CdSize::GetPolarAngle() const { return (x == 0 && y == 0) ? 0 : std::atan2(y, x); }
CdSize operator+(const CdSize& a, const CdSize& b) { return CdSize(a.x + b.x, a.y + b.y); }
bool operator==(const CdSize& a, const CdSize& b) { return a.x - b.x == 0 && a.y - b.y == 0; }
double operator*(const CdSize& a, const CdSize& b) { return a.x * b.x + a.y * b.y; }
double operator^(const CdSize& a, const CdSize& b) { return a.x * b.y - a.y * b.x; }
CdSize ScaleSize(const CdSize& s, double kx, double ky) { return CdSize(s.x * kx, s.y * ky); }
CdSize operator-(const CdPoint& a, const CdPoint& b) { return CdSize(a.x - b.x, a.y - b.y); }
CdPoint operator+(const CdPoint& p, const CdSize& s) { return CdPoint(p.x + s.x, p.y + s.y); }

CdSize CdTran2D::MapVector(const CdSize& s) const {
  return CdSize(s.x * u.x + s.y * v.x, s.x * u.y + s.y * v.y);
}

double CdTran2D::GetSkewAngle() const {
  double cross = u ^ v;
  // The tangent of the skew is dot over cross: u (1, 0) and v (1, 1) give 45 degrees. Parallel
  // rows would divide by zero and get a right angle instead.
  return cross == 0 ? pi_in_fitmath / 2 : std::atan((u * v) / cross);
}

CdTran2D& CdTran2D::ComposeTransform(const CdTran2D& other) {
  // Both rows are mapped before either is stored, because other may be this object.
  CdSize nu = other.MapVector(u), nv = other.MapVector(v);
  u = nu;
  v = nv;
  return *this;
}

CdTran2D operator*(const CdTran2D& first, const CdTran2D& second) {
  CdTran2D r = first;
  return r.ComposeTransform(second);
}

CdTran2D RotateTran_Rad(double a) { return CdTran2D(std::cos(a), std::sin(a), -std::sin(a), std::cos(a)); }
CdTran2D ScaleTran(const CdSize& s) { return CdTran2D(s.x, 0, 0, s.y); }
CdTran2D HorizonSkewTran_Rad(double a) { return CdTran2D(1, 0, std::tan(a), 1); }

int CalculateTranPhysicalParam(const CdTran2D& tran, PhysicalParamTran2D* param) {
  if (!param) return 0;
  double sx = tran.u.GetLength();
  if (sx == 0) {
    param->sx = 0;
    param->sy = 1;
    param->skew = 0;
    param->rotation = tran.v.GetPolarAngle() - pi_in_fitmath / 2;
    return 0;
  }
  param->sx = sx;
  param->rotation = tran.u.GetPolarAngle();
  param->sy = tran.GetMeasure() / sx;
  param->skew = 0;
  if (param->sy == 0) return 0;
  param->skew = tran.GetSkewAngle();
  return 1;  // complete (a flag, not a result code)
}

CdTran2D TranWithPhysicalParam(const PhysicalParamTran2D& p) {
  return ScaleTran(CdSize(p.sx, p.sy)) * HorizonSkewTran_Rad(p.skew) * RotateTran_Rad(p.rotation);
}

CdPoint CdParallelogram::MapPoint(const CdPoint& q) const { return p + tran.MapVector(CdSize(q.x, q.y)); }

CdPoint CdParallelogram::GetCenter() const { return p + ScaleSize(tran.u + tran.v, 0.5, 0.5); }

CdParallelogram& CdParallelogram::operator*=(const CdParallelogram& other) {
  // The corner is a position and takes other's offset; the rows are directions and do not.
  p = other.MapPoint(p);
  tran.ComposeTransform(other.tran);
  return *this;
}

void CTransform::ConvertToParallelogram(CdParallelogram* out) const {
  if (!out) return;
  out->tran = m_tran;
  CdSize moved = m_tran.MapVector(CdSize(m_pivot.x, m_pivot.y));
  // p is chosen so that the pivot maps to itself: pivot x 10 with scale 2 gives p.x = 10 - 20 =
  // -10, and -10 + 20 is 10 again.
  out->p = CdPoint(m_pivot.x - moved.x, m_pivot.y - moved.y);
}

CdParallelogram CTransform::ToParallelogram() const {
  CdParallelogram r;
  ConvertToParallelogram(&r);
  return r;
}

CdParallelogram OriginParall(const CdPoint& pivot, const CdTran2D& tran) {
  return CTransform(pivot, tran).ToParallelogram();
}
CdParallelogram RotateParall_Rad(const CdPoint& pivot, double angle) {
  return OriginParall(pivot, RotateTran_Rad(angle));
}
CdParallelogram HorizonSkewParall_Rad(const CdPoint& pivot, double angle) {
  return OriginParall(pivot, HorizonSkewTran_Rad(angle));
}
CdParallelogram ScaleParall(const CdPoint& pivot, const CdSize& s) {
  return OriginParall(pivot, ScaleTran(s));
}

DKTranStruct CalculateTranStruct(const CdRect& rect, const CdParallelogram& parall) {
  DKTranStruct r;
  CdParallelogram P = parall;
  const CdSize& u0 = P.tran.u;
  const CdSize& v0 = P.tran.v;
  double theta;
  // theta is the turn that lays u on the positive x axis, the negative of u's own angle. When u is
  // zero, v is turned onto the positive y axis instead.
  if (!(u0.x == 0 && u0.y == 0)) theta = std::atan2(-u0.y, u0.x);
  else if (!(v0.x == 0 && v0.y == 0)) theta = std::atan2(v0.x, v0.y);
  else return r;
  CdPoint c = P.GetCenter();
  P *= RotateParall_Rad(c, theta);
  if (theta < 0) theta += 2 * pi_in_fitmath;
  // A tiny negative angle plus a full turn can round to exactly a full turn, which becomes 0.
  if (theta >= 2 * pi_in_fitmath) theta = 0;
  double k = 0;
  double cross = P.tran.u ^ P.tran.v;
  if (cross != 0) k = std::atan2(P.tran.u * P.tran.v, cross);
  // The tangent repeats every half turn, so k is folded to above -90 and up to 90 degrees without
  // changing the skew: 135 becomes -45.
  if (k > pi_in_fitmath / 2) k -= pi_in_fitmath;
  else if (k <= -pi_in_fitmath / 2) k += pi_in_fitmath;
  P *= HorizonSkewParall_Rad(c, -k);
  double w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
  // By now u lies along x and v along y, so each scale is a side over the rect's side. A zero rect
  // side leaves only the sign, and a zero scale becomes 0.001 to keep its reciprocal finite.
  double sx = w != 0 ? P.tran.u.x / w : (P.tran.u.x < 0 ? -1 : 1);
  double sy = h != 0 ? P.tran.v.y / h : (P.tran.v.y < 0 ? -1 : 1);
  if (sx == 0) sx = 0.001;
  if (sy == 0) sy = 0.001;
  P *= ScaleParall(c, CdSize(1 / sx, 1 / sy));
  // What is left is the shift of rect before it is scaled, skewed and turned about the centre. For
  // x 0..100 onto 0..200 the centre is 100 and the scale 2; the side shrinks to 50..150, so
  // offset.x is 50.
  r.offset = CdPoint(P.p.x - rect.x0, P.p.y - rect.y0);
  r.scale = CdSize(sx, sy);
  r.skewDeg = RadToDeg(k);
  r.rotationDeg = RadToDeg(theta);
  return r;
}

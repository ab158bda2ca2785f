// Geometry of the engine: boxes, points and affine matrices (row vectors: x' = a x + c y + e),
// their decomposition into scale, rotation and skew and back, and the double-precision
// parallelogram geometry that image placement rests on.
#pragma once
#include "engine/base/DKBaseTypes.h"

extern const double pi_in_fitmath;
extern const double reverse_degree_in_fitmath;

typedef int DK_CHAR_DIRECT;  // 0, 90, 180 or 270 degrees

__DK_BOX GetBoxIntersect(const __DK_BOX& a, const __DK_BOX& b);
__DK_BOX GetBoxBounds(const __DK_BOX& a, const __DK_BOX& b);
void NormalizeBox(__DK_BOX& box);
double PosDistance(const __DK_POS& p, const __DK_POS& q);
double Pos2BoxMinDist(const __DK_POS& p, const __DK_BOX& box);
void TransformPos(const __DK_MATRIX& m, __DK_POS& pos);
__DK_BOX TransformBox2Bounding(const __DK_MATRIX& m, const __DK_BOX& box);
/// first then second; result may alias either operand.
void MatrixMulpy(const __DK_MATRIX& first, const __DK_MATRIX& second, __DK_MATRIX& result);
/// false (result untouched) when |det| < 0.0001.
bool InvertMatrix(const __DK_MATRIX& m, __DK_MATRIX& result);
double GetAbsMatrixScaleX(const __DK_MATRIX& m);
bool IsRotateOrSkewMatrix(const __DK_MATRIX& m);
void AnalyzeMatrixScale(const __DK_MATRIX& m, double& sx, double& sy);
void AnalyzeMatrix(const __DK_MATRIX& m, double& sx, double& rotation, double& skew, double& sy,
                   double& tx, double& ty);
void CalcMatrix(double sx, double rotation, double skew, double sy, double tx, double ty,
                __DK_MATRIX& m);
double VectorAngle(double x1, double y1, double x2, double y2);
double CharDir2RotateAngle(DK_CHAR_DIRECT direction);
void CharDir2RotateMatrix(DK_CHAR_DIRECT direction, __DK_MATRIX& m);
inline double RadToDeg(double x) { return x * reverse_degree_in_fitmath; }

struct tagDSIZE {
  double x, y;
};

class CdSize {
 public:
  CdSize(double x = 0, double y = 0) : x(x), y(y) {}
  CdSize(const tagDSIZE& s) : x(s.x), y(s.y) {}  // NOLINT
  double GetLength() const;
  double GetPolarAngle() const;
  double x, y;
};
CdSize operator+(const CdSize& a, const CdSize& b);
bool operator==(const CdSize& a, const CdSize& b);
double operator*(const CdSize& a, const CdSize& b);  // dot
double operator^(const CdSize& a, const CdSize& b);  // cross
CdSize ScaleSize(const CdSize& s, double kx, double ky);

class CdPoint {
 public:
  CdPoint(double x = 0, double y = 0) : x(x), y(y) {}
  void SetToOrigin() { x = y = 0; }
  tagDSIZE ToDSIZE() const { return {x, y}; }
  CdPoint& operator-=(const CdSize& s) {
    x -= s.x;
    y -= s.y;
    return *this;
  }
  double x, y;
};
CdSize operator-(const CdPoint& a, const CdPoint& b);
CdPoint operator+(const CdPoint& p, const CdSize& s);

struct CdRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  CdPoint TopLeft() const { return CdPoint(x0, y0); }
};

/// Rows u = (a, b), v = (c, d); (x, y) maps to x u + y v.
class CdTran2D {
 public:
  CdTran2D() : u(1, 0), v(0, 1) {}
  CdTran2D(double a, double b, double c, double d) : u(a, b), v(c, d) {}
  CdTran2D(const CdSize& u, const CdSize& v) : u(u), v(v) {}
  void SetToIdTran() { *this = CdTran2D(); }
  CdSize MapVector(const CdSize& s) const;
  double GetMeasure() const { return u ^ v; }
  double GetSkewAngle() const;
  /// This, then other.
  CdTran2D& ComposeTransform(const CdTran2D& other);
  CdTran2D& operator*=(const CdTran2D& other) { return ComposeTransform(other); }
  CdSize u, v;
};
CdTran2D operator*(const CdTran2D& first, const CdTran2D& second);
CdTran2D RotateTran_Rad(double angle);
CdTran2D ScaleTran(const CdSize& s);
CdTran2D HorizonSkewTran_Rad(double angle);

struct PhysicalParamTran2D {
  double sx = 1, sy = 1, skew = 0, rotation = 0;
};
/// 1, or 0 in the degenerate cases (a zero first row or a zero determinant).
int CalculateTranPhysicalParam(const CdTran2D& tran, PhysicalParamTran2D* param);
CdTran2D TranWithPhysicalParam(const PhysicalParamTran2D& param);

class CdParallelogram {
 public:
  CdParallelogram() = default;
  CdParallelogram(const CdPoint& origin, const CdSize& u, const CdSize& v) : tran(u, v), p(origin) {}
  CdPoint MapPoint(const CdPoint& q) const;
  CdPoint GetCenter() const;
  CdParallelogram& operator*=(const CdParallelogram& other);
  CdTran2D tran;
  CdPoint p;
};

/// tran applied about pivot.
class CTransform {
 public:
  CTransform(const CdPoint& pivot, const CdTran2D& tran) : m_tran(tran), m_pivot(pivot) {}
  void ConvertToParallelogram(CdParallelogram* out) const;
  CdParallelogram ToParallelogram() const;

 private:
  CdTran2D m_tran;
  CdPoint m_pivot;
};
CdParallelogram OriginParall(const CdPoint& pivot, const CdTran2D& tran);
CdParallelogram RotateParall_Rad(const CdPoint& pivot, double angle);
CdParallelogram HorizonSkewParall_Rad(const CdPoint& pivot, double angle);
CdParallelogram ScaleParall(const CdPoint& pivot, const CdSize& s);

struct DKTranStruct {
  CdPoint offset;
  CdSize scale{1, 1};
  double skewDeg = 0;
  double rotationDeg = 0;
};
/// Offset, scale, skew and rotation (degrees) that place rect onto the parallelogram.
DKTranStruct CalculateTranStruct(const CdRect& rect, const CdParallelogram& parall);

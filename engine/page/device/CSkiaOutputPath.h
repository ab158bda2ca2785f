// CSkiaOutputPath: the device's path object over CDevicePath, with the pending-start rule of
// AddLine and AddBezier, arcs and ellipses as cubic pieces, and the whole-pixel hit tests.
#pragma once
#include "engine/page/device/CDevicePath.h"
#include "engine/page/device/IDKOutputObjects.h"

class CSkiaOutputPath : public IDKOutputPath {
 public:
  CSkiaOutputPath() = default;
  CSkiaOutputPath(const CSkiaOutputPath& other) = default;
  CSkiaOutputPath& operator=(const CSkiaOutputPath& other) = default;

  __DK_POS GetLastPoint() override;
  void MoveTo(double x, double y) override;
  void Line(double x, double y) override;
  void QuadraticBezier(const __DK_POS& control, const __DK_POS& end) override;
  void Bezier(const __DK_POS& control1, const __DK_POS& control2, const __DK_POS& end) override;
  void Arch(const __DK_BOX& oval, double startAngle, double sweepAngle,
            __DK_MATRIX* matrix) override;
  void Reset() override;
  void StartSubPath() override;
  void CloseSubPath() override;
  void AddLine(double x1, double y1, double x2, double y2) override;
  void AddBezier(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                 double y3) override;
  void AddEllipse(double x, double y, double width, double height) override;
  void AddRectangle(double x, double y, double width, double height) override;
  void Rotate(float degrees) override;
  void AddPath(IDKOutputPath* other, bool connect) override;
  void SetFillMode(DK_FILLMODE_TYPE mode) override;
  bool GetBounds(__DK_BOX* box, double lineWidth) override;
  IDKOutputPath* Clone() override;
  void Reverse() override;
  void Widen(IDKOutputPen* pen) override;
  bool Subdivide(double tolerance, std::vector<__DK_POS>& points,
                 std::vector<unsigned>& starts) override;
  void Transform(const __DK_MATRIX& m) override;
  bool AlignToIntForRectPath() override;
  bool IsVisible(__DK_POS p) override;
  bool IsOutlineVisible(__DK_POS p, IDKOutputPen* pen) override;

  const CDevicePath& Data() const { return path_; }
  bool PendingStart() const { return pendingStart_; }

 private:
  /// Starts a contour at (x, y) when one is pending, else joins the last point to it when
  /// they differ by over the geometry tolerance.
  void BeginAt(double x, double y);

  CDevicePath path_;
  bool pendingStart_ = true;
};

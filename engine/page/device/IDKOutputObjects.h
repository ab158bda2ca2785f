// The device objects the output device hands out: paths, pens, brushes, regions and images.
// Whoever receives one from the device owns it and deletes it through the virtual destructor;
// only the device's current pen and brush stay the device's.
#pragma once
#include "engine/page/device/DKOutputTypes.h"

#include <vector>

class IDKOutputPen;
class IDKOutputRegion;

/// A path in device pixels. AddLine and AddBezier start a new contour only when one is
/// pending (after construction, Reset, StartSubPath, CloseSubPath, AddEllipse, AddRectangle,
/// AddPath); otherwise they join the last point with a line when it differs by over 0.0001.
class IDKOutputPath {
 public:
  virtual ~IDKOutputPath() = default;
  /// (0, 0) for an empty path.
  virtual __DK_POS GetLastPoint() = 0;
  virtual void MoveTo(double x, double y) = 0;
  virtual void Line(double x, double y) = 0;
  virtual void QuadraticBezier(const __DK_POS& control, const __DK_POS& end) = 0;
  virtual void Bezier(const __DK_POS& control1, const __DK_POS& control2, const __DK_POS& end) = 0;
  /// Angles in degrees, clockwise on the device from +x; a sweep of 360 or more adds the whole
  /// ellipse. A matrix other than the identity maps the new contour.
  virtual void Arch(const __DK_BOX& oval, double startAngle, double sweepAngle,
                    __DK_MATRIX* matrix) = 0;
  virtual void Reset() = 0;
  virtual void StartSubPath() = 0;
  virtual void CloseSubPath() = 0;
  virtual void AddLine(double x1, double y1, double x2, double y2) = 0;
  virtual void AddBezier(double x0, double y0, double x1, double y1, double x2, double y2,
                         double x3, double y3) = 0;
  virtual void AddEllipse(double x, double y, double width, double height) = 0;
  virtual void AddRectangle(double x, double y, double width, double height) = 0;
  virtual void Rotate(float degrees) = 0;
  virtual void AddPath(IDKOutputPath* other, bool connect) = 0;
  virtual void SetFillMode(DK_FILLMODE_TYPE mode) = 0;
  /// Bounds of every point (control points included) grown by half the line width; false for
  /// a null box or a negative width.
  virtual bool GetBounds(__DK_BOX* box, double lineWidth) = 0;
  virtual IDKOutputPath* Clone() = 0;
  virtual void Reverse() = 0;
  /// Replaces the path by the outline of its stroke (the dash pattern takes no part).
  virtual void Widen(IDKOutputPen* pen) = 0;
  /// Flattens the path to within the tolerance: every point in points, the index of each
  /// contour's first point in starts.
  virtual bool Subdivide(double tolerance, std::vector<__DK_POS>& points,
                         std::vector<unsigned>& starts) = 0;
  virtual void Transform(const __DK_MATRIX& m) = 0;
  /// Snaps a path that is one axis-parallel rectangle to whole pixels; false (path unchanged)
  /// for any other path.
  virtual bool AlignToIntForRectPath() = 0;
  /// Whether the whole pixel at the rounded point lies inside by the fill rule.
  virtual bool IsVisible(__DK_POS p) = 0;
  /// The same on the outline of the path's stroke with the pen (a hairline without one).
  virtual bool IsOutlineVisible(__DK_POS p, IDKOutputPen* pen) = 0;
};

class IDKOutputBrush;

class IDKOutputPen {
 public:
  virtual ~IDKOutputPen() = default;
  /// The stroke is never thinner than 0.75 pixel.
  virtual void SetPenWidth(double width) = 0;
  virtual void SetPenColor(__DK_RGBQUAD color) = 0;
  virtual void SetLineCap(DK_LINECAP_TYPE cap) = 0;
  virtual void SetLineCap(DK_LINECAP_TYPE start, DK_LINECAP_TYPE end, DK_DASHCAP_TYPE dash) = 0;
  virtual void SetLineMiterLimit(double limit) = 0;
  virtual void SetLineJoin(DK_LINEJOIN_TYPE join) = 0;
  /// lengths alternate dash and gap; copied.
  virtual void SetDashPatternAndOffset(double* lengths, int count, double offset) = 0;
  virtual void SetDashStyle(DK_DASHSTYLE_TYPE style) = 0;
  /// Kept, not used for drawing; not owned.
  virtual void SetLineBrush(IDKOutputBrush* brush) = 0;
  /// Only the matrix's x scale takes part: it multiplies the width.
  virtual void SetTransform(const __DK_MATRIX& m) = 0;
};

// Brush kinds of GetType.
enum : int32_t {
  DK_BRUSH_SOLID = 0,  // also image and cell brushes
  DK_BRUSH_LINEARGRADIENT = 4,
  DK_BRUSH_LINEARGRADIENT_FAILED = 5,
};

class IDKOutputBrush {
 public:
  virtual ~IDKOutputBrush() = default;
  virtual int32_t GetType() = 0;
  virtual __DK_RGBQUAD GetBrushColor() = 0;
  virtual void SetBrushColor(__DK_RGBQUAD color) = 0;
};

/// A set of whole pixels. Boxes are normalised and rounded half away from zero first.
class IDKOutputRegion {
 public:
  virtual ~IDKOutputRegion() = default;
  /// Back to the whole plane.
  virtual void Reset() = 0;
  virtual void Intersect(__DK_BOX box) = 0;
  virtual void Intersect(IDKOutputPath* path) = 0;
  virtual void Intersect(IDKOutputRegion* region) = 0;
  virtual bool IsVisible(__DK_BOX box) = 0;
  virtual bool IsVisible(__DK_POS p) = 0;
  virtual bool ContainsRect(__DK_BOX box) = 0;
  virtual void Union(__DK_BOX box) = 0;
  virtual void Union(IDKOutputPath* path) = 0;
  virtual void Union(IDKOutputRegion* region) = 0;
  /// (0, 0, -1, -1) while the region is the whole plane.
  virtual __DK_BOX GetBounds() = 0;
};

/// A 32-bit premultiplied bitmap.
class IDKOutputImage {
 public:
  virtual ~IDKOutputImage() = default;
  virtual IDKOutputImage* Clone() = 0;
  /// The implementation's bitmap (a cairo image surface), or null.
  virtual void* GetHandle() = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  /// The stored premultiplied pixel; nothing outside the image.
  virtual void GetPixel(int x, int y, __DK_RGBQUAD& out) = 0;
  virtual void SetPixel(int x, int y, const __DK_RGBQUAD& pixel) = 0;
  virtual bool UsePMColor() = 0;
  virtual void AddMask(const __DKDRAWMSKPARAM& param) = 0;
  virtual IDKOutputImage* CreateAlphaMaskedImage(IDKOutputImage* mask, __DK_BOX* src,
                                                 __DK_BOX* dst, DK_GRAYMSKFUNCS* funcs) = 0;
  virtual bool DumpAsFile(const wchar_t* /*path*/) { return false; }
};

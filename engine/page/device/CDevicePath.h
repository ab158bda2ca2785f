// CDevicePath: the device's own path storage (verbs over float points, a fill rule) with the
// geometry cairo lacks: segment walks with closing lines, flattening to a tolerance, reversal,
// a stroker that turns a stroke into fillable outlines, and emission into a cairo context.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct DevPoint {
  float x = 0, y = 0;
};

enum class DevVerb : uint8_t { kMove, kLine, kQuad, kCubic, kClose };

/// One segment of a walk: a closing line is reported as kLine before its kClose.
struct DevSegment {
  DevVerb verb;
  DevPoint pts[4];  // start point first, then the verb's points
};

struct DevStrokeStyle {
  double width = 0;  // 0 draws and hit-tests as a one-pixel hairline
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  double miterLimit = 4;
};

class CDevicePath {
 public:
  enum FillRule : uint8_t { kEvenOdd, kWinding };

  void MoveTo(float x, float y);
  /// Drawing verbs after a close or on an empty path begin at the last contour's start.
  void LineTo(float x, float y);
  void QuadTo(float cx, float cy, float x, float y);
  void CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void Close();
  void Reset();
  void Append(const CDevicePath& other);

  bool IsEmpty() const { return verbs_.empty(); }
  /// False when a coordinate is infinite or NaN: such a path is never drawn.
  bool IsFinite() const;
  bool GetLastPoint(DevPoint& out) const;
  /// Bounds of every point, control points included; false when there is none.
  bool GetBounds(double& x0, double& y0, double& x1, double& y1) const;
  /// x' = a x + c y + e, y' = b x + d y + f.
  void Transform(double a, double b, double c, double d, double e, double f);

  /// Every segment in order; a closed contour whose last point is not its start gets its
  /// closing line. Moves are reported too.
  std::vector<DevSegment> Segments() const;
  /// Each contour as a polyline within tolerance of the curves; closed contours flagged.
  struct Polyline {
    std::vector<DevPoint> pts;
    bool closed = false;
  };
  std::vector<Polyline> Flatten(double tolerance) const;
  /// Every contour reversed, and the contours in reverse order.
  void Reverse();
  /// The area of the stroke as positively oriented outlines, to be filled by winding.
  CDevicePath Stroke(const DevStrokeStyle& style) const;

  /// Appends the path to the context's current path (after cairo_new_path by the caller).
  void Emit(cairo_t* cr) const;

  const std::vector<DevVerb>& Verbs() const { return verbs_; }
  const std::vector<DevPoint>& Points() const { return points_; }
  FillRule fill = kWinding;

 private:
  void InjectMove();

  std::vector<DevVerb> verbs_;
  std::vector<DevPoint> points_;
  size_t lastMove_ = 0;  // index into points_ of the current contour's start
  bool open_ = false;    // a contour is under way (its move is placed)
};

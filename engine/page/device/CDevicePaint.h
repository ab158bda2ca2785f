// CDevicePaint: how one drawing call paints (the role of a Skia paint): smoothing flags,
// colour, fill or stroke with its width, caps, joins and dashes, and an optional shader
// pattern. Applying it to a cairo context leaves the context ready to fill or stroke.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <vector>

class CDevicePaint {
 public:
  enum Flags : uint32_t { kAntiAlias = 1, kFilterBitmap = 2 };

  CDevicePaint() = default;
  CDevicePaint(const CDevicePaint& other);
  CDevicePaint& operator=(const CDevicePaint& other);
  ~CDevicePaint();

  /// Takes its own reference; null removes the shader.
  void SetShader(cairo_pattern_t* shader);
  cairo_pattern_t* Shader() const { return shader_; }
  /// Replaces the dash; an empty list draws solid.
  void SetDash(const std::vector<double>& intervals, double phase);
  bool HasDash() const { return !dash_.empty(); }
  const std::vector<double>& Dash() const { return dash_; }
  double DashPhase() const { return phase_; }

  /// Source, anti-aliasing and (for a stroke) the line settings. Hairlines are one pixel.
  void ApplyTo(cairo_t* cr) const;
  uint8_t Alpha() const { return static_cast<uint8_t>(color >> 24); }

  uint32_t flags = 0;
  uint32_t color = 0xFF000000;  // unpremultiplied, alpha in the top byte
  bool stroke = false;
  double strokeWidth = 0;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  double miterLimit = 4;

 private:
  cairo_pattern_t* shader_ = nullptr;
  std::vector<double> dash_;
  double phase_ = 0;
};

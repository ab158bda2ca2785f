// Paint application. Values that would put a cairo context into its error state for good
// (non-finite widths, dash lists without a positive length) never reach it.
#include "engine/page/device/CDevicePaint.h"

#include <cmath>

// Both copies share one cairo pattern. The extra reference taken here pays for the second
// destructor's release.
CDevicePaint::CDevicePaint(const CDevicePaint& other)
    : flags(other.flags),
      color(other.color),
      stroke(other.stroke),
      strokeWidth(other.strokeWidth),
      cap(other.cap),
      join(other.join),
      miterLimit(other.miterLimit),
      shader_(other.shader_ ? cairo_pattern_reference(other.shader_) : nullptr),
      dash_(other.dash_),
      phase_(other.phase_) {}

CDevicePaint& CDevicePaint::operator=(const CDevicePaint& other) {
  if (this == &other) return *this;
  SetShader(other.shader_);
  flags = other.flags;
  color = other.color;
  stroke = other.stroke;
  strokeWidth = other.strokeWidth;
  cap = other.cap;
  join = other.join;
  miterLimit = other.miterLimit;
  dash_ = other.dash_;
  phase_ = other.phase_;
  return *this;
}

CDevicePaint::~CDevicePaint() {
  if (shader_) cairo_pattern_destroy(shader_);
}

void CDevicePaint::SetShader(cairo_pattern_t* shader) {
  if (shader) cairo_pattern_reference(shader);
  // The new pattern is referenced before the old one is released, so setting the pattern already
  // held cannot free it in between.
  if (shader_) cairo_pattern_destroy(shader_);
  shader_ = shader;
}

void CDevicePaint::SetDash(const std::vector<double>& intervals, double phase) {
  dash_.clear();
  bool positive = false;
  for (double d : intervals) {
    // A bad entry becomes 0 instead of being dropped, because removing it would swap dashes and
    // gaps after it: {4, NaN, 2} is kept as {4, 0, 2}.
    double v = std::isfinite(d) && d > 0 ? d : 0;
    positive = positive || v > 0;
    dash_.push_back(v);
  }
  if (!positive) dash_.clear();
  phase_ = std::isfinite(phase) ? phase : 0;
}

void CDevicePaint::ApplyTo(cairo_t* cr) const {
  if (shader_) {
    cairo_set_source(cr, shader_);
  } else {
    // The colour is split by byte: 0x80FF0000 gives red 1.0, green and blue 0, and alpha 128/255,
    // about 0.5.
    cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                          (color & 0xFF) / 255.0, (color >> 24) / 255.0);
  }
  cairo_set_antialias(cr, (flags & kAntiAlias) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // A fill stops here, so the context keeps whatever line width, caps and dash it had before.
  if (!stroke) return;
  double w = std::isfinite(strokeWidth) && strokeWidth > 0 ? strokeWidth : 1.0;
  cairo_set_line_width(cr, w);
  cairo_set_line_cap(cr, cap);
  cairo_set_line_join(cr, join);
  cairo_set_miter_limit(cr, std::isfinite(miterLimit) && miterLimit >= 1 ? miterLimit : 1);
  if (dash_.empty()) {
    // The dash is cleared explicitly, since one set by an earlier paint would otherwise persist in
    // the context.
    cairo_set_dash(cr, nullptr, 0, 0);
  } else {
    cairo_set_dash(cr, dash_.data(), static_cast<int>(dash_.size()), phase_);
  }
}

// Pen settings. The minimum dash keeps dotted lines visible: a dash of length 0 would draw
// nothing with flat caps, so every dash is at least 0.015 pixel, or a twentieth of the gap
// when the pattern is made of dots far apart.
#include "engine/page/device/CSkiaOutputPen.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMinDash = 0.015;
}

// The nominal width_ is already 1, but it reaches the paint only once SetPenWidth or SetTransform
// runs.
CSkiaOutputPen::CSkiaOutputPen() {
  paint_.stroke = true;
  paint_.strokeWidth = 0;  // hairline until a width is set
  paint_.color = 0xFF000000;
}

void CSkiaOutputPen::UpdateStrokeWidth() {
  double w = width_ * scale_;
  // Width 2 at scale 3 gives 6, and 0.5 at scale 1 is raised to 0.75. The finite check is needed
  // because an infinite product would pass through std::max.
  paint_.strokeWidth = std::isfinite(w) ? std::max(kMinStrokeWidth, w) : kMinStrokeWidth;
}

void CSkiaOutputPen::SetPenWidth(double width) {
  width_ = width;
  UpdateStrokeWidth();
}

// The scale is the length of (a, b), the image of the unit x vector: a = 3, b = 4 gives 5. The
// other entries are ignored, and each call replaces the earlier scale.
void CSkiaOutputPen::SetTransform(const __DK_MATRIX& m) {
  double a = m.a, b = m.b;
  if (std::fabs(a) < 0.0001) {
    scale_ = std::fabs(b);
  } else if (std::fabs(b) < 0.0001) {
    scale_ = std::fabs(a);
  } else {
    scale_ = std::sqrt(a * a + b * b);
  }
  UpdateStrokeWidth();
}

void CSkiaOutputPen::SetPenColor(__DK_RGBQUAD c) {
  // Packed as 0xAARRGGBB. The casts come before the shifts because an alpha of 128 or more shifted
  // by 24 would overflow a signed int.
  paint_.color = (static_cast<uint32_t>(c.alpha) << 24) | (static_cast<uint32_t>(c.red) << 16) |
                 (static_cast<uint32_t>(c.green) << 8) | c.blue;
}

void CSkiaOutputPen::SetLineCap(DK_LINECAP_TYPE cap) {
  switch (cap) {
    case 1: case 17: paint_.cap = CAIRO_LINE_CAP_SQUARE; break;
    case 2: case 18: paint_.cap = CAIRO_LINE_CAP_ROUND; break;
    default: paint_.cap = CAIRO_LINE_CAP_BUTT; break;
  }
}

// The start cap is used for both ends.
void CSkiaOutputPen::SetLineCap(DK_LINECAP_TYPE start, DK_LINECAP_TYPE, DK_DASHCAP_TYPE) {
  SetLineCap(start);
}

void CSkiaOutputPen::SetLineMiterLimit(double limit) {
  // Negative and NaN limits fail the comparison and keep the old value.
  if (limit >= 0) paint_.miterLimit = limit;
}

void CSkiaOutputPen::SetLineJoin(DK_LINEJOIN_TYPE join) {
  switch (join) {
    case DK_LINEJOIN_BEVEL: paint_.join = CAIRO_LINE_JOIN_BEVEL; break;
    case DK_LINEJOIN_ROUND: paint_.join = CAIRO_LINE_JOIN_ROUND; break;
    default: paint_.join = CAIRO_LINE_JOIN_MITER; break;
  }
}

void CSkiaOutputPen::SetDashPatternAndOffset(double* lengths, int count, double offset) {
  if (!lengths || count < 1) return;
  // The caller's array is copied: offset 2 with lengths 4 and 1 is stored as {2, 4, 1}.
  dashArray_.assign(1, offset);
  dashArray_.insert(dashArray_.end(), lengths, lengths + count);
  // Pattern and style may be set in either order; a pattern given under another style waits here
  // until custom is chosen.
  if (dashStyle_ == DK_DASHSTYLE_CUSTOM) SetDashStyle(DK_DASHSTYLE_CUSTOM);
}

void CSkiaOutputPen::SetDashStyle(DK_DASHSTYLE_TYPE style) {
  dashStyle_ = style;
  if (style != DK_DASHSTYLE_CUSTOM) {
    // dashArray_ is kept, so going back to custom restores the pattern.
    paint_.SetDash({}, 0);
    return;
  }
  if (dashArray_.size() < 2) return;  // no pattern yet: the dash stays as it was
  std::vector<double> intervals(dashArray_.begin() + 1, dashArray_.end());
  double longestDash = 0, longestGap = 0;
  for (size_t i = 0; i < intervals.size(); ++i) {
    // Even entries are dashes, odd ones gaps.
    double& m = i % 2 == 0 ? longestDash : longestGap;
    m = std::max(m, intervals[i]);
  }
  double minDash = kMinDash;
  // A gap over 0.3 makes a twentieth of it more than 0.015, so this branch only raises the
  // minimum. The pattern {0, 4} gets dashes of 0.2.
  if (longestDash <= kMinDash && 20 * longestDash < longestGap && longestGap > 0.3) {
    minDash = longestGap / 20;
  }
  // Gaps are not shortened to compensate, so {0, 4} becomes {0.2, 4} with a period of 4.2. The
  // stored pattern keeps its original lengths.
  for (size_t i = 0; i < intervals.size(); i += 2) {
    if (intervals[i] < minDash) intervals[i] = minDash;
  }
  paint_.SetDash(intervals, dashArray_[0]);
}

// The pointer is kept without taking ownership, so the brush must outlive its use through this
// pen.
void CSkiaOutputPen::SetLineBrush(IDKOutputBrush* brush) { lineBrush_ = brush; }

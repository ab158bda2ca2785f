// CSkiaOutputPen: the device's pen, a stroking paint with the engine's rules on top: a
// stroke never thinner than 0.75 pixel, a transform that scales the width only, and dashes
// lengthened so that tiny dashes still show.
#pragma once
#include "engine/page/device/CDevicePaint.h"
#include "engine/page/device/IDKOutputObjects.h"

#include <vector>

class CSkiaOutputPen : public IDKOutputPen {
 public:
  CSkiaOutputPen();

  void SetPenWidth(double width) override;
  void SetPenColor(__DK_RGBQUAD color) override;
  void SetLineCap(DK_LINECAP_TYPE cap) override;
  void SetLineCap(DK_LINECAP_TYPE start, DK_LINECAP_TYPE end, DK_DASHCAP_TYPE dash) override;
  void SetLineMiterLimit(double limit) override;
  void SetLineJoin(DK_LINEJOIN_TYPE join) override;
  void SetDashPatternAndOffset(double* lengths, int count, double offset) override;
  void SetDashStyle(DK_DASHSTYLE_TYPE style) override;
  void SetLineBrush(IDKOutputBrush* brush) override;
  void SetTransform(const __DK_MATRIX& m) override;

  CDevicePaint& Paint() { return paint_; }
  const CDevicePaint& Paint() const { return paint_; }
  double Width() const { return width_; }
  double Scale() const { return scale_; }
  IDKOutputBrush* LineBrush() const { return lineBrush_; }

  static constexpr double kMinStrokeWidth = 0.75;  // thinner strokes vanish when smoothed

 private:
  void UpdateStrokeWidth();

  CDevicePaint paint_;
  std::vector<double> dashArray_;  // offset first, then the lengths; empty when none was set
  DK_DASHSTYLE_TYPE dashStyle_ = DK_DASHSTYLE_SOLID;
  double width_ = 1.0;
  double scale_ = 1.0;
  IDKOutputBrush* lineBrush_ = nullptr;
};

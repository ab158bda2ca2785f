// CSkiaOutputBrush: the device's brush: a solid colour, an image repeated through a matrix,
// a cell cut from an image and repeated, or a two-colour linear gradient.
#pragma once
#include "engine/page/device/CDevicePaint.h"
#include "engine/page/device/IDKOutputObjects.h"

#include <memory>

class CSkiaOutputBrush : public IDKOutputBrush {
 public:
  /// Solid opaque white.
  CSkiaOutputBrush();
  explicit CSkiaOutputBrush(const __DK_RGBQUAD& color);
  /// The image repeats in both directions; m maps its pixels into device space. The brush
  /// holds its own reference to the pixels.
  CSkiaOutputBrush(IDKOutputImage* image, DK_IMAGEPATTERN_TILING_TYPE tiling,
                   const __DK_MATRIX& m);
  /// The part (x, y, width, height) of the image, copied and repeated.
  CSkiaOutputBrush(IDKOutputImage* image, DK_IMAGEPATTERN_TILING_TYPE tiling, double x, double y,
                   double width, double height);
  /// From start (first colour) to end (second colour), clamped beyond both.
  CSkiaOutputBrush(const __DK_POS& start, const __DK_POS& end, const __DK_RGBQUAD& first,
                   const __DK_RGBQUAD& second);

  int32_t GetType() override { return kind_; }
  __DK_RGBQUAD GetBrushColor() override { return color_; }
  void SetBrushColor(__DK_RGBQUAD color) override;

  /// Null when the brush cannot paint (an image brush without pixels).
  CDevicePaint* FillPaint() { return fill_.get(); }
  CDevicePaint* OutlinePaint() { return outline_.get(); }

 private:
  int32_t kind_ = DK_BRUSH_SOLID;
  std::unique_ptr<CDevicePaint> fill_;
  std::unique_ptr<CDevicePaint> outline_;
  __DK_RGBQUAD color_{255, 255, 255, 255};
};

uint32_t QuadToARGB(const __DK_RGBQUAD& c);

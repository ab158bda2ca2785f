// CCPKSkiaOutputSystem: the output device drawing with cairo on a caller's bitmap of 32-bit
// premultiplied pixels: page life cycle, the stack of canvases behind BeginDrawOnImage,
// whole-pixel clips in six combine modes, smoothing and text gamma, the current pen and
// brush, path filling and stroking, image output snapped, scaled or rotated, decoded images,
// glyph coverage blending (DeviceGlyphs.cpp), shadings and patterns (DeviceShadings.cpp).
#pragma once
#include "engine/page/device/CDevicePaint.h"
#include "engine/page/device/CDevicePath.h"
#include "engine/page/device/CSkiaOutputBrush.h"
#include "engine/page/device/CSkiaOutputPen.h"
#include "engine/page/device/ICPKOutputSystem.h"

#include <cairo.h>

#include <memory>
#include <vector>

class CCPKSkiaOutputSystem : public ICPKOutputSystem {
 public:
  /// The target check of the factory and BeginPage: type 1, width, height and resolution at
  /// least 1, pixels set, format 1 or 2, row bytes a multiple of 4 and at least 4 × width.
  static bool SupportDevice(DK_OUTPUTDEV_TYPE type, void* target);

  CCPKSkiaOutputSystem();
  CCPKSkiaOutputSystem(const CCPKSkiaOutputSystem&) = delete;
  CCPKSkiaOutputSystem& operator=(const CCPKSkiaOutputSystem&) = delete;
  ~CCPKSkiaOutputSystem() override;

  int32_t GetType() override { return 1; }  // a device kind, not a result code
  int BeginPage(DK_OUTPUTDEV_TYPE type, void* target, bool printing, __DK_PRINTEXT* ext,
                __DK_RENDERINFOSTATUS* status) override;
  int EndPage() override;
  IDKOutputImage* BeginDrawOnImage(int width, int height) override;
  void EndDrawOnImage() override;
  void* SaveDevState(void* state) override { return state; }
  void RestoreDevState(void*, void*, bool, __DK_PRINTEXT*) override {}
  void GetPixelPerInch(double& x, double& y) override;
  bool IsPrinting() override { return printing_; }
  IDKOutputBrush* GetCurBrush() override;
  IDKOutputPen* GetCurPen() override;
  void SetSmoothFlag(uint32_t flags) override;
  uint32_t GetSmoothFlag() override { return smoothFlag_; }
  bool IsSmoothImage() override { return (smoothFlag_ & DK_SMOOTH_IMAGE) != 0; }
  bool IsSmoothFigure() override { return (smoothFlag_ & DK_SMOOTH_FIGURE) != 0; }
  bool IsSmoothText() override { return (smoothFlag_ & DK_SMOOTH_TEXT) != 0; }
  int32_t GetLCDMode() override { return lcdMode_; }
  void SetTextGamma(double gamma) override;
  double GetTextGamma() override { return gamma_; }
  __DK_RENDERINFOSTATUS* GetRenderInfoStatus() override { return status_.get(); }
  IDKOutputPath* CreatePath(IDKOutputPath* source) override;
  void StrokePath(IDKOutputPath* path) override;
  void FillPath(IDKOutputPath* path) override;
  void* GetCurrentClip() override;
  void RestoreClip(void* clip) override;
  void DestroyClip(void* clip) override;
  __DK_BOX GetCurrentClipBounds() override;
  void ClipPath(IDKOutputPath* path, DK_COMBINEMODE_TYPE mode) override;
  void ClipRegion(IDKOutputRegion* region, DK_COMBINEMODE_TYPE mode) override;
  void ClipRect(__DK_BOX box, DK_COMBINEMODE_TYPE mode) override;
  IDKOutputRegion* CreateRegion() override;
  IDKOutputImage* CreateImage(int width, int height) override;
  /// The decoding forms answer null when the data holds no image the decoders accept.
  IDKOutputImage* CreateImage(__DK_BITMAPINFO* info, void* pixels) override;
  IDKOutputImage* CreateImage(IEosStream* stream) override;
  IDKOutputImage* CreateImage(const wchar_t* path) override;
  void DestroyImage(IDKOutputImage* image) override { delete image; }
  void OutputImage(IDKOutputImage* image, const __DK_POS& origin, float opacity,
                   const __DK_MATRIX* matrix) override;
  void OutputImage(IDKOutputImage* image, const __DK_BOX& box, float opacity,
                   const __DK_MATRIX* matrix) override;
  bool PreferOutputTextAsPath() override { return printing_; }
  /// Blends a coverage bitmap in the brush colour straight into the target's pixels: grey
  /// at the rounded position, or sub-pixel (RGB or BGR) from x's third of a pixel. While
  /// drawing on an image, sub-pixel coverage is blended as grey: the sub-pixel blend makes
  /// pixels opaque, which a transparent layer must not get.
  void OutputTextImgData(const __DK_BITMAPGRAY8& glyph, double x, double y) override;
  void OutputTextPath(IDKOutputPath* path, bool fill, bool stroke) override;
  void OutputAxialShading(const __DK_ARSHADINGPARAMBASE& param) override;
  void OutputRadialShading(const __DK_RADIALSHADINGPARAM& param) override;
  void OutputTriShading(const __DK_TRISHADINGPARAM& param) override;
  void OutputPattern(IDKOutputImage* cell, double xStep, double yStep, const __DK_POS& origin,
                     const __DK_BOX& area, C5_WRAPMODE wrap, const __DK_MATRIX& matrix) override;

  /// Glyph blending's gamma table: entry i is the corrected coverage i.
  const uint8_t* GammaTable() const { return gammaTable_; }
  const CDevicePaint& ImagePaint() const { return imagePaint_; }
  /// Canvases put aside by BeginDrawOnImage.
  size_t CanvasDepth() const { return stack_.size(); }
  /// Capacity of the sub-pixel glyph buffer, which only grows.
  size_t SubpixelCapacity() const { return subpixel_.size(); }

 private:
  struct Canvas;

  /// The current canvas's context with the clip applied, or null when nothing can show.
  cairo_t* Ready();
  /// Recreates a context that cairo put into its error state, so one bad call spoils nothing
  /// after it.
  void Settle();
  /// Combines shape (taken) with the current clip by mode, within the canvas.
  void Combine(cairo_region_t* shape, DK_COMBINEMODE_TYPE mode);
  void DropCanvases();
  void DrawPath(const CDevicePath& path, const CDevicePaint& paint);
  /// The LCD mode the smoothing flags give for the current target.
  void UpdateLCDMode();
  /// The glyph colour table for the current brush colour, rebuilt only when it changed.
  const uint32_t* GlyphColours();
  /// Calls blend(row, x0, x1, glyphX0, glyphRow) for each clipped run of the pixel rectangle
  /// (x, y, w, h) on the current target.
  template <typename Blend>
  void ForEachClippedRun(long long x, long long y, long long w, long long h, Blend blend);

  int resolutionX_ = 0, resolutionY_ = 0;
  std::unique_ptr<Canvas> canvas_;
  std::vector<std::unique_ptr<Canvas>> stack_;
  bool printing_ = false;
  __DK_PRINTEXT* printExt_ = nullptr;
  int32_t targetFormat_ = 0;
  uint32_t smoothFlag_ = 0;
  int32_t lcdMode_ = DK_LCDMODE_GRAY;
  double gamma_ = 1.0;
  std::unique_ptr<CSkiaOutputPen> pen_;
  std::unique_ptr<CSkiaOutputBrush> brush_;
  uint8_t gammaTable_[256];
  std::unique_ptr<uint32_t[]> glyphColours_;
  uint32_t glyphColour_ = 0;  // the brush colour the table was built for
  std::vector<uint8_t> subpixel_;
  CDevicePaint imagePaint_;
  std::unique_ptr<__DK_RENDERINFOSTATUS> status_;
};

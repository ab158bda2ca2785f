// ICPKOutputSystem: the one output device every page drawing goes through, its factory and
// result codes, and the small free helpers of the device layer (box to path, pixel snapping,
// print extension copies). Coordinates reaching the device are device pixels, y downwards.
#pragma once
#include "engine/page/device/IDKOutputObjects.h"
#include "engine/page/device/XPLPageResult.h"

class IEosStream;

/// Used by one thread at a time. Without a page every drawing call does nothing; paths,
/// regions, pens, brushes and images can still be made.
class ICPKOutputSystem {
 public:
  /// 0 and a new device (the caller's) in out, or a code above with out null.
  static long CreateDefaultOutputSystem(DK_OUTPUTDEV_TYPE type, void* target,
                                        ICPKOutputSystem*& out);
  /// A device without a target, for geometry only.
  static ICPKOutputSystem* CreateEmptyOutputSystem();
  /// Types 0 and 1; null for any other.
  static ICPKOutputSystem* CreateEmptyOutputSystem(DK_OUTPUTSYSTEM_TYPE type);
  /// Process start and stop hooks of the engine; nothing to set up.
  static long Initialize(void* param);
  static void UnInitialize(void* param);

  virtual ~ICPKOutputSystem() = default;

  virtual int32_t GetType() = 0;
  /// 1 when the target is accepted and a page begins, else 0.
  virtual int BeginPage(DK_OUTPUTDEV_TYPE type, void* target, bool printing, __DK_PRINTEXT* ext,
                        __DK_RENDERINFOSTATUS* status) = 0;
  virtual int EndPage() = 0;
  /// Redirects drawing into a new transparent image (the caller's, kept after
  /// EndDrawOnImage); null without a page or for a size refused by CreateImage.
  virtual IDKOutputImage* BeginDrawOnImage(int width, int height) = 0;
  virtual void EndDrawOnImage() = 0;
  virtual void* SaveDevState(void* state) = 0;
  virtual void RestoreDevState(void* state, void* saved, bool printing, __DK_PRINTEXT* ext) = 0;
  /// 96 by 96 without a page.
  virtual void GetPixelPerInch(double& x, double& y) = 0;
  virtual bool IsPrinting() = 0;
  /// Owned by the device.
  virtual IDKOutputBrush* GetCurBrush() = 0;
  virtual IDKOutputPen* GetCurPen() = 0;
  virtual void SetSmoothFlag(uint32_t flags) = 0;
  virtual uint32_t GetSmoothFlag() = 0;
  virtual bool IsSmoothImage() = 0;
  virtual bool IsSmoothFigure() = 0;
  virtual bool IsSmoothText() = 0;
  virtual int32_t GetLCDMode() = 0;
  virtual void SetTextGamma(double gamma) = 0;
  virtual double GetTextGamma() = 0;
  virtual __DK_RENDERINFOSTATUS* GetRenderInfoStatus() = 0;
  /// Empty, or a copy of source.
  virtual IDKOutputPath* CreatePath(IDKOutputPath* source) = 0;
  virtual void StrokePath(IDKOutputPath* path) = 0;
  virtual void FillPath(IDKOutputPath* path) = 0;
  /// A copy of the clip for RestoreClip or DestroyClip (one of them frees it); null without a
  /// page.
  virtual void* GetCurrentClip() = 0;
  virtual void RestoreClip(void* clip) = 0;
  virtual void DestroyClip(void* clip) = 0;
  /// Integer bounds of the clip grown by one pixel; (0, 0, 0, 0) for an empty clip.
  virtual __DK_BOX GetCurrentClipBounds() = 0;
  virtual void ClipPath(IDKOutputPath* path, DK_COMBINEMODE_TYPE mode) = 0;
  virtual void ClipRegion(IDKOutputRegion* region, DK_COMBINEMODE_TYPE mode) = 0;
  virtual void ClipRect(__DK_BOX box, DK_COMBINEMODE_TYPE mode) = 0;
  /// The whole plane.
  virtual IDKOutputRegion* CreateRegion() = 0;
  /// Contents undefined until drawn; null for a size below 1 or too large.
  virtual IDKOutputImage* CreateImage(int width, int height) = 0;
  virtual IDKOutputImage* CreateImage(__DK_BITMAPINFO* info, void* pixels) = 0;
  virtual IDKOutputImage* CreateImage(IEosStream* stream) = 0;
  virtual IDKOutputImage* CreateImage(const wchar_t* path) = 0;
  virtual void DestroyImage(IDKOutputImage* image) = 0;
  /// At its pixel size with its top-left corner at origin; opacity below 0 draws nothing.
  virtual void OutputImage(IDKOutputImage* image, const __DK_POS& origin, float opacity,
                           const __DK_MATRIX* matrix) = 0;
  /// Stretched into the box (mapped by the matrix when one is given).
  virtual void OutputImage(IDKOutputImage* image, const __DK_BOX& box, float opacity,
                           const __DK_MATRIX* matrix) = 0;
  virtual bool PreferOutputTextAsPath() = 0;
  virtual void OutputTextImgData(const __DK_BITMAPGRAY8& glyph, double x, double y) = 0;
  virtual void OutputTextPath(IDKOutputPath* path, bool fill, bool stroke) = 0;
  virtual void OutputAxialShading(const __DK_ARSHADINGPARAMBASE& param) = 0;
  virtual void OutputRadialShading(const __DK_RADIALSHADINGPARAM& param) = 0;
  virtual void OutputTriShading(const __DK_TRISHADINGPARAM& param) = 0;
  virtual void OutputPattern(IDKOutputImage* cell, double xStep, double yStep,
                             const __DK_POS& origin, const __DK_BOX& area, C5_WRAPMODE wrap,
                             const __DK_MATRIX& matrix) = 0;
};

/// Replaces the path by the box mapped through m as one closed four-point polygon.
void TransformBox2Path(const __DK_MATRIX& m, const __DK_BOX& box, IDKOutputPath* path);
/// Snaps both coordinate pairs to whole pixels in place; a span never collapses to zero and
/// a reversed pair stays reversed.
void RasterizeRectangle(__DK_BOX& box);
/// A copy with the three options and an empty string of its own; null for null.
__DK_PRINTEXT* KRBCloneDKPrintExt(const __DK_PRINTEXT* ext);
/// Frees the record and its string; ext becomes null.
void KRBReleaseDKPrintExt(__DK_PRINTEXT*& ext);

// CSkiaOutputImage: a 32-bit premultiplied bitmap (a cairo ARGB32 image surface) behind
// IDKOutputImage; the images the device creates and draws on.
#pragma once
#include "engine/page/device/IDKOutputObjects.h"

#include <cairo.h>

class CSkiaOutputImage : public IDKOutputImage {
 public:
  /// Largest pixel buffer an image may have: sizes from documents are capped upstream, this
  /// keeps a wrong one from exhausting memory.
  static constexpr long long kMaxImageBytes = 256LL << 20;

  /// No bitmap.
  CSkiaOutputImage() = default;
  /// Pixels allocated, contents undefined; no bitmap when a side is below 1 or the size
  /// passes kMaxImageBytes.
  CSkiaOutputImage(int width, int height);
  CSkiaOutputImage(const CSkiaOutputImage& other);
  CSkiaOutputImage& operator=(const CSkiaOutputImage&) = delete;
  ~CSkiaOutputImage() override;

  IDKOutputImage* Clone() override;
  void* GetHandle() override { return surface_; }
  int GetWidth() override;
  int GetHeight() override;
  void GetPixel(int x, int y, __DK_RGBQUAD& out) override;
  void SetPixel(int x, int y, const __DK_RGBQUAD& pixel) override;
  bool UsePMColor() override { return true; }
  /// Masks come with the image decoders; until then the pixels stay as they are.
  void AddMask(const __DKDRAWMSKPARAM& param) override;
  IDKOutputImage* CreateAlphaMaskedImage(IDKOutputImage* mask, __DK_BOX* src, __DK_BOX* dst,
                                         DK_GRAYMSKFUNCS* funcs) override;

  cairo_surface_t* Surface() const { return surface_; }
  /// Whether a width × height ARGB bitmap fits under kMaxImageBytes (64-bit arithmetic).
  static bool SizeAllowed(int width, int height);

 private:
  unsigned char* PixelAt(int x, int y);

  cairo_surface_t* surface_ = nullptr;
};

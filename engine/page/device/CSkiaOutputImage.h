// CSkiaOutputImage: a 32-bit premultiplied bitmap (a cairo ARGB32 image surface) behind
// IDKOutputImage; the images the device creates and draws on.
#pragma once
#include "engine/page/device/IDKOutputObjects.h"

#include <cairo.h>

#include <utility>

struct DecodedBitmap;
class SkStreamBase;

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
  /// Decoded from an uncompressed bitmap (dct false; pixels hold |height| rows of the BMP
  /// row size) or from JPEG data of the header's image size (dct true); no bitmap when a
  /// pointer is null or decoding fails.
  CSkiaOutputImage(const __DK_BITMAPINFO* info, const unsigned char* data, bool dct);
  CSkiaOutputImage& operator=(const CSkiaOutputImage&) = delete;
  ~CSkiaOutputImage() override;

  IDKOutputImage* Clone() override;
  void* GetHandle() override { return surface_; }
  int GetWidth() override;
  int GetHeight() override;
  void GetPixel(int x, int y, __DK_RGBQUAD& out) override;
  void SetPixel(int x, int y, const __DK_RGBQUAD& pixel) override;
  bool UsePMColor() override { return true; }
  /// Plain device images take no masks (CCPKSkiaOutputImage does).
  void AddMask(const __DKDRAWMSKPARAM& param) override;
  IDKOutputImage* CreateAlphaMaskedImage(IDKOutputImage* mask, __DK_BOX* src, __DK_BOX* dst,
                                         DK_GRAYMSKFUNCS* funcs) override;

  cairo_surface_t* Surface() const { return surface_; }
  /// Decodes the stream through the decoder registry; on success the new pixels replace
  /// the old ones, on failure the old ones stay and the answer is false.
  bool LoadImageFromSkStream(SkStreamBase* stream);
  /// Replaces the pixels by a decoded bitmap's; false (nothing changed) when it has none.
  bool Adopt(const DecodedBitmap& bitmap);
  /// Whether a width × height ARGB bitmap fits under kMaxImageBytes (64-bit arithmetic).
  static bool SizeAllowed(int width, int height);

 protected:
  unsigned char* PixelAt(int x, int y);
  static void SwapPixels(CSkiaOutputImage& a, CSkiaOutputImage& b) {
    std::swap(a.surface_, b.surface_);
  }

  cairo_surface_t* surface_ = nullptr;
};

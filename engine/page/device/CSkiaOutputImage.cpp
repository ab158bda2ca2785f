// Device images over cairo image surfaces. Pixel access goes straight to the surface's
// memory (flushed before, marked dirty after) so that cairo's caches stay right.
#include "engine/page/device/CSkiaOutputImage.h"

#include "engine/page/device/DeviceStreams.h"
#include "engine/page/device/ImageDecoders.h"

#include <cstring>

// Cairo returns a stride of -1 for a width it cannot handle, which the comparison catches. The
// products are formed in 64 bits, so large dimensions cannot overflow an int before the limit is
// tested.
bool CSkiaOutputImage::SizeAllowed(int width, int height) {
  if (width < 1 || height < 1) return false;
  long long stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride < 4LL * width) return false;  // cairo's own refusal of a huge width
  return stride * static_cast<long long>(height) <= kMaxImageBytes;
}

CSkiaOutputImage::CSkiaOutputImage(int width, int height) {
  if (!SizeAllowed(width, height)) return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    // On failure cairo returns an error surface, not null, and it is released here. surface_ is
    // set only on success, so the other methods need only a null test.
    cairo_surface_destroy(s);
    return;
  }
  surface_ = s;
}

// Makes a deep copy: the two images share no pixels. If the source is empty or the allocation
// fails, the new image is empty.
CSkiaOutputImage::CSkiaOutputImage(const CSkiaOutputImage& other) : IDKOutputImage() {
  if (!other.surface_) return;
  int w = cairo_image_surface_get_width(other.surface_);
  int h = cairo_image_surface_get_height(other.surface_);
  CSkiaOutputImage copy(w, h);
  if (!copy.surface_) return;
  cairo_surface_flush(other.surface_);
  cairo_surface_flush(copy.surface_);
  const unsigned char* src = cairo_image_surface_get_data(other.surface_);
  unsigned char* dst = cairo_image_surface_get_data(copy.surface_);
  int ss = cairo_image_surface_get_stride(other.surface_);
  int ds = cairo_image_surface_get_stride(copy.surface_);
  // Copied by row, each with its own stride, and only the 4 * w bytes that hold pixels.
  for (int y = 0; y < h; ++y) std::memcpy(dst + static_cast<long long>(y) * ds,
                                          src + static_cast<long long>(y) * ss, 4LL * w);
  cairo_surface_mark_dirty(copy.surface_);
  surface_ = copy.surface_;
  // The surface now belongs to this image; clearing the pointer keeps the temporary's destructor
  // from freeing it.
  copy.surface_ = nullptr;
}

CSkiaOutputImage::CSkiaOutputImage(const __DK_BITMAPINFO* info, const unsigned char* data,
                                   bool dct) {
  if (!info || !data) return;
  if (dct) {
    SkDCTImageStream stream(info, data);
    LoadImageFromSkStream(&stream);
  } else {
    SkBitmapInfoStream stream(info, data);
    if (stream.Valid()) LoadImageFromSkStream(&stream);
  }
}

bool CSkiaOutputImage::LoadImageFromSkStream(SkStreamBase* stream) {
  if (!stream) return false;
  DecodedBitmap bitmap;
  return DecodeImage(*stream, false, bitmap) && Adopt(bitmap);
}

// Fills a separate image and swaps it in at the end, so a failure at any step leaves the current
// pixels untouched.
bool CSkiaOutputImage::Adopt(const DecodedBitmap& bitmap) {
  CSkiaOutputImage fresh(bitmap.width, bitmap.height);
  if (!fresh.surface_) return false;
  // Both dimensions are at least 1 here, because the surface could be created, so the casts cannot
  // wrap. The buffer is checked before At() reads from it.
  size_t need = static_cast<size_t>(bitmap.width) * bitmap.height;
  if ((bitmap.bitsPerPixel == 8 ? bitmap.indexes.size() : bitmap.pixels.size()) < need) return false;
  // A full table gives every 8-bit index an entry.
  if (bitmap.bitsPerPixel == 8 && bitmap.table.size() < 256) return false;
  cairo_surface_flush(fresh.surface_);
  unsigned char* base = cairo_image_surface_get_data(fresh.surface_);
  int stride = cairo_image_surface_get_stride(fresh.surface_);
  for (int y = 0; y < bitmap.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<long long>(y) * stride);
    for (int x = 0; x < bitmap.width; ++x) row[x] = bitmap.At(x, y);
  }
  cairo_surface_mark_dirty(fresh.surface_);
  // The previous surface moves into fresh and is released by its destructor.
  std::swap(surface_, fresh.surface_);
  return true;
}

CSkiaOutputImage::~CSkiaOutputImage() {
  if (surface_) cairo_surface_destroy(surface_);
}

// The caller owns the result, which is an object even when this image has no pixels.
IDKOutputImage* CSkiaOutputImage::Clone() { return new CSkiaOutputImage(*this); }

int CSkiaOutputImage::GetWidth() { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }

int CSkiaOutputImage::GetHeight() {
  return surface_ ? cairo_image_surface_get_height(surface_) : 0;
}

// Gives null outside the image or without a surface, which is the bounds check GetPixel and
// SetPixel rely on. Flushing and marking dirty are left to them.
unsigned char* CSkiaOutputImage::PixelAt(int x, int y) {
  if (!surface_ || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return nullptr;
  return cairo_image_surface_get_data(surface_) +
         static_cast<long long>(y) * cairo_image_surface_get_stride(surface_) + 4LL * x;
}

void CSkiaOutputImage::GetPixel(int x, int y, __DK_RGBQUAD& out) {
  if (!surface_) return;
  cairo_surface_flush(surface_);
  // Outside the image, out keeps its previous value. The four bytes are copied as stored, with no
  // conversion of cairo's premultiplied alpha.
  if (unsigned char* p = PixelAt(x, y)) std::memcpy(&out, p, 4);
}

void CSkiaOutputImage::SetPixel(int x, int y, const __DK_RGBQUAD& pixel) {
  unsigned char* p = PixelAt(x, y);
  if (!p) return;
  // Pending cairo drawing must reach memory before the write, or it could later cover the new
  // pixel. Only this one pixel is then marked as changed.
  cairo_surface_flush(surface_);
  std::memcpy(p, &pixel, 4);
  cairo_surface_mark_dirty_rectangle(surface_, x, y, 1, 1);
}

void CSkiaOutputImage::AddMask(const __DKDRAWMSKPARAM&) {}

IDKOutputImage* CSkiaOutputImage::CreateAlphaMaskedImage(IDKOutputImage*, __DK_BOX*, __DK_BOX*,
                                                         DK_GRAYMSKFUNCS*) {
  return nullptr;
}

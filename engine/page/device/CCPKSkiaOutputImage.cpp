// Page images: decoding from engine streams and files, and the three masks. Design note:
// mask pixels are queued only when their alpha is not 0, in planes of 4096 doubles, so a
// document's colour function (often an interpreted calculator) runs once per 4096 pixels.
// A batch the function refuses is left as it was; the rest of the image carries on.
#include "engine/page/device/CCPKSkiaOutputImage.h"

#include "engine/base/CEosFileStream.h"
#include "engine/page/device/DeviceStreams.h"
#include "engine/page/device/ImageDecoders.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

// Sets up one batch: n planes of cap doubles in a single buffer, plus the target pixel of each
// slot. ready is set only at the end, after the arguments and the allocations have passed, and
// SafeAdd and RunFunction do nothing without it.
__DKMSKBATCHFUNCDATA::__DKMSKBATCHFUNCDATA(const __DKDRAWMSKPARAM& p, Writer w, unsigned n,
                                           unsigned cap)
    : param(p), writer(w), capacity(cap), planes(n), remaining(cap) {
  // Input and output planes together: alpha, sample and new alpha make 3; four inputs and four
  // results make 8; four from the image, four from the mask and four results make 12.
  unsigned want = p.kind == DK_MASK_BYALPHAARRAY ? 3
                : p.kind == DK_MASK_BYIMAGE      ? 12
                : p.kind == DK_MASK_DIRECT       ? 8
                                                 : n;
  if (!p.function || !p.userData || !w || n == 0 || n != want || cap == 0) return;
  try {
    planeBuffer.assign(static_cast<size_t>(cap) * n, 0.0);
    planeList.resize(n);
    targets.assign(cap, nullptr);
  } catch (const std::bad_alloc&) {
    return;  // not ready: the mask leaves the image as it is
  }
  for (unsigned i = 0; i < n; ++i) planeList[i] = planeBuffer.data() + static_cast<size_t>(i) * cap;
  ready = true;
}

// Queues one pixel: its values go into the leading planes at slot filled, and the planes after
// them are left for the function's results. The target pointer is written through only at the
// flush, so the pixel memory must stay valid until then.
void __DKMSKBATCHFUNCDATA::SafeAdd(uint32_t* target, const double* values, unsigned n) {
  if (!ready) return;
  n = std::min(n, planes);
  for (unsigned i = 0; i < n; ++i) planeBuffer[static_cast<size_t>(i) * capacity + filled] = values[i];
  targets[filled++] = target;
  if (--remaining == 0) Flush(capacity);
}

// Runs what is left in a partly filled batch; callers need it after their last SafeAdd, or those
// pixels stay unmasked. The result covers this last batch only.
int32_t __DKMSKBATCHFUNCDATA::RunFunction() {
  if (!ready || filled == 0) return 0;
  return Flush(filled);
}

// The plane pointers are rebuilt each time because the function receives the list itself and may
// change its entries. The counters are reset even when the function refuses, so the next batch
// starts empty.
int32_t __DKMSKBATCHFUNCDATA::Flush(unsigned count) {
  for (unsigned i = 0; i < planes; ++i) planeList[i] = planeBuffer.data() + static_cast<size_t>(i) * capacity;
  int32_t result = param.function(param.userData, param.colorSpace, planeList.data(),
                                  static_cast<int32_t>(count));
  if (result == 0) writer(targets.data(), planeList.data(), count);
  filled = 0;
  remaining = capacity;
  return result;
}

namespace {

unsigned Clamp255(double v) {
  if (!(v > 0)) return 0;  // NaN too
  return v >= 255 ? 255u : static_cast<unsigned>(v);
}

// The last four planes are alpha, red, green and blue from 0 to 1.
void ColourWriter(uint32_t** targets, double** planes, unsigned count, unsigned first) {
  for (unsigned i = 0; i < count; ++i) {
    // Colours are multiplied by alpha again because the surface stores premultiplied pixels: a =
    // 0.5 and r = 1 give 127 for both alpha and red.
    double a = planes[first][i], r = planes[first + 1][i], g = planes[first + 2][i],
           b = planes[first + 3][i];
    *targets[i] = (Clamp255(255 * a) << 24) | (Clamp255(255 * a * r) << 16) |
                  (Clamp255(255 * a * g) << 8) | Clamp255(255 * a * b);
  }
}
void DirectWriter(uint32_t** t, double** p, unsigned n) { ColourWriter(t, p, n, 4); }
void ImageWriter(uint32_t** t, double** p, unsigned n) { ColourWriter(t, p, n, 8); }

// Plane 2 is the new alpha. The stored channels are premultiplied by the old one, so each is
// rescaled by n / a: with alpha 200, a channel of 100 and a result of 0.5, n is 127 and the
// channel becomes 63.
void AlphaWriter(uint32_t** targets, double** planes, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    uint32_t p = *targets[i];
    unsigned a = p >> 24;
    unsigned n = Clamp255(std::trunc(255 * planes[2][i]));
    auto scale = [&](unsigned shift) {
      unsigned c = (p >> shift) & 0xFF;
      return a ? std::min(255u, c * n / a) : 0u;
    };
    *targets[i] = (n << 24) | (scale(16) << 16) | (scale(8) << 8) | scale(0);
  }
}

// Alpha, then the three colour channels unpremultiplied, each from 0 to 1.
void Unpremultiply(uint32_t p, double* out) {
  // Alpha must not be 0, as the channels are divided by it; callers skip such pixels first.
  // 0x80400000 gives alpha 128 / 255 and red 64 / 128 = 0.5.
  double a = p >> 24;
  out[0] = a / 255;
  out[1] = ((p >> 16) & 0xFF) / a;
  out[2] = ((p >> 8) & 0xFF) / a;
  out[3] = (p & 0xFF) / a;
}

// Direct pixel access: cairo flushed before, marked dirty after.
struct Pixels {
  explicit Pixels(cairo_surface_t* s) : surface(s) {
    cairo_surface_flush(s);
    base = cairo_image_surface_get_data(s);
    stride = cairo_image_surface_get_stride(s);
    width = cairo_image_surface_get_width(s);
    height = cairo_image_surface_get_height(s);
  }
  // Batches write straight into the pixels, so the final RunFunction has to come before this
  // object goes out of scope.
  ~Pixels() { cairo_surface_mark_dirty(surface); }
  uint32_t* Row(int y) const {
    return reinterpret_cast<uint32_t*>(base + static_cast<long long>(y) * stride);
  }
  cairo_surface_t* surface;
  unsigned char* base;
  int stride, width, height;
};

}  // namespace

CCPKSkiaOutputImage::CCPKSkiaOutputImage(const wchar_t* path) {
  if (!path) return;
  try {
    CEosFileStream file(path, true);
    SkEosStream stream(&file);
    LoadImageFromSkStream(&stream);
  } catch (const std::exception&) {
    // A path the file stream refuses is an image that cannot be read.
  }
}

CCPKSkiaOutputImage::CCPKSkiaOutputImage(IEosStream* stream) {
  if (!stream) return;
  SkEosStream adapter(stream);
  LoadImageFromSkStream(&adapter);
}

// width and height are set only when decoding succeeds; on failure they keep the caller's values.
bool CCPKSkiaOutputImage::ParseImageBounds(IEosStream* stream, unsigned& width,
                                           unsigned& height) {
  if (!stream) return false;
  SkEosStream adapter(stream);
  DecodedBitmap bitmap;
  if (!DecodeImage(adapter, true, bitmap)) return false;
  width = static_cast<unsigned>(bitmap.width);
  height = static_cast<unsigned>(bitmap.height);
  return true;
}

IDKOutputImage* CCPKSkiaOutputImage::Clone() {
  auto* copy = new CCPKSkiaOutputImage();
  // The base class's copy constructor does the copying; the pixels are then swapped into the new
  // object, and plain goes away with what that one held.
  CSkiaOutputImage plain(*this);
  SwapPixels(*copy, plain);
  return copy;
}

// Colour space 1 and those above 3 are refused, as is a kind whose image or array is missing; the
// image then stays unchanged.
void CCPKSkiaOutputImage::AddMask(const __DKDRAWMSKPARAM& param) {
  if (param.colorSpace == 1 || param.colorSpace > 3) return;
  if (param.kind == DK_MASK_DIRECT) {
    MaskDirectly(param);
  } else if (param.kind == DK_MASK_BYIMAGE && param.maskImage) {
    MaskByImage(param);
  } else if (param.kind == DK_MASK_BYALPHAARRAY && param.alphaArray) {
    MaskByAlphaArray(param);
  }
}

void CCPKSkiaOutputImage::MaskDirectly(const __DKDRAWMSKPARAM& param) {
  if (!surface_ || !param.function || !param.userData) return;
  __DKMSKBATCHFUNCDATA batch(param, DirectWriter, 8);
  if (!batch.ready) return;
  Pixels px(surface_);
  double v[4];
  for (int y = 0; y < px.height; ++y) {
    uint32_t* row = px.Row(y);
    for (int x = 0; x < px.width; ++x) {
      if (!(row[x] >> 24)) continue;
      Unpremultiply(row[x], v);
      batch.SafeAdd(&row[x], v, 4);
    }
  }
  // SafeAdd has already run every full batch; with 10000 visible pixels, two batches of 4096 are
  // done and 1808 are still waiting here.
  batch.RunFunction();
}

void CCPKSkiaOutputImage::MaskByImage(const __DKDRAWMSKPARAM& param) {
  auto* mask = dynamic_cast<CSkiaOutputImage*>(param.maskImage);
  // An image cannot mask itself: earlier batches would already have rewritten pixels that are
  // still to be read as the mask.
  if (!surface_ || !mask || !mask->Surface() || mask == this) return;
  __DKMSKBATCHFUNCDATA batch(param, ImageWriter, 12);
  if (!batch.ready) return;
  Pixels px(surface_);
  Pixels mp(mask->Surface());
  // The mask is laid on from the top left without scaling, and pixels outside the overlap keep
  // their values.
  int w = std::min(px.width, mp.width), h = std::min(px.height, mp.height);
  double v[8];
  for (int y = 0; y < h; ++y) {
    uint32_t* row = px.Row(y);
    const uint32_t* mrow = mp.Row(y);
    for (int x = 0; x < w; ++x) {
      if (!(row[x] >> 24) || !(mrow[x] >> 24)) continue;
      Unpremultiply(row[x], v);
      Unpremultiply(mrow[x], v + 4);
      batch.SafeAdd(&row[x], v, 8);
    }
  }
  batch.RunFunction();
}

// Stretches the sample array over the whole image by nearest sample. With a function, alpha and
// sample go through the batch; without a ready batch, each pixel is scaled by its sample directly.
void CCPKSkiaOutputImage::MaskByAlphaArray(const __DKDRAWMSKPARAM& param) {
  const __DK_ALPHAARRAY& a = *param.alphaArray;
  int bits = a.bitsPerSample;
  bool bitsOk = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 32;
  if (!surface_ || a.width <= 0 || a.height <= 0 || !bitsOk || !a.data || a.length <= 0) return;
  // A short array would be read past its end: refuse it whole rather than mask part.
  uint64_t needBits = static_cast<uint64_t>(a.width) * a.height * bits;
  // Samples are packed without padding between rows: 10 x 3 samples of 1 bit take 30 bits, so 4
  // bytes are enough.
  uint64_t haveBits = static_cast<uint64_t>(a.length) * 8;
  if (needBits > haveBits) return;
  uint64_t total = haveBits / bits;
  double max = bits == 32 ? 4294967295.0 : static_cast<double>((uint64_t{1} << bits) - 1);
  __DKMSKBATCHFUNCDATA batch(param, AlphaWriter, 3);
  Pixels px(surface_);
  for (int y = 0; y < px.height; ++y) {
    uint64_t mrow = static_cast<uint64_t>(y) * a.height / px.height;
    uint32_t* row = px.Row(y);
    for (int x = 0; x < px.width; ++x) {
      // Integer division picks the sample: 4 columns over 10 pixels give x = 7 column 28 / 10 = 2.
      uint64_t mcol = static_cast<uint64_t>(x) * a.width / px.width;
      uint64_t i = mrow * a.width + mcol;
      if (i >= total) {
        // Queued pixels have not been written yet, so they are run before leaving.
        batch.RunFunction();
        return;
      }
      uint64_t s;
      switch (bits) {
        case 8: s = a.data[i]; break;
        case 16: s = a.data[2 * i] | (a.data[2 * i + 1] << 8); break;
        case 32:
          // Samples are little-endian. The top byte is widened before its shift, since 128 or more
          // would otherwise reach the sign bit of an int and spread into the upper half of s.
          s = a.data[4 * i] | (a.data[4 * i + 1] << 8) | (a.data[4 * i + 2] << 16) |
              (static_cast<uint64_t>(a.data[4 * i + 3]) << 24);
          break;
        default: {
          uint64_t bit = i * bits;
          // Small samples run from the high bit down: for 2 bits and i = 5, bit is 10, so byte 1
          // is shifted right by 8 - 2 - 2 = 4 and masked with 3.
          s = (a.data[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        }
      }
      uint32_t p = row[x];
      if (batch.ready) {
        if (!(p >> 24)) continue;
        double v[2] = {(p >> 24) / 255.0, s / max};
        batch.SafeAdd(&row[x], v, 2);
      } else {
        // Scaling all four channels by the same s / max keeps the pixel premultiplied: a channel
        // of 200 with the 8-bit sample 128 becomes 100.
        auto ch = [&](unsigned shift) {
          return std::min<uint32_t>(255, static_cast<uint32_t>(((p >> shift) & 0xFF) * s / max));
        };
        row[x] = (ch(24) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
      }
    }
  }
  batch.RunFunction();
}

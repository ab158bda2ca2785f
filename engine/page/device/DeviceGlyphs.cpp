// Glyph coverage blending of the device. Design note: glyphs never go through cairo; the
// coverage-to-colour product is precomputed for the brush colour (256 premultiplied words
// through the text gamma), so a pixel costs one look-up and one scaled add. Pixels of zero
// coverage are never written, so a glyph box over a transparent layer stays transparent.
#include "engine/page/device/CCPKSkiaOutputSystem.h"

#include "engine/page/device/DeviceCanvas.h"
#include "engine/page/device/DeviceRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// p ⊗ k: every channel c becomes floor(c × k / 256), two channels per multiply.
inline uint32_t Scale(uint32_t p, uint32_t k) {
  // Red and blue are scaled in one word, alpha and green in another. With k at most 256 a product
  // is at most 255 × 256 = 0xFF00 and stays in its 16-bit lane; a larger k would carry into the
  // next channel. A channel of 200 with k = 128 gives 100.
  uint32_t rb = ((p & 0x00FF00FF) * k >> 8) & 0x00FF00FF;
  uint32_t ag = (((p >> 8) & 0x00FF00FF) * k) & 0xFF00FF00;
  return rb | ag;
}

// Source-over for premultiplied words. The factor 256 - alpha keeps dst exactly at alpha 0 and
// floors it to 0 at alpha 255. As long as no src channel exceeds its alpha, the sum stays within
// 255 and the plain addition cannot carry.
inline uint32_t Over(uint32_t src, uint32_t dst) { return src + Scale(dst, 256 - (src >> 24)); }

// One channel (at shift) of src over dst, src's alpha deciding.
inline uint32_t ChannelOver(uint32_t src, uint32_t dst, int shift) {
  // The result sits at its own shift with all other bits clear, so three channels, each blended
  // with the alpha of a different table entry, can be ORed together.
  uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
  return std::min<uint32_t>(255, s + (d * (256 - (src >> 24)) >> 8)) << shift;
}

// Bytes a sub-pixel buffer may take before a glyph counts as corrupt.
constexpr long long kMaxSubpixelBytes = 64LL << 20;

}  // namespace

// Returns 256 colours indexed by coverage, owned by the device, or null when they cannot be
// allocated. The table is rebuilt when the fill colour differs from the one it was made for; a
// brush without a fill paint counts as opaque black.
const uint32_t* CCPKSkiaOutputSystem::GlyphColours() {
  GetCurBrush();
  const CDevicePaint* fill = brush_->FillPaint();
  uint32_t colour = fill ? fill->color : 0xFF000000u;
  if (glyphColours_ && colour == glyphColour_) return glyphColours_.get();
  if (!glyphColours_) glyphColours_.reset(new (std::nothrow) uint32_t[256]);
  if (!glyphColours_) return nullptr;
  uint32_t a = colour >> 24;
  auto pm = [a](uint32_t c) {
    // Rounded c × a / 255: c = 200 and a = 128 give t = 25728, then (25728 + 100) / 256 = 100.
    uint32_t t = c * a + 128;
    return (t + t / 256) / 256;
  };
  uint32_t p = (a << 24) | (pm((colour >> 16) & 0xFF) << 16) | (pm((colour >> 8) & 0xFF) << 8) |
               pm(colour & 0xFF);
  // Adding 1 moves the gamma value into Scale's range: 255 becomes 256 and keeps the full colour,
  // 0 becomes 1 and floors each channel to 0.
  for (int i = 0; i < 256; ++i) glyphColours_[i] = Scale(p, gammaTable_[i] + 1u);
  glyphColour_ = colour;
  return glyphColours_.get();
}

// Calls blend for the rows of the box that lie in both canvas and clip, passing the surface row,
// the half-open pixel range and the glyph column and row of its first pixel. Rectangles of a cairo
// region do not overlap, so no pixel is blended twice.
template <typename Blend>
void CCPKSkiaOutputSystem::ForEachClippedRun(long long x, long long y, long long w, long long h,
                                             Blend blend) {
  cairo_region_t* clip = canvas_->clip;
  if (cairo_region_is_empty(clip)) return;
  long long x0 = std::max(0LL, x), y0 = std::max(0LL, y);
  long long x1 = std::min<long long>(canvas_->width, x + w);
  long long y1 = std::min<long long>(canvas_->height, y + h);
  if (x0 >= x1 || y0 >= y1) return;
  cairo_rectangle_int_t e;
  cairo_region_get_extents(clip, &e);
  if (e.width <= 0 || e.height <= 0) return;
  if (x1 <= e.x || x0 >= e.x + e.width || y1 <= e.y || y0 >= e.y + e.height) return;
  cairo_surface_t* s = canvas_->surface;
  // cairo must finish pending drawing before the pixels are touched directly; the mark_dirty at
  // the end tells it that they changed.
  cairo_surface_flush(s);
  unsigned char* base = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  auto run = [&](long long rx0, long long ry0, long long rx1, long long ry1) {
    for (long long ry = ry0; ry < ry1; ++ry) {
      auto* row = reinterpret_cast<uint32_t*>(base + ry * stride);
      blend(row, rx0, rx1, rx0 - x, ry - y);
    }
  };
  int n = cairo_region_num_rectangles(clip);
  if (n == 1 && e.x <= x0 && e.y <= y0 && e.x + e.width >= x1 && e.y + e.height >= y1) {
    run(x0, y0, x1, y1);
  } else {
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(clip, i, &r);
      long long rx0 = std::max<long long>(x0, r.x), ry0 = std::max<long long>(y0, r.y);
      long long rx1 = std::min<long long>(x1, r.x + r.width);
      long long ry1 = std::min<long long>(y1, r.y + r.height);
      if (rx0 < rx1 && ry0 < ry1) run(rx0, ry0, rx1, ry1);
    }
  }
  cairo_surface_mark_dirty(s);
}

void CCPKSkiaOutputSystem::OutputTextImgData(const __DK_BITMAPGRAY8& glyph, double x, double y) {
  if (!canvas_ || glyph.width < 1 || glyph.height < 1 || !glyph.buffer) return;
  if (glyph.pitch < glyph.width || !std::isfinite(x) || !std::isfinite(y)) return;
  if (glyph.mode != DK_LCDMODE_GRAY && glyph.mode != DK_LCDMODE_RGB &&
      glyph.mode != DK_LCDMODE_BGR)
    return;
  const uint32_t* table = GlyphColours();
  if (!table) return;
  const unsigned char* src = glyph.buffer;
  long long pitch = glyph.pitch;

  if (glyph.mode == DK_LCDMODE_GRAY) {
    ForEachClippedRun(RoundHalfAway(x), RoundHalfAway(y), glyph.width, glyph.height,
                      [&](uint32_t* row, long long x0, long long x1, long long gx, long long gy) {
                        const unsigned char* cov = src + gy * pitch + gx;
                        for (long long i = x0; i < x1; ++i, ++cov) {
                          if (*cov) row[i] = Over(table[*cov], row[i]);
                        }
                      });
    return;
  }

  // Sub-pixel: shift the coverage right by x's third of a pixel into whole-pixel triples.
  double px = std::floor(x);
  if (std::fabs(px) > 1e9) return;
  // For x = 10.4, px is 10 and the offset 1; a glyph 7 samples wide then needs P = (1 + 7 + 2) / 3
  // * 3 = 9 bytes per row, three whole pixels.
  int offset = std::clamp(static_cast<int>((x - px) * 3), 0, 2);
  long long P = (offset + static_cast<long long>(glyph.width) + 2) / 3 * 3;
  long long rows = glyph.height;
  if (P * rows > kMaxSubpixelBytes) return;
  size_t need = static_cast<size_t>(P * rows);
  if (subpixel_.size() < need) {
    try {
      subpixel_.resize(need);
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  // The buffer is reused between glyphs, so old coverage must be cleared, above all in the padding
  // around each copied row.
  std::memset(subpixel_.data(), 0, need);
  for (long long r = 0; r < rows; ++r)
    std::memcpy(subpixel_.data() + r * P + offset, src + r * pitch, glyph.width);
  const uint8_t* buf = subpixel_.data();
  long long gx0 = static_cast<long long>(px), gy0 = RoundHalfAway(y);
  if (!stack_.empty()) {
    // On a layer: one coverage per pixel, the mean of its three.
    ForEachClippedRun(gx0, gy0, P / 3, rows,
                      [&](uint32_t* row, long long x0, long long x1, long long gx, long long gy) {
                        const uint8_t* t = buf + gy * P + 3 * gx;
                        for (long long i = x0; i < x1; ++i, t += 3) {
                          unsigned v = (t[0] + t[1] + t[2]) / 3u;
                          if (v) row[i] = Over(table[v], row[i]);
                        }
                      });
    return;
  }
  bool rgb = glyph.mode == DK_LCDMODE_RGB;
  ForEachClippedRun(gx0, gy0, P / 3, rows,
                    [&](uint32_t* row, long long x0, long long x1, long long gx, long long gy) {
                      const uint8_t* t = buf + gy * P + 3 * gx;
                      for (long long i = x0; i < x1; ++i, t += 3) {
                        if (!(t[0] | t[1] | t[2])) continue;
                        uint32_t red = table[rgb ? t[0] : t[2]], green = table[t[1]],
                                 blue = table[rgb ? t[2] : t[0]], d = row[i];
                        // Each channel has its own coverage, so no single alpha describes the
                        // pixel and it is written as opaque. On a layer that would destroy the
                        // transparency, hence the averaged path above.
                        row[i] = 0xFF000000u | ChannelOver(red, d, 16) |
                                 ChannelOver(green, d, 8) | ChannelOver(blue, d, 0);
                      }
                    });
}

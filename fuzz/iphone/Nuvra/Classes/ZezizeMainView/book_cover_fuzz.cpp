// Cover bytes as a server sends them, through the rows' decoding and scaling: anything that
// decodes comes out no larger than a cover, never empty, and keeps its shape.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  qx::ui::ImagePtr original = qx::ui::Image::fromData(bytes, 2);
  qx::ui::ImagePtr cover = DecodeBookCover(bytes);
  if (!original) {
    if (cover) __builtin_trap();
    return 0;
  }
  if (!cover) __builtin_trap();  // it decoded once, it must decode for the row too
  const int w = cover->pixelWidth(), h = cover->pixelHeight();
  if (w <= 0 || h <= 0 || w > kCoverPixelWidth || h > kCoverPixelHeight) __builtin_trap();
  // The shape holds to within a pixel of rounding on the shorter side.
  const double want = double(original->pixelWidth()) / original->pixelHeight();
  if (w > 2 && h > 2 && std::abs(double(w) / h - want) > want * (1.0 / std::min(w, h) + 1.0 / std::max(w, h)) + 1e-9) {
    __builtin_trap();
  }
  (void)cover->pixelAt(w / 2, h / 2);
  return 0;
}

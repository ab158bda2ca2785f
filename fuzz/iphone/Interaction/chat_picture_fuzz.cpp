// A peer's chat picture as the cache file holds it, decoded the way the message manager shows
// it (reduced to a side limit, small here so the reducing readers run), then fitted and written
// as a picture being sent is. Promise: a picture that decodes stays within the limit, fits the
// chat's box and its PNG decodes again at the same size.
#include <cstdint>
#include <string>

#include "iphone/Interaction/QXFileUtils.h"
#include "platform/ui/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int kSide = 96;
  if (size > (1u << 20)) return 0;  // larger inputs only cost time
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  qx::ui::ImagePtr image = qx::ui::Image::fromDataFitting(bytes, kSide);
  if (!image) return 0;
  if (image->pixelWidth() <= 0 || image->pixelHeight() <= 0) __builtin_trap();
  if (image->pixelWidth() > kSide || image->pixelHeight() > kSide) __builtin_trap();
  bool vertical = false;
  qx::ui::Size fitted = QXFileUtils::fittedSize(qx::ui::Size(image->pixelWidth(), image->pixelHeight()), &vertical);
  if (fitted.width > (vertical ? 270 : 432) || fitted.height > (vertical ? 432 : 270)) __builtin_trap();
  qx::ui::ImagePtr scaled = QXFileUtils::scaleFromImage(*image, fitted);
  if (!scaled) __builtin_trap();
  qx::ui::ImagePtr back = qx::ui::Image::fromData(scaled->pngData());
  if (!back || back->pixelWidth() != scaled->pixelWidth() || back->pixelHeight() != scaled->pixelHeight())
    __builtin_trap();
  return 0;
}

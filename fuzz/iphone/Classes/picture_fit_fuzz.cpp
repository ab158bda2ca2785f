// Picture bytes from the network (question, answer and chat pictures) decoded as the
// viewer and the rows do, then fitted: a decoded picture stays within the pixel cap and
// every fitted size within its box.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "iphone/Classes/QXPictureFit.h"
#include "platform/ui/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  qx::ui::ImagePtr image =
      qx::ui::Image::fromData(std::string(reinterpret_cast<const char*>(data), size), 1, &error);
  if (!image) return 0;
  const qx::ui::Size s = image->size();
  if (!(s.width > 0) || !(s.height > 0)) __builtin_trap();
  if (static_cast<double>(image->pixelWidth()) * image->pixelHeight() > 64.0 * 1024 * 1024) __builtin_trap();
  const qx::ui::Size row = qx_fit::RowPicture(s);
  if (row.width > 220 + 1e-9 || std::fabs(row.height - 75) > 1e-9) __builtin_trap();
  const qx_fit::Zoom z = qx_fit::ViewerZoom(qx::ui::Size(320, 518), s);
  if (!(z.fit > 0) || z.max < 2 || z.max < z.fit) __builtin_trap();
  if (s.width * z.fit > 320 + 1e-6 || s.height * z.fit > 518 + 1e-6) __builtin_trap();
  return 0;
}

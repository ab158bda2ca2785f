// PNG frames are read with libpng's simplified API straight into grey, which is also what
// zbar scans; sizes are checked before any buffer is made.
#include "platform/camera/qrdecode.h"

#include <png.h>
#include <zbar.h>

#include <cstring>

using namespace zbar;  // the header wraps its C interface in this namespace under C++

namespace qx::camera {

bool DecodePngFrame(const uint8_t* data, size_t size, Frame& out, std::string* error) {
  out = Frame();
  // Clears the frame again, because a late failure comes after its sizes and buffer were set.
  auto fail = [&](const char* why) {
    if (error) *error = why;
    out = Frame();
    return false;
  };
  if (!data || size == 0) return fail("no picture bytes");
  png_image img;
  // libpng wants the control structure zeroed and its version set before reading begins.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) return fail("not a PNG picture");
  // Only the header has been read here, so this bounds the buffer made below: 8192 * 8192 is 64
  // MiB of grey.
  if (img.width == 0 || img.height == 0 || img.width > kMaxFrameSide || img.height > kMaxFrameSide) {
    png_image_free(&img);
    return fail("picture size out of range");
  }
  // Set before PNG_IMAGE_SIZE, which works from the format: one byte a pixel, so 640 x 480 needs
  // 307200.
  img.format = PNG_FORMAT_GRAY;
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  out.grey.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means tightly packed rows, as Frame requires.
  if (!png_image_finish_read(&img, nullptr, out.grey.data(), 0, nullptr)) {
    png_image_free(&img);
    return fail("broken PNG picture");
  }
  return true;
}

namespace {
zbar_image_scanner_t* Scanner(void* p) { return static_cast<zbar_image_scanner_t*>(p); }
}  // namespace

QRDecoder::QRDecoder() : scanner_(zbar_image_scanner_create()) {
  // ZBAR_NONE addresses every symbology, so this must come first; after the next line it would
  // switch QR codes off again.
  zbar_image_scanner_set_config(Scanner(scanner_), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(Scanner(scanner_), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
}

QRDecoder::~QRDecoder() { zbar_image_scanner_destroy(Scanner(scanner_)); }

std::vector<std::string> QRDecoder::Decode(const Frame& frame) {
  std::vector<std::string> texts;
  // Multiplied as size_t, so large sides cannot overflow int; a longer buffer is accepted.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.grey.size() < static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height))
    return texts;
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height));
  // The null cleanup handler leaves the bytes with the frame; zbar only borrows them until the
  // image is destroyed.
  zbar_image_set_data(image, frame.grey.data(), static_cast<unsigned long>(frame.width) * frame.height, nullptr);
  if (zbar_scan_image(Scanner(scanner_), image) > 0) {
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s)) {
      if (zbar_symbol_get_type(s) != ZBAR_QRCODE) continue;
      // Copied by length, so a text with NUL bytes stays whole, and before the image that owns the
      // symbols goes.
      texts.emplace_back(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
    }
  }
  zbar_image_destroy(image);
  return texts;
}

}  // namespace qx::camera

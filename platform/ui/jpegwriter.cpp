// JPEG encoding: libjpeg reports errors by longjmp, so nothing with a destructor may live
// between setjmp and the end of the compression; the output buffer is malloc'ed by libjpeg.
#include "platform/ui/jpegwriter.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qx::ui {

namespace {

struct ErrorJump {
  // Must stay the first member: libjpeg hands back a pointer to `mgr`, and OnError casts it to the
  // whole ErrorJump.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Must not return, as libjpeg expects of error_exit, whose default ends the process. The jump
// lands at the setjmp in JpegData.
void OnError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1); }
void Silence(j_common_ptr, int) {}

// One row of premultiplied ARGB as RGB over white.
void RowToRgb(const uint32_t* in, int width, unsigned char* out) {
  for (int x = 0; x < width; x++) {
    const uint32_t p = in[x];
    // The channels already carry their alpha, so white only has to fill what is left.
    // Half-transparent red 0x80800000 gives back 127, so red is 128 + 127 = 255 and green and blue
    // are 127. A premultiplied channel is at most its alpha, so the sum stays within 255.
    const unsigned back = 255 - (p >> 24);
    out[3 * x] = static_cast<unsigned char>(((p >> 16) & 0xFF) + back);
    out[3 * x + 1] = static_cast<unsigned char>(((p >> 8) & 0xFF) + back);
    out[3 * x + 2] = static_cast<unsigned char>((p & 0xFF) + back);
  }
}

}  // namespace

std::string JpegData(const Image& image, double quality) {
  cairo_surface_t* surface = image.cairoSurface();
  const int w = image.pixelWidth();
  const int h = image.pixelHeight();
  if (!surface || w <= 0 || h <= 0) return {};
  // Finishes pending cairo drawing before the pixels are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);

  jpeg_compress_struct cinfo;
  ErrorJump err;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnError;
  err.mgr.emit_message = Silence;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Reads in_color_space, so that is set first. It also resets the quality, so jpeg_set_quality
  // has to come after.
  jpeg_set_defaults(&cinfo);
  const int q = static_cast<int>(std::clamp(quality, 0.0, 1.0) * 100 + 0.5);
  // A quality of 0 becomes 1, the lowest libjpeg scale value; TRUE keeps the quantisation tables
  // within baseline limits.
  jpeg_set_quality(&cinfo, std::max(q, 1), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which serves as the loop counter and picks the
  // source row.
  while (cinfo.next_scanline < cinfo.image_height) {
    RowToRgb(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(cinfo.next_scanline) * stride), w,
             row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // `buffer` and `size` are final only after jpeg_finish_compress. The buffer outlives the
  // compressor and is freed here once copied, with an explicit length because JPEG data contains
  // zero bytes.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace qx::ui

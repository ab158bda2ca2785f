// JPEG encoding into memory. Design note: libjpeg reports errors through error_exit, which
// must not return; it long-jumps back here. Only plain data lives across the jump, and the
// destination's buffer is freed on that way out, so a failure leaks nothing.
#include "engine/page/device/JpegEncoder.h"

#include "engine/page/device/ImageDecoders.h"

#include <cstdio>  // before jpeglib.h, which names FILE

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

namespace {

struct JpegEncodeError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void JpegEncodeExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegEncodeError*>(cinfo->err)->jump, 1);
}
void JpegEncodeOutput(j_common_ptr) {}

// A memory destination of our own: libjpeg's may free a buffer it has already reported when
// it grows, and a failure in between would leave us that stale address. This one keeps the
// only copy of its buffer, so whatever way the encoder leaves, it is freed exactly once.
struct JpegMemDest {
  jpeg_destination_mgr pub;  // first: libjpeg hands the record back as this
  unsigned char* buffer;
  size_t capacity;
};

constexpr size_t kJpegFirstBuffer = 16384;

void JpegDestInit(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegMemDest*>(cinfo->dest);
  dest->buffer = static_cast<unsigned char*>(std::malloc(kJpegFirstBuffer));
  if (!dest->buffer) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest->capacity = kJpegFirstBuffer;
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = dest->capacity;
}

boolean JpegDestGrow(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegMemDest*>(cinfo->dest);
  // libjpeg calls this only with the buffer full.
  const size_t used = dest->capacity;
  auto* grown = static_cast<unsigned char*>(std::realloc(dest->buffer, 2 * used));
  if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  dest->buffer = grown;
  dest->capacity = 2 * used;
  dest->pub.next_output_byte = grown + used;
  dest->pub.free_in_buffer = dest->capacity - used;
  return TRUE;
}

void JpegDestTerm(j_compress_ptr) {}

}  // namespace

bool EncodeJpegRGB(const uint8_t* rgb, int width, int height, int quality, unsigned char*& out,
                   unsigned long& size) {
  out = nullptr;
  size = 0;
  if (!rgb || !ImageSizeAllowed(width, height)) return false;
  jpeg_compress_struct cinfo;
  JpegEncodeError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegEncodeExit;
  err.mgr.output_message = JpegEncodeOutput;
  // The destination changes between setjmp and a possible jump: on the heap, where the jump
  // cannot leave it indeterminate as it would a local.
  auto* const dest = static_cast<JpegMemDest*>(std::calloc(1, sizeof(JpegMemDest)));
  if (!dest) return false;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(dest->buffer);
    std::free(dest);
    return false;
  }
  jpeg_create_compress(&cinfo);
  dest->pub.init_destination = JpegDestInit;
  dest->pub.empty_output_buffer = JpegDestGrow;
  dest->pub.term_destination = JpegDestTerm;
  cinfo.dest = &dest->pub;
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  const size_t length = dest->capacity - dest->pub.free_in_buffer;
  jpeg_destroy_compress(&cinfo);
  unsigned char* const buffer = dest->buffer;
  std::free(dest);
  if (!buffer || length == 0) {
    std::free(buffer);
    return false;
  }
  out = buffer;
  size = static_cast<unsigned long>(length);
  return true;
}

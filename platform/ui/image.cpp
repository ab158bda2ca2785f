// Image decoding (PNG through libpng's simplified API, JPEG through libjpeg, the first frame
// of a GIF through giflib) into premultiplied ARGB32 cairo surfaces, and the bundle lookup.
// Every size read from the file is checked against kMaxPixels before anything is allocated.
#include "platform/ui/image.h"

#include <cairo.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"

namespace qx::ui {

namespace {

// A product of 67,108,864 pixels. At four bytes a pixel, the largest bitmap this lets through
// takes 256 MB.
constexpr long kMaxPixels = 64L * 1024 * 1024;  // 8k x 8k: more is a broken or hostile file

// Sides are tested before the product, so w * h is at most 32768 * 32768 = 2^30 and cannot
// overflow even a 32-bit long. A 32768 x 2048 picture just passes, one row more fails.
bool SizeOk(long w, long h) { return w > 0 && h > 0 && w <= 32768 && h <= 32768 && w * h <= kMaxPixels; }

// Multiplies each colour by alpha and rounds to nearest: 200 at alpha 128 gives (25600 + 127) /
// 255 = 100. Alpha 255 leaves a colour unchanged and alpha 0 makes the whole pixel 0, so no stored
// colour exceeds its alpha, as cairo's ARGB32 requires.
inline uint32_t Premul(unsigned r, unsigned g, unsigned b, unsigned a) {
  auto m = [a](unsigned c) { return (c * a + 127) / 255; };
  return (a << 24) | (m(r) << 16) | (m(g) << 8) | m(b);
}

// Cairo reports failure through an error surface rather than a null pointer, so the status is
// turned into null here and callers need only one test. On success the caller owns the surface,
// whose pixels start out as zero.
cairo_surface_t* NewSurface(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

// A picture decoded to fit a side limit may come from a source beyond kMaxPixels: only the
// reduced bitmap is ever allocated, so the source is bounded only against absurd headers.
constexpr long kMaxSourcePixels = 4 * kMaxPixels;
// Same side limits as SizeOk with four times the area, so 32768 x 8192 is the largest full-width
// picture accepted.
bool SourceOk(long w, long h) { return w > 0 && h > 0 && w <= 32768 && h <= 32768 && w * h <= kMaxSourcePixels; }

// The whole-number box factor that brings the longer side within maxSide (1 when it is).
int ReduceFactor(long w, long h, int maxSide) {
  // Rounds the division up so the result cannot exceed maxSide: a side of 5000 with a limit of
  // 2048 gives (5000 + 2047) / 2048 = 3, and the reduced side is 1667. Rounding down to 2 would
  // leave 2500. A maxSide of 0 or less means no reduction.
  const long side = std::max(w, h);
  return maxSide > 0 && side > maxSide ? static_cast<int>((side + maxSide - 1) / maxSide) : 1;
}

// Averages each f x f box of premultiplied ARGB rows into one pixel as the rows arrive, so a
// big picture is never held whole.
class BoxReducer {
 public:
  // Reduced sizes are rounded up so a partial box at the right or bottom edge still gets a pixel:
  // w = 10 and f = 4 give 3 columns, the last averaging two source columns. Nothing is allocated
  // here; Begin does that and can fail, so it must succeed before the first AddRow.
  BoxReducer(int w, int h, int f) : w_(w), f_(f), ow_((w + f - 1) / f), oh_((h + f - 1) / f), h_(h) {}
  BoxReducer(const BoxReducer&) = delete;
  BoxReducer& operator=(const BoxReducer&) = delete;
  bool Begin() {
    surface_ = NewSurface(ow_, oh_);
    if (!surface_) return false;
    cairo_surface_flush(surface_);
    // One running sum for each of the four channels of each reduced pixel, in the order alpha,
    // red, green, blue. This and the surface are the only buffers the reducer needs, whatever the
    // source height.
    sums_.assign(static_cast<size_t>(ow_) * 4, 0);
    return true;
  }
  // Expects w_ premultiplied pixels, rows in order from the top. Working on premultiplied values
  // weights each colour by its alpha, so the hidden colour of transparent pixels does not bleed
  // into the average.
  void AddRow(const uint32_t* row) {
    for (int x = 0; x < w_; ++x) {
      uint64_t* s = &sums_[static_cast<size_t>(x / f_) * 4];
      const uint32_t p = row[x];
      s[0] += p >> 24;
      s[1] += (p >> 16) & 0xFF;
      s[2] += (p >> 8) & 0xFF;
      s[3] += p & 0xFF;
    }
    ++seen_;
    // A full box height ends the reduced row, and so does the last source row: with h = 10 and f =
    // 4, flushes come after rows 4, 8 and 10.
    if (++rows_ == f_ || seen_ == h_) Flush();
  }
  // The reduced bitmap, owned by the caller; null unless every row came.
  cairo_surface_t* Finish() {
    // On success ownership passes to the caller and surface_ is cleared, so the destructor does
    // not release it again. On null the surface stays here and the destructor frees it.
    if (seen_ != h_ || y_ != oh_) return nullptr;
    cairo_surface_mark_dirty(surface_);
    cairo_surface_t* s = surface_;
    surface_ = nullptr;
    return s;
  }
  ~BoxReducer() {
    if (surface_) cairo_surface_destroy(surface_);
  }

 private:
  void Flush() {
    // Rows beyond the declared height must not be written past the end of the surface.
    if (y_ >= oh_) return;
    uint32_t* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                static_cast<size_t>(y_) * cairo_image_surface_get_stride(surface_));
    for (int x = 0; x < ow_; ++x) {
      // Counts the source pixels really summed, so edge boxes are not darkened by pixels that do
      // not exist. With w = 10, f = 4 and four rows, the boxes hold 16, 16 and 8 pixels.
      const uint64_t n = static_cast<uint64_t>(std::min(f_, w_ - x * f_)) * rows_;
      uint64_t* s = &sums_[static_cast<size_t>(x) * 4];
      // Adding n / 2 rounds to nearest. Each average stays within 0 to 255, so the shifts cannot
      // spill into a neighbouring channel, and with the same rounding for all four a colour still
      // cannot exceed alpha.
      auto avg = [n](uint64_t v) { return static_cast<uint32_t>((v + n / 2) / n); };
      out[x] = (avg(s[0]) << 24) | (avg(s[1]) << 16) | (avg(s[2]) << 8) | avg(s[3]);
      // The sums are reused for the next reduced row and must start again from zero.
      s[0] = s[1] = s[2] = s[3] = 0;
    }
    ++y_;
    rows_ = 0;
  }
  const int w_, f_, ow_, oh_, h_;
  int y_ = 0;     // reduced rows written
  int rows_ = 0;  // source rows summed into the pending reduced row
  int seen_ = 0;  // source rows in all
  std::vector<uint64_t> sums_;
  cairo_surface_t* surface_ = nullptr;
};

// A decoded bitmap brought within maxSide; the input is consumed.
cairo_surface_t* ReduceSurface(cairo_surface_t* s, int maxSide, long* sourceWidth) {
  if (!s) return nullptr;
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  *sourceWidth = w;
  const int f = ReduceFactor(w, h, maxSide);
  // Already small enough: the same surface goes back, and ownership with it.
  if (f == 1) return s;
  BoxReducer r(w, h, f);
  cairo_surface_t* out = nullptr;
  // If Begin or Finish fails, out stays null and the input is still released below, so the caller
  // has nothing to free in either case.
  if (r.Begin()) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) r.AddRow(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride));
    out = r.Finish();
  }
  cairo_surface_destroy(s);
  return out;
}

cairo_surface_t* DecodePng(const std::string& bytes, std::string* err) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  // libpng's simplified API needs the struct zeroed and the version set before the first call, or
  // it refuses the image.
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    *err = std::string("png: ") + img.message;
    return nullptr;
  }
  // Only the header has been read so far. This check has to come before the RGBA buffer is sized
  // from width and height.
  if (!SizeOk(img.width, img.height)) {
    png_image_free(&img);
    *err = "png: image too large";
    return nullptr;
  }
  // Asking for RGBA makes libpng convert palette, grey and 16-bit files itself, so the loop below
  // deals with one layout of four bytes a pixel.
  img.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means tightly packed rows, which is what the y * width * 4 indexing below
  // relies on. No background colour is needed because alpha is kept.
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
    *err = std::string("png: ") + img.message;
    png_image_free(&img);
    return nullptr;
  }
  cairo_surface_t* s = NewSurface(img.width, img.height);
  if (!s) {
    *err = "png: out of memory";
    return nullptr;
  }
  // Direct access to a cairo surface's memory goes between a flush and a mark_dirty, so that cairo
  // neither holds back drawing nor keeps using stale copies.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (unsigned y = 0; y < img.height; ++y) {
    // Rows are reached through cairo's stride, not width * 4, since cairo decides the row length.
    uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
    const unsigned char* p = &rgba[y * img.width * 4];
    for (unsigned x = 0; x < img.width; ++x, p += 4) row[x] = Premul(p[0], p[1], p[2], p[3]);
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// Serves as both the read cursor and the error slot for libpng. It belongs to DecodePngFitting's
// frame, so the message survives the longjmp out of PngRowsCore.
struct PngSource {
  const unsigned char* bytes;
  size_t size;
  size_t pos;
  char message[200];
};

void PngRead(png_structp png, png_bytep out, png_size_t len) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // libpng expects exactly len bytes and has no way to accept fewer, so a short file has to end in
  // an error. Comparing against the bytes left avoids an overflow that pos + len could have.
  if (src->size - src->pos < len) png_error(png, "data cut short");
  std::memcpy(out, src->bytes + src->pos, len);
  src->pos += len;
}

// libpng requires its error handler not to return. The text is copied first, then control goes to
// the setjmp in PngRowsCore, which does the cleanup.
void PngFail(png_structp png, png_const_charp message) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(src->message, sizeof src->message, "%s", message);
  png_longjmp(png, 1);
}

// A non-interlaced PNG reduced row by row within maxSide. Null with "interlaced" in the
// message when the file's rows come in passes (the caller decodes it whole instead). Only C
// objects and raw pointers live in this frame: libpng's errors longjmp out of it.
cairo_surface_t* PngRowsCore(const std::string& bytes, int maxSide, long* sourceWidth, PngSource* src) {
  src->bytes = reinterpret_cast<const unsigned char*>(bytes.data());
  src->size = bytes.size();
  src->pos = 0;
  src->message[0] = 0;
  // The same src is passed as the error pointer here and as the read pointer further down.
  // Warnings go to an empty handler, so only errors stop the decoding.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, src, PngFail, [](png_structp, png_const_charp) {});
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  // Both pointers are assigned after setjmp. Without volatile their values would be indeterminate
  // after a longjmp, and the cleanup could miss them or free garbage.
  BoxReducer* volatile reducer = nullptr;
  uint32_t* volatile row = nullptr;
  // Must be set before any call that can raise a libpng error. The branch serves a failed info
  // struct as well as every later png_error; deleting the reducer also releases its surface, and
  // null pointers are harmless to both frees.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    delete reducer;
    std::free(row);
    return nullptr;
  }
  png_set_read_fn(png, src, PngRead);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  *sourceWidth = w;
  // Each png_error from here on jumps to the cleanup above and does not return. This exact text is
  // what DecodePngFitting compares against to choose the whole-picture path, so the two must
  // change together.
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_error(png, "interlaced");
  if (!SourceOk(w, h)) png_error(png, "image too large");
  const int type = png_get_color_type(png, info);
  // The transforms bring every colour type to 8-bit R, G, B, A: palettes and small greys are
  // expanded, tRNS becomes real alpha, 16-bit samples lose their low byte, and grey is spread over
  // three channels.
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Supplies an opaque alpha byte for pictures that have none; those that already carry alpha keep
  // theirs.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  // Row size is only meaningful after png_read_update_info has applied the transforms. The check
  // guarantees that the malloc of w * 4 bytes below is large enough for png_read_row.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected row layout");
  reducer = new BoxReducer(static_cast<int>(w), static_cast<int>(h), ReduceFactor(w, h, maxSide));
  row = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(w) * 4));
  if (!row || !reducer->Begin()) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < h; ++y) {
    png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(row);
    // Converts in place: the four bytes of a pixel are read before the packed value overwrites the
    // same four bytes, so no second row buffer is needed.
    for (png_uint_32 x = 0; x < w; ++x, p += 4) row[x] = Premul(p[0], p[1], p[2], p[3]);
    reducer->AddRow(row);
  }
  cairo_surface_t* out = reducer->Finish();
  png_destroy_read_struct(&png, &info, nullptr);
  delete reducer;
  std::free(row);
  return out;
}

cairo_surface_t* DecodePngFitting(const std::string& bytes, int maxSide, long* sourceWidth, std::string* err) {
  // Eight signature bytes, four of chunk length and four of chunk type put the width at offset 16
  // and the height at 20, both big-endian, so 24 bytes are enough to read them.
  if (bytes.size() >= 24) {  // IHDR comes first: a picture within the limit decodes as usual
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    auto be32 = [b](size_t at) { return (long(b[at]) << 24) | (long(b[at + 1]) << 16) | (long(b[at + 2]) << 8) | long(b[at + 3]); };
    if (ReduceFactor(be32(16), be32(20), maxSide) == 1) {
      *sourceWidth = be32(16);
      return DecodePng(bytes, err);
    }
  }
  PngSource src;
  // Reached when a reduction is needed or the data is too short to tell; in the latter case libpng
  // reports the error.
  cairo_surface_t* s = PngRowsCore(bytes, maxSide, sourceWidth, &src);
  if (s) return s;
  if (std::strcmp(src.message, "interlaced") != 0) {
    *err = std::string("png: ") + (src.message[0] ? src.message : "out of memory");
    return nullptr;
  }
  // Interlaced rows arrive in several passes and cannot be averaged in order, so the picture is
  // decoded whole and then reduced. The tighter SizeOk limit of DecodePng applies here, and
  // ReduceSurface passes its null through.
  return ReduceSurface(DecodePng(bytes, err), maxSide, sourceWidth);
}

// mgr must stay the first member: libjpeg only knows a pointer to it, and JpegExit casts that
// pointer back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's default handler would end the process. This one formats the text while cinfo is still
// intact and jumps to the setjmp in JpegCore.
void JpegExit(j_common_ptr cinfo) {
  JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  longjmp(e->jump, 1);
}

// Only C objects live in this frame: longjmp from the error handler skips destructors.
// `msg` receives the reason (JMSG_LENGTH_MAX bytes).
// maxSide > 0 reduces the picture within it while decoding: libjpeg's DCT scaling first, then
// a box filter over the scaled rows.
cairo_surface_t* JpegCore(const unsigned char* bytes, size_t n, int maxSide, long* sourceWidth, char* msg) {
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = JpegExit;
  // Warnings are silenced and do not stop decoding, so damage that libjpeg can get over still
  // gives a picture.
  jerr.mgr.output_message = [](j_common_ptr) {};
  // These start null and are volatile because they change after setjmp. The whole-picture path
  // fills surface, the reducing path fills reducer and reduced, and the handler frees whichever
  // were set.
  cairo_surface_t* volatile surface = nullptr;
  BoxReducer* volatile reducer = nullptr;
  uint32_t* volatile reduced = nullptr;
  if (setjmp(jerr.jump)) {
    std::snprintf(msg, JMSG_LENGTH_MAX, "%s", jerr.message);
    jpeg_destroy_decompress(&cinfo);
    if (surface) cairo_surface_destroy(surface);
    delete reducer;
    std::free(reduced);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes, n);
  jpeg_read_header(&cinfo, TRUE);
  *sourceWidth = cinfo.image_width;
  const long side = std::max<long>(cinfo.image_width, cinfo.image_height);
  const bool reduce = maxSide > 0 && side > maxSide;
  // The looser source limit is allowed only when the output will be reduced; otherwise the surface
  // has the full size and SizeOk must hold.
  if (reduce ? !SourceOk(cinfo.image_width, cinfo.image_height) : !SizeOk(cinfo.image_width, cinfo.image_height)) {
    std::snprintf(msg, JMSG_LENGTH_MAX, "image too large");
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  cinfo.out_color_space = JCS_RGB;
  if (reduce) {
    // The coarsest DCT scale that still leaves at least maxSide: the box filter does the rest.
    unsigned denom = 1;
    while (denom < 8 && side / static_cast<long>(denom * 2) >= maxSide) denom *= 2;
    // For a side of 10000 and a limit of 2048 the loop accepts 5000 and 2500 but not 1250, so
    // denom is 4. The box filter then takes 2500 by a factor of 2 down to 1250.
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
  }
  jpeg_start_decompress(&cinfo);
  if (reduce) {
    // The output size is read after jpeg_start_decompress because it reflects the scale; the
    // reducer must be built for these rows, not for the size in the header.
    const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    reducer = new BoxReducer(w, h, ReduceFactor(w, h, maxSide));
    reduced = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(w) * 4));
    if (!reduced || !reducer->Begin()) {
      std::snprintf(msg, JMSG_LENGTH_MAX, "out of memory");
      jpeg_destroy_decompress(&cinfo);
      delete reducer;
      std::free(reduced);
      return nullptr;
    }
    // The line comes from libjpeg's image pool, so destroying cinfo frees it on both the normal
    // and the error path.
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
      jpeg_read_scanlines(&cinfo, line, 1);
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = &line[0][x * cinfo.output_components];
        // JPEG has no alpha, so pixels are opaque and Premul leaves the samples unchanged.
        reduced[x] = cinfo.output_components >= 3 ? Premul(p[0], p[1], p[2], 255) : Premul(p[0], p[0], p[0], 255);
      }
      reducer->AddRow(reduced);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // No libjpeg call follows the destroy, so no jump can happen any more and the buffers are
    // released directly.
    cairo_surface_t* out = reducer->Finish();
    delete reducer;
    std::free(reduced);
    if (!out) std::snprintf(msg, JMSG_LENGTH_MAX, "out of memory");
    return out;
  }
  surface = NewSurface(cinfo.output_width, cinfo.output_height);
  if (!surface) {
    std::snprintf(msg, JMSG_LENGTH_MAX, "out of memory");
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    unsigned y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, row, 1);
    uint32_t* out = reinterpret_cast<uint32_t*>(data + y * stride);
    for (unsigned x = 0; x < cinfo.output_width; ++x) {
      const unsigned char* p = &row[0][x * cinfo.output_components];
      out[x] = cinfo.output_components >= 3 ? Premul(p[0], p[1], p[2], 255) : Premul(p[0], p[0], p[0], 255);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Keeps the std::string work outside the frame that longjmp leaves. The source width is passed on
// even when decoding fails.
cairo_surface_t* DecodeJpeg(const std::string& bytes, std::string* err, int maxSide = 0, long* sourceWidth = nullptr) {
  char msg[JMSG_LENGTH_MAX] = {0};
  long width = 0;
  cairo_surface_t* s =
      JpegCore(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), maxSide, &width, msg);
  if (sourceWidth) *sourceWidth = width;
  if (!s) *err = std::string("jpeg: ") + msg;
  return s;
}

struct GifSource {
  const std::string* bytes;
  size_t pos;
};

// Returns a short count at the end of the data, which giflib takes as a read error; a negative
// length reads nothing.
int GifRead(GifFileType* gif, GifByteType* buf, int len) {
  GifSource* src = static_cast<GifSource*>(gif->UserData);
  size_t left = src->bytes->size() - src->pos;
  size_t n = std::min(left, static_cast<size_t>(len < 0 ? 0 : len));
  std::memcpy(buf, src->bytes->data() + src->pos, n);
  src->pos += n;
  return static_cast<int>(n);
}

// giflib answers null for codes it does not know (a slurp can leave one of them).
std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "error " + std::to_string(code);
}

// Reads records up to the first image only: later frames are never shown, and a small file
// may declare many large ones (reading them all cost seconds and hundreds of MB).
bool ReadFirstGifFrame(GifFileType* gif, std::vector<GifPixelType>* raster, int* transparent) {
  GifRecordType type;
  while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return false;
      GraphicsControlBlock gcb;
      // ext[0] is the sub-block's length and its data starts at ext + 1; a graphics control block
      // has exactly 4 bytes. When its transparency flag is off, giflib gives -1, the same value
      // DecodeGif starts with.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4 &&
          DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
        *transparent = gcb.TransparentColor;
      // The remaining sub-blocks must be consumed up to the terminator, where ext becomes null, or
      // the next record would be read from the middle of this one.
      while (ext)
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return false;
    const GifImageDesc& d = gif->Image;
    // The frame has its own size, separate from the logical screen, so it is checked before the
    // raster is allocated from it.
    if (!SizeOk(d.Width, d.Height)) return false;
    raster->assign(static_cast<size_t>(d.Width) * d.Height, 0);
    // Interlaced rows are stored in four passes. For a height of 10 they come as 0 8, then 4, then
    // 2 6, then 1 3 5 7 9; each is written straight to its final place in the raster.
    static const int kOffset[] = {0, 4, 2, 1}, kJump[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int p = 0; p < passes; ++p) {
      const int first = d.Interlace ? kOffset[p] : 0, step = d.Interlace ? kJump[p] : 1;
      for (int y = first; y < d.Height; y += step)
        if (DGifGetLine(gif, raster->data() + static_cast<size_t>(y) * d.Width, d.Width) != GIF_OK)
          return false;
    }
    return true;
  }
  // The data ended, or a record could not be read, before any image turned up.
  return false;
}

cairo_surface_t* DecodeGif(const std::string& bytes, std::string* err) {
  GifSource src{&bytes, 0};
  int code = 0;
  GifFileType* gif = DGifOpen(&src, GifRead, &code);
  if (!gif) {
    *err = "gif: " + GifError(code);
    return nullptr;
  }
  std::vector<GifPixelType> raster;
  int transparent = -1;
  if (!ReadFirstGifFrame(gif, &raster, &transparent)) {
    *err = "gif: " + (gif->Error ? GifError(gif->Error) : std::string("no picture of a valid size"));
    // Closing frees gif, so the error text above has to be built first.
    DGifCloseFile(gif, &code);
    return nullptr;
  }
  long w = gif->SWidth, h = gif->SHeight;
  const GifImageDesc& d = gif->Image;
  // A logical screen without a size falls back to the size of the frame.
  if (w <= 0 || h <= 0) {
    w = d.Width;
    h = d.Height;
  }
  if (!SizeOk(w, h)) {
    *err = "gif: bad size";
    DGifCloseFile(gif, &code);
    return nullptr;
  }
  // A frame's own colour table takes precedence over the global one. Without either, map is null
  // and the picture stays fully transparent.
  ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  cairo_surface_t* s = NewSurface(static_cast<int>(w), static_cast<int>(h));
  if (!s) {
    DGifCloseFile(gif, &code);
    *err = "gif: out of memory";
    return nullptr;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  std::memset(data, 0, static_cast<size_t>(stride) * h);  // outside the frame: transparent
  for (long y = 0; y < d.Height; ++y) {
    long py = d.Top + y;
    // The frame may reach outside the logical screen; rows and columns beyond it are skipped, not
    // written.
    if (py < 0 || py >= h) continue;
    uint32_t* row = reinterpret_cast<uint32_t*>(data + py * stride);
    for (long x = 0; x < d.Width; ++x) {
      long px = d.Left + x;
      if (px < 0 || px >= w) continue;
      int idx = raster[static_cast<size_t>(y) * d.Width + x];
      // Skipped pixels keep the zero from the memset, which is transparent. The range test covers
      // tables with fewer colours than the raster's indices can name.
      if (idx == transparent || !map || idx >= map->ColorCount) continue;
      const GifColorType& c = map->Colors[idx];
      row[px] = Premul(c.Red, c.Green, c.Blue, 255);
    }
  }
  cairo_surface_mark_dirty(s);
  // d and map point into gif, so it is closed only after the last pixel has been copied.
  DGifCloseFile(gif, &code);
  return s;
}

// False only when the file cannot be opened. An empty file gives an empty string and true, and
// fromData then rejects it as empty data.
bool ReadAll(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  // The size test comes first, since the subtraction would wrap for a string shorter than the
  // suffix.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::map<std::string, ImagePtr>& NamedCache() {
  static std::map<std::string, ImagePtr> cache;
  return cache;
}

}  // namespace

// A scale that is not positive becomes 1, so size() cannot divide by zero. The surface must
// already be a valid image surface, which adoptSurface checks.
Image::Image(cairo_surface_t* s, double scale) : surface_(s), scale_(scale > 0 ? scale : 1) {
  pixelWidth_ = cairo_image_surface_get_width(s);
  pixelHeight_ = cairo_image_surface_get_height(s);
}

Image::~Image() { cairo_surface_destroy(surface_); }

// Takes the surface over even when it refuses it: a failed or non-image surface is destroyed here,
// so callers must not touch it afterwards. The format is up to the caller and must be ARGB32, as
// pixelAt reads 32 bits a pixel.
ImagePtr Image::adoptSurface(cairo_surface_t* s, double scale) {
  if (!s) return nullptr;
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return ImagePtr(new Image(s, scale));
}

// The leading bytes choose the decoder, so a JPEG named .png still loads. *error is written only
// when no surface was decoded.
ImagePtr Image::fromData(const std::string& bytes, double scale, std::string* error) {
  std::string err;
  cairo_surface_t* s = nullptr;
  auto starts = [&](const char* sig, size_t n) { return bytes.size() >= n && std::memcmp(bytes.data(), sig, n) == 0; };
  if (starts("\x89PNG\r\n\x1a\n", 8)) s = DecodePng(bytes, &err);
  else if (starts("\xFF\xD8\xFF", 3)) s = DecodeJpeg(bytes, &err);
  else if (starts("GIF87a", 6) || starts("GIF89a", 6)) s = DecodeGif(bytes, &err);
  else err = bytes.empty() ? "empty data" : "unknown image format";
  if (!s) {
    if (error) *error = err;
    return nullptr;
  }
  return adoptSurface(s, scale);
}

namespace {

double ScaleOfName(const std::string& path) {
  size_t dot = path.rfind('.');
  std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
  return EndsWith(stem, "@2x") ? 2 : EndsWith(stem, "@3x") ? 3 : 1;
}

}  // namespace

ImagePtr Image::fromFile(const std::string& path, double scale) {
  std::string bytes;
  if (!ReadAll(path, &bytes)) return nullptr;
  return fromData(bytes, scale > 0 ? scale : ScaleOfName(path));
}

ImagePtr Image::fromFileFitting(const std::string& path, int maxPixelSide, double scale) {
  std::string bytes;
  if (!ReadAll(path, &bytes)) return nullptr;
  return fromDataFitting(bytes, maxPixelSide, scale > 0 ? scale : ScaleOfName(path));
}

ImagePtr Image::fromDataFitting(const std::string& bytes, int maxPixelSide, double scale) {
  if (maxPixelSide <= 0) {
    const Size screen = Screen::bounds().size;
    // The screen size is in points, so it is multiplied by the scale to get pixels: a longer side
    // of 667 points at scale 2 gives 1334.
    maxPixelSide = static_cast<int>(std::ceil(std::max(screen.width, screen.height) * Screen::scale()));
  }
  // Without a usable screen size there is no limit to fit to, and a limit of 0 would turn
  // reduction off.
  if (maxPixelSide <= 0) return nullptr;
  if (scale <= 0) scale = 1;
  auto starts = [&](const char* sig, size_t n) { return bytes.size() >= n && std::memcmp(bytes.data(), sig, n) == 0; };
  std::string err;
  long width = 0;
  cairo_surface_t* s = nullptr;
  if (starts("\x89PNG\r\n\x1a\n", 8)) s = DecodePngFitting(bytes, maxPixelSide, &width, &err);
  else if (starts("\xFF\xD8\xFF", 3)) s = DecodeJpeg(bytes, &err, maxPixelSide, &width);
  else if (starts("GIF87a", 6) || starts("GIF89a", 6)) s = ReduceSurface(DecodeGif(bytes, &err), maxPixelSide, &width);
  // A GIF has been decoded whole under the kMaxPixels limit and reduced afterwards, whereas JPEG
  // and non-interlaced PNG were reduced row by row.
  if (!s) return nullptr;
  // The picture keeps its size in points: fewer pixels make each point.
  const int pixels = cairo_image_surface_get_width(s);
  // A 4000-pixel-wide picture at scale 2 is 2000 points wide. Reduced to 2000 pixels it gets scale
  // 2 * 2000 / 4000 = 1 and is still 2000 points wide.
  if (width > 0 && pixels > 0 && pixels != width) scale *= static_cast<double>(pixels) / static_cast<double>(width);
  return adoptSurface(s, scale);
}

ImagePtr Image::named(const std::string& name) {
  if (name.empty() || name[0] == '/') return nullptr;
  // Confined to the bundle: no ".." component anywhere.
  size_t pos = 0;
  // The bound includes name.size() so that a trailing slash ends in one last empty part.
  while (pos <= name.size()) {
    size_t slash = name.find('/', pos);
    std::string part = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    // Whole components are compared, so "a/../b" is refused while "a..b" is an ordinary name.
    if (part == "..") return nullptr;
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  // The screen scale is part of the key because it decides which file is tried first.
  std::string key = name + "|" + std::to_string(Screen::scale());
  auto& cache = NamedCache();
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;

  std::string dir = qx::BundleDir() + "/";
  std::vector<std::pair<std::string, double>> tries;
  size_t slash = name.rfind('/');
  // Only a dot after the last slash counts, so a dot in a folder name is not taken for an
  // extension.
  bool hasExt = name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
  // A picture drawn only at double size serves a scale-1 screen too, at half its pixels, as
  // the phone's loader does; most of the bundle has no single-size file.
  const bool doubleFirst = Screen::scale() >= 2;
  if (hasExt) {
    size_t dot = name.rfind('.');
    std::string twice = name.substr(0, dot) + "@2x" + name.substr(dot);
    if (doubleFirst) tries.emplace_back(twice, 2);
    tries.emplace_back(name, 0);
    if (!doubleFirst) tries.emplace_back(twice, 2);
  } else {
    if (doubleFirst) tries.emplace_back(name + "@2x.png", 2);
    for (const char* ext : {".png", ".jpg", ".jpeg", ".gif"}) tries.emplace_back(name + ext, 0);
    if (!doubleFirst) tries.emplace_back(name + "@2x.png", 2);
  }
  ImagePtr img;
  for (auto& [file, scale] : tries) {
    // A file that is missing or does not decode gives null, and the next candidate gets its turn.
    img = fromFile(dir + file, scale);
    if (img) break;
  }
  // Only successes are stored, so a name that was not found is looked up on disk again the next
  // time.
  if (img) cache[key] = img;
  return img;
}

// Drops the cache's references only; pictures still held elsewhere stay alive through their shared
// pointers.
void Image::clearCache() { NamedCache().clear(); }

ImagePtr Image::withColor(const Color& color, Size size) {
  // Rounds to whole pixels with a minimum of 1, so a size of 0.3 x 0 still gives a 1 x 1 picture.
  int w = std::max(1, static_cast<int>(size.width + 0.5)), h = std::max(1, static_cast<int>(size.height + 0.5));
  if (!SizeOk(w, h)) return nullptr;
  cairo_surface_t* s = NewSurface(w, h);
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, color.r(), color.g(), color.b(), color.a());
  // SOURCE stores the colour with its alpha as it is instead of blending it over the surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return adoptSurface(s, 1);
}

Size Image::size() const { return Size(pixelWidth_ / scale_, pixelHeight_ / scale_); }

ImagePtr Image::resizable(const EdgeInsets& caps) const {
  // Copies the pixels because each Image destroys its own surface, and because this one may be
  // shared and must keep its own insets.
  cairo_surface_t* s = NewSurface(pixelWidth_, pixelHeight_);
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  ImagePtr img = adoptSurface(s, scale_);
  // The new object was not created const and nobody else holds it yet, so setting the insets here
  // cannot change a picture already in use.
  if (img) const_cast<Image*>(img.get())->capInsets_ = caps;
  return img;
}

// Works in pixels, not points, and cuts fractions off: an origin of 1.5 and a width of 3.9 become
// 1 and 3. The result is a copy that does not depend on this image's surface.
ImagePtr Image::subImage(const Rect& r) const {
  Rect c = r.intersection(Rect(0, 0, pixelWidth_, pixelHeight_));
  int x = static_cast<int>(c.x()), y = static_cast<int>(c.y());
  int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
  if (w <= 0 || h <= 0) return nullptr;
  cairo_surface_t* s = NewSurface(w, h);
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  // The negative offset moves source pixel (x, y) to the new surface's origin; everything outside
  // the new surface is clipped.
  cairo_set_source_surface(cr, surface_, -x, -y);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return adoptSurface(s, scale_);
}

ImagePtr Image::scaledTo(Size points) const {
  // Points become pixels at this image's scale: 100 x 50 points at scale 2 give 200 x 100 pixels.
  // Sizes that round to zero, or are too large, give null.
  int w = static_cast<int>(points.width * scale_ + 0.5), h = static_cast<int>(points.height * scale_ + 0.5);
  if (!SizeOk(w, h)) return nullptr;
  cairo_surface_t* s = NewSurface(w, h);
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  // Both axes are scaled on their own, so the proportions change when the requested ones differ.
  cairo_scale(cr, static_cast<double>(w) / pixelWidth_, static_cast<double>(h) / pixelHeight_);
  cairo_set_source_surface(cr, surface_, 0, 0);
  // Without PAD the filter would mix transparent pixels from outside the picture into its edges.
  // It is set on the current source pattern, so it has to follow cairo_set_source_surface.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return adoptSurface(s, scale_);
}

Color Image::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return Color::clear();
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
  unsigned a = p >> 24;
  // Must come before the division by alpha below.
  if (a == 0) return Color::clear();
  // Undoes Premul with rounding, but not exactly: 200 at alpha 128 was stored as 100 and comes
  // back as (25500 + 64) / 128 = 199. The lower the alpha, the coarser the result.
  auto un = [a](unsigned c) { return (c * 255 + a / 2) / a; };
  return Color::rgb255(un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), a / 255.0);
}

// cairo hands over the encoded bytes in pieces and the callback appends them to out. The scale is
// not part of them, so a reader has to get it from an "@2x" name or an argument.
std::string Image::pngData() const {
  std::string out;
  cairo_surface_write_to_png_stream(
      surface_,
      [](void* closure, const unsigned char* data, unsigned int len) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), len);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

bool Image::writePng(const std::string& path) const {
  std::string bytes = pngData();
  if (bytes.empty()) return false;
  // The temporary file sits beside the target, so the rename stays within one file system and
  // whatever had the name remains until the new picture is complete.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream's last bytes reach the file only at the close: a full disk refuses them
    // there, and a cut picture must not take the name.
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  // Only a fully written file takes the final name. If the rename fails, the temporary file is
  // removed and the old target is left as it was.
  if (std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

}  // namespace qx::ui

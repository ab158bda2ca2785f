// Decoder registry and the PNG, JPEG, GIF and BMP decoders. Design note: the encoded bytes
// are read into memory once (bounded by kMaxEncodedBytes), so sniffing needs no rewinds and
// every decoder sees the exact end of its data. The libraries' error exits long-jump back
// here; only plain data lives across those jumps.
#include "engine/page/device/ImageDecoders.h"

#include "engine/page/device/SkTIFFImageDecoder.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

// Turns encoded image bytes into premultiplied 32-bit pixels. DecodeImage reads a stream into
// memory and passes the bytes to DecodeImageBytes, which picks one decoder by the leading bytes
// and runs it from a table. The PNG, JPEG, GIF and BMP decoders send their dimensions through
// StartBitmap before writing pixels, and a bounds-only call ends soon after that. TIFF is handed
// on to its own decoder class. Failure is reported as false, and DecodeImageBytes then empties the
// result, so a decoder may return early with a half-filled bitmap.
uint32_t PremultiplyARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  auto mul = [a](unsigned c) {
    // Rounded division by 255 without dividing by 255: c = 255 with a = 128 gives t = 32768, then
    // (32768 + 128) / 256 = 128.
    unsigned t = c * a + 128;
    return (t + t / 256) / 256;
  };
  if (a != 255) {
    r = mul(r);
    g = mul(g);
    b = mul(b);
  }
  return (a << 24) | (r << 16) | (g << 8) | b;
}

bool ImageSizeAllowed(int64_t width, int64_t height) {
  // The sides are tested before the product, so the multiplication cannot overflow. 16384 × 4096
  // is exactly 2^26 and passes; 16384 × 4097 does not.
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

uint32_t DecodedBitmap::At(int x, int y) const {
  // There is no range check: x and y must lie inside the bitmap, and a bounds-only result has no
  // pixels to read.
  size_t i = static_cast<size_t>(y) * width + x;
  if (bitsPerPixel == 8) return table[indexes[i]];
  return pixels[i];
}

namespace {

// Checks the size before anything is allocated. The pixels start at 0, which is fully transparent,
// and GIF relies on that wherever its frame draws nothing.
bool StartBitmap(DecodedBitmap& out, int64_t w, int64_t h, int format, bool boundsOnly) {
  if (!ImageSizeAllowed(w, h)) return false;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.format = format;
  out.bitsPerPixel = 32;
  if (!boundsOnly) out.pixels.assign(static_cast<size_t>(w * h), 0);
  return true;
}

// ---- PNG ----

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void PngRead(png_structp png, png_bytep out, size_t length) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  // pos never passes size, so the subtraction cannot wrap. png_error does not return, so the copy
  // below runs only when enough bytes remain.
  if (length > s->size - s->pos) png_error(png, "truncated");
  std::memcpy(out, s->data + s->pos, length);
  s->pos += length;
}
// libpng requires that an error handler never return; this one jumps to the setjmp in DecodePNG.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

bool DecodePNG(const uint8_t* data, size_t size, bool boundsOnly, DecodedBitmap& out) {
  PngSource src{data, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  // The jump target must be set before the first libpng call that can fail on the data. A missing
  // info struct shares the same cleanup, as libpng accepts a null one there.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, PngRead);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  bool ok = StartBitmap(out, w, h, kImagePNG, boundsOnly);
  if (ok && !boundsOnly) {
    // Together these bring each PNG colour type to four 8-bit channels: palettes, low-bit grey and
    // transparency chunks are expanded, 16-bit samples cut to 8, grey spread to three channels,
    // and an opaque alpha added where there is none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow the transformation calls, because the row size tested next has to describe the
    // converted rows, not the stored ones.
    png_read_update_info(png, info);
    // The row pointers are spaced 4 × w bytes apart in the pixel buffer, so a longer row would
    // write past its end.
    if (png_get_rowbytes(png, info) != 4ULL * w) png_error(png, "unexpected row size");
    rows.resize(h);
    auto* base = reinterpret_cast<uint8_t*>(out.pixels.data());
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = base + 4ULL * w * y;
    png_read_image(png, rows.data());
    // Runs only after the whole image is read: interlaced images visit rows several times, and
    // premultiplying between passes would scale some pixels twice.
    for (uint32_t& p : out.pixels) {
      auto* c = reinterpret_cast<uint8_t*>(&p);  // blue, green, red, alpha in memory
      if (c[3] != 255) p = PremultiplyARGB(c[3], c[2], c[1], c[0]);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

// ---- JPEG ----

struct JpegError {
  // Must stay first: libjpeg hands back only a pointer to mgr, and the handlers cast it to the
  // whole record.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  bool truncated;
};

void JpegExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void JpegMessage(j_common_ptr cinfo, int level) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  // A negative level is a warning. When the data runs out, libjpeg only warns and carries on with
  // a made-up end marker, so this flag is how DecodeJPEG learns that the picture is incomplete.
  if (level < 0 && e->mgr.msg_code == JWRN_JPEG_EOF) e->truncated = true;
}
void JpegOutput(j_common_ptr) {}

bool DecodeJPEG(const uint8_t* data, size_t size, bool boundsOnly, DecodedBitmap& out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  // Fills in the default handlers first, so the replacements must come after it. The default
  // error_exit would end the process.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegExit;
  err.mgr.emit_message = JpegMessage;
  err.mgr.output_message = JpegOutput;
  err.truncated = false;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    out = DecodedBitmap();
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  bool ok = StartBitmap(out, cinfo.image_width, cinfo.image_height, kImageJPEG, boundsOnly);
  if (ok && !boundsOnly) {
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // libjpeg converts YCCK to CMYK but neither of them to RGB, so those images are converted by
    // hand below. Both choices give four bytes a pixel, so one read loop serves them.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    // The output size is settled only by jpeg_start_decompress. Rows are written straight into the
    // pixel buffer, so they must match the size it was allocated for.
    if (cinfo.output_width != cinfo.image_width || cinfo.output_components != 4) {
      ok = false;
    } else {
      auto* base = reinterpret_cast<uint8_t*>(out.pixels.data());
      while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = base + 4ULL * out.width * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (err.truncated) break;
      }
      if (cmyk) {
        // Adobe writes CMYK inverted: each channel times K is the colour.
        for (uint32_t& p : out.pixels) {
          auto* c = reinterpret_cast<uint8_t*>(&p);
          unsigned k = c[3];
          // For example, 200 with K = 128 gives 200 × 128 / 255 = 100. The bytes are all read
          // before p is overwritten, since c points into p.
          unsigned r = c[0] * k / 255, g = c[1] * k / 255, b = c[2] * k / 255;
          p = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
      }
      // Finishing before all rows are read is itself a libjpeg error, so it is skipped after a
      // break. Finishing also reads on to the end marker and may set the flag, hence the result is
      // taken afterwards.
      if (!err.truncated) jpeg_finish_decompress(&cinfo);
      ok = !err.truncated;
    }
  }
  jpeg_destroy_decompress(&cinfo);
  if (!ok) out = DecodedBitmap();
  return ok;
}

// ---- GIF ----

struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  // Hands over what is left when fewer than n bytes remain; giflib takes a short count as a read
  // failure.
  size_t k = std::min<size_t>(static_cast<size_t>(std::max(n, 0)), s->size - s->pos);
  std::memcpy(out, s->data + s->pos, k);
  s->pos += k;
  return static_cast<int>(k);
}

// The first frame over a transparent screen; later frames are not read.
bool ReadFirstGifFrame(GifFileType* gif, bool boundsOnly, DecodedBitmap& out) {
  int64_t sw = gif->SWidth, sh = gif->SHeight;
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;  // no image at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return false;
      while (ext) {
        // The transparent index comes from a graphics control block ahead of the image, so it has
        // to be remembered until the image descriptor arrives. It stays -1, matching no pixel, if
        // none is given.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4) {
          GraphicsControlBlock gcb;
          if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
        }
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return false;
    const GifImageDesc& d = gif->Image;
    // A screen without a size takes the extent of the frame: left 10 and width 50 make it 60 wide.
    if (sw < 1 || sh < 1) {
      sw = d.Left + static_cast<int64_t>(d.Width);
      sh = d.Top + static_cast<int64_t>(d.Height);
    }
    // The frame has its own size, separate from the screen's, and the line buffer and row order
    // are allocated from it.
    if (!ImageSizeAllowed(d.Width, d.Height)) return false;
    if (!StartBitmap(out, sw, sh, kImageGIF, boundsOnly)) return false;
    if (boundsOnly) return true;
    // The frame's own colour map wins over the screen's. With neither, no pixel is drawn and the
    // image stays transparent.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    std::vector<int> order;
    // Interlaced rows are stored in four passes; for a height of 8 the order is 0, 4, 2, 6, 1, 3,
    // 5, 7.
    if (d.Interlace) {
      for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < d.Height; ++y) order.push_back(y);
    }
    for (int y : order) {
      // Rows outside the screen are still decoded, because the compressed data is one sequence and
      // skipping a row would shift those after it.
      if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) return false;
      int64_t ty = d.Top + static_cast<int64_t>(y);
      if (ty < 0 || ty >= sh) continue;
      for (int x = 0; x < d.Width; ++x) {
        int64_t tx = d.Left + static_cast<int64_t>(x);
        int v = line[x];
        if (tx < 0 || tx >= sw || v == transparent || !map || v >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[v];
        out.pixels[static_cast<size_t>(ty * sw + tx)] = PremultiplyARGB(255, c.Red, c.Green, c.Blue);
      }
    }
    return true;
  }
}

bool DecodeGIF(const uint8_t* data, size_t size, bool boundsOnly, DecodedBitmap& out) {
  GifSource src{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, GifRead, &error);
  if (!gif) return false;
  bool ok = ReadFirstGifFrame(gif, boundsOnly, out);
  DGifCloseFile(gif, &error);
  if (!ok) out = DecodedBitmap();
  return ok;
}

// ---- BMP ----

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Scales the field of v under mask to 0–255; a missing field answers fallback.
unsigned Field(uint32_t v, uint32_t mask, unsigned fallback) {
  if (!mask) return fallback;
  int shift = 0;
  while (!(mask & (1u << shift))) ++shift;
  // The largest value the field can hold. With mask 0x03E0 and v = 0x0200, shift is 5, max is 31
  // and the field is 16, giving 16 × 255 / 31 = 131.
  uint64_t max = mask >> shift;
  return static_cast<unsigned>(((v & mask) >> shift) * 255 / max);
}

bool DecodeBMP(const uint8_t* data, size_t size, bool boundsOnly, DecodedBitmap& out) {
  // The 14-byte file header plus the smallest info header, 12 bytes; the fixed reads of the short
  // form stay within this.
  if (size < 14 + 12) return false;
  uint32_t offset = Le32(data + 10);
  uint32_t hsize = Le32(data + 14);
  int64_t w, h;
  unsigned bits;
  uint32_t compression = 0, used = 0;
  bool core = hsize == 12;
  if (core) {
    w = Le16(data + 18);
    h = static_cast<int16_t>(Le16(data + 20));
    bits = Le16(data + 24);
  } else {
    // Ensures that the 40 header bytes read below are present. size is at least 26 here, so the
    // subtraction cannot wrap.
    if (hsize < 40 || hsize > size - 14) return false;
    w = static_cast<int32_t>(Le32(data + 18));
    h = static_cast<int32_t>(Le32(data + 22));
    bits = Le16(data + 28);
    compression = Le32(data + 30);
    used = Le32(data + 46);
  }
  // A negative height marks rows stored top first. h is 64-bit, so even the lowest 32-bit value
  // can be negated.
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (!StartBitmap(out, w, h, kImageBMP, boundsOnly)) return false;
  if (boundsOnly) return true;
  auto fail = [&out] {
    out = DecodedBitmap();
    return false;
  };
  if (compression != 0 && compression != 3) return fail();  // run-length codings not read
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return fail();
  if (compression == 3 && bits != 16 && bits != 32) return fail();
  size_t tableAt = 14 + hsize;
  uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
  if (compression == 3) {
    // Headers of 52 bytes or more hold the colour masks inside themselves; with shorter ones the
    // masks follow the header.
    size_t at = hsize >= 52 ? 14 + 40 : tableAt;
    if (at + 12 > size) return fail();
    rmask = Le32(data + at);
    gmask = Le32(data + at + 4);
    bmask = Le32(data + at + 8);
    if (hsize >= 56) amask = Le32(data + 14 + 52);
    if (hsize == 40) tableAt += 12;
  } else if (bits == 16) {
    rmask = 0x7C00, gmask = 0x03E0, bmask = 0x001F;
  }
  std::vector<uint32_t> palette;
  if (bits <= 8) {
    size_t most = size_t{1} << bits;
    size_t n = (used >= 1 && used <= most) ? used : most;
    size_t entry = core ? 3 : 4;
    // Limits the count to whole entries present in the file; a table starting past the end gives
    // 0.
    n = std::min(n, (size - std::min(size, tableAt)) / entry);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* c = data + tableAt + i * entry;
      palette.push_back(PremultiplyARGB(255, c[2], c[1], c[0]));
    }
    // Filled up with opaque black to the full 2^bits entries, so no pixel value can index past the
    // table.
    palette.resize(most, 0xFF000000u);
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 words, so 16 bytes.
  uint64_t rowBytes = 4 * ((static_cast<uint64_t>(bits) * w + 31) / 32);
  // Testing offset first keeps size - offset from wrapping. Once this passes, the loops below need
  // no further bounds checks on the rows.
  if (offset > size || rowBytes * h > size - offset) return fail();  // truncated
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = data + offset + rowBytes * y;
    uint32_t* dst = out.pixels.data() + (topDown ? y : h - 1 - y) * w;
    for (int64_t x = 0; x < w; ++x) {
      switch (bits) {
        case 1: case 2: case 4: case 8: {
          size_t bit = static_cast<size_t>(x) * bits;
          // The leftmost pixel sits in the highest bits. With 4 bits and x = 3, bit is 12, so byte
          // 1 is shifted by 0 and its low half is taken.
          unsigned v = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          dst[x] = palette[v];
          break;
        }
        case 16: {
          uint32_t v = Le16(row + 2 * x);
          dst[x] = PremultiplyARGB(Field(v, amask, 255), Field(v, rmask, 0), Field(v, gmask, 0),
                                   Field(v, bmask, 0));
          break;
        }
        case 24:
          dst[x] = PremultiplyARGB(255, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
          break;
        default: {
          uint32_t v = Le32(row + 4 * x);
          if (compression == 3) {
            dst[x] = PremultiplyARGB(Field(v, amask, 255), Field(v, rmask, 0), Field(v, gmask, 0),
                                     Field(v, bmask, 0));
          } else {
            dst[x] = 0xFF000000u | (v & 0xFFFFFF);
          }
        }
      }
    }
  }
  return true;
}

struct DecoderEntry {
  int format;
  bool (*decode)(const uint8_t*, size_t, bool, DecodedBitmap&);
};

bool DecodeTIFFEntry(const uint8_t* data, size_t size, bool boundsOnly, DecodedBitmap& out) {
  SkMemoryStream stream(data, size);
  SkTIFFImageDecoder decoder;
  return decoder.onDecode(&stream, &out, boundsOnly);
}

}  // namespace

// The length tests come first in each condition, so short or empty input is never read past its
// end.
int SniffImageFormat(const uint8_t* d, size_t n) {
  // The TIFF factory sits at the head of the list and looks at two bytes.
  if (n >= 2 && ((d[0] == 'I' && d[1] == 'I') || (d[0] == 'M' && d[1] == 'M'))) return kImageTIFF;
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return kImagePNG;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return kImageJPEG;
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
    return kImageGIF;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return kImageBMP;
  return kImageUnknown;
}

bool DecodeImageBytes(const uint8_t* data, size_t size, bool boundsOnly, DecodedBitmap& out) {
  static const DecoderEntry kDecoders[] = {
      {kImageTIFF, DecodeTIFFEntry}, {kImagePNG, DecodePNG}, {kImageJPEG, DecodeJPEG},
      {kImageGIF, DecodeGIF},        {kImageBMP, DecodeBMP},
  };
  out = DecodedBitmap();
  if (!data) return false;
  int format = SniffImageFormat(data, size);
  // Only the decoder for the sniffed format is tried; if it fails, no other gets a turn. An
  // unknown format matches no entry and falls through to false.
  for (const DecoderEntry& e : kDecoders) {
    if (e.format != format) continue;
    try {
      if (e.decode(data, size, boundsOnly, out)) return true;
    } catch (const std::bad_alloc&) {
      // Pixels within the ceilings may still not fit in memory: no image, no exception.
    }
    out = DecodedBitmap();
    return false;
  }
  return false;
}

bool DecodeImage(SkStreamBase& stream, bool boundsOnly, DecodedBitmap& out) {
  out = DecodedBitmap();
  std::vector<uint8_t> bytes;
  try {
    if (!stream.ReadAll(bytes, kMaxEncodedBytes) || bytes.empty()) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // bytes must outlive this call, since the decoders read from the buffer in place.
  return DecodeImageBytes(bytes.data(), bytes.size(), boundsOnly, out);
}

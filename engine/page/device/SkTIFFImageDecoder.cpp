// TIFF through libtiff's client interface over the adapter stream. Design note: the RGBA
// reader packs red in the lowest byte; 32-bit results are swapped into the device's
// blue-lowest layout. The grey index path lets the reader's own put routine fill a block
// buffer and keeps only the first channel of each pixel; it is taken only for top-left
// images, where the reader passes each block's true position and never touches the raster
// itself. The reader stops at the first damaged strip or tile: half an image is a failure.
#include "engine/page/device/SkTIFFImageDecoder.h"

#include <tiffio.h>

#include <mutex>
#include <vector>

namespace {

struct ClientData {
  SkStreamBase* stream;
  uint64_t pos;
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t n) {
  auto* c = static_cast<ClientData*>(h);
  if (n <= 0) return 0;
  size_t got = c->stream->read(buf, static_cast<size_t>(n));
  c->pos += got;
  return static_cast<tmsize_t>(got);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* c = static_cast<ClientData*>(h);
  uint64_t target;
  switch (whence) {
    case SEEK_SET: target = off; break;
    case SEEK_CUR: target = c->pos + off; break;
    case SEEK_END: {
      c->stream->rewind();
      c->pos = 0;
      target = c->stream->read(nullptr, 0) + off;
      break;
    }
    default: return static_cast<toff_t>(-1);
  }
  if (!c->stream->rewind()) return static_cast<toff_t>(-1);
  c->pos = 0;
  uint64_t skipped = target ? c->stream->read(nullptr, static_cast<size_t>(target)) : 0;
  c->pos = skipped;
  return skipped;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) {
  auto* c = static_cast<ClientData*>(h);
  uint64_t at = c->pos;
  c->stream->rewind();
  uint64_t length = c->stream->read(nullptr, 0);
  c->stream->rewind();
  c->pos = at ? c->stream->read(nullptr, static_cast<size_t>(at)) : 0;
  return length;
}
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

void Quiet(const char*, const char*, va_list) {}

struct GreyReader {
  TIFFRGBAImage img;  // first, so the reader's pointer leads back here
  tileContigRoutine own;
  uint8_t* index;
  uint32_t width;
  std::vector<uint32_t> work;
};

void PutContigIndex8(TIFFRGBAImage* img, uint32_t*, uint32_t x, uint32_t y, uint32_t w,
                     uint32_t h, int32_t fromskew, int32_t, unsigned char* pp) {
  auto* g = reinterpret_cast<GreyReader*>(img);
  size_t need = static_cast<size_t>(w) * h;
  if (g->work.size() < need) g->work.resize(need + (need + 4) / 4 + 4);
  g->own(img, g->work.data(), 0, 0, w, h, fromskew, 0, pp);
  for (uint32_t r = 0; r < h; ++r) {
    if (y + r >= img->height) break;
    uint8_t* dst = g->index + static_cast<size_t>(y + r) * g->width + x;
    const uint32_t* src = g->work.data() + static_cast<size_t>(r) * w;
    uint32_t n = x + w <= g->width ? w : g->width - x;
    for (uint32_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i]);
  }
}

}  // namespace

void UseSkiaTIFFImageDecoder() {}

bool SkTIFFImageDecoder::onDecode(SkStreamBase* stream, DecodedBitmap* bitmap, bool boundsOnly) {
  if (!stream || !bitmap) return false;
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    TIFFSetErrorHandler(Quiet);
    TIFFSetWarningHandler(Quiet);
  });
  if (!stream->rewind()) return false;
  ClientData client{stream, 0};
  TIFF* tif = TIFFClientOpen("r", "r", &client, TiffRead, TiffWrite, TiffSeek, TiffClose,
                             TiffSize, TiffMap, TiffUnmap);
  if (!tif) return false;
  DecodedBitmap& out = *bitmap;
  out = DecodedBitmap();
  uint32_t w = 0, h = 0;
  uint16_t samples = 1, sampleBits = 1;
  bool ok = TIFFSetDirectory(tif, 0) && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) &&
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) && ImageSizeAllowed(w, h) &&
            TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) &&
            TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &sampleBits) &&
            int64_t{samples} * sampleBits <= SkTIFFImageDecoder::kMaxBitsPerPixel;
  if (ok && boundsOnly) {
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.format = kImageTIFF;
    TIFFClose(tif);
    return true;
  }
  char message[1024];
  GreyReader reader{};
  if (ok) ok = TIFFRGBAImageOK(tif, message) && TIFFRGBAImageBegin(&reader.img, tif, 1, message);
  if (!ok) {
    TIFFClose(tif);
    out = DecodedBitmap();
    return false;
  }
  uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG, bitsPerSample = 1, orientation = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  bool grey = static_cast<int64_t>(w) * h > kIndexPathPixels &&
              (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
              planar == PLANARCONFIG_CONTIG && bitsPerSample <= 8 &&
              orientation == ORIENTATION_TOPLEFT && reader.img.isContig && reader.img.put.contig;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.format = kImageTIFF;
  reader.img.req_orientation = ORIENTATION_TOPLEFT;
  if (grey) {
    out.bitsPerPixel = 8;
    out.indexes.assign(static_cast<size_t>(w) * h, 0);
    out.table.resize(256);
    for (uint32_t i = 0; i < 256; ++i) out.table[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
    reader.own = reader.img.put.contig;
    reader.index = out.indexes.data();
    reader.width = w;
    reader.img.put.contig = PutContigIndex8;
    // The raster is never dereferenced on this path; one row keeps the pointer meaningful.
    std::vector<uint32_t> unused(w);
    ok = TIFFRGBAImageGet(&reader.img, unused.data(), w, h) != 0;
  } else {
    out.pixels.assign(static_cast<size_t>(w) * h, 0);
    ok = TIFFRGBAImageGet(&reader.img, out.pixels.data(), w, h) != 0;
    for (uint32_t& p : out.pixels) {
      uint32_t r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p), a = TIFFGetA(p);
      p = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  TIFFRGBAImageEnd(&reader.img);
  TIFFClose(tif);
  if (!ok) out = DecodedBitmap();
  return ok;
}

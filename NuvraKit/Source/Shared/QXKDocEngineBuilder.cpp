// Pixel buffers map onto cairo's RGB24 surfaces (blue, green, red, unused on little-endian),
// so images and backgrounds are made without converting pixels. Cairo leaves the unused byte
// as it likes; backgrounds set it to 0xFF so white stays every byte 0xFF.
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKBitMap.h"
#include "engine/base/DKCodeConvert.h"
#include "platform/ui/screen.h"

namespace {

// Prepares the sizes, device descriptor and background a page is rendered with, and turns finished
// pixel buffers into images or PNG tiles; text conversion and character classes stand beside that.
// ScreenScale is the one factor between points and pixels: the margin and page-size methods
// multiply by it and the image makers pass it on, and a scale of zero or less counts as 1. Callers
// work on a buffer of their own or on the one held by QXKBitMap, to which several methods only
// forward.
double ScreenScale() {
  double s = qx::ui::Screen::scale();
  return s > 0 ? s : 1;
}

// Cairo tells user data apart by the address of its key, so the contents do not matter but the
// object must stay in place.
const cairo_user_data_key_t kBufferKey = {};

void FreeBuffer(void* p) { delete[] static_cast<uint8_t*>(p); }

// With each side at most 32768, width * 4 is at most 131072, so the int strides given to cairo
// cannot overflow.
bool SaneSize(int width, int height) {
  return width > 0 && height > 0 && width <= (1 << 15) && height <= (1 << 15);
}

void OpaqueUnusedBytes(uint8_t* data, size_t size) {
  for (size_t i = 3; i < size; i += 4) data[i] = 0xFF;
}

}  // namespace

qx::ui::ImagePtr QXKDocEngineBuilder::createImageByARGBData(PixelBuffer data, int width,
                                                            int height) {
  if (!data || !SaneSize(width, height)) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(data.get(), CAIRO_FORMAT_RGB24, width,
                                                           height, width * 4);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Ownership moves in two steps: the surface gets the buffer and its free function first, and
  // only then does data let go. Releasing earlier would leak the buffer if this call failed; not
  // releasing would free it twice.
  if (cairo_surface_set_user_data(s, &kBufferKey, data.get(), FreeBuffer) !=
      CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  data.release();  // the surface frees it now
  return qx::ui::Image::adoptSurface(s, ScreenScale());
}

qx::ui::ImagePtr QXKDocEngineBuilder::createImageByARGBDataWithContext(const uint8_t* data,
                                                                       int width, int height) {
  if (!data || !SaneSize(width, height)) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Cairo asks for a flush before its pixels are touched directly and mark_dirty afterwards, or it
  // may rely on stale knowledge of the surface.
  cairo_surface_flush(s);
  uint8_t* dst = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + static_cast<size_t>(y) * stride, data + static_cast<size_t>(y) * width * 4,
                static_cast<size_t>(width) * 4);
  cairo_surface_mark_dirty(s);
  return qx::ui::Image::adoptSurface(s, ScreenScale());
}

qx::ui::ImagePtr QXKDocEngineBuilder::generateBMPDatafromBytes(PixelBuffer data, int, int,
                                                               int width, int height) {
  return createImageByARGBData(std::move(data), width, height);
}

__DK_BOX QXKDocEngineBuilder::getBoxIntersect(const __DK_BOX& a, const __DK_BOX& b) {
  __DK_BOX out;
  // Touching edges count as meeting: x ranges 0 to 10 and 10 to 20 give x0 = x1 = 10, a box
  // without width. Both boxes need x0 <= x1 and y0 <= y1.
  if (a.x0 <= b.x1 && b.x0 <= a.x1 && b.y1 >= a.y0 && b.y0 <= a.y1) {
    out.x0 = std::max(a.x0, b.x0);
    out.y0 = std::max(a.y0, b.y0);
    out.x1 = std::min(a.x1, b.x1);
    out.y1 = std::min(a.y1, b.y1);
  }
  return out;
}

void QXKDocEngineBuilder::setBaseDevOption(__DK_BITMAPBUFFER_DEV* dev, int dpi, int width,
                                           int height, uint8_t* imageData) {
  if (!dev) return;
  dev->lWidth = width;
  dev->lHeight = height;
  dev->nPixelFormat = 1;
  dev->lStride = width * 4;
  dev->nDPI = dpi;
  // Since null keeps the earlier pbyData, a caller that changes the size this way must make sure
  // the old pixels still cover it.
  if (imageData) dev->pbyData = imageData;
}

void QXKDocEngineBuilder::setBaseDevOption(__DK_BITMAPBUFFER_DEV* dev, int width, int height,
                                           uint8_t* imageData) {
  setBaseDevOption(dev, QXKSettingData::sharedSetting()->appDPI, width, height, imageData);
}

void QXKDocEngineBuilder::setBaseDevOption(__DK_BITMAPBUFFER_DEV* dev, int width, int height,
                                           bool withImage) {
  setBaseDevOption(dev, width, height, withImage ? QXKBitMap::getBitMapBytes() : nullptr);
}

void QXKDocEngineBuilder::getRenderOffset(__DK_POS* offset) {
  if (!offset) return;
  auto settings = QXKSettingData::sharedSetting();
  double s = ScreenScale();
  offset->x = settings->nMarginX * s;
  offset->y = settings->nMarginY * s;
}

void QXKDocEngineBuilder::getRenderPageSize(qx::ui::Size size, __DK_BOX* paint, int* width,
                                            int* height, int bookType) {
  auto settings = QXKSettingData::sharedSetting();
  double s = ScreenScale();
  double mx = settings->nMarginX, my = settings->nMarginY;
  if (width) *width = static_cast<int>(std::floor(size.width * s));
  if (height) *height = static_cast<int>(std::floor(size.height * s));
  if (!paint) return;
  // With a width of 320 points, margin 10 and scale 2, the page is 640 pixels wide and x0 is 20.
  // Type 3 gets x1 = 660, so x1 - x0 is the full 640; the others get 620, which leaves a margin on
  // both sides. The page size is floored to whole pixels, while the box keeps its fractions.
  paint->x0 = mx * s;
  paint->y0 = my * s;
  if (bookType == 3) {
    paint->x1 = (size.width + mx) * s;
    paint->y1 = (size.height + my) * s;
  } else {
    paint->x1 = (size.width - mx) * s;
    paint->y1 = (size.height - my) * s;
  }
}

void QXKDocEngineBuilder::setEnvironmentBackgroundImageData(
    uint8_t* data, int width, int height, size_t size, const std::optional<qx::ui::Color>& color,
    const qx::ui::ImagePtr& image, bool stretch) {
  if (!data) return;
  if (!color && !image) {
    std::memset(data, 0xFF, size);
    return;
  }
  // Painting writes width * height * 4 bytes, so a smaller buffer is left untouched instead of
  // being overrun.
  if (!SaneSize(width, height) || size < static_cast<size_t>(width) * height * 4) return;
  cairo_surface_t* s = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, width,
                                                           height, width * 4);
  cairo_t* cr = cairo_create(s);
  if (color) {
    cairo_set_source_rgb(cr, color->r(), color->g(), color->b());
    cairo_paint(cr);
  } else if (cairo_surface_t* src = image->cairoSurface()) {
    double iw = image->pixelWidth(), ih = image->pixelHeight();
    if (iw > 0 && ih > 0) {
      cairo_pattern_t* p = cairo_pattern_create_for_surface(src);
      cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
      if (stretch) {
        cairo_matrix_t m;
        // A pattern matrix maps destination to source, the reverse of a drawing scale: an image
        // 100 wide on a buffer 400 wide needs 0.25, so destination x 200 samples source x 50.
        cairo_matrix_init_scale(&m, iw / width, ih / height);
        cairo_pattern_set_matrix(p, &m);
      } else {
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
      }
      cairo_set_source(cr, p);
      cairo_paint(cr);
      cairo_pattern_destroy(p);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  // Comes last, because painting may change these bytes and cairo must be done with the buffer
  // before it is written directly.
  OpaqueUnusedBytes(data, static_cast<size_t>(width) * height * 4);
}

void QXKDocEngineBuilder::setEnvironmentBackgroundWidth(int width, int height, size_t size,
                                                        const std::optional<qx::ui::Color>& color,
                                                        const qx::ui::ImagePtr& image,
                                                        bool stretch) {
  QXKBitMap* map = QXKBitMap::sharedBitMap();
  // The smaller size keeps writes inside the shared buffer. If that is below width * height * 4, a
  // colour or image is not painted at all, while white still fills what fits.
  setEnvironmentBackgroundImageData(map->mapBytes(), width, height,
                                    std::min(size, map->imageSize()), color, image, stretch);
}

bool QXKDocEngineBuilder::saveTilesOfSize(qx::ui::Size tile, const uint8_t* data,
                                          qx::ui::Size imageSize, const std::string& directory,
                                          const std::string& prefix) {
  int tw = static_cast<int>(tile.width), th = static_cast<int>(tile.height);
  int iw = static_cast<int>(imageSize.width), ih = static_cast<int>(imageSize.height);
  if (!data || tw <= 0 || th <= 0 || !SaneSize(iw, ih) || directory.empty()) return false;
  if (prefix.find('/') != std::string::npos || prefix == "." || prefix == "..") return false;
  // Rounds up so that a partial tile gets its own file: 1000 pixels at 256 give 1255 / 256 = 4
  // columns, the last one 1000 - 768 = 232 wide.
  int columns = (iw + tw - 1) / tw, rows = (ih + th - 1) / th;
  bool ok = true;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      int x = col * tw, y = row * th;
      int w = std::min(tw, iw - x), h = std::min(th, ih - y);
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
      cairo_surface_flush(s);
      uint8_t* dst = cairo_image_surface_get_data(s);
      int stride = cairo_image_surface_get_stride(s);
      // A surface that could not be made has null data; its copy is skipped and the tile counts as
      // failed, but the remaining tiles are still tried.
      for (int r = 0; r < h && dst; ++r)
        std::memcpy(dst + static_cast<size_t>(r) * stride,
                    data + (static_cast<size_t>(y + r) * iw + x) * 4, static_cast<size_t>(w) * 4);
      cairo_surface_mark_dirty(s);
      std::string path = directory + "/" + prefix + "_" + std::to_string(row) + "_" +
                         std::to_string(col) + ".png";
      if (!dst || cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) ok = false;
      cairo_surface_destroy(s);
    }
  }
  return ok;
}

wchar_t* QXKDocEngineBuilder::NSStringToWCharArray(const std::optional<std::string>& text) {
  if (!text || text->empty()) return nullptr;
  const auto* p = reinterpret_cast<const unsigned char*>(text->data());
  size_t n = text->size();
  // Each code point takes at least one byte of the text, so n units and the terminator are enough.
  auto* out = new wchar_t[n + 1];
  size_t o = 0;
  for (size_t i = 0; i < n;) {
    unsigned char b = p[i];
    // Defaults for a malformed byte: it alone becomes U+FFFD and decoding resumes at the next
    // byte, so valid text after it is kept.
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else {
      // Bytes 0x80 to 0xC1 get 0, being continuation bytes or leads of overlong forms. Bytes from
      // 0xF5 up land in the 3-byte case and are turned away by the next check, which also catches
      // a sequence cut off by the end of the text.
      size_t need = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
      if (need && b < 0xF5 && i + need <= n) {
        // Keeps the lead byte's payload; each continuation byte adds six bits. C3 A9 gives 0x03,
        // then (0x03 << 6) | 0x29 = 0xE9.
        uint32_t v = need == 2 ? b & 0x1F : need == 3 ? b & 0x0F : b & 0x07;
        bool good = true;
        for (size_t k = 1; k < need; ++k) {
          if ((p[i + k] & 0xC0) != 0x80) { good = false; break; }
          v = (v << 6) | (p[i + k] & 0x3F);
        }
        // Refuses values a shorter sequence could hold: E0 80 80 decodes to 0 and so becomes three
        // U+FFFD, not an early terminator.
        bool shortest = (need == 2 && v >= 0x80) || (need == 3 && v >= 0x800) ||
                        (need == 4 && v >= 0x10000);
        if (good && shortest && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          cp = v;
          len = need;
        }
      }
    }
    out[o++] = static_cast<wchar_t>(cp);
    i += len;
  }
  out[o] = 0;
  return out;
}

std::optional<std::string> QXKDocEngineBuilder::WCharArrayToNSString(const wchar_t* text) {
  if (!text) return std::nullopt;
  std::string out;
  for (const wchar_t* w = text; *w; ++w) {
    uint32_t c = static_cast<uint32_t>(*w);
    // Reading w[1] stays inside the string, because *w is not zero and the terminator follows at
    // the latest. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && w[1] >= 0xDC00 && w[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(w[1]) - 0xDC00);
      ++w;
    } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      c = 0xFFFD;
    }
    DKAppendUTF8(out, static_cast<uint32_t>(c));
  }
  return out;
}

void QXKDocEngineBuilder::deleteWChar(wchar_t* text) { delete[] text; }

bool QXKDocEngineBuilder::isAlphaOrNumber(uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool QXKDocEngineBuilder::isPunct(uint32_t c) {
  if ((c >= 32 && c <= 47) || (c >= 58 && c <= 64)) return true;
  // This range is settled here without the list: whatever is not a letter counts, including 215
  // and 247, the multiplication and division signs between the letter runs.
  if (c >= 128 && c <= 254) {
    // Latin-1 letters join words: ª µ º and À..Ö, Ø..ö, ø..þ.
    bool letter = c == 170 || c == 181 || c == 186 || (c >= 192 && c <= 214) ||
                  (c >= 216 && c <= 246) || (c >= 248);
    return !letter;
  }
  // Must stay in ascending order, because binary_search can miss entries in an unsorted list.
  static const uint32_t kList[] = {
      9,     32,    164,   167,   168,   169,   174,   176,   711,   713,   8212,  8214,  8216,
      8217,  8220,  8221,  8230,  8240,  8242,  8243,  8251,  8451,  8592,  8593,  8594,  8595,
      8758,  9312,  9313,  9314,  9315,  9316,  9317,  9318,  9319,  9320,  9321,  9632,  9633,
      9650,  9651,  9670,  9671,  9675,  9678,  9679,  9733,  9734,  12288, 12289, 12290, 12291,
      12296, 12297, 12298, 12299, 12300, 12301, 12302, 12303, 12304, 12305, 12307, 12308, 12309,
      12310, 12311, 65089, 65090, 65091, 65092, 65103, 65281, 65282, 65283, 65284, 65285, 65286,
      65287, 65288, 65289, 65292, 65294, 65306, 65307, 65311, 65312, 65339, 65340, 65341, 65342,
      65343, 65344, 65371, 65372, 65373, 65374, 65504, 65505, 65509};
  return std::binary_search(std::begin(kList), std::end(kList), c);
}

bool QXKDocEngineBuilder::isSpecial(uint32_t c) { return c == 9 || c == 32; }

std::optional<std::string> QXKDocEngineBuilder::getFileNameByExt(
    const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  size_t slash = path->rfind('/');
  // The extension stays: "a/b.txt" gives "b.txt", and a path ending in a slash gives an empty
  // text.
  return slash == std::string::npos ? *path : path->substr(slash + 1);
}

uint8_t* QXKDocEngineBuilder::getPageImageByte() { return QXKBitMap::getBitMapBytes(); }
void QXKDocEngineBuilder::erasePageImage() { QXKBitMap::eraseMap(); }
void QXKDocEngineBuilder::reSizeMap(qx::ui::Size size) { QXKBitMap::reSizeMap(size); }

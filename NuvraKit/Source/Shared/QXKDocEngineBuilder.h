// QXKDocEngineBuilder: what every engine and strategy uses to turn a render request into
// pixels: page size and paint box in device pixels, the bitmap device descriptor, background
// filling, images and tiles from pixel buffers, box intersection, wide strings and the
// character classes that end words.
//
// Pixel buffers are 4 bytes a pixel, rows of width x 4, blue, green, red, ignored; white is
// every byte 0xFF.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "NuvraKit/Source/Shared/QXKEngineRecords.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

class QXKDocEngineBuilder {
 public:
  /// A buffer of new[]-allocated bytes as the builder's image functions take them over.
  using PixelBuffer = std::unique_ptr<uint8_t[]>;

  /// An image over the buffer itself, at the screen's scale; the buffer goes with the image.
  /// Null (and the buffer freed) for a size of 0 or less.
  static qx::ui::ImagePtr createImageByARGBData(PixelBuffer data, int width, int height);
  /// An image copied from the caller's buffer, which stays the caller's. Null when it cannot
  /// be made.
  static qx::ui::ImagePtr createImageByARGBDataWithContext(const uint8_t* data, int width,
                                                           int height);
  /// As createImageByARGBData (x and y are not used).
  static qx::ui::ImagePtr generateBMPDatafromBytes(PixelBuffer data, int x, int y, int width,
                                                   int height);

  /// The overlap of two boxes, or the all-zero box when they do not meet.
  static __DK_BOX getBoxIntersect(const __DK_BOX& a, const __DK_BOX& b);

  /// Width, height, format 1, width x 4 bytes a row, the DPI, and the pixels when given
  /// (otherwise the pointer is left as it was).
  static void setBaseDevOption(__DK_BITMAPBUFFER_DEV* dev, int dpi, int width, int height,
                               uint8_t* imageData);
  /// With the settings' appDPI.
  static void setBaseDevOption(__DK_BITMAPBUFFER_DEV* dev, int width, int height,
                               uint8_t* imageData);
  /// With the shared buffer as the pixels when `withImage`.
  static void setBaseDevOption(__DK_BITMAPBUFFER_DEV* dev, int width, int height,
                               bool withImage);

  /// The page margins in pixels.
  static void getRenderOffset(__DK_POS* offset);
  /// A page of `size` points in pixels, and the box text is laid into. Book type 3 (EPUB)
  /// takes its page width from x1 - x0 and its margins from x0, so its box runs past the page.
  static void getRenderPageSize(qx::ui::Size size, __DK_BOX* paint, int* width, int* height,
                                int bookType);

  /// Fills `size` bytes of the buffer: white without colour or image, else the colour, else
  /// the image stretched over the buffer or repeated.
  static void setEnvironmentBackgroundImageData(uint8_t* data, int width, int height,
                                                size_t size,
                                                const std::optional<qx::ui::Color>& color,
                                                const qx::ui::ImagePtr& image, bool stretch);
  /// The same on the shared buffer.
  static void setEnvironmentBackgroundWidth(int width, int height, size_t size,
                                            const std::optional<qx::ui::Color>& color,
                                            const qx::ui::ImagePtr& image, bool stretch);

  /// Writes the image as PNG tiles "<prefix>_<row>_<column>.png" into `directory` (rows and
  /// columns from 0; the last ones narrower). The prefix must be a plain file-name part.
  /// False when nothing or not everything could be written.
  static bool saveTilesOfSize(qx::ui::Size tile, const uint8_t* data, qx::ui::Size imageSize,
                              const std::string& directory, const std::string& prefix);

  /// UTF-8 to a new zero-terminated UTF-32 string, one unit per code point (malformed bytes
  /// become U+FFFD); null for none or an empty text. Free with deleteWChar.
  static wchar_t* NSStringToWCharArray(const std::optional<std::string>& text);
  /// A zero-terminated UTF-32 string to UTF-8, code point by code point (a surrogate pair
  /// from a 16-bit source is joined, anything else invalid becomes U+FFFD); none for null.
  static std::optional<std::string> WCharArrayToNSString(const wchar_t* text);
  /// WCharArrayToNSString of a value; empty for an empty text.
  static std::string utf8String(const std::wstring& text) {
    return WCharArrayToNSString(text.c_str()).value_or(std::string());
  }
  static void deleteWChar(wchar_t* text);

  static bool isAlphaOrNumber(uint32_t c);
  /// Characters that end a word: ASCII punctuation and space, Latin-1 punctuation and
  /// symbols (never its letters), and the kit's list of wide punctuation.
  static bool isPunct(uint32_t c);
  static bool isSpecial(uint32_t c);

  /// The text after the last "/", or the whole text; none for none.
  static std::optional<std::string> getFileNameByExt(const std::optional<std::string>& path);

  static uint8_t* getPageImageByte();
  static void erasePageImage();
  static void reSizeMap(qx::ui::Size size);
};

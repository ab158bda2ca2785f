// The image decoder registry: PNG, JPEG and GIF over their libraries, BMP read here, and
// TIFF over libtiff at the head of the list. Formats are recognised by content. Every
// decoder checks the size against the ceilings before it allocates and refuses truncated
// or corrupt data rather than answer part of an image.
#pragma once
#include "engine/page/device/DeviceStreams.h"

#include <cstdint>
#include <vector>

// Ceilings on what a book may ask a decoder to allocate.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;
// Largest encoded image read into memory.
constexpr size_t kMaxEncodedBytes = size_t{256} << 20;

enum DeviceImageFormat : int {
  kImageUnknown = 0,
  kImageBMP = 1,
  kImageGIF = 2,
  kImageJPEG = 4,
  kImagePNG = 5,
  kImageTIFF = 6,
};

/// A decoded bitmap: 32-bit premultiplied words (alpha·2^24 + red·2^16 + green·2^8 + blue),
/// or 8-bit indexes into a table of such words.
struct DecodedBitmap {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;  // 32 or 8
  int format = kImageUnknown;
  std::vector<uint32_t> pixels;  // width × height, rows top-down (32 bits)
  std::vector<uint8_t> indexes;  // width × height (8 bits)
  std::vector<uint32_t> table;   // 256 entries (8 bits)

  /// The pixel at (x, y) as a 32-bit premultiplied word.
  uint32_t At(int x, int y) const;
};

/// Whether width × height is within the ceilings.
bool ImageSizeAllowed(int64_t width, int64_t height);

/// Decodes the whole stream; boundsOnly fills only the size and the format. False for an
/// unknown format, an image above the ceilings, or damaged data (out is then empty).
bool DecodeImage(SkStreamBase& stream, bool boundsOnly, DecodedBitmap& out);
/// The same over bytes in memory.
bool DecodeImageBytes(const uint8_t* data, size_t size, bool boundsOnly, DecodedBitmap& out);

/// The decoder the registry would pick for these leading bytes, kImageUnknown for none.
int SniffImageFormat(const uint8_t* data, size_t size);

/// Links the TIFF decoder in; it has no other effect.
void UseSkiaTIFFImageDecoder();

/// Packs non-premultiplied channels into a premultiplied word (rounded).
uint32_t PremultiplyARGB(unsigned a, unsigned r, unsigned g, unsigned b);

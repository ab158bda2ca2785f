// TIFF decoding over libtiff's RGBA reader. Large grey images become 8-bit index bitmaps
// with a grey table, a quarter of the memory of 32-bit pixels.
#pragma once
#include "engine/page/device/ImageDecoders.h"

class SkTIFFImageDecoder {
 public:
  /// Grey images above this many pixels take the index path.
  static constexpr int64_t kIndexPathPixels = 4096;
  /// Four 32-bit samples: all the RGBA reader shows. Wider pixels (a tiny file may claim
  /// thousands of samples) only make libtiff's strip buffers and their decoding huge.
  static constexpr int64_t kMaxBitsPerPixel = 128;

  /// False without a stream or bitmap, for a file libtiff refuses, or above the ceilings
  /// (pixels, bits per pixel); libtiff's messages are dropped.
  bool onDecode(SkStreamBase* stream, DecodedBitmap* bitmap, bool boundsOnly);
  int getFormat() const { return kImageTIFF; }
};

// Image files as outside bytes: the decoder registry either answers a whole bitmap of the
// size it reported (within the ceilings) or nothing; a decoded image then takes an alpha
// array cut from the same bytes as a mask, the way a page's image unit uses both.
#include "engine/page/device/CCPKSkiaOutputImage.h"
#include "engine/page/device/DeviceStreams.h"
#include "engine/page/device/ImageDecoders.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodedBitmap bounds;
  bool sized = DecodeImageBytes(data, size, true, bounds);
  if (sized && !ImageSizeAllowed(bounds.width, bounds.height)) __builtin_trap();
  // Keep each input fast: the ceilings allow far larger images than a fuzzer needs.
  if (sized && static_cast<int64_t>(bounds.width) * bounds.height > (1 << 22)) return 0;
  SkMemoryStream stream(data, size);
  DecodedBitmap full;
  bool decoded = DecodeImage(stream, false, full);
  if (!decoded) {
    if (!full.pixels.empty() || !full.indexes.empty()) __builtin_trap();
    return 0;
  }
  if (!sized || full.width != bounds.width || full.height != bounds.height) __builtin_trap();
  size_t n = static_cast<size_t>(full.width) * full.height;
  if ((full.bitsPerPixel == 8 ? full.indexes.size() : full.pixels.size()) != n) __builtin_trap();
  CCPKSkiaOutputImage image(full.width, full.height);
  if (!image.Adopt(full)) __builtin_trap();
  // The first bytes choose an alpha array over the rest.
  if (size < 4) return 0;
  __DK_ALPHAARRAY alpha;
  alpha.width = 1 + data[0] % 64;
  alpha.height = 1 + data[1] % 64;
  const int kBits[] = {1, 2, 3, 4, 8, 16, 32};
  alpha.bitsPerSample = kBits[data[2] % 7];
  alpha.data = data + 4;
  alpha.length = static_cast<int32_t>(size - 4);
  __DKDRAWMSKPARAM mask;
  mask.kind = DK_MASK_BYALPHAARRAY;
  mask.alphaArray = &alpha;
  image.AddMask(mask);
  return 0;
}

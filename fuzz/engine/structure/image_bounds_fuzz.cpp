// Image headers from book bytes through the EPUB helper's size query: whatever the bytes, the
// answer is either no size or the size the device's bounds-only decoders read from the same
// bytes, inside the device's ceilings, and the stream is left readable.
#include "engine/base/CEosMemoryStream.h"
#include "engine/page/device/ImageDecoders.h"
#include "engine/structure/CXEKEPubHelper.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The stream wants a buffer it could write to; the fuzzer's is read-only.
  std::vector<unsigned char> bytes(data, data + size);
  unsigned char empty = 0;
  unsigned char* buffer = bytes.empty() ? &empty : bytes.data();
  CEosMemoryStream stream(buffer, static_cast<long long>(bytes.size()),
                          static_cast<long long>(bytes.size()));
  if (stream.Open(DK_OPENMODE_READ) != 0) __builtin_trap();
  CXEKEPubHelper helper(nullptr);
  unsigned width = 7, height = 9;
  const long rc = helper.GetImageBounds(&stream, width, height);
  DecodedBitmap bounds;
  const bool sized = DecodeImageBytes(data, size, true, bounds);
  if (rc == 0) {
    if (!sized || !ImageSizeAllowed(width, height)) __builtin_trap();
    if (width != static_cast<unsigned>(bounds.width) ||
        height != static_cast<unsigned>(bounds.height))
      __builtin_trap();
  } else if (rc != 1 || width != 7 || height != 9) {
    __builtin_trap();  // a refusal leaves the caller's values alone
  }
  stream.Close();
  return 0;
}

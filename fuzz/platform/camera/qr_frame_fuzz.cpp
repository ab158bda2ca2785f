// Picture bytes through the camera's frame path: PNG decoded to grey, then zbar's scanner.
// A refused picture leaves no frame behind; an accepted one has exactly its pixels.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/camera/qrdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qx::camera::Frame frame;
  std::string error;
  if (!qx::camera::DecodePngFrame(data, size, frame, &error)) {
    if (!frame.grey.empty() || error.empty()) __builtin_trap();
    return 0;
  }
  if (frame.width <= 0 || frame.height <= 0 || frame.width > qx::camera::kMaxFrameSide ||
      frame.height > qx::camera::kMaxFrameSide ||
      frame.grey.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height))
    __builtin_trap();
  if (static_cast<size_t>(frame.width) * frame.height > 4u << 20) return 0;  // keep inputs fast
  // A scanner of its own per input: one kept across inputs grows its buffers with the largest
  // frame seen, which libFuzzer cannot tell from a leak and stops looking for leaks.
  qx::camera::QRDecoder decoder;
  for (const std::string& text : decoder.Decode(frame)) (void)text.size();
  return 0;
}

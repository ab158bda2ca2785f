// devdraw scripts as outside bytes: every script either plays to a whole picture or fails
// with "line N: reason" and no picture. Drives the output device through every command on
// the way (paths, pens, dashes, clips, nested images, image output).
#include "tools/devdraw/DevDrawScript.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  devdraw::Limits limits;  // small pages, numbers near them, no hair-thin dashes: fast inputs
  limits.maxSide = 256;
  limits.maxPixels = 1 << 18;
  limits.maxCoordinate = 4096;
  limits.minDash = 0.5;
  devdraw::Picture pic;
  std::string error;
  bool ok = devdraw::Play(std::string(reinterpret_cast<const char*>(data), size), pic, error, limits);
  if (ok) {
    if (!error.empty()) __builtin_trap();
    if (pic.width < 1 || pic.height < 1 ||
        pic.pixels.size() != static_cast<size_t>(pic.width) * pic.height) {
      __builtin_trap();
    }
  } else if (error.compare(0, 5, "line ") != 0) {
    __builtin_trap();
  }
  return 0;
}

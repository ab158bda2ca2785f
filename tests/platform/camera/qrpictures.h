// QR pictures for tests, made by make_qr.sh (qrencode and ffmpeg) with fixed arguments.
#pragma once
#include <string>

#include "tests/support/testenv.h"

namespace qrpictures {

using qx::test::ShellQuote;

/// Writes the code of `text` to `out` (SIDE pixels, turned by DEGREES, NOISE 0-100).
inline bool Make(const std::string& out, const std::string& text, int side = 240, int degrees = 0, int noise = 0,
                 int seed = 1) {
  const std::string cmd = ShellQuote(qx::test::SourceDir() + "/tests/platform/camera/make_qr.sh") + " " + ShellQuote(out) +
                          " " + ShellQuote(text) + " " + std::to_string(side) + " " + std::to_string(degrees) + " " +
                          std::to_string(noise) + " " + std::to_string(seed);
  return qx::test::RunCommand(cmd, nullptr) == 0;
}

}  // namespace qrpictures

// JPEG encoding of an Image over libjpeg, for pictures a user attaches to an upload.
#pragma once
#include <string>

#include "platform/ui/image.h"

namespace qx::ui {

/// Baseline JPEG of the image's pixels; quality 0..1 as the phone's encoder takes it (0.8 is
/// libjpeg's 80). Transparent pixels are laid over white, as JPEG has no alpha. Empty on failure.
std::string JpegData(const Image& image, double quality);

}  // namespace qx::ui

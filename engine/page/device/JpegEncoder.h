// The engine's own JPEG encoder over libjpeg: page regions turned into pictures for exported
// HTML. Like the decoders beside it, libjpeg's error exits long-jump back into the encoder
// and never leave it.
#pragma once
#include <cstdint>

/// Compresses rows of 8-bit red, green and blue (width × 3 bytes a row, top-down) into one
/// baseline JPEG of the given quality (clamped to 1..100). True with the stream in out,
/// allocated with the C library's malloc (the caller frees it with free), and its length in
/// size; false with out null and size 0 for a size outside ImageSizeAllowed or
/// when libjpeg fails.
bool EncodeJpegRGB(const uint8_t* rgb, int width, int height, int quality, unsigned char*& out,
                   unsigned long& size);

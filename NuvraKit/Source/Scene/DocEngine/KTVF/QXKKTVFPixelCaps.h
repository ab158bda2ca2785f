// The kit's one cap on a render's bitmap (the PDF engine's pixel limits, set with
// DPKSetPixelLimits), for the KTVF pages, whose engine headers cannot sit beside the PDF one.
#pragma once
#include <cstdint>

/// Whether a bitmap of width x height lies within the caps (multiplication checked).
bool QXKKTVFPixelsAllowed(int64_t width, int64_t height);

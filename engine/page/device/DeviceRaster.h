// Whole-pixel coverage of paths as cairo regions: a pixel is in when its centre is inside
// the path by its fill rule, as a fill without anti-aliasing shows it.
#pragma once
#include "engine/page/device/CDevicePath.h"

#include <cairo.h>

/// Coverage of the path inside area (never null; empty for an empty path or area).
cairo_region_t* RasterizePath(const CDevicePath& path, const cairo_rectangle_int_t& area);
/// Whether the pixel (x, y) is covered (a path with an infinite or NaN point covers none).
bool PathCoversPixel(const CDevicePath& path, int x, int y);
/// The smallest pixel rectangle holding the path's points, limited to what cairo's fixed
/// point can address; false for an empty path.
bool PathPixelBounds(const CDevicePath& path, cairo_rectangle_int_t& out);
/// Half away from zero, clamped to the 32-bit range (NaN gives 0).
int RoundHalfAway(double v);

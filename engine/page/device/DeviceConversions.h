// Conversions between the engine's geometry records and the drawing library's: matrices to
// cairo matrices, boxes to float rectangles, path points back to engine points.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/page/device/CDevicePath.h"

#include <cairo.h>

struct DevRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

/// The 3 x 3 matrix with rows (a, c, e), (b, d, f), (0, 0, 1).
inline void DK_MATRIX2SkMatrix(const __DK_MATRIX& m, cairo_matrix_t& out) {
  cairo_matrix_init(&out, m.a, m.b, m.c, m.d, m.e, m.f);
}

inline void DK_BOX2SkRect(const __DK_BOX& box, DevRect& out) {
  out = {static_cast<float>(box.x0), static_cast<float>(box.y0), static_cast<float>(box.x1),
         static_cast<float>(box.y1)};
}

inline __DK_POS SkPoint2DK_POS(const DevPoint& p) { return {p.x, p.y}; }

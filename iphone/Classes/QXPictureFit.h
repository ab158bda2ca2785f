// The picture sizes the Q&A rows and the picture viewer lay out, apart from any view so the
// same rules serve the cells, the viewer and the fuzzer of picture bytes.
#pragma once
#include <algorithm>

#include "platform/ui/geometry.h"

namespace qx_fit {

/// A row's picture: at most 220 wide (the larger ratio wins), then at least 75 high once it
/// has any height.
inline qx::ui::Size RowPicture(qx::ui::Size p) {
  constexpr double kW = 220, kH = 75;
  double w = p.width, h = p.height;
  if (w > kW || h > kH) {
    const double rw = w / kW, rh = h / kH;
    if (rw >= rh) {
      w = kW;
      h = h / rw;
    } else {
      h = kH;
      w = w / rh;
    }
  }
  if (h > 0 && h < kH) h = kH;
  return qx::ui::Size(w, h);
}

/// The viewer's zoom bounds for a picture in an area: it opens fitted and may grow to twice
/// the fit or twice its natural size, whichever is larger. Zero for an empty picture.
struct Zoom {
  double fit = 0;
  double max = 0;
};
inline Zoom ViewerZoom(qx::ui::Size area, qx::ui::Size picture) {
  if (!(picture.width > 0) || !(picture.height > 0)) return {};
  const double fit = std::min(area.width / picture.width, area.height / picture.height);
  return {fit, std::max(2 * fit, 2.0)};
}

}  // namespace qx_fit

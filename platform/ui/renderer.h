// Renderer: paints a view tree with cairo into an image or a PNG file, and dumps the tree as
// text (one line per view) for tests and logs.
#pragma once
#include <string>

#include "platform/ui/image.h"

namespace qx::ui {

class View;

/// Paints `view` and its subviews (after a layout pass) into a bitmap of the view's bounds
/// size × scale; the view's own frame origin, alpha and hidden flag are ignored (its
/// subviews' are honoured). scale <= 0 uses Screen::scale(). Transparent where nothing drew.
ImagePtr RenderView(View& view, double scale = 0);
/// RenderView, then writes a PNG. False (and the reason in *error) when it cannot be written.
bool RenderViewToPng(View& view, const std::string& path, double scale = 0,
                     std::string* error = nullptr);
/// Every visible window of the application, in level order, over a white screen.
ImagePtr RenderScreen(double scale = 0);

/// One line per view, depth first: two spaces per level, the class name, the frame as
/// "(x,y,w,h)", then when present ` "text"`, ` tag=N`, ` hidden`, ` alpha=0.5`. Stable for
/// tests. Example:
///   Window (0,0,320,568)
///     Label (10,20,300,21) "你好" tag=3
///     Button (10,60,80,44) "OK" hidden
std::string DumpViewTree(const View& view);

/// Result of comparing two bitmaps of the same size: pixels whose any channel differs by
/// more than the tolerance are counted.
struct PngDiff {
  bool sameSize = false;
  long differing = 0;     // pixels over the tolerance
  long total = 0;
  int maxChannelDelta = 0;
  std::string error;      // unreadable file, size mismatch
  bool ok(double allowedFraction = 0) const {
    return error.empty() && sameSize && differing <= allowedFraction * total;
  }
};
/// Compares two PNG files channel by channel (0..255, colour weighted by alpha, so two
/// fully transparent pixels are equal whatever their colour).
PngDiff ComparePng(const std::string& pathA, const std::string& pathB, int channelTolerance);
PngDiff CompareImages(const Image& a, const Image& b, int channelTolerance);

}  // namespace qx::ui

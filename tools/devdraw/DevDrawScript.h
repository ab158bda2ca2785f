// DevDrawScript: a small line-based script of output-device calls (page, pens, brushes, paths,
// fills, strokes, clips, drawing into images, image output) played onto a device, so device
// behaviour can be drawn into a PNG and looked at.
//
//   page W H [alpha] [ppi N]      a white (or transparent with "alpha") target; first
//   smooth FLAGS                  SetSmoothFlag
//   brush AARRGGBB                the current brush colour
//   pen width W | color AARRGGBB | cap N | join N | miter M | solid
//   pen dash OFFSET L1 [L2 ...]   a dash pattern, in force at once
//   path                          a new current path (fill mode winding)
//   move X Y | line X Y | quad CX CY X Y | cubic X1 Y1 X2 Y2 X Y | close
//   addline X1 Y1 X2 Y2 | rect X Y W H | ellipse X Y W H | arc X0 Y0 X1 Y1 START SWEEP
//   fillmode evenodd|winding
//   fill | stroke | clip MODE     with the current path
//   cliprect X0 Y0 X1 Y1 MODE
//   pushclip | popclip            GetCurrentClip / RestoreClip
//   beginimage W H | endimage     the ended image becomes the one "image" draws
//   image X0 Y0 X1 Y1 OPACITY [A B C D E F]
//   load PATH                     a decoded image file becomes the one "image" draws
//                                 (only when the limits allow files)
//   mask W H BITS HEX             an alpha array (HEX bytes) masks that image
//   axial X0 Y0 X1 Y1 C0 C1 EXTEND [MAPTYPE UNIT]
//   radial X0 Y0 R0 X1 Y1 R1 C0 C1 EXTEND [ECCENTRICITY ANGLE [MAPTYPE UNIT]]
//   tri X0 Y0 C0 X1 Y1 C1 X2 Y2 C2
//   pattern XSTEP YSTEP OX OY X0 Y0 X1 Y1 WRAP    that image as the cell
//   gamma G                       SetTextGamma
//   glyph X Y MODE W H HEX        coverage bytes (W per row, H rows) in the brush colour
//   res PATH                      (devdraw only) a resource part read by the parser
//   unit ID PARAM A B C D E F     (devdraw only) its graphic unit ID drawn with draw
//                                 parameter PARAM (0: none) under the matrix
// "#" starts a comment. Sizes are capped so that a script cannot ask for unbounded memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ICPKOutputSystem;

namespace devdraw {

/// Commands a program adds to the script; the player asks them about a word it does not know.
class ExtraCommands {
 public:
  virtual ~ExtraCommands() = default;
  /// 0 done, 1 not one of these, 2 failed with the reason in error.
  virtual int Run(const std::vector<std::string>& words, ICPKOutputSystem* device,
                  std::string& error) = 0;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // premultiplied ARGB words, rows of width
};

constexpr int kMaxImages = 64;  // images alive at once
constexpr int kMaxDepth = 64;   // nested images and saved clips

/// What a script may ask for; a fuzzer plays with a smaller budget so each input stays fast.
struct Limits {
  int maxSide = 4096;                  // page and image sides
  long long maxPixels = 64LL << 20;    // page and every image together
  double maxCoordinate = 1e6;          // any number
  double minDash = 0;                  // shortest dash or gap length
  bool allowFiles = false;             // "load" reads files (the program, not a fuzzer)
  ExtraCommands* extra = nullptr;      // borrowed; null: only the commands above
};

/// Plays the script. False with "line N: reason" in error for a script that cannot be played;
/// nothing is drawn past that line.
bool Play(const std::string& script, Picture& out, std::string& error,
          const Limits& limits = Limits());

}  // namespace devdraw

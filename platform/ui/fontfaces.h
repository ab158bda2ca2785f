// Internal to platform/ui: the FreeType faces behind Font, shared by measuring and drawing.
#pragma once
#include <cstdint>

typedef struct _cairo_font_face cairo_font_face_t;

namespace qx::ui::detail {

enum FaceIndex { kFaceRegular = 0, kFaceBold = 1, kFaceCjk = 2, kFaceCount = 3 };

struct GlyphRef {
  int face = kFaceRegular;
  unsigned glyph = 0;
  double advance = 0;  // points at the size asked
};

/// Which face draws the character (primary first, then the CJK face), with its advance.
GlyphRef LookupGlyph(uint32_t codepoint, bool bold, double size);
/// A cairo face for drawing; null when the font file could not be loaded.
cairo_font_face_t* CairoFace(int face);

}  // namespace qx::ui::detail

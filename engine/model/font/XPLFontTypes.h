// Plain records of the font layer: the font descriptor every measuring and drawing call hands
// to the font engine, glyph metrics, rendered glyphs and the sink an outline is drawn into.
// Light on purpose: page and layout code include it without FreeType.
#pragma once
#include "engine/base/DKBaseTypes.h"

#include <cstdint>

typedef int DK_FONT_STYLE;
enum : int {
  DK_FONT_STYLE_BOLD = 1,
  DK_FONT_STYLE_ITALIC = 2,
  DK_FONT_STYLE_HEAVY = 0x10,
  DK_FONT_STYLE_EXPLICIT = 0x20,  // slant and weight given as numbers
};

typedef int DK_FONT_ENCODING_TYPE;  // 0 Symbol, 1 UCS-2, 2 ShiftJIS, 3 PRC, 4 Big5

typedef int DK_CHARSET_TYPE;
enum : int { DK_CHARSET_ANSI = 0, DK_CHARSET_GB = 134, DK_CHARSET_BIG5 = 136 };

typedef int XPL_FONTCHARSET_TYPE;  // bits: 1 Latin, 2 GB
enum : int { XPL_FONTCHARSET_LATIN = 1, XPL_FONTCHARSET_GB = 2 };

typedef int DK_LCDMODE_TYPE;  // 0 none; 1, 2 horizontal subpixels; 3, 4 vertical
typedef int DK_FONT_BOUNDARY_TYPE;
enum : int {
  DK_FONT_ASCENDER = 0,
  DK_FONT_DESCENDER = 1,
  DK_FONT_LINEHEIGHT = 2,
  DK_FONT_MAXADVANCE = 3,
};

/// What a measuring or drawing call asks for. The names are borrowed from the font unit.
struct __DK_FONT {
  int32_t m_nID = 0;
  const wchar_t* m_pFaceName = nullptr;
  const wchar_t* m_pFamilyName = nullptr;
  DK_FONT_STYLE m_nStyle = 0;
  int32_t m_nSlant = 0;    // degrees
  int32_t m_nWeight = 400;  // 100-900
  double m_dSize = 0;      // the caller's units; every length returned is in them
  bool m_bEmbedded = false;
  bool m_bEmbeddedAsFile = true;
  DK_FONT_ENCODING_TYPE m_nEncoding = 1;
};

struct __XPL_GLYPHMETRICS {
  double width = 0, height = 0;
  double horiBearingX = 0, horiBearingY = 0, horiAdvance = 0;
  double vertBearingX = 0, vertBearingY = 0, vertAdvance = 0;
};

/// A rendered glyph. buffer stays valid until ReleaseBitmap, and when it is the engine's
/// conversion bitmap only until the next bitmap call on the same engine.
struct __DK_BITMAPGRAY8 {
  int32_t mode = 0;  // 0 8-bit coverage, else the LCD mode of the pixels
  int32_t width = 0, height = 0, pitch = 0;
  unsigned char* buffer = nullptr;
  void* glyph = nullptr;        // released by ReleaseBitmap
  void* bitmapGlyph = nullptr;  // released by ReleaseBitmap
};

/// Where a glyph outline goes, in device coordinates (y downwards).
class IXPLGlyphPathSink {
 public:
  virtual ~IXPLGlyphPathSink() = default;
  virtual void MoveTo(double x, double y) = 0;
  virtual void Line(double x, double y) = 0;
  virtual void QuadraticBezier(const __DK_POS& control, const __DK_POS& end) = 0;
  virtual void Bezier(const __DK_POS& control1, const __DK_POS& control2, const __DK_POS& end) = 0;
  virtual void CloseSubPath() = 0;
};


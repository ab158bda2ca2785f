// Glyphs, metrics and rendering on the current face. Widths and metrics are read unscaled
// (no size object needed) and scaled by size / units per em. Upright text at style 0 comes
// from FreeType's caches (small bitmaps, then images); rotated, mirrored, emboldened or
// slanted text loads and transforms the glyph each time. Character calls fall back to a
// default face for a printable character the font lacks; control characters never do.
#include "engine/base/DKGeometry.h"
#include "engine/base/DKResult.h"
#include "engine/font/COTFeature.h"
#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/font/XPLFontEngineState.h"

#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <cmath>

namespace {

// Used as a divisor throughout, so it is never 0: a null face, or one that states no em size,
// counts as 1000 units.
double UnitsPerEm(FT_Face face) { return face && face->units_per_EM ? face->units_per_EM : 1000.0; }

// Any style bit sends the text down the slower path, even when Embolden and Slant then both
// decline.
bool Synthetic(const __DK_FONT& font) { return font.m_nStyle != 0; }

// Needs a style bit and a weight other than 400, because the strength is worked out from weight -
// 400. A weight below 400 gives a negative strength and thins the outline.
bool Embolden(const __DK_FONT& font) {
  return (font.m_nStyle & (DK_FONT_STYLE_BOLD | DK_FONT_STYLE_HEAVY | DK_FONT_STYLE_EXPLICIT)) &&
         font.m_nWeight != 400;
}

bool Slant(const __DK_FONT& font) {
  return (font.m_nStyle & (DK_FONT_STYLE_ITALIC | DK_FONT_STYLE_EXPLICIT)) && font.m_nSlant != 0;
}

// A matrix taken apart so that the scale can go into the pixel size and only signs and rotation
// are left to apply to the glyph. After Split, sx and sy are not negative.
struct MatrixSplit {
  double sx = 1, sy = 1, r1 = 0, r2 = 0, tx = 0, ty = 0;
  double signX = 1, signY = 1;
  bool rotated = false;
};

// The signs are split off because a FreeType pixel size is unsigned. For a = -2, d = 3 without
// rotation the result is sx 2, signX -1, sy 3, signY 1, and r1 and r2 stay 0.
MatrixSplit Split(const __DK_MATRIX& matrix) {
  MatrixSplit s;
  s.rotated = IsRotateOrSkewMatrix(matrix);
  if (s.rotated) {
    AnalyzeMatrix(matrix, s.sx, s.r1, s.r2, s.sy, s.tx, s.ty);
  } else {
    s.sx = matrix.a;
    s.sy = matrix.d;
    s.tx = matrix.e;
    s.ty = matrix.f;
  }
  if (s.sx < 0) {
    s.sx = -s.sx;
    s.signX = -1;
  }
  if (s.sy < 0) {
    s.sy = -s.sy;
    s.signY = -1;
  }
  return s;
}

// Rounds to the nearest whole pixel: 10.6 gives 11 and 10.4 gives 10. The negated comparison also
// catches NaN, which would pass a plain px < 1 test and make the cast undefined.
FT_UInt PixelSize(double size, double scale) {
  double px = size * scale + 0.5;
  if (!(px >= 1)) return 1;  // pixels, not a result code
  return px > 65535 ? 65535u : static_cast<FT_UInt>(px);
}

}  // namespace

// Looks only in the current face, so callers select the font first. A face from an embedded
// cluster answers from the cluster's map at once, without the remapping, the kept glyphs or the
// vertical forms below. Returns 0 when there is no glyph.
unsigned long CXPLFontEngineImpl::GetCharIndex(unsigned long code, bool vertical,
                                               bool* substituted) {
  XPLTFont* f = m->current;
  if (substituted) *substituted = false;
  if (!f) return 0;
  if (f->efc) return f->efc->GetGlyphIndex(code);
  if (f->qv) code = m->qv.CovertToQV(static_cast<unsigned short>(code & 0xFFFF));
  // Symbol fonts place their characters in the private range from 0xF000, so 0x41 is looked up as
  // 0xF041.
  if (f->symbol && code >= 0x20 && code <= 0xFF) code += 0xF000;
  FT_UInt glyph = 0;
  // Glyphs are kept in blocks of 256 codes that are made on first use: 0x4E2D lies in block 0x4E,
  // slot 0x2D. A text in one script fills just a few blocks.
  if (code <= 0x10FFFF) {
    auto& blocks = f->glyphs;
    const size_t block = code >> 8;
    if (block >= blocks.size()) blocks.resize(block + 1);
    if (!blocks[block]) {
      blocks[block] = std::make_unique<std::array<uint32_t, 256>>();
      blocks[block]->fill(XPLTFont::kUnknownGlyph);
    }
    // kUnknownGlyph marks a slot not looked up yet. The answer is stored whatever it is, including
    // 0 for a missing character.
    uint32_t& known = (*blocks[block])[code & 0xFF];
    if (known == XPLTFont::kUnknownGlyph)
      known = FTC_CMapCache_Lookup(m->cmap, f, f->charmapIndex, static_cast<FT_UInt32>(code));
    glyph = known;
  } else {
    // Codes beyond Unicode skip the table, so a wild value cannot make the block list grow without
    // bound.
    glyph = FTC_CMapCache_Lookup(m->cmap, f, f->charmapIndex, static_cast<FT_UInt32>(code));
  }
  if (!vertical || !glyph) return glyph;
  // Set before the table is read, so a face without usable vertical forms is tried once and not
  // again for every character.
  if (!f->vertLoaded) {
    f->vertLoaded = true;
    COTFeature feature;
    if (feature.LoadGSUBTable(m->CurrentFace()) == 0 &&
        feature.ParseLookUpTable("kana", "JAN", "vert") == 0 && !feature.SubTables().empty()) {
      f->vert.reset(new std::map<unsigned, unsigned>());
      for (const auto& sub : feature.SubTables()) {
        // Takes only format 1 subtables whose two lists pair up one to one. As emplace does not
        // overwrite, the earliest subtable that covers a glyph wins.
        if (!sub || sub->format != 1 || sub->coverage.size() != sub->substitutes.size()) continue;
        for (size_t i = 0; i < sub->coverage.size(); ++i)
          f->vert->emplace(sub->coverage[i], sub->substitutes[i]);
      }
    }
  }
  if (f->vert) {
    auto it = f->vert->find(glyph);
    if (it != f->vert->end()) {
      if (substituted) *substituted = true;
      return it->second;
    }
  }
  return glyph;
}

// Finds the glyph for a character and leaves the face that has it current. After a fallback that
// is a default face, so callers must go on with the current face and not select font again: the
// glyph number has no meaning in another face.
long CXPLFontEngineImpl::CharGlyph(const __DK_FONT& font, unsigned long code, bool vertical,
                                   long fontCode, long glyphCode, unsigned long& glyph) {
  m->currentChar = code;
  if (!SetCurrentFont(font.m_nID)) return fontCode;
  glyph = GetCharIndex(code, vertical, nullptr);
  // A missing 'A' (0x41) is sought in the Latin default and a missing 0x4E2D in the GB default.
  // Codes below 0x20 stay at glyph 0 and end as glyphCode.
  if (glyph == 0 && code >= 0x20) {
    if (!SetCurrentFont(code >= 0x80 ? kDefaultGBId : kDefaultLatinId)) return glyphCode;
    glyph = GetCharIndex(code, vertical, nullptr);
  }
  return glyph == 0 ? glyphCode : 0;
}

// Sets vertAdvance or horiAdvance, depending on vertical, and leaves the other fields of metrics
// alone. The glyph must belong to the current face.
long CXPLFontEngineImpl::Advance(const __DK_FONT& font, unsigned long glyph,
                                 const __DK_MATRIX& matrix, bool vertical,
                                 __XPL_GLYPHMETRICS& metrics) {
  double sx = 1, sy = 1;
  AnalyzeMatrixScale(matrix, sx, sy);
  // Horizontal advances in font units are kept by the face: every character of a page is
  // measured before it is drawn.
  XPLTFont* f = m->current;
  // The limit bounds the advance list, which is indexed by glyph number. Larger glyph numbers are
  // asked of FreeType each time.
  const bool keep = !vertical && f && glyph < XPLTFont::kMaxKeptAdvances;
  if (keep && glyph < f->advances.size() && f->advances[glyph] != XPLTFont::kUnknownAdvance) {
    const double kept = static_cast<double>(f->advances[glyph]);
    // Size 12, scale 1 and a kept advance of 500 in a 1000-unit em give 6. The em size was stored
    // together with the advance, so this path needs no FreeType face.
    metrics.horiAdvance = font.m_dSize * sx * kept / f->unitsPerEm;
    return 0;
  }
  FT_Face face = m->CurrentFace();
  if (!face) return XPLR_FE_ADVANCE;
  // A face with vertical metrics gives its own vertical advance; others stand glyphs on
  // their horizontal advance.
  const bool useVertical = vertical && FT_HAS_VERTICAL(face);
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face, static_cast<FT_UInt>(glyph),
                     FT_LOAD_NO_SCALE | (useVertical ? FT_LOAD_VERTICAL_LAYOUT : 0), &advance) != 0)
    return XPLR_FE_ADVANCE;
  if (vertical) {
    metrics.vertAdvance = font.m_dSize * sy * static_cast<double>(advance) / UnitsPerEm(face);
    return 0;
  }
  metrics.horiAdvance = font.m_dSize * sx * static_cast<double>(advance) / UnitsPerEm(face);
  // The list holds 32-bit values, so an advance outside this range is returned but not kept. New
  // slots are filled with kUnknownAdvance so that gaps are not taken for zero widths.
  if (keep && advance > INT32_MIN && advance <= INT32_MAX) {
    if (glyph >= f->advances.size()) f->advances.resize(glyph + 1, XPLTFont::kUnknownAdvance);
    f->advances[glyph] = static_cast<int32_t>(advance);
    f->unitsPerEm = UnitsPerEm(face);
  }
  return 0;
}

long CXPLFontEngineImpl::GetCharWidth(const __DK_FONT& font, unsigned long code,
                                      const __DK_MATRIX& matrix, bool vertical,
                                      __XPL_GLYPHMETRICS& metrics) {
  unsigned long glyph = 0;
  long rc = CharGlyph(font, code, vertical, XPLR_FE_CHARWIDTH_FONT, XPLR_FE_CHARWIDTH_GLYPH, glyph);
  return rc != 0 ? rc : Advance(font, glyph, matrix, vertical, metrics);
}

// Takes a glyph number as it is, with no fallback to a default face, since the same number there
// would be a different glyph. Glyph 0 is refused.
long CXPLFontEngineImpl::GetGlyphWidth(const __DK_FONT& font, unsigned long glyph,
                                       const __DK_MATRIX& matrix, bool vertical,
                                       __XPL_GLYPHMETRICS& metrics) {
  m->currentChar = 0;
  if (glyph == 0) return XPLR_FE_GLYPHWIDTH_FONT;
  if (!SetCurrentFont(font.m_nID)) return XPLR_FE_GLYPHWIDTH_GLYPH;
  return Advance(font, glyph, matrix, vertical, metrics);
}

// Works on the current face, so the caller selects it first. Horizontal values are scaled by fx
// and vertical ones by fy: at size 20 and scale 1, a width of 1024 in a 2048-unit em becomes 10.
long CXPLFontEngineImpl::InternalGetGlyphMetrics(const __DK_FONT& font, unsigned long glyph,
                                                 const __DK_MATRIX& matrix, bool,
                                                 __XPL_GLYPHMETRICS& metrics) {
  FT_Face face = m->CurrentFace();
  if (!face || FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE) != 0)
    return XPLR_FE_METRICS_LOAD;
  double sx = 1, sy = 1;
  AnalyzeMatrixScale(matrix, sx, sy);
  const double fx = font.m_dSize * sx / UnitsPerEm(face);
  const double fy = font.m_dSize * sy / UnitsPerEm(face);
  const FT_Glyph_Metrics& g = face->glyph->metrics;
  metrics.width = g.width * fx;
  metrics.horiBearingX = g.horiBearingX * fx;
  metrics.horiAdvance = g.horiAdvance * fx;
  metrics.vertBearingX = g.vertBearingX * fx;
  metrics.height = g.height * fy;
  metrics.horiBearingY = g.horiBearingY * fy;
  metrics.vertBearingY = g.vertBearingY * fy;
  metrics.vertAdvance = g.vertAdvance * fy;
  return 0;
}

long CXPLFontEngineImpl::GetCharMetrics(const __DK_FONT& font, unsigned long code,
                                        const __DK_MATRIX& matrix, bool vertical,
                                        __XPL_GLYPHMETRICS& metrics) {
  unsigned long glyph = 0;
  long rc = CharGlyph(font, code, vertical, XPLR_FE_CHARMETRICS_FONT, XPLR_FE_CHARMETRICS_GLYPH,
                      glyph);
  if (rc != 0) return rc;
  // The font is not selected again here, as CharGlyph may have settled on a default face.
  return DKSiteCode(InternalGetGlyphMetrics(font, glyph, matrix, vertical, metrics),
              XPLR_FE_CHARMETRICS_LOAD);
}

long CXPLFontEngineImpl::GetGlyphMetrics(const __DK_FONT& font, unsigned long glyph,
                                         const __DK_MATRIX& matrix, bool vertical,
                                         __XPL_GLYPHMETRICS& metrics) {
  m->currentChar = 0;
  if (glyph == 0) return XPLR_FE_GLYPHMETRICS_FONT;
  if (!SetCurrentFont(font.m_nID)) return XPLR_FE_GLYPHMETRICS_GLYPH;
  return DKSiteCode(InternalGetGlyphMetrics(font, glyph, matrix, vertical, metrics),
              XPLR_FE_GLYPHMETRICS_LOAD);
}

long CXPLFontEngineImpl::GetCharAscent(const __DK_FONT& font, unsigned long code, double& ascent) {
  unsigned long glyph = 0;
  long rc = CharGlyph(font, code, false, XPLR_FE_ASCENT_FONT, XPLR_FE_ASCENT_GLYPH, glyph);
  if (rc != 0) return rc;
  FT_Face face = m->CurrentFace();
  if (!face || FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE) != 0)
    return XPLR_FE_ASCENT_LOAD;
  // Distance from the baseline up to the top of this one glyph, not the face's ascender. It is
  // negative for a glyph that lies wholly below the baseline.
  ascent = face->glyph->metrics.horiBearingY * font.m_dSize / UnitsPerEm(face);
  return 0;
}

long CXPLFontEngineImpl::GetCharDescent(const __DK_FONT& font, unsigned long code,
                                        double& descent) {
  unsigned long glyph = 0;
  long rc = CharGlyph(font, code, false, XPLR_FE_DESCENT_FONT, XPLR_FE_DESCENT_GLYPH, glyph);
  if (rc != 0) return rc;
  FT_Face face = m->CurrentFace();
  if (!face || FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE) != 0)
    return XPLR_FE_DESCENT_LOAD;
  const FT_Glyph_Metrics& g = face->glyph->metrics;
  // Measured downwards: a glyph 900 units high with its top at 700 reaches 200 below the baseline,
  // which is 2 at size 10 in a 1000-unit em. A glyph that floats above the baseline gives a
  // negative value.
  descent = static_cast<double>(g.height - g.horiBearingY) * font.m_dSize / UnitsPerEm(face);
  return 0;
}

// The form without a matrix asks FreeType directly and neither reads nor fills the kept advances.
long CXPLFontEngineImpl::GetCharWidth(const __DK_FONT& font, unsigned long code, double& width) {
  unsigned long glyph = 0;
  long rc = CharGlyph(font, code, false, XPLR_FE_WIDTH_FONT, XPLR_FE_WIDTH_GLYPH, glyph);
  if (rc != 0) return rc;
  FT_Face face = m->CurrentFace();
  FT_Fixed advance = 0;
  if (!face || FT_Get_Advance(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE, &advance) != 0)
    return XPLR_FE_WIDTH_ADVANCE;
  width = static_cast<double>(advance) * font.m_dSize / UnitsPerEm(face);
  return 0;
}

long CXPLFontEngineImpl::GetMaxAscent(const __DK_FONT& font, double& value) {
  return GetMaxValueForFonts(font, DK_FONT_ASCENDER, false, value);
}
// Descenders are normally negative, so the deepest one is the smallest value. That is why this
// call alone passes true.
long CXPLFontEngineImpl::GetMaxDescent(const __DK_FONT& font, double& value) {
  return GetMaxValueForFonts(font, DK_FONT_DESCENDER, true, value);
}
long CXPLFontEngineImpl::GetMaxHeight(const __DK_FONT& font, double& value) {
  return GetMaxValueForFonts(font, DK_FONT_LINEHEIGHT, false, value);
}
long CXPLFontEngineImpl::GetMaxWidth(const __DK_FONT& font, double& value) {
  return GetMaxValueForFonts(font, DK_FONT_MAXADVANCE, false, value);
}

namespace {
double FaceValue(FT_Face face, DK_FONT_BOUNDARY_TYPE type, double size) {
  if (!face) return 0;
  int16_t v = 0;
  switch (type) {
    case DK_FONT_ASCENDER: v = static_cast<int16_t>(face->ascender); break;
    case DK_FONT_DESCENDER: v = static_cast<int16_t>(face->descender); break;
    case DK_FONT_LINEHEIGHT: v = static_cast<int16_t>(face->height); break;
    default: v = static_cast<int16_t>(face->max_advance_width); break;
  }
  return v * size / UnitsPerEm(face);
}
}  // namespace

// A font with its own face gives its own value. For a missing one, the defaults of the supported
// charsets are combined, since its text may be drawn from either: descenders of -200 and -120
// units give -200. On an error from the default faces, value already holds the first figure and
// should not be used.
long CXPLFontEngineImpl::GetMaxValueForFonts(const __DK_FONT& font, DK_FONT_BOUNDARY_TYPE type,
                                             bool smallest, double& value) {
  if (!SetCurrentFont(font.m_nID)) return XPLR_FE_MAX_FONT;
  value = FaceValue(m->CurrentFace(), type, font.m_dSize);
  if (m_nCurrentId == font.m_nID || !IsMissing(font.m_nID)) return 0;
  bool have = false;
  double combined = 0;
  if (m->charsets & XPL_FONTCHARSET_LATIN) {
    if (!SetCurrentFont(kDefaultLatinId)) return XPLR_FE_MAX_LATIN;
    combined = FaceValue(m->CurrentFace(), type, font.m_dSize);
    have = true;
  }
  if (m->charsets & XPL_FONTCHARSET_GB) {
    if (!SetCurrentFont(kDefaultGBId)) return XPLR_FE_MAX_GB;
    const double gb = FaceValue(m->CurrentFace(), type, font.m_dSize);
    // The first charset found sets the value outright. Comparing with the initial 0 would hide a
    // result that is all negative, or all positive when the smallest is wanted.
    combined = !have ? gb : smallest ? std::min(combined, gb) : std::max(combined, gb);
    have = true;
  }
  if (!have) return XPLR_FE_MAX_NOCHARSET;
  value = combined;
  return 0;
}

// If neither Latin nor GB is named, GB is used, so a setting made here cannot leave
// GetMaxValueForFonts without a default face to measure.
void CXPLFontEngineImpl::SetSupportedCharset(XPL_FONTCHARSET_TYPE charsets) {
  m->charsets = (charsets & (XPL_FONTCHARSET_LATIN | XPL_FONTCHARSET_GB)) ? charsets
                                                                          : XPL_FONTCHARSET_GB;
}

bool CXPLFontEngineImpl::HasKerning(const __DK_FONT& font) {
  if (!SetCurrentFont(font.m_nID)) return false;
  FT_Face face = m->CurrentFace();
  return face && FT_HAS_KERNING(face);
}

bool CXPLFontEngineImpl::HasVertical(const __DK_FONT& font) {
  if (!SetCurrentFont(font.m_nID)) return false;
  FT_Face face = m->CurrentFace();
  return face && FT_HAS_VERTICAL(face);
}

long CXPLFontEngineImpl::GetKerning(const __DK_FONT& font, unsigned long left,
                                    unsigned long right, double& kerning) {
  unsigned long first = 0;
  long rc = CharGlyph(font, left, false, XPLR_FE_KERN_FONT, XPLR_FE_KERN_GLYPH, first);
  if (rc != 0) return rc;
  // The right character is looked up in the face the left one ended in, which may be a default. A
  // kerning pair exists only within one face, so there is no fallback of its own: if the face
  // lacks it, the call fails.
  const unsigned long second = GetCharIndex(right, false, nullptr);
  if (second == 0) return XPLR_FE_KERN_GLYPH;
  FT_Face face = m->CurrentFace();
  FT_Vector delta{};
  if (!face || FT_Get_Kerning(face, static_cast<FT_UInt>(first), static_cast<FT_UInt>(second),
                              FT_KERNING_UNSCALED, &delta) != 0)
    return XPLR_FE_KERN_GET;
  kerning = static_cast<double>(delta.x) * font.m_dSize / UnitsPerEm(face);
  return 0;
}

// Does not fall back to a default face: 0 means the font itself lacks the character or could not
// be selected. When substituted stays false, the glyph returned is the ordinary upright form.
unsigned long CXPLFontEngineImpl::GetVerticalGlyphIndex(const __DK_FONT& font, unsigned long code,
                                                        bool& substituted) {
  substituted = false;
  m->currentChar = code;
  if (!SetCurrentFont(font.m_nID)) return 0;
  return GetCharIndex(code, true, &substituted);
}

namespace {

// Load flags of a bitmap or outline request.
FT_Int32 LoadFlags(const CXPLFontEngineImpl::State& s, bool tricky, bool antialias,
                   DK_LCDMODE_TYPE lcd, bool outline) {
  FT_Int32 flags;
  // The first match wins, so a tricky face is spared the autohinter even when forceAutohint is
  // set.
  if (tricky) flags = FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
  else if (s.forceAutohint) flags = FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_FORCE_AUTOHINT;
  else if (antialias) flags = FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_HINTING;
  else if (s.hinting) flags = FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_FORCE_AUTOHINT;
  else flags = FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_HINTING;
  // An outline request must not be answered with an embedded bitmap, which has no contours to
  // walk.
  if (outline || !s.embeddedBitmaps) flags |= FT_LOAD_NO_BITMAP;
  // A render target is chosen only while hinting is on. LCD targets also need the filter: modes 1
  // and 2 take the horizontal one, 3 and 4 the vertical one.
  if (!s.hinting) flags |= FT_LOAD_NO_HINTING;
  else if (!antialias) flags |= FT_LOAD_TARGET_MONO;
  else if (s.lcdFilter && (lcd == 1 || lcd == 2)) flags |= FT_LOAD_TARGET_LCD;
  else if (s.lcdFilter && (lcd == 3 || lcd == 4)) flags |= FT_LOAD_TARGET_LCD_V;
  return flags;
}

// Hands out a FreeType bitmap: 8-bit gray as it is, 1/2/4-bit through the conversion bitmap
// (scaled to 0..255), LCD as its mode; anything else 18.
long HandOut(CXPLFontEngineImpl::State& s, const FT_Bitmap& source, DK_LCDMODE_TYPE lcd,
             __DK_BITMAPGRAY8& out) {
  // No pixels are copied for the caller: out.buffer points into the source bitmap or into the
  // engine's conversion bitmap, so it lives no longer than they do.
  switch (source.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
      out.mode = 0;
      break;
    case FT_PIXEL_MODE_MONO:
    case FT_PIXEL_MODE_GRAY2:
    case FT_PIXEL_MODE_GRAY4: {
      // The conversion bitmap is shared by the whole engine, and the next such glyph overwrites
      // it. Its rows are packed to single bytes, so width, height and pitch must be taken from it
      // and not from the source.
      if (FT_Bitmap_Convert(s.library, &source, &s.conv, 1) != 0) return DKR_FAILED;
      // The converted pixels run from 0 to grays: with 4 levels a 2 becomes 2 * 255 / 3 = 170, and
      // with 2 levels a 1 becomes 255. The guard avoids dividing by 0.
      const unsigned grays = s.conv.num_grays > 1 ? s.conv.num_grays - 1 : 1;
      for (unsigned r = 0; r < s.conv.rows; ++r) {
        unsigned char* row = s.conv.buffer + static_cast<size_t>(r) * s.conv.pitch;
        for (unsigned c = 0; c < s.conv.width; ++c)
          row[c] = static_cast<unsigned char>(row[c] * 255u / grays);
      }
      out.mode = 0;
      out.width = static_cast<int32_t>(s.conv.width);
      out.height = static_cast<int32_t>(s.conv.rows);
      out.pitch = s.conv.pitch;
      out.buffer = s.conv.buffer;
      return 0;
    }
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V:
      out.mode = lcd;
      break;
    default:
      return XPLR_FE_PIXELFORMAT;
  }
  // For LCD modes FreeType counts subpixels, so a glyph 8 pixels wide in horizontal LCD mode has a
  // width of 24. Vertical mode triples the rows instead.
  out.width = static_cast<int32_t>(source.width);
  out.height = static_cast<int32_t>(source.rows);
  out.pitch = source.pitch;
  out.buffer = source.buffer;
  return 0;
}

// Renders glyph (an outline, or a bitmap already) into out; a new bitmap glyph is kept in
// out.bitmapGlyph for ReleaseBitmap. glyph itself is not released here.
long GlyphToBitmap(CXPLFontEngineImpl::State& s, FT_Glyph glyph, bool antialias,
                   DK_LCDMODE_TYPE lcd, __DK_BITMAPGRAY8& out, int& left, int& top) {
  FT_Glyph rendered = glyph;
  if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Render_Mode mode = antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    // An LCD mode overrides antialias, so a request with both antialias off and an LCD mode is
    // rendered for LCD.
    if (lcd == 1 || lcd == 2) mode = FT_RENDER_MODE_LCD;
    else if (lcd == 3 || lcd == 4) mode = FT_RENDER_MODE_LCD_V;
    // The last argument tells FreeType to keep the source glyph, which may belong to the image
    // cache. The new bitmap is recorded at once, so ReleaseBitmap can free it even if HandOut then
    // fails.
    if (FT_Glyph_To_Bitmap(&rendered, mode, nullptr, 0) != 0) return DKR_FAILED;
    out.bitmapGlyph = rendered;
  }
  if (rendered->format != FT_GLYPH_FORMAT_BITMAP) return DKR_FAILED;
  FT_BitmapGlyph bitmap = reinterpret_cast<FT_BitmapGlyph>(rendered);
  left = bitmap->left;
  top = bitmap->top;
  return HandOut(s, bitmap->bitmap, lcd, out);
}

}  // namespace

// Scale goes into the pixel size, and signs and rotation into a transform. The matrix's
// translation is not applied: the caller places the bitmap with left and top. Call ReleaseBitmap
// afterwards, also on failure, as the glyphs made on the way are kept in bitmap.
long CXPLFontEngineImpl::InternalGetGlyphBitmap(const __DK_FONT& font, unsigned long glyph,
                                                const __DK_MATRIX& matrix, bool antialias,
                                                DK_LCDMODE_TYPE lcd, __DK_BITMAPGRAY8& bitmap,
                                                int& left, int& top) {
  if (!m->current) return DKR_FAILED;
  const MatrixSplit split = Split(matrix);
  const FT_UInt width = PixelSize(font.m_dSize, split.sx);
  const FT_UInt height = PixelSize(font.m_dSize, split.sy);
  // Tested before anything is loaded, so a huge scale cannot make FreeType allocate a huge bitmap.
  if (width > kMaxBitmapPixels || height > kMaxBitmapPixels) return XPLR_FE_BITMAP_TOOLARGE;
  m->scaler.face_id = m->current;
  m->scaler.width = width;
  m->scaler.height = height;
  // Says that width and height are whole pixels, in which case the resolutions are not used.
  m->scaler.pixel = 1;
  m->scaler.x_res = m->scaler.y_res = 0;
  m->antialias = antialias;
  m->lcd = lcd;
  m->loadFlags = LoadFlags(*m, m->current->tricky, antialias, lcd, false);
  const FT_UInt index = static_cast<FT_UInt>(glyph);

  const bool mirrored = split.signX < 0 || split.signY < 0;
  // The caches are keyed by face, size, flags and glyph and know nothing of rotation, mirroring or
  // style, so only plain upright text may use them.
  if (!split.rotated && !mirrored && !Synthetic(font)) {
    if (m->useSbit) {
      FTC_SBit sbit = nullptr;
      if (FTC_SBitCache_LookupScaler(m->sbit, &m->scaler, static_cast<FT_ULong>(m->loadFlags),
                                     index, &sbit, nullptr) == 0 &&
          sbit && sbit->format != 0) {
        FT_Bitmap source;
        FT_Bitmap_Init(&source);
        source.width = sbit->width;
        source.rows = sbit->height;
        source.pitch = sbit->pitch;
        source.buffer = sbit->buffer;
        source.pixel_mode = sbit->format;
        // The cache stores the highest gray value while FT_Bitmap wants the number of levels: 255
        // becomes 256.
        source.num_grays = sbit->max_grays + 1;
        left = sbit->left;
        top = sbit->top;
        // The buffer belongs to the cache and no node is held, so a later cache lookup may drop
        // it. The caller must use the pixels before it asks for another glyph.
        return HandOut(*m, source, lcd, bitmap);
      }
    }
    FT_Glyph cached = nullptr;
    if (FTC_ImageCache_LookupScaler(m->image, &m->scaler, static_cast<FT_ULong>(m->loadFlags),
                                    index, &cached, nullptr) != 0)
      return DKR_FAILED;
    return GlyphToBitmap(*m, cached, antialias, lcd, bitmap, left, top);
  }

  FT_Size size = nullptr;
  if (FTC_Manager_LookupSize(m->manager, &m->scaler, &size) != 0) {
    // Forgets the current face after a failed size lookup. The methods that test m->current then
    // fail early until a font is selected again.
    m->current = nullptr;
    m_nCurrentId = -1;
    return DKR_FAILED;
  }
  FT_Face face = size->face;
  if (FT_Load_Glyph(face, index, m->loadFlags) != 0) return DKR_FAILED;
  // Emboldening changes the outline in the face's glyph slot, so it must come before FT_Get_Glyph
  // copies the glyph out. Bitmap glyphs are left at their own weight.
  if (Embolden(font) && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    // The em height in 1/64 pixel is divided by 72 and scaled by the weight above 400. At 24
    // pixels that is 1536 / 72 = 21, and weight 700 gives 21 * 300 / 100 = 63, close to one pixel.
    const FT_Pos strength =
        ((FT_MulFix(face->units_per_EM, size->metrics.y_scale) / 72) * (font.m_nWeight - 400)) / 100;
    FT_Outline_Embolden(&face->glyph->outline, strength);
  }
  FT_Glyph owned = nullptr;
  if (FT_Get_Glyph(face->glyph, &owned) != 0) return DKR_FAILED;
  if (Slant(font)) {
    // A 16.16 matrix where 0x10000 is 1: x moves by tan(slant) * y and y stays. A slant of 20
    // degrees gives about 0.364, so a point 10 pixels up shifts 3.64 to the right.
    FT_Matrix shear{0x10000, static_cast<FT_Fixed>(std::tan(font.m_nSlant * M_PI / 180) * 65536),
                    0, 0x10000};
    FT_Glyph_Transform(owned, &shear, nullptr);
  }
  __DK_MATRIX turn;
  // The scale is left out because the glyph was loaded at that size already; including it would
  // apply it twice.
  CalcMatrix(split.signX, -split.r1, -split.r2, split.signY, 0, 0, turn);
  // FT_Matrix lists its terms by row (xx, xy, yx, yy), so c comes before b. The slant has been
  // applied by now, and swapping the two transforms would shear the turned glyph along the wrong
  // axis.
  FT_Matrix ft{static_cast<FT_Fixed>(turn.a * 65536.0), static_cast<FT_Fixed>(turn.c * 65536.0),
               static_cast<FT_Fixed>(turn.b * 65536.0), static_cast<FT_Fixed>(turn.d * 65536.0)};
  FT_Glyph_Transform(owned, &ft, nullptr);
  // Handed to bitmap before rendering, so that ReleaseBitmap frees it on every outcome. If the
  // glyph was a bitmap from the start, the returned buffer lies inside it.
  bitmap.glyph = owned;
  return GlyphToBitmap(*m, owned, antialias, lcd, bitmap, left, top);
}

long CXPLFontEngineImpl::GetCharBitmap(const __DK_FONT& font, unsigned long code,
                                       const __DK_MATRIX& matrix, bool antialias, bool vertical,
                                       DK_LCDMODE_TYPE lcd, __DK_BITMAPGRAY8& bitmap, int& left,
                                       int& top) {
  unsigned long glyph = 0;
  long rc = CharGlyph(font, code, vertical, XPLR_FE_CHARBITMAP_FONT, XPLR_FE_CHARBITMAP_GLYPH,
                      glyph);
  if (rc != 0) return rc;
  return DKSiteCode(InternalGetGlyphBitmap(font, glyph, matrix, antialias, lcd, bitmap, left, top),
              XPLR_FE_CHARBITMAP_RENDER);
}

long CXPLFontEngineImpl::GetGlyphBitmap(const __DK_FONT& font, unsigned long glyph,
                                        const __DK_MATRIX& matrix, bool antialias, bool,
                                        DK_LCDMODE_TYPE lcd, __DK_BITMAPGRAY8& bitmap, int& left,
                                        int& top) {
  m->currentChar = 0;
  if (glyph == 0) return XPLR_FE_GLYPHBITMAP_GLYPH;
  if (!SetCurrentFont(font.m_nID)) return XPLR_FE_GLYPHBITMAP_FONT;
  return DKSiteCode(InternalGetGlyphBitmap(font, glyph, matrix, antialias, lcd, bitmap, left, top),
              XPLR_FE_GLYPHBITMAP_RENDER);
}

// Frees only what was made for this request. Results from the caches set neither handle, so
// nothing of the cache is released. The reset drops the buffer pointer too, and the pixels must
// not be used after this call.
void CXPLFontEngineImpl::ReleaseBitmap(__DK_BITMAPGRAY8& bitmap) {
  if (bitmap.bitmapGlyph) FT_Done_Glyph(static_cast<FT_Glyph>(bitmap.bitmapGlyph));
  if (bitmap.glyph) FT_Done_Glyph(static_cast<FT_Glyph>(bitmap.glyph));
  bitmap = __DK_BITMAPGRAY8();
}

namespace {

// Carries the sink and matrix through FreeType's outline callbacks. FreeType reports where a
// contour starts but not where it ends, so open remembers that one still has to be closed.
struct PathWalk {
  IXPLGlyphPathSink* sink;
  __DK_MATRIX m;
  bool open = false;
  __DK_POS At(const FT_Vector* v) const {
    // Outline points come in 1/64 pixel: 96 is 1.5.
    const double x = v->x / 64.0, y = v->y / 64.0;
    __DK_POS p;
    p.x = x * m.a + y * m.c + m.e;
    p.y = x * m.b + y * m.d + m.f;
    return p;
  }
};

// Closes the contour before it starts the next. The last one has no successor, and
// InternalGetGlyphStrokePath closes it. These callbacks return 0, as any other value would stop
// the walk.
int CharPathMoveTo(const FT_Vector* to, void* user) {
  PathWalk* w = static_cast<PathWalk*>(user);
  if (w->open) w->sink->CloseSubPath();
  __DK_POS p = w->At(to);
  w->sink->MoveTo(p.x, p.y);
  w->open = true;
  return 0;
}
int CharPathLineTo(const FT_Vector* to, void* user) {
  PathWalk* w = static_cast<PathWalk*>(user);
  __DK_POS p = w->At(to);
  w->sink->Line(p.x, p.y);
  return 0;
}
int CharPathConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  PathWalk* w = static_cast<PathWalk*>(user);
  w->sink->QuadraticBezier(w->At(control), w->At(to));
  return 0;
}
int CharPathCubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  PathWalk* w = static_cast<PathWalk*>(user);
  w->sink->Bezier(w->At(c1), w->At(c2), w->At(to));
  return 0;
}

// The two zeros are shift and delta: points arrive unchanged, as At expects.
const FT_Outline_Funcs kOutlineFuncs = {CharPathMoveTo, CharPathLineTo, CharPathConicTo,
                                        CharPathCubicTo, 0, 0};

}  // namespace

// Prepares the glyph as the bitmap path does, then sends its contours to the sink with the
// matrix's translation included. A glyph with no outline, or with no points such as a space, sends
// nothing and still returns 0.
long CXPLFontEngineImpl::InternalGetGlyphStrokePath(const __DK_FONT& font, unsigned long glyph,
                                                    IXPLGlyphPathSink* path,
                                                    const __DK_MATRIX& matrix, bool antialias,
                                                    int) {
  if (!m->current || !path) return DKR_INVALIDARG;
  const MatrixSplit split = Split(matrix);
  m->scaler.face_id = m->current;
  m->scaler.width = PixelSize(font.m_dSize, split.sx);
  m->scaler.height = PixelSize(font.m_dSize, split.sy);
  m->scaler.pixel = 1;
  m->scaler.x_res = m->scaler.y_res = 0;
  m->antialias = antialias;
  m->loadFlags = LoadFlags(*m, m->current->tricky, antialias, 0, true);
  const FT_UInt index = static_cast<FT_UInt>(glyph);
  const bool mirrored = split.signX < 0 || split.signY < 0;

  FT_Glyph g = nullptr;
  // Tells a private copy from a glyph lent by the image cache. Only the copy may be transformed or
  // freed.
  bool owned = false;
  if (!split.rotated && !mirrored && !Synthetic(font)) {
    if (FTC_ImageCache_LookupScaler(m->image, &m->scaler, static_cast<FT_ULong>(m->loadFlags),
                                    index, &g, nullptr) != 0)
      return XPLR_FE_PATH_CACHE;
  } else {
    FT_Size size = nullptr;
    if (FTC_Manager_LookupSize(m->manager, &m->scaler, &size) != 0) return XPLR_FE_PATH_SIZE;
    FT_Face face = size->face;
    if (FT_Load_Glyph(face, index, m->loadFlags) != 0) return XPLR_FE_PATH_LOAD;
    if (Embolden(font) && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      const FT_Pos strength = ((FT_MulFix(face->units_per_EM, size->metrics.y_scale) / 72) *
                               (font.m_nWeight - 400)) / 100;
      FT_Outline_Embolden(&face->glyph->outline, strength);
    }
    if (FT_Get_Glyph(face->glyph, &g) != 0) return XPLR_FE_PATH_GLYPH;
    owned = true;
    if (Slant(font)) {
      FT_Matrix shear{0x10000,
                      static_cast<FT_Fixed>(std::tan(font.m_nSlant * M_PI / 180) * 65536), 0,
                      0x10000};
      FT_Glyph_Transform(g, &shear, nullptr);
    }
  }
  long rc = 0;
  if (g->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_OutlineGlyph outline = reinterpret_cast<FT_OutlineGlyph>(g);
    PathWalk walk{path, {}, false};
    // Font outlines have y pointing up, and the negated signY turns it down: without rotation or
    // mirroring, a point one pixel above the baseline lands at ty - 1.
    CalcMatrix(split.signX, split.r1, split.r2, -split.signY, split.tx, split.ty, walk.m);
    if (outline->outline.n_points > 0) {
      // If the walk fails, the sink may already have received part of the outline, so the caller
      // should drop what it collected.
      if (FT_Outline_Decompose(&outline->outline, &kOutlineFuncs, &walk) != 0)
        rc = XPLR_FE_PATH_DECOMPOSE;
      else
        path->CloseSubPath();
    }
  }
  if (owned) FT_Done_Glyph(g);
  return rc;
}

long CXPLFontEngineImpl::GetCharStrokePath(const __DK_FONT& font, unsigned long code,
                                           IXPLGlyphPathSink* path, const __DK_MATRIX& matrix,
                                           bool antialias, bool vertical) {
  unsigned long glyph = 0;
  long rc = CharGlyph(font, code, vertical, XPLR_FE_CHARPATH_FONT, XPLR_FE_CHARPATH_GLYPH, glyph);
  if (rc != 0) return rc;
  return DKSiteCode(InternalGetGlyphStrokePath(font, glyph, path, matrix, antialias, 0),
              XPLR_FE_CHARPATH_OUTLINE);
}

long CXPLFontEngineImpl::GetGlyphStrokePath(const __DK_FONT& font, unsigned long glyph,
                                            IXPLGlyphPathSink* path, const __DK_MATRIX& matrix,
                                            bool antialias, bool) {
  m->currentChar = 0;
  if (glyph == 0) return XPLR_FE_GLYPHPATH_GLYPH;
  if (!SetCurrentFont(font.m_nID)) return XPLR_FE_GLYPHPATH_FONT;
  return DKSiteCode(InternalGetGlyphStrokePath(font, glyph, path, matrix, antialias, 0),
              XPLR_FE_GLYPHPATH_OUTLINE);
}

// Measures in the face that is current, so the caller selects the font first. When false is
// returned, box still holds the stock values set here, a rough character cell in units of the em.
bool CXPLFontEngineImpl::GetGlyphBBox(__DK_BOX& box, unsigned long code, bool vertical) {
  box.x0 = 0;
  box.y0 = -0.3;
  box.x1 = 1;
  box.y1 = 0.95;
  const unsigned long glyph = GetCharIndex(code, vertical, nullptr);
  FT_Face face = glyph ? m->CurrentFace() : nullptr;
  if (!face ||
      FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return false;
  FT_BBox cbox;
  // The control box also takes in curve control points, so it can be somewhat larger than the
  // inked shape but never smaller. An xMax of 1024 in a 2048-unit em gives 0.5.
  FT_Outline_Get_CBox(&face->glyph->outline, &cbox);
  const double em = UnitsPerEm(face);
  box.x0 = cbox.xMin / em;
  box.y0 = cbox.yMin / em;
  box.x1 = cbox.xMax / em;
  box.y1 = cbox.yMax / em;
  return true;
}

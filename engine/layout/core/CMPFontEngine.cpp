// Metrics are read unscaled (font units) and scaled by pixel size / units per em, so they do
// not depend on hinting or on the whole-pixel size FreeType is set to.
#include "engine/layout/core/CMPFontEngine.h"

#include "engine/layout/core/CMercOTFeature.h"
#include "engine/layout/core/MPCodeConvert.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

// Measures characters and glyphs of font files through FreeType and answers in the caller's unit.
// Init must come first, then LoadFontFile, which picks the current face from a cache keyed by path
// and sets the size. The measuring methods read font units from that face and pass them through
// Convert, which uses the stored pixel size; only GetGlyphBBox answers in fractions of the em
// instead. With no current face they return zero or false.
CMPFontEngine::CMPFontEngine(MP_MEASURE_TYPE unit, int dpi)
    : m_unit(unit), m_dpi(dpi > 0 ? dpi : 72) {}

CMPFontEngine::~CMPFontEngine() { Destroy(); }

int CMPFontEngine::Init() {
  if (m_library) return 1;  // already started (a flag, not a result code)
  return FT_Init_FreeType(&m_library) == 0 ? 1 : 0;
}

// Faces are released before the library that owns them, and m_face and m_current are cleared
// because they refer to cache entries. The null library also makes a second call harmless, which
// the destructor relies on after an explicit Destroy.
int CMPFontEngine::Destroy() {
  for (auto& entry : m_faces) FT_Done_Face(entry.second.face);
  m_faces.clear();
  m_face = nullptr;
  m_current = nullptr;
  m_currentPath.clear();
  if (m_library) FT_Done_FreeType(m_library);
  m_library = nullptr;
  return 1;  // stopped (a flag, not a result code)
}

int CMPFontEngine::LoadFontFile(const wchar_t* path, double size, MP_FONTSTYLE_TYPE,
                                MP_FONTWEIGHT_TYPE) {
  if (!path || !*path || !m_library) return 0;
  std::wstring key(path);
  // The key is the path exactly as given, so two spellings of one file become two entries.
  auto it = m_faces.find(key);
  if (it == m_faces.end()) {
    std::unique_ptr<char[]> narrow(WCharToChar(path, MP_MULTIBYTE_SYSTEM));
    if (!narrow) return 0;
    FT_Face face = nullptr;
    if (FT_New_Face(m_library, narrow.get(), 0, &face) != 0) return 0;
    it = m_faces.emplace(key, CachedFace()).first;
    it->second.face = face;
  }
  // A std::map never moves its elements, so this pointer survives later insertions and lasts until
  // Destroy clears the map.
  m_current = &it->second;
  m_face = it->second.face;
  m_currentPath = key;
  return SetFontSize(size);
}

int CMPFontEngine::SetFontSize(double size) {
  // FreeType takes whole pixels up to 0xFFFF; anything else (NaN, infinite, 1e22 from a
  // damaged document) is refused and the previous size kept.
  constexpr double kMaxPixels = 0xFFFF;
  if (m_unit >= MP_MEASURE_PIXEL && m_unit <= MP_MEASURE_INCH) {
    const double px = CMercMeasure::TargetUnitToPixel(size, m_unit, m_dpi);
    // Written as a negated range test because every comparison with NaN is false, so NaN is
    // refused too.
    if (!(px >= 0 && px <= kMaxPixels)) return 0;
  }
  switch (m_unit) {
    case MP_MEASURE_PIXEL:
    case MP_MEASURE_POINT:
    case MP_MEASURE_CM:
    case MP_MEASURE_MM:
    case MP_MEASURE_INCH:
      m_dPixelSize = CMercMeasure::TargetUnitToPixel(size, m_unit, m_dpi);
      break;
    default:
      break;  // an unknown unit keeps the previous size
  }
  // The size is already stored at this point, though the answer is 0 without a face.
  if (!m_face) return 0;
  // FreeType gets the truncated size, at least 1, while Convert keeps the fraction: 12.7 sets 12
  // here but still scales by 12.7.
  FT_UInt px = m_dPixelSize >= 1 ? static_cast<FT_UInt>(m_dPixelSize) : 1;
  return FT_Set_Pixel_Sizes(m_face, 0, px) == 0 ? 1 : 0;
}

double CMPFontEngine::Convert(long fontUnits) const {
  if (!m_face || m_face->units_per_EM == 0) return 0;
  // The product is a double, so nothing is lost to integer division: 500 units at 16 pixels with
  // 1000 units per em give 8 pixels.
  double px = fontUnits * m_dPixelSize / m_face->units_per_EM;
  return CMercMeasure::PixelToTargetUnit(px, m_unit, m_dpi);
}

// The result lands in the face's single glyph slot, which the next load overwrites, so callers
// read it at once.
bool CMPFontEngine::LoadUnscaled(unsigned glyph) {
  return m_face && FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0;
}

double CMPFontEngine::GetCharAscent(wchar_t ch) {
  if (!m_face || !LoadUnscaled(FT_Get_Char_Index(m_face, ch))) return 0.0;
  return Convert(m_face->glyph->metrics.horiBearingY);
}

double CMPFontEngine::GetCharDescent(wchar_t ch) {
  if (!m_face || !LoadUnscaled(FT_Get_Char_Index(m_face, ch))) return 0.0;
  const FT_Glyph_Metrics& m = m_face->glyph->metrics;
  // Depth below the baseline, positive downwards: height 700 with bearing 500 gives 200. A glyph
  // wholly above the baseline gives a negative value.
  return Convert(m.height - m.horiBearingY);
}

double CMPFontEngine::GetMaxAscent() { return m_face ? Convert(m_face->ascender) : 0.0; }
double CMPFontEngine::GetMaxDescent() { return m_face ? Convert(m_face->descender) : 0.0; }
double CMPFontEngine::GetMaxHeight() { return m_face ? Convert(m_face->height) : 0.0; }
double CMPFontEngine::GetMaxWidth() {
  return m_face ? Convert(m_face->max_advance_width) : 0.0;
}

double CMPFontEngine::GetCharWidth(wchar_t ch) {
  if (!m_face) return 0.0;
  // The unscaled advance straight from the metrics table, without loading the outline.
  FT_Fixed advance = 0;
  // With FT_LOAD_NO_SCALE the advance comes in font units, not 16.16 pixels, which is what Convert
  // expects.
  if (FT_Get_Advance(m_face, FT_Get_Char_Index(m_face, ch), FT_LOAD_NO_SCALE, &advance) != 0)
    return 0.0;
  return Convert(advance);
}

bool CMPFontEngine::HasKerning() { return m_face && FT_HAS_KERNING(m_face); }

int CMPFontEngine::GetKerning(wchar_t left, wchar_t right, double* x, double* y) {
  if (!m_face) return 0;
  FT_UInt l = FT_Get_Char_Index(m_face, left), r = FT_Get_Char_Index(m_face, right);
  // Index 0 is the missing glyph, so a character the font lacks is not kerned.
  if (l == 0 || r == 0) return 0;
  FT_Vector v;
  if (FT_Get_Kerning(m_face, l, r, FT_KERNING_UNSCALED, &v) != 0) return 0;
  if (x) *x = Convert(v.x);
  if (y) *y = Convert(v.y);
  return 1;  // the pair has kerning (a flag, not a result code)
}

bool CMPFontEngine::HasVertical() { return m_face && FT_HAS_VERTICAL(m_face); }

int CMPFontEngine::GetCharMetrics(wchar_t ch, __MP_GLYPHMETRICS& metrics) {
  if (!m_face) return 0;
  return GetGlyphMetrics(FT_Get_Char_Index(m_face, ch), metrics);
}

int CMPFontEngine::GetGlyphMetrics(unsigned glyph, __MP_GLYPHMETRICS& metrics) {
  // Cleared first, so a failed load leaves default values rather than those of an earlier glyph.
  metrics = __MP_GLYPHMETRICS();
  if (!LoadUnscaled(glyph)) return 0;
  const FT_Glyph_Metrics& m = m_face->glyph->metrics;
  metrics.dWidth = Convert(m.width);
  metrics.dHeight = Convert(m.height);
  metrics.dHoriBearingX = Convert(m.horiBearingX);
  metrics.dHoriBearingY = Convert(m.horiBearingY);
  metrics.dHoriAdvance = Convert(m.horiAdvance);
  metrics.dVertBearingX = Convert(m.vertBearingX);
  metrics.dVertBearingY = Convert(m.vertBearingY);
  metrics.dVertAdvance = Convert(m.vertAdvance);
  return 1;  // measured (a flag, not a result code)
}

unsigned CMPFontEngine::GetVerticalGlyphIndex(wchar_t ch, bool* found) {
  if (found) *found = false;
  if (!m_face || !m_current) return 0;
  FT_UInt glyph = FT_Get_Char_Index(m_face, ch);
  // The reader is stored before its table is loaded, so a font whose load fails is not tried again
  // on each lookup.
  if (!m_current->gsub) {
    m_current->gsub = std::make_unique<CMercOTFeature>();
    if (m_current->gsub->LoadGSUBTable(m_face))
      m_current->gsub->ParseLookUpTable("kana", "JAN", "vert");
  }
  return m_current->gsub->Substitute(glyph, found);
}

int CMPFontEngine::GetGlyphBBox(__MP_BOX& box, wchar_t ch, bool) {
  // The fallback box is written before any check, so callers have usable values even when 0 is
  // returned.
  box.dX0 = 0;
  box.dY0 = -0.3;
  box.dX1 = 1.0;
  box.dY1 = 0.95;
  if (!m_face || m_face->units_per_EM == 0) return 0;
  FT_UInt glyph = FT_Get_Char_Index(m_face, ch);
  if (glyph == 0 || !LoadUnscaled(glyph) || m_face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return 0;
  FT_BBox cbox;
  // The control box also encloses off-curve points, so it can be larger than the visible shape.
  FT_Outline_Get_CBox(&m_face->glyph->outline, &cbox);
  double em = m_face->units_per_EM;
  // Dividing by the em makes the box independent of size and unit: 512 of 2048 units gives 0.25.
  box.dX0 = cbox.xMin / em;
  box.dY0 = cbox.yMin / em;
  box.dX1 = cbox.xMax / em;
  box.dY1 = cbox.yMax / em;
  return 1;  // measured (a flag, not a result code)
}

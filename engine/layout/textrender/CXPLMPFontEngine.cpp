/*
 * Answers the layout library's measuring calls from a document font engine. The size, style and
 * weight setters just record their values in m_font; LoadFont also resolves the face name to an
 * id. The engine sees the description when Select loads it, which the measuring calls do under the
 * write lock before they ask for anything. That way a face loaded by another user of the same
 * engine in between does not affect the result. A failed lock or selection comes back as zero or
 * false, not as an error code.
 */
#include "engine/layout/textrender/CXPLMPFontEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CDKRWLock.h"
#include "engine/model/font/CXPLFontEngineImpl.h"

namespace {
// Rounds to a whole size from 1 to 1000000: 10.4 gives 10, 10.5 gives 11, and 0.2 or -3 gives 1.
// NaN is caught by being unequal to itself.
double WholeSize(double size) {
  if (!(size == size)) return 1;  // NaN
  return std::max(1.0, std::round(std::min(size, 1e6)));
}
// Copies without scaling, as both sides measure in the unit of the font size.
void ToMP(const __XPL_GLYPHMETRICS& in, __MP_GLYPHMETRICS& out) {
  out.dWidth = in.width;
  out.dHeight = in.height;
  out.dHoriBearingX = in.horiBearingX;
  out.dHoriBearingY = in.horiBearingY;
  out.dHoriAdvance = in.horiAdvance;
  out.dVertBearingX = in.vertBearingX;
  out.dVertBearingY = in.vertBearingY;
  out.dVertAdvance = in.vertAdvance;
}
}  // namespace

// A macro, so that the lock lives until the calling method ends and the early return leaves that
// method. The empty braces become 0, 0.0 or false by its return type. m_pEngine must be set,
// because the lock handle is read before Select can check it.
#define XPL_MP_LOCK()                                       \
  CDKRWLock lock(m_pEngine->LockHandle(), DK_RWLOCK_WRITE); \
  if (lock.Failed()) return {                               \
    }

CXPLMPFontEngine::CXPLMPFontEngine(CXPLFontEngineImpl* engine) : m_pEngine(engine) {
  // The same lower bound that WholeSize keeps, so SetActiveFont has a usable size before the first
  // LoadFont.
  m_font.m_dSize = 1;
}

// The caller holds the engine's lock. Loading a copy matters because Select runs again for the
// next query: if a bold bit were stripped from m_font itself, that query would ask for a plain
// face.
bool CXPLMPFontEngine::Select() {
  if (!m_pEngine || !m_font.m_pFaceName) return false;
  __DK_FONT font = m_font;  // LoadFont strips the style bits the face provides
  return m_pEngine->LoadFont(font) == 0;
}

int CXPLMPFontEngine::LoadFont(const wchar_t* faceName, double size, MP_FONTSTYLE_TYPE style,
                               MP_FONTWEIGHT_TYPE weight) {
  if (!m_pEngine || !faceName || !*faceName) return 0;
  XPL_MP_LOCK();
  m_face = faceName;
  // m_font points into m_face, and assigning the string can move its buffer, so the pointer is
  // renewed after the assignment.
  m_font.m_pFaceName = m_face.c_str();
  m_font.m_dSize = WholeSize(size);
  m_nStyle = style;
  m_nWeight = weight;
  ApplyStyle();
  // A face by name is a system face: the catalogue resolves it and the engine
  // numbers it.
  DK_FONT_STYLE resolved = m_font.m_nStyle;
  long id = 0;
  // The style is passed as a local copy, so whatever the call writes there leaves the requested
  // style in m_font as it was.
  if (m_pEngine->LoadSystemFont(faceName, 0, resolved, id) != 0) return 0;
  m_font.m_nID = static_cast<int32_t>(id);
  // Resolving the name is not enough for success; the face must also load.
  return Select() ? 1 : 0;
}

int CXPLMPFontEngine::SetActiveFont(const wchar_t* faceName) {
  // Keeps the current size, style and weight. The stored size is already whole, so rounding it
  // again in LoadFont changes nothing.
  return LoadFont(faceName, m_font.m_dSize, m_nStyle, m_nWeight);
}

int CXPLMPFontEngine::SetSupportedCharset(MP_FONTCHARSET_TYPE charset) {
  if (!m_pEngine) return 0;
  XPL_MP_LOCK();
  // The cast carries the number over as it is, so the two charset enumerations have to agree on
  // their values.
  m_pEngine->SetSupportedCharset(static_cast<XPL_FONTCHARSET_TYPE>(charset));
  return 1;  // accepted (a flag, not a result code)
}

int CXPLMPFontEngine::SetFontSize(double size) {
  // Takes no lock, since this changes just the object's own description; the engine gets the new
  // size at the next Select.
  m_font.m_dSize = WholeSize(size);
  return 1;  // accepted (a flag, not a result code)
}
int CXPLMPFontEngine::SetFontStyle(MP_FONTSTYLE_TYPE style) {
  m_nStyle = style;
  ApplyStyle();
  return 1;  // accepted (a flag, not a result code)
}
int CXPLMPFontEngine::SetFontWeight(MP_FONTWEIGHT_TYPE weight) {
  m_nWeight = weight;
  ApplyStyle();
  return 1;  // accepted (a flag, not a result code)
}

// Rebuilds style bits and weight from both stored settings, so changing one keeps the other:
// italic with bold gives both bits and 700, italic with normal gives the italic bit and 400.
void CXPLMPFontEngine::ApplyStyle() {
  // The layout's style and weight are enumerations of their own (1 normal, 2
  // italic or bold).
  const bool bold = m_nWeight == MP_FONTWEIGHT_BOLD;
  m_font.m_nStyle =
      static_cast<DK_FONT_STYLE>((m_nStyle == MP_FONTSTYLE_ITALIC ? DK_FONT_STYLE_ITALIC : 0) |
                                 (bold ? DK_FONT_STYLE_BOLD : 0));
  m_font.m_nWeight = bold ? 700 : 400;
}

// An answer of 0 can mean a real ascent of 0 as well as a failed lock, selection or measurement.
double CXPLMPFontEngine::GetCharAscent(wchar_t ch) {
  XPL_MP_LOCK();
  double v = 0;
  if (!Select() || m_pEngine->GetCharAscent(m_font, static_cast<unsigned long>(ch), v) != 0)
    return 0;
  return v;
}
double CXPLMPFontEngine::GetCharDescent(wchar_t ch) {
  XPL_MP_LOCK();
  double v = 0;
  if (!Select() || m_pEngine->GetCharDescent(m_font, static_cast<unsigned long>(ch), v) != 0)
    return 0;
  return v;
}
double CXPLMPFontEngine::GetMaxAscent() {
  XPL_MP_LOCK();
  double v = 0;
  return Select() && m_pEngine->GetMaxAscent(m_font, v) == 0 ? v : 0;
}
double CXPLMPFontEngine::GetMaxDescent() {
  XPL_MP_LOCK();
  double v = 0;
  if (!Select() || m_pEngine->GetMaxDescent(m_font, v) != 0) return 0;
  // Forces the sign, so the result is at or below zero whichever way the engine counts: 3 and -3
  // both give -3.
  return -std::abs(v);
}
double CXPLMPFontEngine::GetMaxHeight() {
  XPL_MP_LOCK();
  double v = 0;
  return Select() && m_pEngine->GetMaxHeight(m_font, v) == 0 ? v : 0;
}
double CXPLMPFontEngine::GetMaxWidth() {
  XPL_MP_LOCK();
  double v = 0;
  return Select() && m_pEngine->GetMaxWidth(m_font, v) == 0 ? v : 0;
}
double CXPLMPFontEngine::GetCharWidth(wchar_t ch) {
  XPL_MP_LOCK();
  double v = 0;
  if (!Select() || m_pEngine->GetCharWidth(m_font, static_cast<unsigned long>(ch), v) != 0)
    return 0;
  return v;
}
bool CXPLMPFontEngine::HasKerning() {
  XPL_MP_LOCK();
  return Select() && m_pEngine->HasKerning(m_font);
}
// Both outputs are optional and are cleared before the lock, so a failure leaves them at 0.
// Kerning is horizontal here: y stays 0, and a pair with a kerning of 0 is answered like a
// failure.
int CXPLMPFontEngine::GetKerning(wchar_t left, wchar_t right, double* x, double* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  XPL_MP_LOCK();
  double k = 0;
  if (!Select() ||
      m_pEngine->GetKerning(m_font, static_cast<unsigned long>(left),
                            static_cast<unsigned long>(right), k) != 0 ||
      k == 0)
    return 0;
  if (x) *x = k;
  return 1;  // the pair has kerning (a flag, not a result code)
}
bool CXPLMPFontEngine::HasVertical() {
  XPL_MP_LOCK();
  return Select() && m_pEngine->HasVertical(m_font);
}
// On failure metrics keeps what the caller had in it, so the return value has to be checked first.
int CXPLMPFontEngine::GetCharMetrics(wchar_t ch, __MP_GLYPHMETRICS& metrics) {
  XPL_MP_LOCK();
  __XPL_GLYPHMETRICS m;
  if (!Select() || m_pEngine->GetCharMetrics(m_font, static_cast<unsigned long>(ch), __DK_MATRIX(),
                                             false, m) != 0)
    return 0;
  ToMP(m, metrics);
  return 1;  // measured (a flag, not a result code)
}
int CXPLMPFontEngine::GetGlyphMetrics(unsigned glyph, __MP_GLYPHMETRICS& metrics) {
  XPL_MP_LOCK();
  __XPL_GLYPHMETRICS m;
  if (!Select() || m_pEngine->GetGlyphMetrics(m_font, glyph, __DK_MATRIX(), false, m) != 0)
    return 0;
  ToMP(m, metrics);
  return 1;  // measured (a flag, not a result code)
}
// found is cleared before the lock is tried, so a failed lock or selection reads as no vertical
// form, with index 0.
unsigned CXPLMPFontEngine::GetVerticalGlyphIndex(wchar_t ch, bool* found) {
  if (found) *found = false;
  XPL_MP_LOCK();
  if (!Select()) return 0;
  bool sub = false;
  unsigned long g = m_pEngine->GetVerticalGlyphIndex(m_font, static_cast<unsigned long>(ch), sub);
  if (found) *found = sub;
  return static_cast<unsigned>(g);
}
int CXPLMPFontEngine::GetGlyphBBox(__MP_BOX& box, wchar_t ch, bool vertical) {
  XPL_MP_LOCK();
  if (!Select()) return 0;
  __DK_BOX b;
  // This call takes no font and works on the engine's current face, so it depends on the Select
  // just above and on both running under one lock.
  bool ok = m_pEngine->GetGlyphBBox(b, static_cast<unsigned long>(ch), vertical);
  // The box is written even when the call failed; the return value tells whether it holds a
  // measurement.
  box.dX0 = b.x0;
  box.dY0 = b.y0;
  box.dX1 = b.x1;
  box.dY1 = b.y1;
  return ok ? 1 : 0;
}

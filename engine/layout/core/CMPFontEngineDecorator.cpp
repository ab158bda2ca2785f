// Vertical columns: a column is as wide as the line height and centred on the baseline, so
// ascent and descent are half the height each way; upright glyphs advance by their vertical
// advance, turned ones (Latin text following the line) by their horizontal one.
#include "engine/layout/core/CMPFontEngineDecorator.h"

#include "engine/layout/core/CMercScript.h"

#include <algorithm>

CMPFontEngineDecorator::CMPFontEngineDecorator(IMPFontEngine* inner) : m_pEngine(inner) {}

CMPFontEngineDecorator::~CMPFontEngineDecorator() {
  if (!m_bCustom) delete m_pEngine;
}

void CMPFontEngineDecorator::SetCustomFontEngine(IMPFontEngine* engine) {
  if (!m_bCustom) delete m_pEngine;
  m_pEngine = engine;
  m_bCustom = true;
}

int CMPFontEngineDecorator::Init() { return m_pEngine ? m_pEngine->Init() : 0; }
int CMPFontEngineDecorator::Destroy() { return m_pEngine ? m_pEngine->Destroy() : 0; }

int CMPFontEngineDecorator::AfterLoad(int result, double size) {
  if (result == 0) return 0;
  if (!m_bVertical && size > 0)
    m_bTallFont = (GetMaxAscent() - GetMaxDescent()) / size > kTallRatio;
  return 1;  // loaded (a flag, not a result code)
}

int CMPFontEngineDecorator::LoadFont(const wchar_t* faceName, double size,
                                     MP_FONTSTYLE_TYPE style, MP_FONTWEIGHT_TYPE weight) {
  if (!m_pEngine) return 0;
  return AfterLoad(m_pEngine->LoadFont(faceName, size, style, weight), size);
}

int CMPFontEngineDecorator::LoadFontFile(const wchar_t* path, double size,
                                         MP_FONTSTYLE_TYPE style, MP_FONTWEIGHT_TYPE weight) {
  if (!m_pEngine) return 0;
  return AfterLoad(m_pEngine->LoadFontFile(path, size, style, weight), size);
}

int CMPFontEngineDecorator::LoadFontHandle(const void* handle, double size,
                                           MP_FONTSTYLE_TYPE style, MP_FONTWEIGHT_TYPE weight) {
  if (!m_pEngine) return 0;
  return AfterLoad(m_pEngine->LoadFontHandle(handle, size, style, weight), size);
}

int CMPFontEngineDecorator::SetActiveFont(const wchar_t* faceName) {
  return m_pEngine ? m_pEngine->SetActiveFont(faceName) : 0;
}
int CMPFontEngineDecorator::SetActiveFontHandle(const void* handle) {
  return m_pEngine ? m_pEngine->SetActiveFontHandle(handle) : 0;
}
int CMPFontEngineDecorator::SetSupportedCharset(MP_FONTCHARSET_TYPE charset) {
  return m_pEngine ? m_pEngine->SetSupportedCharset(charset) : 0;
}
int CMPFontEngineDecorator::SetFontSize(double size) {
  return m_pEngine ? m_pEngine->SetFontSize(size) : 0;
}
int CMPFontEngineDecorator::SetFontStyle(MP_FONTSTYLE_TYPE style) {
  return m_pEngine ? m_pEngine->SetFontStyle(style) : 0;
}
int CMPFontEngineDecorator::SetFontWeight(MP_FONTWEIGHT_TYPE weight) {
  return m_pEngine ? m_pEngine->SetFontWeight(weight) : 0;
}
double CMPFontEngineDecorator::GetMaxWidth() { return m_pEngine ? m_pEngine->GetMaxWidth() : 0; }
int CMPFontEngineDecorator::GetKerning(wchar_t left, wchar_t right, double* x, double* y) {
  return m_pEngine ? m_pEngine->GetKerning(left, right, x, y) : 0;
}
bool CMPFontEngineDecorator::HasVertical() { return m_pEngine && m_pEngine->HasVertical(); }
int CMPFontEngineDecorator::GetCharMetrics(wchar_t ch, __MP_GLYPHMETRICS& metrics) {
  return m_pEngine ? m_pEngine->GetCharMetrics(ch, metrics) : 0;
}
int CMPFontEngineDecorator::GetGlyphMetrics(unsigned glyph, __MP_GLYPHMETRICS& metrics) {
  return m_pEngine ? m_pEngine->GetGlyphMetrics(glyph, metrics) : 0;
}
unsigned CMPFontEngineDecorator::GetVerticalGlyphIndex(wchar_t ch, bool* found) {
  if (!m_pEngine) {
    if (found) *found = false;
    return 0;
  }
  return m_pEngine->GetVerticalGlyphIndex(ch, found);
}
int CMPFontEngineDecorator::GetGlyphBBox(__MP_BOX& box, wchar_t ch, bool vertical) {
  return m_pEngine ? m_pEngine->GetGlyphBBox(box, ch, vertical) : 0;
}
long CMPFontEngineDecorator::GetActiveFontID() {
  return m_pEngine ? m_pEngine->GetActiveFontID() : 0;
}

double CMPFontEngineDecorator::GetHoriLayoutMaxAscent() {
  return m_pEngine ? m_pEngine->GetMaxAscent() : 0;
}
double CMPFontEngineDecorator::GetHoriLayoutMaxDescent() {
  return m_pEngine ? m_pEngine->GetMaxDescent() : 0;
}

double CMPFontEngineDecorator::GetMaxAscent() {
  if (m_bVertical) return GetMaxHeight() * 0.5;
  return m_pEngine ? m_pEngine->GetMaxAscent() : 0;
}

double CMPFontEngineDecorator::GetMaxDescent() {
  if (m_bVertical) return GetMaxHeight() * -0.5;
  return m_pEngine ? m_pEngine->GetMaxDescent() : 0;
}

double CMPFontEngineDecorator::GetMaxHeight() {
  if (!m_pEngine) return 0;
  double height = m_pEngine->GetMaxHeight();
  if (m_bVertical && m_pEngine->HasVertical()) return std::max(height, m_pEngine->GetMaxWidth());
  return height;
}

bool CMPFontEngineDecorator::HasKerning() {
  if (!m_pEngine) return false;
  if (m_bVertical && m_pEngine->HasVertical()) return false;
  return m_pEngine->HasKerning();
}

double CMPFontEngineDecorator::VerticalGlyphMetrics(wchar_t ch, __MP_GLYPHMETRICS& metrics) {
  metrics = __MP_GLYPHMETRICS();
  bool found = false;
  unsigned glyph = m_pEngine->GetVerticalGlyphIndex(ch, &found);
  m_pEngine->GetGlyphMetrics(glyph, metrics);
  return metrics.dVertAdvance;
}

double CMPFontEngineDecorator::GetCharWidth(wchar_t ch) {
  if (!m_pEngine) return 0;
  if (!m_bVertical) return m_pEngine->GetCharWidth(ch);
  if (!IsSouthGravityChar(ch)) return m_pEngine->GetCharWidth(ch);
  if (m_pEngine->HasVertical()) {
    __MP_GLYPHMETRICS m;
    double advance = VerticalGlyphMetrics(ch, m);
    if (advance > 0) return advance;
  }
  return m_pEngine->GetMaxHeight();
}

double CMPFontEngineDecorator::GetCharAscent(wchar_t ch) {
  if (!m_pEngine) return 0;
  if (!m_bVertical) return m_pEngine->GetCharAscent(ch);
  __MP_GLYPHMETRICS m;
  VerticalGlyphMetrics(ch, m);
  return 0.5 * (IsSouthGravityChar(ch) ? m.dWidth : m.dHeight);
}

double CMPFontEngineDecorator::GetCharDescent(wchar_t ch) {
  if (!m_pEngine) return 0;
  if (!m_bVertical) return m_pEngine->GetCharDescent(ch);
  __MP_GLYPHMETRICS m;
  VerticalGlyphMetrics(ch, m);
  return -0.5 * (IsSouthGravityChar(ch) ? m.dWidth : m.dHeight);
}

void CMPFontEngineDecorator::SetCharSouthGravityOrNot(wchar_t ch, bool flag) {
  m_lastChar = ch;
  m_bLastSouthGravity = flag;
  m_bHasLast = true;
}

bool CMPFontEngineDecorator::IsWideChar(wchar_t ch) const { return CMercScript::IsWideCharCJK(ch); }

bool CMPFontEngineDecorator::IsSouthGravityChar(wchar_t ch) {
  if (m_bHasLast && ch == m_lastChar) return m_bLastSouthGravity;
  SetCharSouthGravityOrNot(ch, CMercScript::IsSouthGravityChar(ch));
  return m_bLastSouthGravity;
}

bool CMPFontEngineDecorator::PlaceInColumn(wchar_t ch, bool wide, int& glyph,
                                           __MP_GLYPHMETRICS& metrics) {
  const bool turned = !IsSouthGravityChar(ch);
  if (wide) {
    bool found = false;
    unsigned g = GetVerticalGlyphIndex(ch, &found);
    if (found) {
      glyph = static_cast<int>(g);
      GetGlyphMetrics(g, metrics);
    }
  }
  return turned;
}

// A caller's font engine with round numbers: a wide character is one font size wide, any
// other half of it; ascent 0.8, descent -0.2, height 1.0 of the size. Punctuation ink is
// 0.3 of the size so compression limits are easy to read. Widths and advances can be set
// apart to exercise the processor's width policy, and the font made tall (full height past
// one and a half sizes) with glyph boxes of its own per character.
#pragma once
#include "engine/layout/core/IMPFontEngine.h"
#include "engine/layout/core/CMercScript.h"

#include <map>
#include <set>

class FixedEngine : public IMPFontEngine {
 public:
  double size = 10;
  long fontId = 0;                 // 0: no policy entries
  double advanceFactor = 1.0;      // glyph advance = width x this
  bool zeroWidth = false;          // every reported width 0 (an unloadable glyph)
  bool kerning = false;
  std::set<wchar_t> verticalForms; // characters with a vertical glyph
  int loads = 0;
  bool failLoads = false;
  double maxAscent = 0.8;               // of the size; above 1.3 the font counts as tall
  double charAscent = 0.8;              // of the size, for a character without a glyph box
  std::map<wchar_t, __MP_BOX> boxes;    // glyph boxes in sizes; others {0, -0.2, 1, 0.8}
  std::set<wchar_t> noBox;              // characters whose glyph box cannot be read

  int Init() override { return 1; }
  int Destroy() override { return 1; }
  bool keepSizeOnNone = false;  // a load of size 0 keeps the size held, as a real engine does
  int LoadFont(const wchar_t*, double s, MP_FONTSTYLE_TYPE, MP_FONTWEIGHT_TYPE) override {
    ++loads;
    if (failLoads) return 0;
    if (!(keepSizeOnNone && s == 0)) size = s;
    return 1;
  }
  int LoadFontFile(const wchar_t* p, double s, MP_FONTSTYLE_TYPE a, MP_FONTWEIGHT_TYPE b) override {
    return LoadFont(p, s, a, b);
  }
  int LoadFontHandle(const void*, double s, MP_FONTSTYLE_TYPE a, MP_FONTWEIGHT_TYPE b) override {
    return LoadFont(nullptr, s, a, b);
  }
  int SetActiveFont(const wchar_t*) override { return 1; }
  int SetActiveFontHandle(const void*) override { return 1; }
  int SetSupportedCharset(MP_FONTCHARSET_TYPE) override { return 1; }
  int SetFontSize(double s) override { size = s; return 1; }
  int SetFontStyle(MP_FONTSTYLE_TYPE) override { return 1; }
  int SetFontWeight(MP_FONTWEIGHT_TYPE) override { return 1; }
  double GetCharAscent(wchar_t) override { return charAscent * size; }
  double GetCharDescent(wchar_t) override { return -0.2 * size; }
  double GetMaxAscent() override { return maxAscent * size; }
  double GetMaxDescent() override { return -0.2 * size; }
  double GetMaxHeight() override { return size; }
  double GetMaxWidth() override { return size; }
  double Width(wchar_t c) const {
    if (zeroWidth) return 0;
    return CMercScript::IsWideCharCJK(c) ? size : size / 2;
  }
  double GetCharWidth(wchar_t c) override { return Width(c); }
  bool HasKerning() override { return kerning; }
  int GetKerning(wchar_t l, wchar_t r, double* x, double* y) override {
    *x = (l == 'A' && r == 'V') ? -0.1 * size : 0;
    *y = 0;
    return *x != 0;
  }
  bool HasVertical() override { return false; }
  int GetCharMetrics(wchar_t c, __MP_GLYPHMETRICS& m) override {
    m = __MP_GLYPHMETRICS();
    double w = CMercScript::IsWideCharCJK(c) ? size : size / 2;
    bool punct = c >= 0x3000 && c < 0x3040;
    punct = punct || (c >= 0xFF00 && c < 0xFF20) || (c >= 0x2018 && c <= 0x201D);
    m.dWidth = punct ? 0.3 * size : 0.8 * w;
    m.dHeight = 0.8 * size;
    m.dHoriBearingX = 0.1 * w;
    m.dHoriBearingY = 0.7 * size;
    m.dHoriAdvance = w * advanceFactor;
    m.dVertAdvance = size;
    m.dVertBearingY = 0.1 * size;
    return 1;
  }
  int GetGlyphMetrics(unsigned, __MP_GLYPHMETRICS& m) override {
    m = __MP_GLYPHMETRICS();
    m.dWidth = 0.3 * size;
    m.dHeight = 0.3 * size;
    m.dVertAdvance = size;
    return 1;
  }
  unsigned GetVerticalGlyphIndex(wchar_t c, bool* found) override {
    *found = verticalForms.count(c) != 0;
    return *found ? 100 + static_cast<unsigned>(c % 100) : 0;
  }
  int GetGlyphBBox(__MP_BOX& box, wchar_t c, bool) override {
    if (noBox.count(c)) return 0;
    auto it = boxes.find(c);
    box = it != boxes.end() ? it->second : __MP_BOX{0, -0.2, 1.0, 0.8};
    return 1;
  }
  long GetActiveFontID() override { return fontId; }
};

// A caller's font engine with round numbers for the simple processor tests: a wide character
// is one size wide, any other half of it; ascent 0.8, descent -0.2 and line distance 1.2 of
// the size; CJK punctuation has ink 0.3 of the size, so compression limits read plainly.
#pragma once
#include "engine/layout/core/CMercScript.h"
#include "engine/layout/core/IMPFontEngine.h"

// Every size-dependent metric is worked out from the current size at the time of the call, so a
// load or a size change moves them all together.
class RoundEngine : public IMPFontEngine {
 public:
  // One size for all fonts: the last load or SetFontSize decides it.
  double size = 10;
  bool failLoads = false;
  int loads = 0;

  int Init() override { return 1; }
  int Destroy() override { return 1; }
  // Counts the call before it can fail, and a failed load leaves the size as it was.
  int LoadFont(const wchar_t*, double s, MP_FONTSTYLE_TYPE, MP_FONTWEIGHT_TYPE) override {
    ++loads;
    if (failLoads) return 0;
    size = s;
    return 1;
  }
  int LoadFontFile(const wchar_t* p, double s, MP_FONTSTYLE_TYPE a, MP_FONTWEIGHT_TYPE b) override {
    return LoadFont(p, s, a, b);
  }
  int LoadFontHandle(const void*, double, MP_FONTSTYLE_TYPE, MP_FONTWEIGHT_TYPE) override {
    return 0;
  }
  int SetActiveFont(const wchar_t*) override { return 1; }
  int SetActiveFontHandle(const void*) override { return 1; }
  int SetSupportedCharset(MP_FONTCHARSET_TYPE) override { return 1; }
  int SetFontSize(double s) override { size = s; return 1; }
  int SetFontStyle(MP_FONTSTYLE_TYPE) override { return 1; }
  int SetFontWeight(MP_FONTWEIGHT_TYPE) override { return 1; }
  double GetCharAscent(wchar_t) override { return 0.8 * size; }
  // Negative, below the baseline. With 8 above and 2 below at size 10, the line distance of 12
  // leaves a gap of 2 between lines.
  double GetCharDescent(wchar_t) override { return -0.2 * size; }
  double GetMaxAscent() override { return 0.8 * size; }
  double GetMaxDescent() override { return -0.2 * size; }
  double GetMaxHeight() override { return 1.2 * size; }
  double GetMaxWidth() override { return size; }
  static bool Punct(wchar_t c) {
    return (c >= 0x3000 && c < 0x3040) || (c >= 0xFF00 && c < 0xFF20) ||
           (c >= 0x2018 && c <= 0x201D);
  }
  // Uses the library's own test, so what is wide here is not a second list to keep in step.
  double Width(wchar_t c) const { return CMercScript::IsWideCharCJK(c) ? size : size / 2; }
  double GetCharWidth(wchar_t c) override { return Width(c); }
  bool HasKerning() override { return false; }
  int GetKerning(wchar_t, wchar_t, double* x, double* y) override { *x = *y = 0; return 0; }
  bool HasVertical() override { return false; }
  // Clearing m first leaves unset fields at their defaults. At size 10 a full stop has bearing 1,
  // ink 3 and advance 10; a Latin letter has 0.5, 4 and 5.
  int GetCharMetrics(wchar_t c, __MP_GLYPHMETRICS& m) override {
    m = __MP_GLYPHMETRICS();
    double w = Width(c);
    m.dWidth = Punct(c) ? 0.3 * size : 0.8 * w;
    m.dHeight = 0.8 * size;
    m.dHoriBearingX = 0.1 * w;
    m.dHoriBearingY = 0.7 * size;
    m.dHoriAdvance = w;
    m.dVertAdvance = size;
    m.dVertBearingY = 0.1 * size;
    return 1;
  }
  int GetGlyphMetrics(unsigned, __MP_GLYPHMETRICS& m) override {
    m = __MP_GLYPHMETRICS();
    return 0;
  }
  // Agrees with HasVertical: no character has a vertical glyph.
  unsigned GetVerticalGlyphIndex(wchar_t, bool* found) override { *found = false; return 0; }
  int GetGlyphBBox(__MP_BOX& box, wchar_t, bool) override {
    box = __MP_BOX{0, -0.2, 1.0, 0.8};
    return 1;
  }
  long GetActiveFontID() override { return 0; }
};

// The font engine as a processor sees it: the inner engine (the library's FreeType engine or
// the caller's) plus vertical-text behaviour (columns centred on the baseline, upright or
// turned glyphs) and the test that picks between a processor's wide and narrow fonts.
#pragma once
#include "engine/layout/core/IMPFontEngine.h"

#include <memory>

class CMPFontEngineDecorator : public IMPFontEngine {
 public:
  /// Owns `inner` (may be null).
  explicit CMPFontEngineDecorator(IMPFontEngine* inner = nullptr);
  ~CMPFontEngineDecorator() override;
  CMPFontEngineDecorator(const CMPFontEngineDecorator&) = delete;
  CMPFontEngineDecorator& operator=(const CMPFontEngineDecorator&) = delete;

  /// Installs a caller's engine, which stays the caller's (never destroyed or deleted here).
  void SetCustomFontEngine(IMPFontEngine* engine);
  IMPFontEngine* GetInnerEngine() const { return m_pEngine; }
  bool IsCustom() const { return m_bCustom; }

  int Init() override;
  int Destroy() override;
  /// The three loads answer 1 or 0. A load in horizontal mode also decides the tall-font flag.
  int LoadFont(const wchar_t* faceName, double size, MP_FONTSTYLE_TYPE style,
               MP_FONTWEIGHT_TYPE weight) override;
  int LoadFontFile(const wchar_t* path, double size, MP_FONTSTYLE_TYPE style,
                   MP_FONTWEIGHT_TYPE weight) override;
  int LoadFontHandle(const void* handle, double size, MP_FONTSTYLE_TYPE style,
                     MP_FONTWEIGHT_TYPE weight) override;
  int SetActiveFont(const wchar_t* faceName) override;
  int SetActiveFontHandle(const void* handle) override;
  int SetSupportedCharset(MP_FONTCHARSET_TYPE charset) override;
  int SetFontSize(double size) override;
  int SetFontStyle(MP_FONTSTYLE_TYPE style) override;
  int SetFontWeight(MP_FONTWEIGHT_TYPE weight) override;
  double GetCharAscent(wchar_t ch) override;
  double GetCharDescent(wchar_t ch) override;
  double GetMaxAscent() override;
  double GetMaxDescent() override;
  double GetMaxHeight() override;
  double GetMaxWidth() override;
  double GetCharWidth(wchar_t ch) override;
  bool HasKerning() override;
  int GetKerning(wchar_t left, wchar_t right, double* x, double* y) override;
  bool HasVertical() override;
  int GetCharMetrics(wchar_t ch, __MP_GLYPHMETRICS& metrics) override;
  int GetGlyphMetrics(unsigned glyph, __MP_GLYPHMETRICS& metrics) override;
  unsigned GetVerticalGlyphIndex(wchar_t ch, bool* found) override;
  int GetGlyphBBox(__MP_BOX& box, wchar_t ch, bool vertical) override;
  long GetActiveFontID() override;

  /// The inner engine's values whatever the mode.
  double GetHoriLayoutMaxAscent();
  double GetHoriLayoutMaxDescent();

  void SetVertical(bool vertical) { m_bVertical = vertical; }
  bool IsVertical() const { return m_bVertical; }
  /// The next IsSouthGravityChar(ch) answers `flag`, until another character is asked.
  void SetCharSouthGravityOrNot(wchar_t ch, bool flag);
  bool IsWideChar(wchar_t ch) const;
  bool IsSouthGravityChar(wchar_t ch);
  /// A character set in a vertical column: answers whether it lies turned (no south
  /// gravity). A wide one takes the face's vertical glyph, index and metrics, where the face
  /// has one; otherwise both stay as they were.
  bool PlaceInColumn(wchar_t ch, bool wide, int& glyph, __MP_GLYPHMETRICS& metrics);
  /// The last horizontal load had a font taller than 1.5 times its size.
  bool IsTallFont() const { return m_bTallFont; }

 private:
  int AfterLoad(int result, double size);
  double VerticalGlyphMetrics(wchar_t ch, __MP_GLYPHMETRICS& metrics);

  // Full height beyond this share of the size makes a font "tall" (line metrics then come
  // from each character's box).
  static constexpr double kTallRatio = 1.5;

  IMPFontEngine* m_pEngine = nullptr;
  bool m_bCustom = false;
  bool m_bVertical = false;
  wchar_t m_lastChar = 0;
  bool m_bLastSouthGravity = false;
  bool m_bHasLast = false;
  bool m_bTallFont = false;
};

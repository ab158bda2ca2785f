// CXPLMPFontEngine: the layout library's font interface over a document font
// engine, so that a block processor measures text with the same faces the page
// later draws with. Sizes are kept in whole units (at least 1); every length is
// in the unit of the size.
//
// Threads: each call takes the document engine's lock for writing (nothing when
// the thread holds it already).
#pragma once
#include <string>

#include "engine/layout/core/IMPFontEngine.h"
#include "engine/model/font/XPLFontTypes.h"

class CXPLFontEngineImpl;

class CXPLMPFontEngine final : public IMPFontEngine {
 public:
  /// `engine` is borrowed and must outlive this object.
  explicit CXPLMPFontEngine(CXPLFontEngineImpl* engine);

  int Init() override { return 1; }  // nothing to start (a flag)
  int Destroy() override { return 1; }  // nothing to stop (a flag)
  int LoadFont(const wchar_t* faceName, double size, MP_FONTSTYLE_TYPE style,
               MP_FONTWEIGHT_TYPE weight) override;
  /// Fonts by file or handle go through the document's own font units; not
  /// offered here.
  int LoadFontFile(const wchar_t*, double, MP_FONTSTYLE_TYPE, MP_FONTWEIGHT_TYPE) override {
    return 0;
  }
  int LoadFontHandle(const void*, double, MP_FONTSTYLE_TYPE, MP_FONTWEIGHT_TYPE) override {
    return 0;
  }
  int SetActiveFont(const wchar_t* faceName) override;
  int SetActiveFontHandle(const void*) override { return 0; }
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
  long GetActiveFontID() override { return m_font.m_nID; }

  /// The current description; its face name points into this object.
  const __DK_FONT& GetDKFont() const { return m_font; }
  CXPLFontEngineImpl* GetEngine() const { return m_pEngine; }

 private:
  /// Makes the current font the engine's current face; false when no face
  /// loads.
  bool Select();
  void ApplyStyle();

  CXPLFontEngineImpl* m_pEngine;
  std::wstring m_face;
  __DK_FONT m_font;
  MP_FONTSTYLE_TYPE m_nStyle = MP_FONTSTYLE_NORMAL;
  MP_FONTWEIGHT_TYPE m_nWeight = MP_FONTWEIGHT_NORMAL;
};

// The font interface every block processor measures text through: load or pick a font at a
// size, then ask for ascents, descents, advances, kerning, glyph metrics and vertical glyph
// forms, all in the engine's measure unit. The slot order is part of the contract with the
// document engine's own implementation.
#pragma once
#include "engine/layout/core/MPLayoutDefine.h"

class IMPFontEngine {
 public:
  virtual int Init() = 0;
  virtual int Destroy() = 0;
  /// Nonzero on success; the font becomes current for every following query.
  virtual int LoadFont(const wchar_t* faceName, double size, MP_FONTSTYLE_TYPE style,
                       MP_FONTWEIGHT_TYPE weight) = 0;
  virtual int LoadFontFile(const wchar_t* path, double size, MP_FONTSTYLE_TYPE style,
                           MP_FONTWEIGHT_TYPE weight) = 0;
  virtual int LoadFontHandle(const void* handle, double size, MP_FONTSTYLE_TYPE style,
                             MP_FONTWEIGHT_TYPE weight) = 0;
  virtual int SetActiveFont(const wchar_t* faceName) = 0;
  virtual int SetActiveFontHandle(const void* handle) = 0;
  virtual int SetSupportedCharset(MP_FONTCHARSET_TYPE charset) = 0;
  virtual int SetFontSize(double size) = 0;
  virtual int SetFontStyle(MP_FONTSTYLE_TYPE style) = 0;
  virtual int SetFontWeight(MP_FONTWEIGHT_TYPE weight) = 0;
  virtual double GetCharAscent(wchar_t ch) = 0;
  virtual double GetCharDescent(wchar_t ch) = 0;
  /// Above the baseline, positive.
  virtual double GetMaxAscent() = 0;
  /// The descender: negative below the baseline.
  virtual double GetMaxDescent() = 0;
  /// The line distance.
  virtual double GetMaxHeight() = 0;
  virtual double GetMaxWidth() = 0;
  /// The advance that places the next character.
  virtual double GetCharWidth(wchar_t ch) = 0;
  virtual bool HasKerning() = 0;
  /// Nonzero when the pair has kerning; *x is the horizontal adjustment.
  virtual int GetKerning(wchar_t left, wchar_t right, double* x, double* y) = 0;
  virtual bool HasVertical() = 0;
  virtual int GetCharMetrics(wchar_t ch, __MP_GLYPHMETRICS& metrics) = 0;
  virtual int GetGlyphMetrics(unsigned glyph, __MP_GLYPHMETRICS& metrics) = 0;
  /// The glyph of the character's vertical form; *found tells whether the font has one.
  virtual unsigned GetVerticalGlyphIndex(wchar_t ch, bool* found) = 0;
  /// The glyph's outline box in em units; nonzero on success.
  virtual int GetGlyphBBox(__MP_BOX& box, wchar_t ch, bool vertical) = 0;
  virtual long GetActiveFontID() = 0;
  virtual ~IMPFontEngine() = default;
};

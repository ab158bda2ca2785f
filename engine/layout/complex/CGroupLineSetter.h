// One unbroken line of group atoms (ruby base or annotation, a horizontal-in-vertical run, a
// line of a combined-lines group): fonts per atom, kerning, the ideograph-Latin gap, adjacent
// mark compression and objects, stacked under the previous line of the same group.
#pragma once
#include "engine/layout/complex/MPComplexDefine.h"
#include "engine/layout/core/CMPFontEngineDecorator.h"
#include "engine/layout/core/CMercEnviroment.h"

#include <vector>

class CGroupLineSetter {
 public:
  using Record = __MP_COMPLEX_CHARLAYOUTINFO;

  /// Borrowed; the complex processor's decorator.
  void SetFontEngine(CMPFontEngineDecorator* engine) { m_font = engine; }
  void SetLayoutDirection(MP_DIRECTION_TYPE d) { m_direction = d; }
  void SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE s) { m_punctStyle = s; }
  void SetSpacing(bool gap, bool compress) { m_bGap = gap; m_bCompress = compress; }

  /// Baselines of a new group.
  void ResetGroup();
  void ResetLine();
  /// False when the font cannot be loaded.
  bool SelectFont(const __MP_FONT& font, const wchar_t* text, int length);
  /// Characters [from, to) of a text atom whose font is selected.
  void PlaceText(const __MP_BASICATOM& atom, const wchar_t* text, int from, int to, double& pen,
                 std::vector<Record>& line);
  void PlaceObject(const __MP_BASICATOM& atom, double& pen, std::vector<Record>& line);
  /// Stacks the line under the previous one; returns its baseline.
  double PlaceLine(std::vector<Record>& line);

  double LowestDescent() const { return m_dMinDescent; }
  double LargestHeight() const { return m_dMaxHeight; }
  double LowestFontDescent() const { return m_dMinFontDescent; }
  double Baseline() const { return m_dCurBaseline; }

 private:
  double Advance(wchar_t c);

  CMPFontEngineDecorator* m_font = nullptr;
  CMercEnviroment m_env;
  MP_DIRECTION_TYPE m_direction = MP_DIRECTION_HORIZONTAL;
  MP_PUNCTUATION_VERTICAL_STYLE m_punctStyle = 0;
  bool m_bGap = false, m_bCompress = false;
  double m_dSize = 0, m_dScale = 1.0;
  bool m_bSub = false, m_bSuper = false;
  bool m_bKerning = false, m_bVertical = false;
  double m_dAscent = 0, m_dDescent = 0, m_dHeight = 0;
  double m_dAscentForBaseline = 0, m_dMaxAscent = 0, m_dMinDescent = 0, m_dMaxHeight = 0;
  double m_dMinFontDescent = 0;
  double m_dCurBaseline = 0, m_dPrevBaseline = 0, m_dPrevDescent = 0;
};

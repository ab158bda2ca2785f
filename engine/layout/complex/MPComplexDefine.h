// Records of the complex block processor: the caller's styled elements, group atoms and the
// group records of content pieces, the working record of a placed character and the
// character record its enumerator hands out.
#pragma once
#include "engine/layout/core/MPLayoutDefine.h"

#include <cstdint>

/// One atom of a ruby, horizontal-in-vertical or combined-lines group; texts are borrowed.
struct __MP_BASICATOM {
  int nKind = 0;  // 0 text; 4 picture; other values other objects
  const wchar_t* pszText = nullptr;
  int nTextLen = -1;  // negative: up to the NUL
  __MP_FONT font;
  __MP_BOX rcBox;
  double dMargin[4] = {0, 0, 0, 0};  // left, right, top, bottom
  int nVertAlign = 0;
  int nBaselinePos = 1000;
  bool bTurnsWithText = false;
};

// Group records behind `__MP_CONTENTPIECE::pGroup`. Items are borrowed; an object item counts
// one character, a text item its length (negative: up to its NUL).
struct __MP_RUBYGROUP {
  const __MP_BASICATOM* pBase = nullptr;
  int nBaseCount = 0;
  const __MP_BASICATOM* pRuby = nullptr;
  int nRubyCount = 0;
  int nAlign = 0;
  int nPosition = 0;
};

struct __MP_HORINVERGROUP {
  const __MP_BASICATOM* pItems = nullptr;
  int nCount = 0;
  bool bFitToLine = true;
};

/// The stream and HTML processors write `nConsumed` when an area ends inside the group, so
/// the caller's next area resumes there.
struct __MP_COMBINELINESGROUP {
  const __MP_BASICATOM* pItems = nullptr;
  int nCount = 0;
  int nLineCount = 2;
  int nConsumed = 0;
};

/// One styled element of a run; the processor copies everything it points to.
struct __MP_COMPLEXINFO {
  int nType = 0;  // 0 text, 1 line break, 2..5 objects, 6 ruby, 7 hor-in-ver, 8 combined lines
  int nAlign = MP_ALIGN_LEFT;
  int nLineSpacingMode = 0;  // 1 exact height, else proportional
  double dLineSpacing = 1.0;
  double dParaSpacing = 0;
  double dFirstLineIndent = 0;  // in font sizes; may be negative
  const wchar_t* pszText = nullptr;
  int nTextLen = -1;
  __MP_FONT font;
  double dTabWidth = 0;
  double dLetterSpacing = 0;
  double dWordSpacing = 0;
  __MP_BOX rcBox;
  double dMargin[4] = {0, 0, 0, 0};  // left, right, top, bottom
  int nVertAlign = 0;                // 0 on the baseline, 1 centred
  int nBaselinePos = 1000;           // thousandths of the height from the top
  bool bTurnsWithText = true;
  const __MP_BASICATOM* pRubyBase = nullptr;
  int nRubyBaseCount = 0;
  const __MP_BASICATOM* pRubyText = nullptr;
  int nRubyTextCount = 0;
  int nRubyAlign = 0;
  int nRubyPosition = 0;
  const __MP_BASICATOM* pAtoms = nullptr;
  int nAtomCount = 0;
  bool bFitToLine = true;
  int nLineCount = 2;
  int nStartOffset = 0;
  int nCharTotal = 0;
};

struct __MP_CBLOCK_INPUTINFO {
  const __MP_COMPLEXINFO* pInfos = nullptr;
  int nCount = 0;
};

/// The working record of one placed character, object or group on the current line.
struct __MP_COMPLEX_CHARLAYOUTINFO {
  uint32_t chCode = 0;
  int nWide = 0;
  bool bVisible = true;
  bool bGenerated = false;
  bool bStretchable = false;
  double dX = 0;
  double dY = 0;
  int nElement = -1;
  int nType = 0;
  __MP_BOX rcBox;
  double dTopMargin = 0, dBottomMargin = 0;
  int nVertAlign = 0;
  int nSubCount = 0;
  double dBaselineOffset = 0;
  bool bTurnsWithText = true;
  bool bFitToLine = true;
  double dLineHeight = 0;
  bool bSideways = false;
  __MP_GLYPHMETRICS metrics = DefaultMetrics();
  double dAdvance = 0;
  double dMinWidth = 0;  // 0 not compressible, -1 already at its minimum
  double dFullWidth = 0;
  double dFontHeight = 0, dFontAscent = 0, dFontDescent = 0;
  int nVertGlyph = 0;
  double dFontSize = 0;
  double dScriptScale = 0.583;
  bool bSubscript = false, bSuperscript = false;

  static __MP_GLYPHMETRICS DefaultMetrics() {
    __MP_GLYPHMETRICS m;
    m.dHoriBearingY = 1.0;
    return m;
  }
};

/// One laid-out character, object or group member, in line coordinates.
struct __MP_COMPLEX_CHARINFO {
  uint32_t chCode = 0;
  bool bVisible = true;
  bool bGenerated = false;
  double dX = 0;
  double dY = 0;
  int nVertGlyph = 0;
  double dScale = 1.0;
  int nKind = 0;
  __MP_BOX rcBox;
  int nElement = -1;
  int nGravity = 0;  // 3: the glyph stands upright against a vertical line
  int nOrientation = 0;
};

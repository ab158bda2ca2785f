// CXPLText: a text unit as parsed: its font, size, directions and runs (XPL_TEXTCODE), with
// the glyph transforms (__XPL_CGTRANSFORM) that replace characters by glyphs.
#pragma once
#include "engine/base/DKGeometry.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/model/base/XPL_TEXTCODE.h"

#include <vector>

/// Characters of the runs mapped to glyphs: which characters, how many glyphs, and the glyph
/// ids.
struct __XPL_CGTRANSFORM {
  __XPL_CGTRANSFORM() = default;
  ~__XPL_CGTRANSFORM();
  __XPL_CGTRANSFORM(const __XPL_CGTRANSFORM&) = delete;
  __XPL_CGTRANSFORM& operator=(const __XPL_CGTRANSFORM&) = delete;

  int m_nCodePosition = 0;
  int m_nCodeCount = 1;
  int m_nGlyphCount = 1;
  DK_ARRAY* m_pGlyphs = nullptr;                 // owned; "Glyphs"
  std::vector<DK_ARRAY*>* m_pGlyphList = nullptr;  // owned with its items
};

class CXPLText : public CXPLGraphicUnit {
 public:
  CXPLText() = default;
  ~CXPLText() override;

  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_TEXT; }
  void* QueryInterface(XEK_IID id) override;
  /// Post-parse hook: 5 for a null collection; registers the unit.
  long PostParse(CXPLBaseUnitCollection* collection);

  long m_nFont = 0;                // a font unit's id
  double m_dSize = 0;              // in document units
  DK_CHAR_DIRECT m_nCharDirection = 0;
  DK_READ_DIRECT m_nReadDirection = 0;
  bool m_bStroke = false;
  bool m_bFill = true;
  double m_dHScale = 1.0;
  std::vector<XPL_TEXTCODE*>* m_pTextCodes = nullptr;         // owned with the runs
  std::vector<__XPL_CGTRANSFORM*>* m_pTransforms = nullptr;  // owned with the transforms
};

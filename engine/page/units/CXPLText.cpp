// Text units as parsed.
#include "engine/page/units/CXPLText.h"

// The glyph list is a heap vector of heap arrays, so the arrays go before the vector that points
// at them. Only the loop needs the null check, since deleting null does nothing.
__XPL_CGTRANSFORM::~__XPL_CGTRANSFORM() {
  delete m_pGlyphs;
  if (m_pGlyphList)
    for (DK_ARRAY* item : *m_pGlyphList) delete item;
  delete m_pGlyphList;
}

CXPLText::~CXPLText() {
  if (m_pTextCodes)
    for (XPL_TEXTCODE* code : *m_pTextCodes) delete code;
  delete m_pTextCodes;
  if (m_pTransforms)
    for (__XPL_CGTRANSFORM* transform : *m_pTransforms) delete transform;
  delete m_pTransforms;
}

// The cast fixes which base address the untyped pointer carries.
void* CXPLText::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKText: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKTextEditor: return GetEditorObj();
    default: return CXPLGraphicUnit::QueryInterface(id);
  }
}

// A null collection returns 5 before the base hook runs.
long CXPLText::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLGraphicUnit::PostParse(collection);
}

#include "engine/model/font/CXPLFont.h"

CXPLFontWidthTable::~CXPLFontWidthTable() {
  delete m_pWidths;
  delete m_pVMetrics;
  delete m_pDefaultVMetrics;
  delete m_pWidthsText;
  delete m_pVMetricsText;
}

CXPLFont::~CXPLFont() {
  delete m_pEmbeddedFont;
  delete m_pWidthTable;
  delete m_pDescriptor;
}

void* CXPLFont::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKFont: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKFontEditor: return GetEditorObj();
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

long CXPLFont::PostParse(CXPLBaseUnitCollection* collection) {
  if (m_pEmbeddedFont) m_pEmbeddedFont->m_pFont = this;
  return CXPLBaseUnit::PostParse(collection);
}

void* CXPLEmbeddedFontCluster::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKBaseUnit) return BaseUnitInterface();
  return CXPLBaseUnit::QueryInterface(id);
}

long CXPLEmbeddedFontCluster::PostParse(CXPLBaseUnitCollection* collection) {
  return CXPLBaseUnit::PostParse(collection);
}

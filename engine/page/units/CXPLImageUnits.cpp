// Image and composite units: what each frees and answers.
#include "engine/page/units/CXPLImageUnits.h"

#include "engine/model/base/XPLOwnedList.h"

__CPX_IMAGEDATA::~__CPX_IMAGEDATA() {
  delete m_pData;
}

CXPLImage::~CXPLImage() {
  delete m_pSubstitution;
}

long CXPLImage::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLGraphicUnit::PostParse(collection);
}

__XPL_CGUMASK::~__XPL_CGUMASK() {
  delete m_pAlphaArray;
}

CXPLCompositeGraphicUnit::~CXPLCompositeGraphicUnit() {
  delete m_pContent;
  delete m_pMask;
  delete m_pSubstitution;
  delete m_pThumbnail;
}

long CXPLCompositeGraphicUnit::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLGraphicUnit::PostParse(collection);
}

// Graphic references and their clips.
#include "engine/page/units/CXPLGraphicRef.h"

void* CXPLClip::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKClip: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKClipEditor: return GetEditorObj();
    default: return CXPLObject::QueryInterface(id);
  }
}

CXPLGraphicRef::~CXPLGraphicRef() {
  delete m_pAnchorName;
  delete m_pBoundary;
  if (m_pClips)
    for (CXPLClip* clip : *m_pClips) delete clip;
  delete m_pClips;
}

void* CXPLGraphicRef::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKGraphicRef: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKGraphicRefEditor: return GetEditorObj();
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

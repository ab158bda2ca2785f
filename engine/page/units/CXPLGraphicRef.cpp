// Graphic references and their clips.
#include "engine/page/units/CXPLGraphicRef.h"

void* CXPLClip::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKClip: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKClipEditor: return EditorInterface(id);
    default: return CXPLObject::QueryInterface(id);
  }
}

CXPLGraphicRef::~CXPLGraphicRef() = default;

void* CXPLGraphicRef::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKGraphicRef: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKGraphicRefEditor: return EditorInterface(id);
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

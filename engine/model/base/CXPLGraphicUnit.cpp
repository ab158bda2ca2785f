// The graphic units' common part.
#include "engine/model/base/CXPLGraphicUnit.h"

CXPLCustomObject::~CXPLCustomObject() {
  if (m_pProperties)
    for (__XPL_CUSTOMOBJPROP* property : *m_pProperties) delete property;
  delete m_pProperties;
}

CXPLGraphicUnit::~CXPLGraphicUnit() {
  delete m_pName;
  XPLDeleteActions(m_pActions);
  XPLDeleteAnnotation(m_pAnnotation);
  if (m_pCustomObjects)
    for (CXPLCustomObject* object : *m_pCustomObjects) delete object;
  delete m_pCustomObjects;
}

// Read ids give the object as a CXPLObject* inside the void*, so a caller has to cast back to that
// type first.
void* CXPLGraphicUnit::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKGraphicUnit: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKGraphicUnitEditor: return GetEditorObj();
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

// Actions are bound before the base step, and a nonzero code from the binding returns at once, so
// the base PostParse is then not run. Without actions, a collection or its resource, binding is
// skipped and the base still gets the call, even with a null collection.
long CXPLGraphicUnit::PostParse(CXPLBaseUnitCollection* collection) {
  if (m_pActions && collection && collection->GetResource()) {
    long rc = XPLBindActions(m_pActions, collection->GetResource());
    if (rc) return rc;
  }
  return CXPLBaseUnit::PostParse(collection);
}

// The pointer leads into the custom object itself, so it must not outlive that object; an index
// out of range gives null.
const CUnicodeString* CXPLGraphicUnit::GetCustomObjectAppName(size_t index) const {
  const CXPLCustomObject* object = GetCustomObject(index);
  return object ? &object->m_strAppName : nullptr;
}

const CUnicodeString* CXPLGraphicUnit::GetCustomObjectAppVersion(size_t index) const {
  const CXPLCustomObject* object = GetCustomObject(index);
  return object ? &object->m_strAppVersion : nullptr;
}

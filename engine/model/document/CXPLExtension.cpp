#include "engine/model/document/CXPLExtension.h"

#include "engine/model/base/XPLOwnedList.h"

long CXPLExtensionPart::SetParent(CXPLObject* parent) {
  long rc = CXPLObject::SetParent(parent);
  if (rc != 0) return rc;
  return m_data.SetParent(this);
}

XPL_EXTENSION::~XPL_EXTENSION() {
  XPLDeleteList(m_pParts);
}

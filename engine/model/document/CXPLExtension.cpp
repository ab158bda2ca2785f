#include "engine/model/document/CXPLExtension.h"

long CXPLExtensionPart::SetParent(CXPLObject* parent) {
  long rc = CXPLObject::SetParent(parent);
  if (rc != 0) return rc;
  return m_data.SetParent(this);
}

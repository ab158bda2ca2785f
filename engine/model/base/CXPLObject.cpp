// The model root's parent, context and editor bookkeeping.
#include "engine/model/base/CXPLObject.h"

CXPLObject::~CXPLObject() { delete m_pEditor; }

long CXPLObject::SetParent(CXPLObject* parent) {
  m_pParent = parent;
  return CopyParserContext(parent);
}

void* CXPLObject::QueryInterface(XEK_IID id) {
  return id == XEK_IID_OBJECT ? this : nullptr;
}

long CXPLObject::CopyParserContext(const CXPLObject* other) {
  if (!other) return 1;
  m_pParserContext = other->m_pParserContext;
  return 0;
}

bool CXPLObject::IsModified() const { return m_pEditor && m_pEditor->IsModified(); }

CXPLParserLogger* CXPLObject::GetLogger() const {
  return m_pParserContext ? XPLContextLogger(m_pParserContext) : nullptr;
}

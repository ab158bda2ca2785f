// The model root's parent, context and editor bookkeeping.
#include "engine/model/base/CXPLObject.h"

#include "engine/model/base/XPLResult.h"

#include <atomic>

CXPLObject::~CXPLObject() = default;

long CXPLObject::SetParent(CXPLObject* parent) {
  m_pParent = parent;
  return CopyParserContext(parent);
}

void* CXPLObject::QueryInterface(XEK_IID id) {
  return id == XEK_IID_OBJECT ? this : nullptr;
}

long CXPLObject::CopyParserContext(const CXPLObject* other) {
  if (!other) return DKR_FAILED;
  m_pParserContext = other->m_pParserContext;
  return 0;
}

bool CXPLObject::IsModified() const { return m_pEditor && m_pEditor->IsModified(); }

namespace {
std::atomic<CXPLParserLogger* (*)(CXPLParserContext*)> g_loggerFinder{nullptr};
}  // namespace

void XPLSetContextLoggerFinder(CXPLParserLogger* (*finder)(CXPLParserContext*)) {
  g_loggerFinder.store(finder);
}

CXPLParserLogger* CXPLObject::GetLogger() const {
  auto finder = g_loggerFinder.load();
  return m_pParserContext && finder ? finder(m_pParserContext) : nullptr;
}

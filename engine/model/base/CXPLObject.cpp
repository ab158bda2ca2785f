// The model root's parent, context and editor bookkeeping.
#include "engine/model/base/CXPLObject.h"

#include "engine/model/base/XPLEditorBase.h"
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

void* CXPLObject::EditorInterface(XEK_IID id) {
  // An editor hands the ids it does not answer back to its object: one that comes back here
  // while this object is still asking has no interface. Per thread, as readers on other
  // threads may ask other objects meanwhile.
  static thread_local const CXPLObject* t_asking = nullptr;
  if (t_asking == this) return nullptr;
  CXPLEditorObject* editor = GetEditorObj();
  if (!editor) return nullptr;
  const CXPLObject* outer = t_asking;
  t_asking = this;
  void* answer = editor->QueryInterface(id);
  t_asking = outer;
  return answer;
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

// ---- Editor makers and notices

namespace {
constexpr int kMakerSlots = 64;  // above every XPL_OBJ_TYPE
std::atomic<XPLEditorMaker> g_makers[kMakerSlots];
}  // namespace

bool XPLSetEditorMaker(int objType, XPLEditorMaker maker) {
  if (objType <= XPL_OBJ_NONE || objType >= kMakerSlots) return false;
  g_makers[objType].store(maker);
  return true;
}

XPLEditorMaker XPLFindEditorMaker(int objType) {
  if (objType <= XPL_OBJ_NONE || objType >= kMakerSlots) return nullptr;
  return g_makers[objType].load();
}

CXPLEditorObject* CXPLEditorObject::GetParentEditor() const {
  CXPLObject* parent = m_pTarget ? m_pTarget->GetParent() : nullptr;
  return parent ? parent->GetEditorObj() : nullptr;
}

long CXPLEditorObject::DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR&) {
  if (m_pTarget) m_pTarget->SetParserContext(param.m_pTargetContext);
  OnChange();
  return 0;
}

void CXPLEditorObject::OnChange(XPL_MODIFY_TYPE kind) {
  if (CXPLEditorObject* parent = GetParentEditor()) parent->OnChildChange(m_pTarget, kind);
}

void CXPLEditorObject::OnChildChange(CXPLObject*, XPL_MODIFY_TYPE kind) {
  if (CXPLEditorObject* parent = GetParentEditor()) parent->OnChildChange(m_pTarget, kind);
}

void CXPLEditorObject::OnDescendentChange() {
  if (CXPLEditorObject* parent = GetParentEditor()) parent->OnDescendentChange();
}

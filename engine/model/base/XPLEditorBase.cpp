// Part flags, page-move records and save batches. The batches are a table keyed by parser
// context: the save runs on one thread per document, but two documents may save at once.
#include "engine/model/base/XPLEditorBase.h"

#include "engine/model/base/CXPLIDBase.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

// Null until XPLSetChangedLocRegistry installs a hook. Users load the pointer once into a local,
// so the pointer they test is the one they call.
std::atomic<void (*)(CXPLParserContext*, CXPLObject*)> g_registryAdd{nullptr};
std::atomic<void (*)(CXPLParserContext*, CXPLObject*)> g_registryRemove{nullptr};

// Parts written while the batch is open, each with the editor that Clear later needs to find the
// part's context. Both pointers are borrowed.
struct Batch {
  std::vector<std::pair<CXPLObjectInContainer*, CXPLEditorObject*>> parts;
};
std::mutex g_batchLock;
// Callers hold g_batchLock for as long as they use the returned map or an entry in it.
std::map<CXPLParserContext*, Batch>& Batches() {
  static std::map<CXPLParserContext*, Batch> batches;
  return batches;
}

// Null when the editor, its target or the target's context is missing; callers then skip the
// registry and the batch.
CXPLParserContext* ContextOf(CXPLEditorObject* editor) {
  CXPLObject* target = editor ? editor->GetTarget() : nullptr;
  return target ? target->GetParserContext() : nullptr;
}

}  // namespace

// ---- Page move

bool XPLWideLess::operator()(const CUnicodeString& a, const CUnicodeString& b) const {
  // A name that is a prefix of another sorts first: "Form" comes before "Form1".
  return std::lexicographical_compare(a.GetBuffer(), a.GetBuffer() + a.Length(), b.GetBuffer(),
                                      b.GetBuffer() + b.Length());
}

double __XPLPAGEMOVEPARAM::UnitRatio(bool hasSource, double sourceUnit, double targetUnit) {
  if (!hasSource || (targetUnit > -0.0001 && targetUnit < 0.0001)) return 1.0;
  return sourceUnit / targetUnit;
}

unsigned __XPLPAGEMOVEPARAM::MapPageIndex(unsigned sourcePage) const {
  if (!m_pPageRange) return 0;
  const XPL_PAGERANGE& r = *m_pPageRange;
  // Testing the lower bound first keeps the unsigned subtraction from wrapping, and comparing the
  // difference avoids overflow in first + count. With source first 3, count 2 and target first 10,
  // page 4 gives 11, while page 5 gives 0 because 5 - 3 is not below 2.
  if (sourcePage < r.m_nSourceFirst || sourcePage - r.m_nSourceFirst >= r.m_nCount) return 0;
  return r.m_nTargetFirst + (sourcePage - r.m_nSourceFirst);
}

long __XPLPAGEMOVEPARAM::CollectID(long oldID) const {
  return m_pTargetIDs ? m_pTargetIDs->CollectID(oldID) : oldID;
}

long __XPLPAGEMOVEPARAM::GetNewID(long oldID) const {
  return m_pTargetIDs ? m_pTargetIDs->GetNewID(oldID) : oldID;
}

// A single lookup, not a chain: with A to B and B to C recorded, A becomes B.
CUnicodeString __XPLPAGEMOVEPARAM::RenamedForm(const CUnicodeString& name) const {
  if (!m_pFormRenames) return name;
  auto found = m_pFormRenames->find(name);
  return found == m_pFormRenames->end() ? name : found->second;
}

// ---- Registry of changed parts

void XPLSetChangedLocRegistry(const XPLChangedLocRegistry& registry) {
  g_registryAdd.store(registry.add);
  g_registryRemove.store(registry.remove);
}

// ---- Part flags

struct XPLSaveBatchAccess {
  static void Clear(CXPLObjectInContainer* flags, CXPLEditorObject* editor) {
    flags->Clear(editor);
  }
};

CXPLObjectInContainer::~CXPLObjectInContainer() {
  // A part freed before its save commits (a page parsed only to be written) leaves no
  // record behind for the commit to touch.
  std::lock_guard<std::mutex> lock(g_batchLock);
  // No editor is at hand to name the context, so every open batch is searched.
  for (auto& entry : Batches()) {
    auto& parts = entry.second.parts;
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [this](const auto& p) { return p.first == this; }),
                parts.end());
  }
}

// Callers have checked editor for null. The flag is set before the notices go out, so an OnChange
// arriving during them returns at once.
void CXPLObjectInContainer::MarkChanged(CXPLEditorObject* editor) {
  m_bChanged = true;
  if (CXPLEditorObject* parent = editor->GetParentEditor()) parent->OnDepChange();
  auto add = g_registryAdd.load();
  CXPLParserContext* context = ContextOf(editor);
  if (add && context) add(context, editor->GetTarget());
}

void CXPLObjectInContainer::OnChange(XPL_MODIFY_TYPE, CXPLEditorObject* editor) {
  if (m_bChanged || !editor) return;
  MarkChanged(editor);
}

void CXPLObjectInContainer::OnChildChange(CXPLObject*, XPL_MODIFY_TYPE, CXPLEditorObject* editor) {
  if (!editor) return;
  if (!m_bChanged) MarkChanged(editor);
  // Sent even when the part was already changed, unlike in OnChange, so an enclosing part whose
  // flags were cleared in the meantime is marked again.
  if (CXPLEditorObject* parent = editor->GetParentEditor()) parent->OnDepChange();
}

void CXPLObjectInContainer::OnDepChange(CXPLEditorObject* editor) {
  if (m_bDepChanged || !editor) return;
  m_bDepChanged = true;
  if (CXPLEditorObject* parent = editor->GetParentEditor()) parent->OnDescendentChange();
}

void CXPLObjectInContainer::OnDelete(CXPLEditorObject* editor) {
  if (!m_bChanged || !editor) return;
  auto remove = g_registryRemove.load();
  CXPLParserContext* context = ContextOf(editor);
  if (remove && context) remove(context, editor->GetTarget());
}

void CXPLObjectInContainer::OnSaveToContainer(CXPLEditorObject* editor) {
  if (!m_bChanged || !editor) return;
  if (CXPLParserContext* context = ContextOf(editor)) {
    std::lock_guard<std::mutex> lock(g_batchLock);
    auto found = Batches().find(context);
    if (found != Batches().end()) {
      auto& parts = found->second.parts;
      // A part written twice in one batch is recorded once, with its first editor.
      for (const auto& p : parts)
        if (p.first == this) return;
      parts.emplace_back(this, editor);
      return;
    }
  }
  // Reached without a context or an open batch, and after the lock is released, so the registry
  // hook does not run under it.
  Clear(editor);
}

void CXPLObjectInContainer::Clear(CXPLEditorObject* editor) {
  m_bCreated = m_bChanged = m_bDepChanged = false;
  auto remove = g_registryRemove.load();
  CXPLParserContext* context = ContextOf(editor);
  if (remove && context) remove(context, editor->GetTarget());
}

void CXPLPartEditorObject::OnCreate() {
  // The flag comes first, so OnPostCreate already sees the part as created.
  m_flags.OnCreate();
  OnPostCreate();
}

// ---- Save batches

void XPLBeginSaveBatch(CXPLParserContext* context) {
  if (!context) return;
  std::lock_guard<std::mutex> lock(g_batchLock);
  Batches().emplace(context, Batch());
}

void XPLEndSaveBatch(CXPLParserContext* context, bool committed) {
  std::vector<std::pair<CXPLObjectInContainer*, CXPLEditorObject*>> parts;
  {
    std::lock_guard<std::mutex> lock(g_batchLock);
    auto found = Batches().find(context);
    if (found == Batches().end()) return;
    // The list is taken out and the batch erased under the lock, but the flags are cleared after
    // it is released: Clear calls the registry hook, and g_batchLock is not recursive, so a hook
    // coming back to the batch functions would deadlock.
    parts = std::move(found->second.parts);
    Batches().erase(found);
  }
  if (!committed) return;
  for (const auto& p : parts) XPLSaveBatchAccess::Clear(p.first, p.second);
}

bool XPLInSaveBatch(CXPLParserContext* context) {
  std::lock_guard<std::mutex> lock(g_batchLock);
  return Batches().count(context) != 0;
}

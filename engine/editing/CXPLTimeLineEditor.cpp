// A page's time line: its animation list, the hand-over on a page copy and its element.
#include "engine/editing/CXPLTimeLineEditor.h"

#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <new>

void* CXPLTimeLineEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKTimeLineEditor) return static_cast<IXEKTimeLineEditor*>(this);
  if (id == XEK_IID_IXEKTimeLine)
    return GetTarget() ? static_cast<CXPLObject*>(TimeLine()) : nullptr;
  return CXPLBaseUnitEditor::QueryInterface(id);
}

void CXPLTimeLineEditor::OnChange(XPL_MODIFY_TYPE kind) {
  TimeLine()->SetDirty();
  CXPLBaseUnitEditor::OnChange(kind);
}

void CXPLTimeLineEditor::OnChildChange(CXPLObject* child, XPL_MODIFY_TYPE kind) {
  TimeLine()->SetDirty();
  CXPLBaseUnitEditor::OnChildChange(child, kind);
}

CXPLAnimation* CXPLTimeLineEditor::AddAnimation() {
  return InsertAnimation(TimeLine()->GetAnimationCount());
}

CXPLAnimation* CXPLTimeLineEditor::InsertAnimation(unsigned index) {
  CXPLTimeLine* line = TimeLine();
  std::unique_ptr<CXPLAnimation> animation(new (std::nothrow) CXPLAnimation());
  if (!animation) return nullptr;
  animation->SetParent(line);
  CXPLAnimation* made = animation.get();
  auto& list = line->m_pAnimations;
  if (index > list.size()) index = static_cast<unsigned>(list.size());
  try {
    list.insert(list.begin() + index, std::move(animation));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  OnChange();
  return made;
}

long CXPLTimeLineEditor::RemoveAnimationByIndex(unsigned index) {
  auto& list = TimeLine()->m_pAnimations;
  if (index >= list.size()) return DKR_FAILED;
  list.erase(list.begin() + index);
  OnChange();
  return 0;
}

long CXPLTimeLineEditor::MoveAnimation(unsigned from, unsigned to) {
  auto& list = TimeLine()->m_pAnimations;
  if (list.empty()) return XPLR_TLED_MOVE;
  if (from >= list.size() || to >= list.size() || from == to) return DKR_INVALIDARG;
  std::unique_ptr<CXPLAnimation> moved = std::move(list[from]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(moved));
  OnChange();
  return 0;
}

long CXPLTimeLineEditor::Copy(CXPLTimeLine* source, const __XPLPAGEMOVEPARAM& param,
                              const __XPLPAGEMOVEVAR& var) {
  CXPLTimeLine* line = TimeLine();
  if (source && source != line && !source->m_pAnimations.empty()) {
    auto& list = line->m_pAnimations;
    try {
      list.reserve(list.size() + source->m_pAnimations.size());
    } catch (const std::bad_alloc&) {
      return DKR_OUTOFMEMORY;
    }
    // Each animation changes parent before it moves, so its change notice reaches this time
    // line and never the source page.
    for (auto& animation : source->m_pAnimations) {
      if (!animation) continue;
      animation->SetParent(line);
      if (CXPLEditorObject* editor = animation->GetEditorObj()) {
        if (long rc = editor->DoChangeForMove(param, var)) return rc;
      }
      list.push_back(std::move(animation));
    }
    source->m_pAnimations.clear();
    // The source's time nodes point into the animations it gave up.
    source->SetDirty();
    source->Init();
  }
  return CXPLBaseUnitEditor::DoChangeForMove(param, var);
}

long CXPLTimeLineEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  if (long rc = WriteBaseUnitAttributes(w)) return DKSiteCode(rc, XPLR_TLED_ID);
  CXPLTimeLine* line = TimeLine();
  if (line->GetAnimationCount() == 0) return XPLR_TLED_NOANIMATIONS;
  for (const auto& animation : line->m_pAnimations) {
    if (long rc = w->WriteStartElement(L"Animation")) return DKSiteCode(rc, XPLR_TLED_ANIM_START);
    auto* editor = animation ? dynamic_cast<CXPLAnimationEditor*>(animation->GetEditorObj())
                             : nullptr;
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = editor->Write(w, subset, version)) return DKSiteCode(rc, XPLR_TLED_ANIM_WRITE);
    if (long rc = w->WriteEndElement(L"Animation")) return DKSiteCode(rc, XPLR_TLED_ANIM_END);
  }
  return 0;
}

// A page's time line: its animation list, the copy on a page copy and its element.
#include "engine/editing/CXPLTimeLineEditor.h"

#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <new>
#include <vector>

void* CXPLTimeLineEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKTimeLineEditor) return static_cast<IXEKTimeLineEditor*>(this);
  if (id == XEK_IID_IXEKTimeLine)
    return GetTarget() ? static_cast<IXEKTimeLine*>(TimeLine()) : nullptr;
  return CXPLBaseUnitEditor::QueryInterface(id);
}

// TimeLine() is dereferenced without a check, so a target must exist. The flag goes up before the
// base class passes the notice on, so anything that reacts to the notice already finds the time
// line dirty.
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

// The list owns the new animation, and the returned pointer stays valid while the list keeps it.
// An index past the end is clamped, so with 3 animations an index of 7 becomes 3 and appends. If
// the list can't grow, the new animation is freed, the list stays as it was and no notice is sent.
CXPLAnimation* CXPLTimeLineEditor::InsertAnimation(unsigned index) {
  CXPLTimeLine* line = TimeLine();
  std::unique_ptr<CXPLAnimation> animation(new (std::nothrow) CXPLAnimation());
  if (!animation) return nullptr;
  animation->SetParent(line);
  // Taken before the move below, which leaves the smart pointer empty.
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

// The target index counts in the list after the removal, so the animation ends at that index in
// either direction. Moving 0 to 2 in A B C D leaves B C D, then gives B C A D. The erase frees a
// slot, so the insert needs no new memory.
long CXPLTimeLineEditor::MoveAnimation(unsigned from, unsigned to) {
  auto& list = TimeLine()->m_pAnimations;
  // Tested first, because an empty list would otherwise fail the range test below and give
  // DKR_INVALIDARG instead of its own code.
  if (list.empty()) return XPLR_TLED_MOVE;
  if (from >= list.size() || to >= list.size() || from == to) return DKR_INVALIDARG;
  std::unique_ptr<CXPLAnimation> moved = std::move(list[from]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(moved));
  OnChange();
  return 0;
}

namespace {

// A parentless copy of an operation of any kind, or null without memory.
std::unique_ptr<CXPLBaseAnimationOp> TlCopyOp(const CXPLBaseAnimationOp& op) {
  std::unique_ptr<CXPLBaseAnimationOp> copy;
  // The copy must have the same concrete class as the source, since the casts and field copies
  // further down rely on it.
  switch (op.GetAnimOpType()) {
    case XPL_ANIMOP_SIMPLE: copy.reset(new (std::nothrow) CXPLSimpleAnimationOp()); break;
    case XPL_ANIMOP_SET: copy.reset(new (std::nothrow) CXPLSetAnimationOp()); break;
    case XPL_ANIMOP_COLOR: copy.reset(new (std::nothrow) CXPLColorAnimationOp()); break;
    case XPL_ANIMOP_MOTION: {
      auto& from = static_cast<const CXPLMotionAnimationOp&>(op);
      std::unique_ptr<CXPLMotionAnimationOp> motion(new (std::nothrow) CXPLMotionAnimationOp());
      // Checked here because the motion fields are set at once; the other kinds share the null
      // check after the switch.
      if (!motion) return nullptr;
      motion->m_strPath = from.m_strPath;
      motion->m_dOrigin = from.m_dOrigin;
      motion->m_nRotate = from.m_nRotate;
      copy = std::move(motion);
      break;
    }
    default: return nullptr;  // no operation of another kind is ever made
  }
  if (!copy) return nullptr;
  // The cast tests the copy, and its class vouches for the static cast of the source. Kinds
  // without an attribute name skip this step.
  if (auto* attr = dynamic_cast<CXPLAttrAnimationOp*>(copy.get()))
    attr->m_strAttrName = static_cast<const CXPLAttrAnimationOp&>(op).m_strAttrName;
  copy->m_begin = op.m_begin;
  copy->m_end = op.m_end;
  copy->m_duration = op.m_duration;
  copy->m_repeatDuration = op.m_repeatDuration;
  copy->m_repeatCount = op.m_repeatCount;
  copy->m_nAccumulate = op.m_nAccumulate;
  copy->m_nAdditive = op.m_nAdditive;
  copy->m_nFill = op.m_nFill;
  copy->m_strFrom = op.m_strFrom;
  copy->m_strTo = op.m_strTo;
  copy->m_strBy = op.m_strBy;
  return copy;
}

// A deep copy that shares no id list or operation with its source, so renumbering it can't reach
// the source. Null operations are dropped, while one operation that can't be copied abandons the
// whole copy.
std::unique_ptr<CXPLAnimation> TlCopyAnimation(const CXPLAnimation& animation,
                                               CXPLObject* parent) {
  std::unique_ptr<CXPLAnimation> copy(new (std::nothrow) CXPLAnimation());
  if (!copy) return nullptr;
  copy->SetParent(parent);
  copy->m_nTrigger = animation.m_nTrigger;
  try {
    if (animation.m_pRefIDs) copy->m_pRefIDs.reset(new std::vector<long>(*animation.m_pRefIDs));
    // Room is made inside the try so that the push_back calls in the loop, which stand outside it,
    // never have to allocate.
    copy->m_pOps.reserve(animation.m_pOps.size());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (const auto& op : animation.m_pOps) {
    if (!op) continue;
    std::unique_ptr<CXPLBaseAnimationOp> made = TlCopyOp(*op);
    if (!made) return nullptr;
    made->SetParent(copy.get());
    copy->m_pOps.push_back(std::move(made));
  }
  return copy;
}

}  // namespace

// A null source, an empty one or this same time line adds nothing, but the time line still moves
// as a unit at the end.
long CXPLTimeLineEditor::Copy(CXPLTimeLine* source, const __XPLPAGEMOVEPARAM& param,
                              const __XPLPAGEMOVEVAR& var) {
  CXPLTimeLine* line = TimeLine();
  if (source && source != line && !source->m_pAnimations.empty()) {
    // Copies made and moved whole before any joins: the source keeps its animations and its
    // time nodes, and a failed copy adds nothing.
    std::vector<std::unique_ptr<CXPLAnimation>> made;
    try {
      made.reserve(source->m_pAnimations.size());
      // With this room set aside, the joining loop can't fail halfway and leave only some of the
      // copies in the list.
      ReserveMore(line->m_pAnimations, source->m_pAnimations.size());
    } catch (const std::bad_alloc&) {
      return DKR_OUTOFMEMORY;
    }
    for (const auto& animation : source->m_pAnimations) {
      if (!animation) continue;
      std::unique_ptr<CXPLAnimation> copy = TlCopyAnimation(*animation, line);
      if (!copy) return DKR_OUTOFMEMORY;
      // Renumbering runs on the copy while it is still outside the list, so a failing code drops
      // it together with the earlier copies.
      if (CXPLEditorObject* editor = copy->GetEditorObj()) {
        if (long rc = editor->DoChangeForMove(param, var)) return rc;
      }
      made.push_back(std::move(copy));
    }
    for (auto& copy : made) line->m_pAnimations.push_back(std::move(copy));
    // Only the dirty flag is set here; no OnChange is sent for the joined animations.
    line->SetDirty();
  }
  return CXPLBaseUnitEditor::DoChangeForMove(param, var);
}

// The attributes must come before the child elements, so the ID is written even when the list then
// proves empty and XPLR_TLED_NOANIMATIONS is returned. A null animation counts as a missing editor
// and ends the writing with DKR_OUTOFMEMORY.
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

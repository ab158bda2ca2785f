// Outline entries and the outline root: edits, moves between entries, XML, go-to upkeep.
#include "engine/editing/CXPLOutlineEditors.h"

#include "engine/editing/CXPLActionEditors.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "engine/xml/writer/XMLWriteSteps.h"

#include <algorithm>
#include <cwchar>
#include <new>

namespace {

// Null for a null entry and for an editor of another class. The loops over children below treat
// null as DKR_OUTOFMEMORY and stop there.
CXPLOutlineElemEditor* OeEntryEditor(CXPLOutlineElem* entry) {
  return entry ? dynamic_cast<CXPLOutlineElemEditor*>(entry->GetEditorObj()) : nullptr;
}

// The entry itself must not be null. A null result means there are no actions to work on, and the
// callers then skip that step.
CXPLActionsEditor* OeActionsEditor(CXPLOutlineElem* entry) {
  CXPLActions* actions = entry->GetXPLActions();
  return actions ? dynamic_cast<CXPLActionsEditor*>(actions->GetEditorObj()) : nullptr;
}

// One "OutlineElem" per child of entry, in order.
long OeWriteChildren(const CXPLOutlineElem* entry, IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                   KTVF_VERSION version, long startSite, long bodySite, long endSite) {
  // Each child's Write calls this function again for its own children, so the tree is written
  // depth first and the elements nest like the entries. An error returns at once and leaves the
  // elements begun so far open.
  for (const auto& child : entry->m_pChildren) {
    CXPLOutlineElemEditor* editor = OeEntryEditor(child.get());
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = w->WriteStartElement(L"OutlineElem")) return DKSiteCode(rc, startSite);
    if (long rc = editor->Write(w, subset, version)) return DKSiteCode(rc, bodySite);
    if (long rc = w->WriteEndElement(L"OutlineElem")) return DKSiteCode(rc, endSite);
  }
  return 0;
}

}  // namespace

CXPLOutlineElem* CXPLOutlineElemEditor::Elem() const {
  // The cast is unchecked, so the target has to be an outline entry or the root.
  return static_cast<CXPLOutlineElem*>(GetTarget());
}

void* CXPLOutlineElemEditor::QueryInterface(XEK_IID id) {
  // Answered before the target is tested, so an editor without an entry still gives its own
  // interface.
  if (id == XEK_IID_IXEKOutlineElemEditor) return static_cast<IXEKOutlineElemEditor*>(this);
  if (!GetTarget()) return nullptr;
  // The pointer is given out as a CXPLObject, so the caller must cast it back to that type first.
  if (id == XEK_IID_IXEKOutlineElem) return static_cast<CXPLObject*>(Elem());
  return GetTarget()->QueryInterface(id);
}

void CXPLOutlineElemEditor::SetTitle(const wchar_t* title) {
  // An empty title is accepted here, but Write refuses the entry with XPLR_OED_NOTITLE.
  Elem()->m_strTitle = CUnicodeString(title ? title : L"");
  OnChange();
}

void CXPLOutlineElemEditor::SetExpanded(bool expanded) {
  Elem()->m_bExpanded = expanded;
  OnChange();
}

void CXPLOutlineElemEditor::SetTextColor(const __DK_RGBCOLOR& color) {
  // The colour and the text style reach the file at version 1.0 alone; see Write.
  RGB2DKColor(color, Elem()->m_textColor);
  OnChange();
}

void CXPLOutlineElemEditor::SetTextStyle(unsigned char style) {
  Elem()->m_nTextStyle = style;
  OnChange();
}

CXPLActions* CXPLOutlineElemEditor::CreateActions() {
  CXPLOutlineElem* entry = Elem();
  if (!entry->m_pActions) {
    entry->m_pActions.reset(new (std::nothrow) CXPLActions());
    if (!entry->m_pActions) return nullptr;
    // The parent link ties the new actions to this entry. Later calls return the same object and
    // send no notice.
    entry->m_pActions->SetParent(entry);
    OnChange();
  }
  return entry->m_pActions.get();
}

long CXPLOutlineElemEditor::RemoveActions() {
  CXPLOutlineElem* entry = Elem();
  if (entry->m_pActions) {
    // The notice goes out while the actions still exist, and not at all when there were none.
    OnChange();
    entry->m_pActions.reset();
  }
  return 0;
}

long CXPLOutlineElemEditor::InsertChild(unsigned index, CXPLOutlineElem*& out) {
  // Cleared first, so that a failed call leaves null and not an old pointer.
  out = nullptr;
  std::unique_ptr<CXPLOutlineElem> entry(new (std::nothrow) CXPLOutlineElem());
  if (!entry) return DKR_OUTOFMEMORY;
  // Kept aside because release gives the entry away. If the insertion fails the entry is
  // destroyed, and out must not point to it.
  CXPLOutlineElem* made = entry.get();
  if (long rc = InternalInsertChild(index, entry.release())) return rc;
  out = made;
  return 0;
}

long CXPLOutlineElemEditor::AddChild(CXPLOutlineElem*& out) {
  return InsertChild(Elem()->GetChildCount(), out);
}

long CXPLOutlineElemEditor::InternalInsertChild(unsigned index, CXPLOutlineElem* entry) {
  if (!entry) return DKR_INVALIDARG;
  // Takes ownership before anything can fail, so an entry that could not be inserted is freed on
  // return.
  std::unique_ptr<CXPLOutlineElem> owned(entry);
  auto& children = Elem()->m_pChildren;
  entry->SetParent(Elem());
  try {
    // The index is cut to the end of the list: 7 in a list of three children becomes 3, which
    // appends.
    children.insert(children.begin() + std::min<size_t>(index, children.size()),
                    std::move(owned));
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  OnChange();
  return 0;
}

long CXPLOutlineElemEditor::RemoveChildByIndex(unsigned index, bool destroy) {
  auto& children = Elem()->m_pChildren;
  if (index >= children.size()) return DKR_INVALIDARG;
  // The slot is null after release, so the erase below removes it without destroying the child.
  // The child keeps its old parent link until InternalInsertChild sets a new one.
  if (!destroy) children[index].release();  // the caller holds it from now on
  children.erase(children.begin() + index);
  OnChange();
  return 0;
}

long CXPLOutlineElemEditor::RemoveAllChildren() {
  auto& children = Elem()->m_pChildren;
  if (children.empty()) return 0;
  // Destroys the children together with everything below them, so pointers to any of those entries
  // end here.
  children.clear();
  children.shrink_to_fit();
  OnChange();
  return 0;
}

long CXPLOutlineElemEditor::MoveChild(unsigned from, unsigned to) {
  auto& children = Elem()->m_pChildren;
  if (children.empty()) return XPLR_OED_MOVECHILD;
  // The target must be an existing position, so the last valid one is the size minus 1.
  if (from >= children.size() || to >= children.size() || from == to) return DKR_INVALIDARG;
  // Taken out first, so that the erase removes an empty slot and not the entry.
  std::unique_ptr<CXPLOutlineElem> moved = std::move(children[from]);
  children.erase(children.begin() + from);
  // The target counts in the list without the moved child, so it is the child's final index.
  // Moving 0 to 2 in A B C D gives B C D after the erase and B C A D after the insertion.
  children.insert(children.begin() + to, std::move(moved));
  OnChange();
  return 0;
}

long CXPLOutlineElemEditor::MoveChild(unsigned to, CXPLOutlineElem* source, unsigned from) {
  // Inside one entry the insertion would shift the child to take: refused, not guessed.
  if (!source || source == Elem() || from >= source->GetChildCount()) return DKR_INVALIDARG;
  // The walk below begins at this entry and climbs to the root. With X above Y above Z, moving X
  // under Z passes Z, Y and X, finds the child and refuses.
  CXPLOutlineElem* child = source->m_pChildren[from].get();
  // An entry cannot go below itself: the tree would become a loop.
  for (const CXPLObject* at = Elem(); at; at = at->GetParent())
    if (at == child) return DKR_INVALIDARG;
  // Looked up before anything is removed, so this refusal leaves both lists as they were.
  CXPLOutlineElemEditor* sourceEditor = OeEntryEditor(source);
  if (!sourceEditor) return DKR_OUTOFMEMORY;
  // Out of the source first, without destroying: each list owns the child exactly once.
  if (long rc = sourceEditor->RemoveChildByIndex(from, false)) return rc;
  // From here the child belongs to InternalInsertChild, even when that fails. A target index past
  // the end appends.
  long rc = InternalInsertChild(to, child);
  return DKSiteCode(rc, XPLR_OED_MOVEFROM_INSERT);
}

// Handles the entry's own actions first and then goes down through the children. An error stops
// the walk, and entries already visited keep their new state.
long CXPLOutlineElemEditor::RefreshGotoActions(unsigned first, int delta) {
  CXPLOutlineElem* entry = Elem();
  if (CXPLActionsEditor* actions = OeActionsEditor(entry)) {
    if (long rc = actions->RefreshGotoActions(first, delta, 1.0))
      return DKSiteCode(rc, XPLR_OED_REFRESH_ACTIONS);
  }
  for (const auto& child : entry->m_pChildren) {
    CXPLOutlineElemEditor* editor = OeEntryEditor(child.get());
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = editor->RefreshGotoActions(first, delta))
      return DKSiteCode(rc, XPLR_OED_REFRESH_CHILD);
  }
  return 0;
}

// Walks the tree in the same order as RefreshGotoActions, with its own site codes.
long CXPLOutlineElemEditor::RemoveGotoActions(unsigned first, unsigned end) {
  CXPLOutlineElem* entry = Elem();
  if (CXPLActionsEditor* actions = OeActionsEditor(entry)) {
    if (long rc = actions->RemoveGotoActions(first, end))
      return DKSiteCode(rc, XPLR_OED_REMOVE_ACTIONS);
  }
  for (const auto& child : entry->m_pChildren) {
    CXPLOutlineElemEditor* editor = OeEntryEditor(child.get());
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = editor->RemoveGotoActions(first, end))
      return DKSiteCode(rc, XPLR_OED_REMOVE_CHILD);
  }
  return 0;
}

long CXPLOutlineElemEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                                  KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  CXPLOutlineElem* entry = Elem();
  // Tested before the entry writes anything of its own, though the caller has already begun the
  // "OutlineElem" element.
  if (entry->m_strTitle.IsEmpty()) return XPLR_OED_NOTITLE;
  if (long rc = XMLWriteAttributeStep(w, XPLR_OED_TITLE, L"Title", entry->m_strTitle)) return rc;
  // Only the collapsed state is written; a missing attribute stands for an expanded entry. Both
  // attributes have to come before the child elements below.
  if (!entry->m_bExpanded) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_OED_EXPANDED, L"Expanded", false)) return rc;
  }
  // An exact match and not a lower limit: later versions get neither the colour nor the style.
  if (version == KTVF_VERSION_10) {
    if (long rc = w->WriteStartElement(L"TextColor")) return DKSiteCode(rc, XPLR_OED_COLOR_START);
    CUnicodeString color;
    Color2Str(entry->m_textColor, color);
    if (long rc = XMLWriteAttributeStep(w, XPLR_OED_COLOR_VALUE, L"Value", color)) return rc;
    if (long rc = w->WriteEndElement(L"TextColor")) return DKSiteCode(rc, XPLR_OED_COLOR_END);
    // 1.0 keeps the text style beside the colour (in hexadecimal, as it is read): without it
    // a style set on an entry would be lost by a save at the one version that has it.
    if (entry->m_nTextStyle != 0) {
      // The style is one byte, so at most "FF" and the end mark are needed. A style of 18 is
      // written as "12".
      wchar_t hex[4];
      std::swprintf(hex, 4, L"%X", static_cast<unsigned>(entry->m_nTextStyle));
      if (long rc = XMLWriteElementStep(w, XPLR_OED_STYLE, L"TextStyle", CUnicodeString(hex)))
        return rc;
    }
  }
  CXPLActionsEditor* actions = OeActionsEditor(entry);
  // IsNotEmpty is asked with the same subset and version as Write, so actions with nothing to
  // write there leave no empty "Actions" element.
  if (actions && actions->IsNotEmpty(subset, version)) {
    if (long rc = w->WriteStartElement(L"Actions")) return DKSiteCode(rc, XPLR_OED_ACTIONS_START);
    if (long rc = actions->Write(w, subset, version)) return DKSiteCode(rc, XPLR_OED_ACTIONS_WRITE);
    if (long rc = w->WriteEndElement(L"Actions")) return DKSiteCode(rc, XPLR_OED_ACTIONS_END);
  }
  return OeWriteChildren(entry, w, subset, version, XPLR_OED_CHILD_START, XPLR_OED_CHILD_WRITE,
                       XPLR_OED_CHILD_END);
}

// ---- The root

void* CXPLOutlinesEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKOutlinesEditor) return static_cast<IXEKOutlinesEditor*>(this);
  if (id == XEK_IID_IXEKOutlines && GetTarget()) return static_cast<CXPLObject*>(Elem());
  // The entry editor's interface and the root seen as an entry are answered by the base class.
  return CXPLOutlineElemEditor::QueryInterface(id);
}

long CXPLOutlinesEditor::RefreshGotoActions(unsigned first, int delta) {
  // Starts at the children and so passes over the root's own actions; each top entry then handles
  // its whole subtree.
  for (const auto& child : Elem()->m_pChildren) {
    CXPLOutlineElemEditor* editor = OeEntryEditor(child.get());
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = editor->RefreshGotoActions(first, delta))
      return DKSiteCode(rc, XPLR_OED_ROOT_REFRESH);
  }
  return 0;
}

long CXPLOutlinesEditor::RemoveGotoActions(unsigned first, unsigned end) {
  for (const auto& child : Elem()->m_pChildren) {
    CXPLOutlineElemEditor* editor = OeEntryEditor(child.get());
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = editor->RemoveGotoActions(first, end))
      return DKSiteCode(rc, XPLR_OED_ROOT_REMOVE);
  }
  return 0;
}

bool CXPLOutlinesEditor::IsNotEmpty(KTVF_SUBSET, KTVF_VERSION) const {
  return Elem()->GetChildCount() > 0;
}

long CXPLOutlinesEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  // The root's title is not asked for, so the check in the entry's Write does not apply to it. The
  // root sites tell a failure here from one deeper in the tree.
  return OeWriteChildren(Elem(), w, subset, version, XPLR_OED_ROOT_START, XPLR_OED_ROOT_WRITE,
                       XPLR_OED_ROOT_END);
}

CXPLEditorObject* XPLMakeOutlineEditor(CXPLObject* target) {
  // The root has to be tested first, because it is an entry too and would otherwise get the plain
  // entry editor. A null target also ends up with the entry editor, and null is returned when
  // memory runs out.
  if (dynamic_cast<CXPLOutlines*>(target)) return new (std::nothrow) CXPLOutlinesEditor(target);
  return new (std::nothrow) CXPLOutlineElemEditor(target);
}

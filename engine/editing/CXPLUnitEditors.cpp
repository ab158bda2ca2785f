/*
 * Edits, renumbers and writes page units, the collections that hold them and the lists of
 * references to them. A collection picks its list element from its unit type, subset and version,
 * then names each unit's element and lets the unit's own editor fill it in. Editors are reached
 * through GetEditorObj and told apart by dynamic_cast, and a missing one is mostly reported as
 * DKR_OUTOFMEMORY. Edits to the lists end in OnChange, while renumbering for a page move changes
 * ids in place through the move parameter. Collections own their units, so adding and removing
 * also hand over ownership.
 */
#include "engine/editing/CXPLUnitEditors.h"

#include "engine/editing/CXPLDrawParamEditor.h"
#include "engine/editing/CXPLFontEditors.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/CXPLResource.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace {

// Versions are compared as plain numbers with >= and <=, so a later version must have a higher
// value.
constexpr KTVF_VERSION kV11 = 0x101;
constexpr KTVF_VERSION kV12 = 0x102;
// Subsets are compared for equality or inequality only, not tested as bits.
constexpr KTVF_SUBSET kSubsetA = 1;
constexpr KTVF_SUBSET kSubsetFull = 16;

// Null stands both for no unit and for an editor of another class; the go-to loops below turn
// either into DKR_OUTOFMEMORY.
CXPLBaseUnitEditor* UnitEditor(CXPLBaseUnit* unit) {
  return unit ? dynamic_cast<CXPLBaseUnitEditor*>(unit->GetEditorObj()) : nullptr;
}

// The inside of a unit's element through whichever editor the unit has; 8 when it has none
// that writes.
long WriteUnit(CXPLBaseUnit* unit, IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
               KTVF_VERSION version) {
  // The unit must not be null, but its editor may be: every cast of a null editor fails, and the
  // function falls through to the final code.
  CXPLEditorObject* editor = unit->GetEditorObj();
  if (auto* base = dynamic_cast<CXPLBaseUnitEditor*>(editor))
    return base->Write(writer, subset, version);
  if (auto* dp = dynamic_cast<CXPLDrawParamEditor*>(editor))
    return dp->Write(writer, subset, version);
  if (auto* cs = dynamic_cast<CXPLColorSpaceEditor*>(editor))
    return cs->Write(writer, subset, version);
  if (auto* font = dynamic_cast<CXPLFontUnitEditor*>(editor))
    return font->Write(writer, subset, version);
  if (auto* efc = dynamic_cast<CXPLEmbeddedFontClusterUnitEditor*>(editor))
    return efc->Write(writer, subset, version);
  if (auto* ifc = dynamic_cast<CXPLImageFileClusterEditor*>(editor))
    return ifc->Write(writer, subset, version);
  return DKR_OUTOFMEMORY;
}

// The list element of a collection, and whether the gate lets it be written.
struct ListKind {
  // Null means that the unit type has no list element at all, which Write treats as an error. That
  // differs from a closed gate, where the list is known but left out without an error.
  const wchar_t* list = nullptr;
  bool open = true;
};

// Types that share a list, such as fonts and their clusters, give the same name whichever of them
// the collection carries. For version 0x101 with subset 16, Controls is open because 0x101 reaches
// kV11, while Scripts is closed because it needs 0x102.
ListKind ListOf(XEK_UNIT_TYPE type, KTVF_SUBSET subset, KTVF_VERSION version) {
  switch (type) {
    case XEK_UNIT_COLORSPACE: return {L"ColorSpaces"};
    case XEK_UNIT_DRAWPARAM: return {L"DrawParams"};
    case XEK_UNIT_EMBEDDEDFONTCLUSTER:
    case XEK_UNIT_FONT: return {L"Fonts"};
    case XEK_UNIT_SCRIPT: return {L"Scripts", version >= kV12 && subset == kSubsetFull};
    case XEK_UNIT_FUNCTION: return {L"Functions", subset == kSubsetFull};
    case XEK_UNIT_TEXT: return {L"Texts"};
    case XEK_UNIT_PATH: return {L"Paths"};
    case XEK_UNIT_IMAGEFILECLUSTER:
    case XEK_UNIT_IMAGE: return {L"Images"};
    case XEK_UNIT_AUDIO:
    case XEK_UNIT_VIDEO: return {L"Media", subset != kSubsetA};
    case XEK_UNIT_COMPOSITEGRAPHICUNIT: return {L"CompositeGraphicUnits"};
    case XEK_UNIT_SHADING: return {L"Shadings"};
    case XEK_UNIT_PATTERN: return {L"Patterns"};
    case XEK_UNIT_CONTROL: return {L"Controls", version >= kV11 && subset == kSubsetFull};
    case XEK_UNIT_TABLE: return {L"Tables", version >= kV11 && subset != kSubsetA};
    default: return {};
  }
}

const wchar_t* ControlElement(XEK_CONTROL_TYPE kind) {
  switch (kind) {
    case XEK_CONTROL_BUTTON: return L"Button";
    case XEK_CONTROL_IMAGEFIELD: return L"ImageField";
    case XEK_CONTROL_CHECKBOX: return L"CheckBox";
    case XEK_CONTROL_RADIOGROUP: return L"RadioGroup";
    case XEK_CONTROL_RADIO: return L"Radio";
    case XEK_CONTROL_TEXTFIELD: return L"TextField";
    case XEK_CONTROL_RICHTEXTFIELD: return L"RichTextField";
    case XEK_CONTROL_DROPDOWNLIST: return L"DropdownList";
    case XEK_CONTROL_LISTBOX: return L"ListBox";
    default: return nullptr;
  }
}

// A unit's element inside a collection of listType; null with the collection's wrong-kind
// code in wrong, or null with wrong 0 for a unit the gate skips.
const wchar_t* UnitElement(XEK_UNIT_TYPE listType, CXPLBaseUnit* unit, bool skipClusters,
                           long& wrong) {
  wrong = 0;
  const XEK_UNIT_TYPE type = unit->GetUnitType();
  // Lists with a single element name go by the list type alone and don't check the unit. The mixed
  // lists for fonts, images, media, shadings and controls look at the unit itself and can set a
  // wrong-kind code.
  switch (listType) {
    case XEK_UNIT_COLORSPACE: return L"ColorSpace";
    case XEK_UNIT_DRAWPARAM: return L"DrawParam";
    case XEK_UNIT_SCRIPT: return L"Script";
    case XEK_UNIT_FUNCTION: return L"Function";
    case XEK_UNIT_TEXT: return L"Text";
    case XEK_UNIT_PATH: return L"Path";
    case XEK_UNIT_COMPOSITEGRAPHICUNIT: return L"CompositeGraphicUnit";
    case XEK_UNIT_PATTERN: return L"Pattern";
    case XEK_UNIT_TABLE: return L"Table";
    case XEK_UNIT_EMBEDDEDFONTCLUSTER:
    case XEK_UNIT_FONT:
      if (type == XEK_UNIT_EMBEDDEDFONTCLUSTER) return L"EmbeddedFontCluster";
      if (type == XEK_UNIT_FONT) return L"Font";
      wrong = XPLR_UED_WRONGFONT;
      return nullptr;
    case XEK_UNIT_IMAGEFILECLUSTER:
    case XEK_UNIT_IMAGE:
      if (type == XEK_UNIT_IMAGE) return L"Image";
      // The one case that returns null without an error: wrong stays 0 and the caller just moves
      // on to the next unit.
      if (type == XEK_UNIT_IMAGEFILECLUSTER) return skipClusters ? nullptr : L"ImageFileCluster";
      wrong = XPLR_UED_WRONGIMAGE;
      return nullptr;
    case XEK_UNIT_AUDIO:
    case XEK_UNIT_VIDEO:
      if (type == XEK_UNIT_AUDIO) return L"Audio";
      if (type == XEK_UNIT_VIDEO) return L"Video";
      wrong = XPLR_UED_WRONGMEDIA;
      return nullptr;
    case XEK_UNIT_SHADING:
      // Shadings are told apart by class, because the element name depends on more than the list's
      // unit type.
      if (dynamic_cast<CXPLAxialShd*>(unit)) return L"AxialShd";
      if (dynamic_cast<CXPLRadialShd*>(unit)) return L"RadialShd";
      if (dynamic_cast<CXPLTriShd*>(unit)) return L"TriShd";
      wrong = XPLR_UED_WRONGSHADING;
      return nullptr;
    case XEK_UNIT_CONTROL: {
      auto* control = dynamic_cast<CXPLControl*>(unit);
      const wchar_t* name = control ? ControlElement(control->GetControlType()) : nullptr;
      if (!name) wrong = XPLR_UED_WRONGCONTROL;
      return name;
    }
    default:
      wrong = XPLR_UED_NOKIND;
      return nullptr;
  }
}

// Stable: the clusters first, each kind keeping its order.
void ClustersFirst(std::vector<std::unique_ptr<CXPLBaseUnit>>& units, XEK_UNIT_TYPE cluster) {
  // Null entries count as non-clusters and go to the back part. Fonts and clusters in the order F1
  // C1 F2 C2 become C1 C2 F1 F2.
  std::stable_partition(units.begin(), units.end(), [cluster](const auto& unit) {
    return unit && unit->GetUnitType() == cluster;
  });
}

}  // namespace

// ---- CXPLBaseUnitEditor

CXPLBaseUnit* CXPLBaseUnitEditor::Unit() const { return static_cast<CXPLBaseUnit*>(GetTarget()); }

void* CXPLBaseUnitEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKBaseUnitEditor) return static_cast<IXEKBaseUnitEditor*>(this);
  if (id == XEK_IID_IXEKBaseUnit) return Unit() ? static_cast<IXEKBaseUnit*>(Unit()) : nullptr;
  return CXPLEditorObject::QueryInterface(id);
}

// These defaults report success without doing anything, so a collection's loop carries on past a
// unit whose editor has no work of its own. With the default Write, the unit's element gets no
// content.
long CXPLBaseUnitEditor::RefreshGotoActions(unsigned, int, double) { return 0; }
long CXPLBaseUnitEditor::RemoveGotoActions(unsigned, unsigned) { return 0; }
long CXPLBaseUnitEditor::Write(IEosXMLSAXWriter*, KTVF_SUBSET, KTVF_VERSION) { return 0; }

// The unit keeps its own id; only the written value differs for a temporary one. A failure of the
// writer is replaced by a fixed code that tells temporary and lasting ids apart.
long CXPLBaseUnitEditor::WriteBaseUnitAttributes(IEosXMLSAXWriter* writer) {
  if (!writer) return DKR_INVALIDARG;
  const long id = Unit()->GetID();
  const bool temporary = id < 0;
  long value = id;
  if (temporary) {
    CXPLParserContext* context = Unit()->GetParserContext();
    // Lifts a negative id above the highest one in use and keeps temporary ids distinct: with a
    // maximum of 100, id -3 is written as 103 and -4 as 104. Without a context the maximum counts
    // as 0, so -3 becomes 3.
    value = (context ? context->GetMaxUnitID() : 0) - id;
  }
  if (writer->WriteStartAttribute(L"ID") != 0 || writer->WriteValue(value) != 0 ||
      writer->WriteEndAttribute() != 0)
    return temporary ? XPLR_UED_ID_TEMP : XPLR_UED_ID;
  return 0;
}

// Negative ids are left alone as well, since they get their value only when written. The unit's id
// changes before the base class runs, so a failure there doesn't restore the old one.
long CXPLBaseUnitEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                         const __XPLPAGEMOVEVAR& var) {
  // An id of 0 is no id: collected, it would turn every "none" of the copy into this unit.
  if (Unit()->GetID() > 0) Unit()->SetID(param.CollectID(Unit()->GetID()));
  return CXPLEditorObject::DoChangeForMove(param, var);
}

// Climbs from the unit to its collection and on to the resource that holds it. A unit whose
// parents are of other types, or whose resource has another editor, ends the climb without a
// notice.
void CXPLBaseUnitEditor::OnDepChange() {
  CXPLObject* list = Unit()->GetParent();
  if (!list || list->GetObjType() != XPL_OBJ_BASEUNITCOLLECTION) return;
  CXPLObject* part = list->GetParent();
  if (!part || part->GetObjType() != XPL_OBJ_RESOURCE) return;
  if (auto* editor = dynamic_cast<CXPLSingleResourceFullEditor*>(part->GetEditorObj()))
    editor->SetDependencyChanged(Unit());
}

// ---- CXPLBaseUnitCollectionEditor

CXPLBaseUnitCollection* CXPLBaseUnitCollectionEditor::Collection() const {
  return static_cast<CXPLBaseUnitCollection*>(GetTarget());
}

// On success the collection owns the unit. When the list can't grow, the unit isn't taken and
// still belongs to the caller, which ExtractVideoPosters relies on. Neither the unit's parent nor
// a duplicate id is dealt with here.
long CXPLBaseUnitCollectionEditor::AddBaseUnit(IXEKBaseUnit* unit) {
  auto* held = dynamic_cast<CXPLBaseUnit*>(unit);
  if (!held) return DKR_INVALIDARG;
  try {
    Collection()->m_pUnits.emplace_back(held);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  OnChange();
  return 0;
}

// Returns the number of units removed, 0 or 1: only the first unit with the id goes, even if
// others share it.
long CXPLBaseUnitCollectionEditor::RemoveBaseUnit(long id, bool destroy) {
  auto& units = Collection()->m_pUnits;
  auto at = std::find_if(units.begin(), units.end(),
                         [id](const auto& unit) { return unit && unit->GetID() == id; });
  if (at == units.end()) return 0;
  // Moved out before the erase, which would otherwise destroy the unit. When destroy is set, the
  // unit lives until the function returns, so it still exists while OnChange runs.
  std::unique_ptr<CXPLBaseUnit> gone = std::move(*at);
  units.erase(at);
  if (!destroy) gone.release();  // the caller holds it from now on
  OnChange();
  return 1;
}

namespace {

// A go-to lives in a unit's own actions, or in a group's own part: a unit with neither is
// passed over without an editor made for it only to answer that it has none.
bool MayHoldGotos(const CXPLBaseUnit* unit) {
  // True means that the unit has to be asked, not that it has a go-to. A null unit also gives
  // true, and the loops then stop on its missing editor.
  if (!unit || !unit->CanContainActions() ||
      unit->GetUnitType() == XEK_UNIT_COMPOSITEGRAPHICUNIT)
    return true;
  // The cast rests on the test above: only units that can contain actions and aren't composite get
  // this far.
  return static_cast<const CXPLGraphicUnit*>(unit)->GetActionsObj() != nullptr;
}

}  // namespace

long CXPLBaseUnitCollectionEditor::RefreshGotoActions(unsigned first, int delta, double scale) {
  const auto& units = Collection()->m_pUnits;
  // The first unit answers for the whole list, so a collection of units without actions is left
  // before any editor is made.
  if (units.empty() || !units.front() || !units.front()->CanContainActions()) return 0;
  for (const auto& unit : units) {
    if (!MayHoldGotos(unit.get())) continue;
    CXPLBaseUnitEditor* editor = UnitEditor(unit.get());
    if (!editor) return DKR_OUTOFMEMORY;
    // A failure stops the walk, and units already refreshed stay that way.
    long rc = editor->RefreshGotoActions(first, delta, scale);
    if (rc != 0) return DKSiteCode(rc, XPLR_UED_REFRESH);
  }
  return 0;
}

// Walks the list by the same rules as RefreshGotoActions, with its own site code so that the two
// failures can be told apart.
long CXPLBaseUnitCollectionEditor::RemoveGotoActions(unsigned first, unsigned end) {
  const auto& units = Collection()->m_pUnits;
  if (units.empty() || !units.front() || !units.front()->CanContainActions()) return 0;
  for (const auto& unit : units) {
    if (!MayHoldGotos(unit.get())) continue;
    CXPLBaseUnitEditor* editor = UnitEditor(unit.get());
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = editor->RemoveGotoActions(first, end);
    if (rc != 0) return DKSiteCode(rc, XPLR_UED_REMOVEGOTO);
  }
  return 0;
}

// Only font and image collections mix clusters with plain units, so only they are reordered. The
// notice goes out for every type, even when the order stays the same.
void CXPLBaseUnitCollectionEditor::Regularize() {
  auto& units = Collection()->m_pUnits;
  switch (Collection()->GetUnitType()) {
    case XEK_UNIT_EMBEDDEDFONTCLUSTER:
    case XEK_UNIT_FONT: ClustersFirst(units, XEK_UNIT_EMBEDDEDFONTCLUSTER); break;
    case XEK_UNIT_IMAGEFILECLUSTER:
    case XEK_UNIT_IMAGE: ClustersFirst(units, XEK_UNIT_IMAGEFILECLUSTER); break;
    default: break;
  }
  OnChange();
}

// Moves the poster images of the videos out of the given lists into a new collection, which the
// caller owns. Null covers a collection that isn't of videos, a lack of memory and the case where
// nothing was moved. Null lists and lists of other unit types are passed over.
std::unique_ptr<CXPLBaseUnitCollection> CXPLBaseUnitCollectionEditor::ExtractVideoPosters(
    const std::vector<CXPLBaseUnitCollection*>& lists) {
  CXPLBaseUnitCollection* videos = Collection();
  if (videos->GetUnitType() != XEK_UNIT_VIDEO) return nullptr;
  std::unique_ptr<CXPLBaseUnitCollection> posters(new (std::nothrow) CXPLBaseUnitCollection());
  if (!posters) return nullptr;
  posters->SetParent(videos);
  // Write compares the version in this context with the target version, so the new collection
  // needs the same context as the videos.
  posters->SetParserContext(videos->GetParserContext());
  posters->SetResource(videos->GetResource());
  auto* postersEditor = dynamic_cast<CXPLBaseUnitCollectionEditor*>(posters->GetEditorObj());
  for (const auto& unit : videos->m_pUnits) {
    auto* video = dynamic_cast<CXPLVideo*>(unit.get());
    CXPLGraphicUnit* poster = video && video->m_pPoster ? video->m_pPoster->m_pImage : nullptr;
    if (!poster) continue;
    const long id = poster->GetID();
    // The search goes on after a hit, so each list holding the id gives up a unit. When two videos
    // share a poster, the second finds it already gone from the list and adds nothing.
    for (CXPLBaseUnitCollection* list : lists) {
      if (!list || list == posters.get()) continue;
      const XEK_UNIT_TYPE type = list->GetUnitType();
      if (type != XEK_UNIT_IMAGE && type != XEK_UNIT_IMAGEFILECLUSTER) continue;
      auto* listEditor = dynamic_cast<CXPLBaseUnitCollectionEditor*>(list->GetEditorObj());
      if (!listEditor || !postersEditor) continue;
      // Taken by id, so the unit moved is the one the list held.
      CXPLBaseUnit* held = nullptr;
      for (const auto& candidate : list->m_pUnits)
        if (candidate && candidate->GetID() == id) {
          held = candidate.get();
          break;
        }
      // From here until AddBaseUnit succeeds, no collection owns the unit, so each way out must
      // hand it over or delete it. RemoveBaseUnit takes the first unit with the id, the same one
      // the search above found.
      if (!held || listEditor->RemoveBaseUnit(id, false) != 1) continue;
      if (postersEditor->AddBaseUnit(held) != 0) {
        delete held;  // it can belong nowhere now; freeing it beats a leak
        continue;
      }
      // AddBaseUnit doesn't set the parent, which would otherwise still be the list the unit came
      // from.
      held->SetParent(posters.get());
    }
  }
  if (posters->IsEmpty()) return nullptr;
  return posters;
}

// A closed gate returns 0 and writes nothing, while an open one writes the list element even
// around an empty collection. A failure inside the loop returns at once, without closing the
// elements already started.
long CXPLBaseUnitCollectionEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                         KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLBaseUnitCollection* collection = Collection();
  const XEK_UNIT_TYPE type = collection->GetUnitType();
  const ListKind kind = ListOf(type, subset, version);
  if (!kind.list) return XPLR_UED_NOKIND;
  if (!kind.open) return 0;
  CXPLParserContext* context = collection->GetParserContext();
  // A 1.2 document keeps image data inside its images: a 1.1 document's clusters are dropped.
  const bool skipClusters = context && context->Version() <= kV11 && version >= kV12;
  long rc = writer->WriteStartElement(kind.list);
  if (rc != 0) return DKSiteCode(rc, XPLR_UED_LIST_START);
  for (const auto& unit : collection->m_pUnits) {
    if (!unit) continue;
    long wrong = 0;
    const wchar_t* element = UnitElement(type, unit.get(), skipClusters, wrong);
    if (wrong != 0) return wrong;
    // Reached for a skipped cluster: a document of version 0x101 written as 0x102 leaves its image
    // clusters out, but written as 0x101 it keeps them.
    if (!element) continue;
    // Checked before the element is started, so a unit without an editor doesn't leave an empty
    // element behind.
    if (!unit->GetEditorObj()) return DKR_OUTOFMEMORY;
    if ((rc = writer->WriteStartElement(element)) != 0)
      return DKSiteCode(rc, XPLR_UED_UNIT_START);
    if ((rc = WriteUnit(unit.get(), writer, subset, version)) != 0)
      return DKSiteCode(rc, XPLR_UED_UNIT_WRITE);
    if ((rc = writer->WriteEndElement(element)) != 0) return DKSiteCode(rc, XPLR_UED_UNIT_END);
  }
  return DKSiteCode(writer->WriteEndElement(kind.list), XPLR_UED_LIST_END);
}

// A unit without an editor is skipped here, whereas Write fails on one. The first failing unit
// ends the move, with the units before it already renumbered.
long CXPLBaseUnitCollectionEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                                   const __XPLPAGEMOVEVAR& var) {
  for (const auto& unit : Collection()->m_pUnits) {
    CXPLEditorObject* editor = unit ? unit->GetEditorObj() : nullptr;
    if (!editor) continue;
    long rc = editor->DoChangeForMove(param, var);
    if (rc != 0) return rc;
  }
  return CXPLEditorObject::DoChangeForMove(param, var);
}

// ---- CXPLReferenceObjListEditor

CXPLReferenceObjList* CXPLReferenceObjListEditor::List() const {
  return static_cast<CXPLReferenceObjList*>(GetTarget());
}

void* CXPLReferenceObjListEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKReferenceObjListEditor)
    return static_cast<IXEKReferenceObjListEditor*>(this);
  if (id == XEK_IID_IXEKReferenceObjList) return static_cast<IXEKReferenceObjList*>(List());
  return CXPLEditorObject::QueryInterface(id);
}

// The ids are copied, so the caller's array has to last only for this call. An entry without ids
// is refused. The entry is built in full before it joins, so a lack of memory leaves the list
// unchanged.
long CXPLReferenceObjListEditor::InsertReferenceObj(unsigned index,
                                                    const __XEK_PIECEREFERENCEOBJ& entry) {
  if (entry.refIDCount == 0 || !entry.refIDs) return DKR_INVALIDARG;
  auto& refs = List()->m_pRefs;
  try {
    auto made = std::make_unique<XPL_PIECEREFOBJ>();
    made->m_nStyle = entry.styleID;
    made->m_refIDs.assign(entry.refIDs, entry.refIDs + entry.refIDCount);
    // Clamps the index so that one past the end appends: with 3 entries, 9 becomes 3.
    const size_t at = std::min<size_t>(index, refs.size());
    refs.insert(refs.begin() + static_cast<long>(at), std::move(made));
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  OnChange();
  return 0;
}

long CXPLReferenceObjListEditor::AddReferenceObj(const __XEK_PIECEREFERENCEOBJ& entry) {
  return InsertReferenceObj(List()->GetReferenceObjCount(), entry);
}

long CXPLReferenceObjListEditor::RemoveReferenceObjByIndex(unsigned index) {
  auto& refs = List()->m_pRefs;
  if (index >= refs.size()) return DKR_INVALIDARG;
  refs.erase(refs.begin() + index);
  OnChange();
  return 0;
}

long CXPLReferenceObjListEditor::ClearReferenceObjs() {
  auto& refs = List()->m_pRefs;
  if (refs.empty()) return 0;
  // Swapping with an empty temporary frees the list's storage too, which clear() would keep.
  std::vector<std::unique_ptr<XPL_PIECEREFOBJ>>().swap(refs);
  OnChange();
  return 0;
}

// Exchanges two entries instead of shifting those between them: 0 and 2 in A B C give C B A,
// unlike MoveAnimation in the time line editor.
long CXPLReferenceObjListEditor::MoveReferenceObj(unsigned a, unsigned b) {
  auto& refs = List()->m_pRefs;
  if (a >= refs.size() || b >= refs.size() || a == b) return DKR_INVALIDARG;
  std::swap(refs[a], refs[b]);
  OnChange();
  return 0;
}

long CXPLReferenceObjListEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION) {
  if (!writer) return DKR_INVALIDARG;
  const auto& refs = List()->m_pRefs;
  if (refs.empty()) return XPLR_RLED_EMPTY;
  for (const auto& ref : refs) {
    long rc = writer->WriteStartElement(L"ReferenceObj");
    if (rc != 0) return DKSiteCode(rc, XPLR_RLED_START);
    // A style of 0 or below is left out, so the attribute appears only for a positive id.
    if (ref->m_nStyle > 0 &&
        (writer->WriteStartAttribute(L"StyleID") != 0 || writer->WriteValue(ref->m_nStyle) != 0 ||
         writer->WriteEndAttribute() != 0))
      return XPLR_RLED_STYLE;
    // The ids become one bracketed text with single spaces between them: 4, 7 and 9 give [4 7 9],
    // and an entry without ids would give [].
    std::string ids = "[";
    char number[24];
    for (size_t i = 0; i < ref->m_refIDs.size(); ++i) {
      // The buffer holds the longest case: a space, a 64-bit number of up to 20 characters with
      // its sign, and the closing null make 22 of the 24 bytes.
      std::snprintf(number, sizeof number, i ? " %ld" : "%ld", ref->m_refIDs[i]);
      ids += number;
    }
    ids += "]";
    if (writer->WriteStartAttribute(L"RefIDList") != 0 ||
        writer->WriteValue(ids.c_str(), static_cast<int>(ids.size())) != 0 ||
        writer->WriteEndAttribute() != 0)
      return XPLR_RLED_IDS;
    if ((rc = writer->WriteEndElement(L"ReferenceObj")) != 0) return DKSiteCode(rc, XPLR_RLED_END);
  }
  return 0;
}

// The copy keeps the ids of its source and gets no parent here; ChangeIDAndRefIDs is the step that
// gives it new ids. If copying fails, the partial list is freed and null is returned.
std::unique_ptr<CXPLReferenceObjList> CXPLReferenceObjListEditor::Clone(
    CXPLParserContext* context) const {
  std::unique_ptr<CXPLReferenceObjList> copy(new (std::nothrow) CXPLReferenceObjList());
  if (!copy) return nullptr;
  copy->SetParserContext(context);
  if (copy->CopyFrom(*List()) != 0) return nullptr;
  return copy;
}

// Ids are replaced in place and no notice is sent. A second run with the same parameter would look
// up the new ids as if they were old ones, so each list should go through once per move.
void CXPLReferenceObjListEditor::ChangeIDAndRefIDs(const __XPLPAGEMOVEPARAM& param) {
  for (const auto& ref : List()->m_pRefs) {
    // A style of 0 means none and must stay 0, so it is not looked up, whereas the referenced ids
    // are all mapped without a test.
    if (ref->m_nStyle != 0) ref->m_nStyle = param.GetNewID(ref->m_nStyle);
    for (long& id : ref->m_refIDs) id = param.GetNewID(id);
  }
}

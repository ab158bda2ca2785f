// Action lists, actions and region areas: edits, their XML and the go-to upkeep.
//
// Go-to upkeep resolves every destination through the document as it stands when called, so
// the document editor calls it before pages enter or leave its page list: a page id that
// resolved after the move would already name the moved number and be moved twice. Removal
// drops only destinations resolved into the removed range; a go-to with no page (an anchor,
// or an id that names no page) is left for whoever reads it.
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLContainerFileEditor.h"

#include "engine/base/DKValueText.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "engine/xml/writer/XMLWriteSteps.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <memory>
#include <new>

namespace {

/// Moves an owned item so that it ends at index to: as MoveVectorItem, for unique_ptr lists.
template <typename T>
long AeMoveOwned(std::vector<std::unique_ptr<T>>* items, unsigned from, unsigned to) {
  if (!items) return DKR_FAILED;
  // Moving an item onto itself is refused too, so callers do not announce a change that did not
  // happen.
  if (from >= items->size() || to >= items->size() || from == to) return DKR_INVALIDARG;
  std::unique_ptr<T> moved = std::move((*items)[from]);
  items->erase(items->begin() + from);
  // After the erase, to counts in the shortened list, which puts the item exactly there: A B C D
  // moved from 0 to 2 becomes B C D and then B C A D. The erase keeps the capacity, so the insert
  // needs no allocation.
  items->insert(items->begin() + to, std::move(moved));
  return DKR_OK;
}

/// The "Event" text, with the subsets that lack the event falling back to a left press.
const wchar_t* AeEventText(DK_ACTION_EVENT_TYPE event, KTVF_SUBSET subset) {
  // Indexed by the event value, so the order of the names must follow the enumerators; slot 0
  // stands for no event.
  static const wchar_t* const kNames[] = {nullptr, L"ME",  L"MX", L"LMD", L"LMU", L"RMD",
                                          L"RMU",  L"FO",  L"FL", L"DO",  L"WC",  L"WS",
                                          L"DS",   L"WP",  L"DP", L"FWC", L"FDC"};
  if (event < 1 || event > 16) return nullptr;
  // Just the written text falls back; the stored event is unchanged. Event 10 is written as LMD in
  // subset A but as WC in subset M, and event 13 is written as LMD in both.
  if (event >= 9 && subset == KTVF_SUBSET_A) return L"LMD";
  if (event >= 13 && subset == KTVF_SUBSET_M) return L"LMD";
  return kNames[event];
}

const wchar_t* AeOpElementName(DK_ACTION_TYPE kind) {
  static const wchar_t* const kNames[] = {nullptr,  L"Goto",  L"GotoR",  L"Launch",
                                          L"URI",   L"Sound", L"Movie",  L"Submit",
                                          L"Reset", L"RunScript"};
  // Kinds outside the table give null. CXPLActionEditor::Write asks XPLActionOpWritten first, so
  // the kinds that function accepts must have a name here.
  return kind >= 1 && kind <= 9 ? kNames[kind] : nullptr;
}

const wchar_t* AeOpElementNameForSegment(int code) {
  switch (code) {
    case XPL_PATH_LINE: return L"Line";
    case XPL_PATH_QUAD: return L"QuadraticBezier";
    case XPL_PATH_CUBIC: return L"CubicBezier";
    // Anything else counts as an arc, so the caller must filter first; WriteRegion lets through
    // just the kinds from line to arc.
    default: return L"Arc";
  }
}

long AeWrapElement(IEosXMLSAXWriter* w, const wchar_t* name, long startSite, long bodySite,
                 long endSite, const std::function<long()>& body) {
  // Separate site codes tell whether the start, the body or the end failed. A failing body returns
  // before the end tag is written, so the writer is left inside an open element and the output
  // cannot be continued.
  if (long rc = w->WriteStartElement(name)) return DKSiteCode(rc, startSite);
  if (long rc = body()) return DKSiteCode(rc, bodySite);
  if (long rc = w->WriteEndElement(name)) return DKSiteCode(rc, endSite);
  return 0;
}

}  // namespace

bool XPLActionOpWritten(DK_ACTION_TYPE kind, KTVF_SUBSET subset, KTVF_VERSION version) {
  // The one rule for which operations reach the XML. HasWritableOp and CXPLActionEditor::Write
  // both ask it, so an Action element is opened just when at least one operation will go into it.
  // In subset M, for example, a launch is written but a submit is dropped.
  switch (kind) {
    case XPL_ACTION_GOTO: return true;
    case XPL_ACTION_GOTOR:
    case XPL_ACTION_LAUNCH:
    case XPL_ACTION_URI:
    case XPL_ACTION_SOUND:
    case XPL_ACTION_MOVIE: return subset != KTVF_SUBSET_A;
    case XPL_ACTION_SUBMIT:
    case XPL_ACTION_RESET: return subset != KTVF_SUBSET_A && subset != KTVF_SUBSET_M;
    case XPL_ACTION_RUNSCRIPT:
      // The comparison relies on the version enumerators ascending with the version.
      return version >= KTVF_VERSION_12 && subset != KTVF_SUBSET_A && subset != KTVF_SUBSET_M;
    default: return false;
  }
}

// ---- Copies for page copying

namespace {

XPLActionFields AeCopyFields(const XPLActionFields& fields) {
  XPLActionFields out;
  for (const auto& field : fields) {
    // Empty slots are dropped, so the copy can be shorter than the source.
    if (!field) continue;
    // The terminator is counted so that wmemcpy carries it along: the text "ab" takes 3
    // characters.
    const size_t n = std::wcslen(field.get()) + 1;
    std::unique_ptr<wchar_t[]> copy(new wchar_t[n]);
    std::wmemcpy(copy.get(), field.get(), n);
    out.push_back(std::move(copy));
  }
  return out;
}

// A parentless copy of an operation of any kind; resolved units are looked up again by id.
std::unique_ptr<CXPLActionOp> AeCopyOpOrThrow(const CXPLActionOp& op) {
  // The static casts below trust GetActionType to match the object's real class; an operation that
  // reported another kind would be read through the wrong type.
  switch (op.GetActionType()) {
    case XPL_ACTION_GOTO: {
      auto& from = static_cast<const CXPLGotoActionOp&>(op);
      std::unique_ptr<CXPLGotoActionOp> copy(new CXPLGotoActionOp());
      copy->m_dest = from.m_dest;
      return copy;
    }
    case XPL_ACTION_GOTOR: {
      auto& from = static_cast<const CXPLGotoRActionOp&>(op);
      std::unique_ptr<CXPLGotoRActionOp> copy(new CXPLGotoRActionOp());
      copy->m_strFile = from.m_strFile;
      copy->m_dest = from.m_dest;
      copy->m_bNewWindow = from.m_bNewWindow;
      return copy;
    }
    case XPL_ACTION_URI: {
      auto& from = static_cast<const CXPLURIActionOp&>(op);
      std::unique_ptr<CXPLURIActionOp> copy(new CXPLURIActionOp());
      copy->m_strURI = from.m_strURI;
      copy->m_strBase = from.m_strBase;
      return copy;
    }
    case XPL_ACTION_LAUNCH: {
      auto& from = static_cast<const CXPLLaunchActionOp&>(op);
      std::unique_ptr<CXPLLaunchActionOp> copy(new CXPLLaunchActionOp());
      copy->m_strParameters = from.m_strParameters;
      copy->m_nOS = from.m_nOS;
      // Just the location travels here. File data still waiting to be saved is carried over later
      // by CXPLActionEditor::Copy, which needs both operations for it.
      if (!from.m_file.GetLocation().IsEmpty()) copy->m_file = from.m_file.GetLocation().GetBuffer();
      return copy;
    }
    case XPL_ACTION_SOUND: {
      auto& from = static_cast<const CXPLSoundActionOp&>(op);
      std::unique_ptr<CXPLSoundActionOp> copy(new CXPLSoundActionOp());
      copy->m_nResourceID = from.m_nResourceID;
      copy->m_bSynchronous = from.m_bSynchronous;
      copy->m_bRepeat = from.m_bRepeat;
      copy->m_nVolume = from.m_nVolume;
      return copy;
    }
    case XPL_ACTION_MOVIE: {
      auto& from = static_cast<const CXPLMovieActionOp&>(op);
      std::unique_ptr<CXPLMovieActionOp> copy(new CXPLMovieActionOp());
      copy->m_nResourceID = from.m_nResourceID;
      copy->m_nOperator = from.m_nOperator;
      return copy;
    }
    case XPL_ACTION_SUBMIT: {
      auto& from = static_cast<const CXPLSubmitActionOp&>(op);
      std::unique_ptr<CXPLSubmitActionOp> copy(new CXPLSubmitActionOp());
      copy->m_nType = from.m_nType;
      copy->m_strURI = from.m_strURI;
      // The field names are owned strings, so they are duplicated one by one rather than shared
      // with the source.
      copy->m_pFields = AeCopyFields(from.m_pFields);
      return copy;
    }
    case XPL_ACTION_RESET: {
      auto& from = static_cast<const CXPLResetActionOp&>(op);
      std::unique_ptr<CXPLResetActionOp> copy(new CXPLResetActionOp());
      copy->m_pFields = AeCopyFields(from.m_pFields);
      return copy;
    }
    case XPL_ACTION_RUNSCRIPT: {
      auto& from = static_cast<const CXPLRunScriptActionOp&>(op);
      std::unique_ptr<CXPLRunScriptActionOp> copy(new CXPLRunScriptActionOp());
      copy->m_nScriptID = from.m_nScriptID;
      copy->m_bAsynchronous = from.m_bAsynchronous;
      copy->m_bRefresh = from.m_bRefresh;
      return copy;
    }
    // An operation of another kind becomes a plain base object, so it keeps its place in the
    // copied list.
    default: return std::unique_ptr<CXPLActionOp>(new CXPLActionOp());
  }
}

}  // namespace

std::unique_ptr<CXPLActionOp> AeCopyOp(const CXPLActionOp& op) {
  try {
    // Turns the exception into null, which CXPLActionEditor::Copy reports as DKR_OUTOFMEMORY.
    return AeCopyOpOrThrow(op);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Rebuilds the area by replaying its path operations through the copy's own drawing calls. The
// copy has no parent yet; the caller sets it.
std::unique_ptr<CXPLRegionArea> AeCopyArea(const CXPLRegionArea& area) {
  std::unique_ptr<CXPLRegionArea> copy(new (std::nothrow) CXPLRegionArea());
  if (!copy) return nullptr;
  copy->InitForEdit();
  copy->m_start = area.m_start;
  copy->m_bFill = area.m_bFill;
  copy->m_bStroke = area.m_bStroke;
  copy->m_nFillRule = area.m_nFillRule;
  for (unsigned i = 0; i < area.GetPathOpCount(); ++i) {
    __XEK_PATHOP op;
    // An operation that cannot be read is skipped, and the rest of the path is still copied.
    if (area.GetPathOpByIndex(i, op) != 0) continue;
    const double* d = op.data;
    long rc = 0;
    switch (op.type) {
      case XPL_PATH_START: rc = copy->StartSubPath({d[0], d[1]}); break;
      case XPL_PATH_MOVE: rc = copy->SetCurrentPoint({d[0], d[1]}); break;
      case XPL_PATH_LINE: rc = copy->AddLine({d[0], d[1]}); break;
      case XPL_PATH_QUAD: rc = copy->AddQuadraticBezier({d[0], d[1]}, {d[2], d[3]}); break;
      case XPL_PATH_CUBIC:
        rc = copy->AddCubicBezier({d[0], d[1]}, {d[2], d[3]}, {d[4], d[5]});
        break;
      case XPL_PATH_ARC:
        // The record holds the arc's end point first, in slots 0 and 1, then the radii, the
        // rotation and the two flags, while AddArc takes the end point last.
        rc = copy->AddArc(d[2], d[3], d[4], d[5] != 0, d[6] != 0, {d[0], d[1]});
        break;
      case XPL_PATH_CLOSE: rc = copy->CloseSubPath(true); break;
      default: break;
    }
    // Running out of memory is the one result that gives up the copy; a segment refused for
    // another reason is left out.
    if (rc == DKR_OUTOFMEMORY) return nullptr;
  }
  return copy;
}

// ---- Action lists

void* CXPLActionsEditor::QueryInterface(XEK_IID id) {
  // The result travels as a bare void pointer, so the cast must select the requested interface's
  // own subobject first. This interface is answered even without a target.
  if (id == XEK_IID_IXEKActionsEditor) return static_cast<IXEKActionsEditor*>(this);
  if (!GetTarget()) return nullptr;
  if (id == XEK_IID_IXEKActions) return static_cast<IXEKActions*>(Actions());
  // Ids the editor does not know are passed on to the edited object.
  return GetTarget()->QueryInterface(id);
}

long CXPLActionsEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                        const __XPLPAGEMOVEVAR& var) {
  // Children go first, then the list's own part. The first error stops the walk, and changes
  // already made to earlier actions stay. An action without an editor is skipped here, whereas the
  // go-to upkeep below treats that as out of memory.
  for (const auto& action : Actions()->m_pActions) {
    if (!action) continue;
    if (CXPLEditorObject* editor = action->GetEditorObj()) {
      if (long rc = editor->DoChangeForMove(param, var)) return rc;
    }
  }
  return CXPLEditorObject::DoChangeForMove(param, var);
}

void CXPLActionsEditor::SetHighlightMode(DK_ACTIONS_HIGHLIGHTMODE_TYPE mode) {
  // The value is not checked here; Write accepts 0, 1 and 2 and answers others with
  // XPLR_ACED_HIGHLIGHT_BAD.
  Actions()->m_nHighlightMode = mode;
  OnChange();
}

void CXPLActionsEditor::RemoveActionByIndex(unsigned index) {
  auto& actions = Actions()->m_pActions;
  // An index out of range is ignored silently and reports no change.
  if (index >= actions.size()) return;
  // This destroys the action, so interface pointers handed out for it earlier become invalid.
  actions.erase(actions.begin() + index);
  OnChange();
}

IXEKAction* CXPLActionsEditor::Insert(unsigned index) {
  auto& actions = Actions()->m_pActions;
  std::unique_ptr<CXPLAction> action(new (std::nothrow) CXPLAction());
  if (!action) return nullptr;
  action->SetParent(Actions());
  // Taken before the insert, because moving the unique_ptr into the list empties it.
  CXPLAction* made = action.get();
  try {
    // An index past the end appends: in a list of 3, index 10 inserts at 3.
    actions.insert(actions.begin() + std::min<size_t>(index, actions.size()), std::move(action));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  OnChange();
  return made;
}

IXEKAction* CXPLActionsEditor::AddAction() {
  return Insert(static_cast<unsigned>(Actions()->m_pActions.size()));
}

IXEKAction* CXPLActionsEditor::InsertAction(unsigned index) { return Insert(index); }

long CXPLActionsEditor::MoveAction(unsigned from, unsigned to) {
  auto& actions = Actions()->m_pActions;
  // A list that never held an action counts as never made.
  long rc = AeMoveOwned(actions.empty() ? nullptr : &actions, from, to);
  if (rc == 0) OnChange();
  return DKSiteCode(rc, XPLR_ACED_MOVEACTION);
}

long CXPLActionsEditor::RefreshGotoActions(unsigned first, int delta, double scale) {
  for (const auto& action : Actions()->m_pActions) {
    auto* editor = action ? dynamic_cast<CXPLActionEditor*>(action->GetEditorObj()) : nullptr;
    // The missing editor cannot be passed over here, since the action's go-tos would keep their
    // old page numbers.
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = editor->RefreshGotoActions(first, delta, scale))
      return DKSiteCode(rc, XPLR_ACED_REFRESH);
  }
  return 0;
}

long CXPLActionsEditor::RemoveGotoActions(unsigned first, unsigned end) {
  for (const auto& action : Actions()->m_pActions) {
    auto* editor = action ? dynamic_cast<CXPLActionEditor*>(action->GetEditorObj()) : nullptr;
    if (!editor) return DKR_OUTOFMEMORY;
    // An action that loses its last operation stays in the list; Write then skips it because
    // HasWritableOp is false.
    editor->RemoveGotoActions(first, end);
  }
  return 0;
}

long CXPLActionsEditor::Copy(CXPLActions* source, const __XPLPAGEMOVEPARAM& param,
                             const __XPLPAGEMOVEVAR& var) {
  if (!source) return DKR_INVALIDARG;
  // Copying a list onto itself succeeds without doubling its actions.
  if (source == Actions()) return 0;
  // Made whole before any joins the list: a failed copy adds nothing.
  std::vector<std::unique_ptr<CXPLAction>> made;
  for (const auto& from : source->m_pActions) {
    if (!from) continue;
    std::unique_ptr<CXPLAction> action(new (std::nothrow) CXPLAction());
    if (!action) return XPLR_ACED_COPY_NEWACTION;
    action->SetParent(Actions());
    auto* editor = dynamic_cast<CXPLActionEditor*>(action->GetEditorObj());
    if (!editor) return XPLR_ACED_COPY_NOEDITOR;
    // The new action already has its parent and editor but is not in the list yet, so a failure
    // here discards it together with those in made.
    if (long rc = editor->Copy(from.get(), param, var)) return rc;
    try {
      made.push_back(std::move(action));
    } catch (const std::bad_alloc&) {
      return DKR_OUTOFMEMORY;
    }
  }
  auto& own = Actions()->m_pActions;
  try {
    // Room is reserved first so that the moves below cannot fail halfway and leave part of the
    // copy in the list.
    ReserveMore(own, made.size());
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  for (auto& action : made) own.push_back(std::move(action));
  return 0;
}

bool CXPLActionsEditor::IsNotEmpty(KTVF_SUBSET subset, KTVF_VERSION version) {
  // Empty is judged by what would be written: a list holding nothing but submit operations counts
  // as empty for subset M. An action without an editor counts as not writable and raises no error.
  for (const auto& action : Actions()->m_pActions) {
    auto* editor = action ? dynamic_cast<CXPLActionEditor*>(action->GetEditorObj()) : nullptr;
    if (editor && editor->HasWritableOp(subset, version)) return true;
  }
  return false;
}

long CXPLActionsEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  CXPLActions* actions = Actions();
  const DK_ACTIONS_HIGHLIGHTMODE_TYPE mode = actions->m_nHighlightMode;
  // Mode 0 writes no HighlightMode element, and an unknown mode is refused before anything is
  // written.
  if (mode == 2) {
    if (long rc = XMLWriteElementStep(w, XPLR_ACED_HIGHLIGHT_BORDER, L"HighlightMode",
                                      CUnicodeString(L"InvertBorder")))
      return rc;
  } else if (mode == 1) {
    if (long rc = XMLWriteElementStep(w, XPLR_ACED_HIGHLIGHT_CONTENT, L"HighlightMode",
                                      CUnicodeString(L"InvertContent")))
      return rc;
  } else if (mode != 0) {
    return XPLR_ACED_HIGHLIGHT_BAD;
  }
  // This comes after the highlight element, so that element may already be out when the error is
  // returned. Callers can ask IsNotEmpty first.
  if (actions->m_pActions.empty()) return XPLR_ACED_NOACTIONS;
  for (const auto& action : actions->m_pActions) {
    auto* editor = action ? dynamic_cast<CXPLActionEditor*>(action->GetEditorObj()) : nullptr;
    if (!editor) return DKR_OUTOFMEMORY;
    // Without this skip, an action with nothing to write for this subset would make its own Write
    // return XPLR_ACED_NOOPWRITTEN and fail the whole list. If every action is skipped, the result
    // is 0 with no Action element.
    if (!editor->HasWritableOp(subset, version)) continue;
    long rc = AeWrapElement(w, L"Action", XPLR_ACED_ACTION_START, XPLR_ACED_ACTION_WRITE,
                          XPLR_ACED_ACTION_END,
                          [&] { return editor->Write(w, subset, version); });
    if (rc) return rc;
  }
  return 0;
}

// ---- Actions

void* CXPLActionEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKActionEditor) return static_cast<IXEKActionEditor*>(this);
  if (!GetTarget()) return nullptr;
  if (id == XEK_IID_IXEKAction) return static_cast<IXEKAction*>(Action());
  return GetTarget()->QueryInterface(id);
}

long CXPLActionEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                       const __XPLPAGEMOVEVAR& var) {
  // Passes the move on to the region's areas, then to the operations, and last to the action's own
  // part. The region is optional, so it is tested before its areas are walked.
  CXPLAction* action = Action();
  if (action->m_pRegion) {
    for (const auto& area : action->m_pRegion->m_pAreas) {
      if (!area) continue;
      if (CXPLEditorObject* editor = area->GetEditorObj()) {
        if (long rc = editor->DoChangeForMove(param, var)) return rc;
      }
    }
  }
  for (const auto& op : action->m_pOps) {
    if (!op) continue;
    if (CXPLEditorObject* editor = op->GetEditorObj()) {
      if (long rc = editor->DoChangeForMove(param, var)) return rc;
    }
  }
  return CXPLEditorObject::DoChangeForMove(param, var);
}

void CXPLActionEditor::SetEvent(DK_ACTION_EVENT_TYPE event) {
  // Stored as given; a value outside 1 to 16 is refused later, when Write finds no text for it.
  Action()->m_nEvent = event;
  OnChange();
}

long CXPLActionEditor::RemoveActionOpByIndex(unsigned index) {
  auto& ops = Action()->m_pOps;
  // Unlike RemoveActionByIndex in the list, this reports a bad index to the caller.
  if (index >= ops.size()) return DKR_INVALIDARG;
  ops.erase(ops.begin() + index);
  OnChange();
  return 0;
}

long CXPLActionEditor::ClearActionOp() {
  // An action left empty cannot be written by itself, since Write returns XPLR_ACED_NOOPS, but the
  // list's Write passes over it.
  Action()->m_pOps.clear();
  OnChange();
  return 0;
}

long CXPLActionEditor::MoveActionOp(unsigned from, unsigned to) {
  auto& ops = Action()->m_pOps;
  // An empty list is passed as null so that the move gives the generic failure instead of
  // DKR_INVALIDARG, as in MoveAction.
  long rc = AeMoveOwned(ops.empty() ? nullptr : &ops, from, to);
  if (rc == 0) OnChange();
  return DKSiteCode(rc, XPLR_ACED_MOVEOP);
}

IXEKRegionArea* CXPLActionEditor::AddRegionArea() {
  CXPLAction* action = Action();
  if (!action->m_pRegion) {
    // The region is made with its first area. If making the area then fails, an empty region
    // remains, which Write treats like no region.
    action->m_pRegion.reset(new (std::nothrow) __XPL_ACTIONREGION());
    if (!action->m_pRegion) return nullptr;
  }
  std::unique_ptr<CXPLRegionArea> area(new (std::nothrow) CXPLRegionArea());
  if (!area) return nullptr;
  area->InitForEdit();
  // Areas are hit-tested as filled shapes, as the reader marks the ones it parses.
  area->m_bFill = true;
  area->m_bStroke = false;
  // The parent is the action itself; the region record merely holds the list.
  area->SetParent(action);
  CXPLRegionArea* made = area.get();
  try {
    action->m_pRegion->m_pAreas.push_back(std::move(area));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  OnChange();
  return made;
}

long CXPLActionEditor::RemoveRegionAreaByIndex(unsigned index) {
  CXPLAction* action = Action();
  if (!action->m_pRegion || index >= action->m_pRegion->m_pAreas.size()) return DKR_INVALIDARG;
  auto& areas = action->m_pRegion->m_pAreas;
  // Removing the last area keeps the empty region record, while ClearRegionArea drops the record
  // too.
  areas.erase(areas.begin() + index);
  OnChange();
  return 0;
}

long CXPLActionEditor::ClearRegionArea() {
  Action()->m_pRegion.reset();
  OnChange();
  return 0;
}

CXPLActionOp* CXPLActionEditor::Append(std::unique_ptr<CXPLActionOp> op) {
  // A null operation means that the non-throwing new in the Add methods failed, so that failure
  // reaches their callers as a null result.
  if (!op) return nullptr;
  op->SetParent(Action());
  CXPLActionOp* made = op.get();
  try {
    Action()->m_pOps.push_back(std::move(op));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  OnChange();
  return made;
}

// Each generated method allocates its operation without throwing, hands it to Append and casts the
// same object back to its class. A new kind of operation needs a line here and a branch in
// AeCopyOpOrThrow, AeOpElementName and XPLActionOpWritten.
#define XPL_ADD_OP(Method, Class, Interface)                                      \
  Interface* CXPLActionEditor::Method() {                                         \
    auto* op = static_cast<Class*>(                                               \
        Append(std::unique_ptr<CXPLActionOp>(new (std::nothrow) Class())));       \
    return op ? static_cast<Interface*>(op) : nullptr;                            \
  }
XPL_ADD_OP(AddGotoAction, CXPLGotoActionOp, IXEKGotoActionOp)
XPL_ADD_OP(AddGotoRAction, CXPLGotoRActionOp, IXEKGotoRActionOp)
XPL_ADD_OP(AddLaunchAction, CXPLLaunchActionOp, IXEKLaunchActionOp)
XPL_ADD_OP(AddURIAction, CXPLURIActionOp, IXEKURIActionOp)
XPL_ADD_OP(AddSoundAction, CXPLSoundActionOp, IXEKSoundActionOp)
XPL_ADD_OP(AddMovieAction, CXPLMovieActionOp, IXEKMovieActionOp)
XPL_ADD_OP(AddSubmitAction, CXPLSubmitActionOp, IXEKSubmitActionOp)
XPL_ADD_OP(AddResetAction, CXPLResetActionOp, IXEKResetActionOp)
XPL_ADD_OP(AddRunScriptAction, CXPLRunScriptActionOp, IXEKRunScriptActionOp)
#undef XPL_ADD_OP

long CXPLActionEditor::RefreshGotoActions(unsigned first, int delta, double scale) {
  for (const auto& op : Action()->m_pOps) {
    auto* go = dynamic_cast<CXPLGotoActionOp*>(op.get());
    // The reported kind is checked besides the class, so an object that is a go-to by inheritance
    // but reports another kind is left alone.
    if (!go || go->GetActionType() != XPL_ACTION_GOTO) continue;
    const unsigned n = go->GetDestPageNum();
    // Destinations before first do not move. With first 3 and delta 2, page 5 becomes 7 and page 2
    // keeps both its number and its coordinates.
    if (n < first) continue;
    auto* editor = dynamic_cast<CXPLGotoActionOpEditor*>(go->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    // Widened before adding so that a negative delta subtracts: page 5 with delta -2 gives 3. A
    // go-to without a page has number 0 and keeps it; it gets this far just when first is 0.
    if (n != 0) editor->SetDestPageNum(static_cast<unsigned>(static_cast<long long>(n) + delta));
    // A reference to the operation's own record, not a snapshot, so each side is read just before
    // its setter and scaled once.
    const XPL_GOTOACTIONDEST& dest = go->m_dest;
    editor->SetDestLeft(dest.m_dLeft * scale);
    editor->SetDestTop(dest.m_dTop * scale);
    editor->SetDestRight(dest.m_dRight * scale);
    editor->SetDestBottom(dest.m_dBottom * scale);
  }
  return 0;
}

long CXPLActionEditor::RemoveGotoActions(unsigned first, unsigned end) {
  auto& ops = Action()->m_pOps;
  // The kept operations are moved to the front in their old order and the rest is cut off below. A
  // null entry fails the cast and is kept.
  const auto gone = std::remove_if(ops.begin(), ops.end(), [&](const auto& op) {
    auto* go = dynamic_cast<CXPLGotoActionOp*>(op.get());
    if (!go || go->GetActionType() != XPL_ACTION_GOTO) return false;
    const unsigned n = go->GetDestPageNum();
    // The end is exclusive: first 3 and end 5 remove go-tos to pages 3 and 4 but not to 5. The
    // test for 0 protects go-tos without a page when first is 0.
    return n != 0 && n >= first && n < end;
  });
  // Nothing matched, so no change is reported.
  if (gone == ops.end()) return 0;
  ops.erase(gone, ops.end());
  OnChange();
  return 0;
}

long CXPLActionEditor::Copy(CXPLAction* source, const __XPLPAGEMOVEPARAM& param,
                            const __XPLPAGEMOVEVAR& var) {
  if (!source) return DKR_INVALIDARG;
  CXPLAction* action = Action();
  // The list's Copy accepts itself as source and does nothing, but copying an action onto itself
  // is an error.
  if (source == action) return DKR_INVALIDARG;
  // Copies of the areas and operations: the source keeps its own, and may still be edited,
  // drawn or closed.
  std::unique_ptr<__XPL_ACTIONREGION> region;
  if (source->m_pRegion && !source->m_pRegion->m_pAreas.empty()) {
    region.reset(new (std::nothrow) __XPL_ACTIONREGION());
    if (!region) return DKR_OUTOFMEMORY;
    for (const auto& area : source->m_pRegion->m_pAreas) {
      if (!area) continue;
      std::unique_ptr<CXPLRegionArea> copy = AeCopyArea(*area);
      if (!copy) return DKR_OUTOFMEMORY;
      copy->SetParent(action);
      try {
        region->m_pAreas.push_back(std::move(copy));
      } catch (const std::bad_alloc&) {
        return DKR_OUTOFMEMORY;
      }
    }
  }
  std::vector<std::unique_ptr<CXPLActionOp>> ops;
  for (const auto& op : source->m_pOps) {
    if (!op) continue;
    std::unique_ptr<CXPLActionOp> copy = AeCopyOp(*op);
    if (!copy) return DKR_OUTOFMEMORY;
    copy->SetParent(action);
    // Read through the source's package until the move hands it the target's.
    copy->SetParserContext(op->GetParserContext());
    if (auto* launch = dynamic_cast<CXPLLaunchActionOp*>(copy.get())) {
      // The cast is sound because AeCopyOp makes a launch copy just from an operation that reports
      // itself as a launch. The file has a parser context of its own, which is set before its
      // pending data is carried over.
      const CXPLContainerFile& file = static_cast<CXPLLaunchActionOp*>(op.get())->m_file;
      launch->m_file.SetParserContext(file.GetParserContext());
      // What the source holds for its next save is what the copy launches.
      if (long rc = XPLCarryPendingFile(&file, &launch->m_file)) return rc;
    }
    try {
      ops.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
      return DKR_OUTOFMEMORY;
    }
  }
  try {
    // Reserved before the action is touched, so the final loop that moves the operations in cannot
    // run out of memory.
    ReserveMore(action->m_pOps, ops.size());
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  // The event is replaced, whereas areas and operations are added to those the action already has.
  action->m_nEvent = source->m_nEvent;
  if (region) {
    // Without a region of its own the action takes the whole new record; otherwise the copied
    // areas follow the existing ones.
    if (!action->m_pRegion) {
      action->m_pRegion = std::move(region);
    } else {
      for (auto& area : region->m_pAreas) {
        try {
          action->m_pRegion->m_pAreas.push_back(std::move(area));
        } catch (const std::bad_alloc&) {
          return DKR_OUTOFMEMORY;
        }
      }
    }
  }
  for (auto& op : ops) action->m_pOps.push_back(std::move(op));
  // Runs over the whole action once the copies have joined it, so that they too receive the move's
  // parameters.
  return DoChangeForMove(param, var);
}

bool CXPLActionEditor::HasWritableOp(KTVF_SUBSET subset, KTVF_VERSION version) const {
  for (const auto& op : Action()->m_pOps)
    if (op && XPLActionOpWritten(op->GetActionType(), subset, version)) return true;
  return false;
}

long CXPLActionEditor::WriteRegion(IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                                   KTVF_VERSION version) {
  // The region must exist; Write calls this just when there is one with at least one area.
  const auto& areas = Action()->m_pRegion->m_pAreas;
  if (long rc = w->WriteStartElement(L"Region")) return DKSiteCode(rc, XPLR_ACED_REGION_START);
  // Arcs are left out in a single case: version 10 with a subset other than the full one.
  const bool arcs = version != KTVF_VERSION_10 || subset == KTVF_SUBSET_FULL;
  for (const auto& area : areas) {
    // An area without path operations gets no element, so a Region may come out with no Area
    // inside.
    if (!area || area->GetPathOpCount() == 0) continue;
    if (long rc = w->WriteStartElement(L"Area")) return DKSiteCode(rc, XPLR_ACED_AREA_START);
    for (unsigned i = 0; i < area->GetPathOpCount(); ++i) {
      __XEK_PATHOP op;
      if (area->GetPathOpByIndex(i, op) != 0) continue;
      if (op.type == XPL_PATH_START) {
        CUnicodeString text;
        Pos2Str({op.data[0], op.data[1]}, text);
        // An attribute has to be written while the Area tag is still open, so the start operation
        // must come before the segments in the path.
        if (long rc = XMLWriteAttributeStep(w, XPLR_ACED_AREA_STARTPOS, L"Start", text)) return rc;
        continue;
      }
      // Just the segment kinds become elements. The test relies on the enumerators from line to
      // arc being contiguous, with the two curves between them.
      if (op.type < XPL_PATH_LINE || op.type > XPL_PATH_ARC) continue;
      if (op.type == XPL_PATH_ARC && !arcs) continue;
      long rc = AeWrapElement(w, AeOpElementNameForSegment(op.type), XPLR_ACED_AREA_SEG_START,
                            XPLR_ACED_AREA_SEG_WRITE, XPLR_ACED_AREA_SEG_END,
                            [&] { return XPLWritePathCommandData(op, w, subset, version); });
      if (rc) return rc;
    }
    if (long rc = w->WriteEndElement(L"Area")) return DKSiteCode(rc, XPLR_ACED_AREA_END);
  }
  if (long rc = w->WriteEndElement(L"Region")) return DKSiteCode(rc, XPLR_ACED_REGION_END);
  return 0;
}

long CXPLActionEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  CXPLAction* action = Action();
  // The event is resolved before any output, so an invalid one leaves the writer untouched.
  const wchar_t* event = AeEventText(action->m_nEvent, subset);
  if (!event) return XPLR_ACED_EVENT_BAD;
  if (long rc = XMLWriteAttributeStep(w, XPLR_ACED_EVENT, L"Event", CUnicodeString(event)))
    return rc;
  // The order of output matters: the Event attribute first, then the Region, then the operations,
  // since an attribute cannot follow child elements.
  if (action->m_pRegion && !action->m_pRegion->m_pAreas.empty()) {
    if (long rc = WriteRegion(w, subset, version)) return rc;
  }
  if (action->m_pOps.empty()) return XPLR_ACED_NOOPS;
  bool written = false;
  for (const auto& op : action->m_pOps) {
    // Operations that the subset or version does not know are dropped silently; the flag below
    // notices when none is left.
    if (!op || !XPLActionOpWritten(op->GetActionType(), subset, version)) continue;
    auto* editor = dynamic_cast<CXPLActionOpEditor*>(op->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = AeWrapElement(w, AeOpElementName(op->GetActionType()), XPLR_ACED_OP_START,
                          XPLR_ACED_OP_WRITE, XPLR_ACED_OP_END,
                          [&] { return editor->Write(w, subset, version); });
    if (rc) return rc;
    written = true;
  }
  if (written) return 0;
  // The action had operations but none fits this subset and version. The list's Write avoids this
  // result by asking HasWritableOp beforehand.
  return XPLR_ACED_NOOPWRITTEN;
}

// ---- Region areas

void* CXPLRegionAreaEditor::QueryInterface(XEK_IID id) {
  // Id 0 asks for the editor base. Unlike the two editors above, this one does not pass unknown
  // ids on to its target.
  if (id == 0) return static_cast<CXPLEditorObject*>(this);
  if (id == XEK_IID_IXEKRegionAreaEditor) return static_cast<IXEKRegionAreaEditor*>(this);
  if (id == XEK_IID_IXEKRegionArea && GetTarget())
    return static_cast<IXEKRegionArea*>(static_cast<CXPLRegionArea*>(GetTarget()));
  return nullptr;
}

namespace {
long AeAreaStep(CXPLEditorObject* editor, long rc, long site) {
  // The path call has already run by the time this is entered, as its result is the argument. A
  // failure becomes the site's code and reports no change; a success notifies the editor once.
  if (rc) return DKSiteCode(rc, site);
  editor->OnChange();
  return 0;
}
}  // namespace

long CXPLRegionAreaEditor::ResetData() {
  if (long rc = ClearData()) return DKSiteCode(rc, XPLR_ACED_AREA_CLEAR);
  // The base version is called directly so that clearing and restarting count as one change and a
  // failure carries the reset's own site code.
  return AeAreaStep(this, CXPLPathEditor::SetStartPos({0, 0}), XPLR_ACED_AREA_RESETSTART);
}

long CXPLRegionAreaEditor::SetStartPos(const __DK_POS& pos) {
  // The class name is needed: an unqualified call would pick this method again and recurse without
  // end.
  return AeAreaStep(this, CXPLPathEditor::SetStartPos(pos), XPLR_ACED_AREA_SETSTART);
}

long CXPLRegionAreaEditor::LineTo(const __DK_POS& end) {
  // Each drawing call adds its segment through the inherited path editor, so AeAreaStep is the one
  // place where this class announces the change.
  return AeAreaStep(this, AddLine(end), XPLR_ACED_AREA_LINE);
}

long CXPLRegionAreaEditor::QuadraticBezierTo(const __DK_POS& control, const __DK_POS& end) {
  return AeAreaStep(this, AddQuadraticBezier(control, end), XPLR_ACED_AREA_QUAD);
}

long CXPLRegionAreaEditor::CubicBezierTo(const __DK_POS& control1, const __DK_POS& control2,
                                         const __DK_POS& end) {
  return AeAreaStep(this, AddCubicBezier(control1, control2, end), XPLR_ACED_AREA_CUBIC);
}

long CXPLRegionAreaEditor::ArcTo(double rx, double ry, double rotation, bool largeArc, bool sweep,
                                 const __DK_POS& end) {
  return AeAreaStep(this, AddArc(rx, ry, rotation, largeArc, sweep, end), XPLR_ACED_AREA_ARC);
}

// ---- Makers

CXPLEditorObject* XPLMakeActionsEditor(CXPLObject* target) {
  // Gives null instead of throwing when memory runs out; the methods above report a missing editor
  // as DKR_OUTOFMEMORY where they cannot go on without it.
  return new (std::nothrow) CXPLActionsEditor(target);
}

CXPLEditorObject* XPLMakeActionEditor(CXPLObject* target) {
  return new (std::nothrow) CXPLActionEditor(target);
}

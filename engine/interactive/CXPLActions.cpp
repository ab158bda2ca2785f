// Actions as parsed, what their operations hand callers, and how the graphic units below this
// layer free and bind them.
//
// Records take document texts into fields of fixed capacity: a text is cut at the field's
// capacity with a NUL, so a long document text never writes past the caller's record.
#include "engine/interactive/CXPLActions.h"

#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwchar>

namespace {

// Copies at most capacity - 1 characters and then writes the NUL: with a capacity of 260, a text
// of 300 characters leaves 259 and a NUL at index 259. The capacity must be at least 1, because
// capacity - 1 is unsigned. A null buffer counts as length 0, so the field becomes an empty text.
void CopyText(const CUnicodeString& text, wchar_t* field, size_t capacity) {
  const wchar_t* from = text.GetBufferOrNull();
  const size_t length = from ? std::min(wcslen(from), capacity - 1) : 0;
  if (length) wmemcpy(field, from, length);
  field[length] = L'\0';
}

/// Destinations are resolved through the document above the operation; a page id means
/// nothing without one.
const CXPLDocument* DocumentAbove(const CXPLObject* object) {
  // The walk starts at the object itself, so a document passed in finds itself. The nearest
  // document on the parent chain wins.
  for (const CXPLObject* at = object; at; at = at->GetParent())
    if (at->GetObjType() == XPL_OBJ_DOCUMENT) return dynamic_cast<const CXPLDocument*>(at);
  return nullptr;
}

// The result is borrowed: either the text's own buffer, which lasts no longer than that text stays
// unchanged, or a static empty literal. Callers must not free it.
const wchar_t* TextOrEmpty(const CUnicodeString& text) {
  const wchar_t* buffer = text.GetBufferOrNull();
  return buffer ? buffer : L"";
}

}  // namespace

// ---- Destinations

long XPL_GOTOACTIONDEST::GetPageID(const CXPLObject* owner) const {
  // A stored id wins without any lookup, even if a page number is stored too. With id 12 and
  // number 3, this returns 12 and GetPageNum returns 3, and nothing checks that they name the same
  // page.
  if (m_nPageID > 0) return m_nPageID;
  if (m_nPageNum == 0) return 0;
  const CXPLDocument* doc = DocumentAbove(owner);
  return doc ? doc->GetPageIDByNum(m_nPageNum) : 0;
}

unsigned int XPL_GOTOACTIONDEST::GetPageNum(const CXPLObject* owner) const {
  if (m_nPageNum != 0) return m_nPageNum;
  // The id is signed and the number is not, hence the different tests: negative ids count as "not
  // given", just as 0 does.
  if (m_nPageID < 1) return 0;
  const CXPLDocument* doc = DocumentAbove(owner);
  return doc ? doc->GetPageNumByID(m_nPageID) : 0;
}

long XPL_GOTOACTIONDEST::FillData(const CXPLObject* owner, __XEK_GOTOACTIONDATA& data) const {
  data.pageNum = GetPageNum(owner);
  data.pageID = static_cast<int32_t>(GetPageID(owner));
  data.anchorName = m_strAnchor.GetBufferOrNull();
  data.zoom = static_cast<float>(m_dZoom);
  data.left = m_dLeft;
  data.top = m_dTop;
  data.right = m_dRight;
  data.bottom = m_dBottom;
  // The type is checked last so that a bad one still leaves the page, anchor, zoom and box filled
  // in. On failure destType keeps the value the caller had there. A stored type of 5 becomes 4; 0
  // and 6 are refused.
  if (m_nType < 1 || m_nType > 5) return DKR_FAILED;
  data.destType = m_nType - 1;
  return DKR_OK;
}

// ---- Region areas

void* CXPLRegionArea::QueryInterface(XEK_IID id) {
  // Each cast picks the base subobject that the id stands for. With several bases these can have
  // different addresses, so a caller must cast the void pointer back to exactly the type it asked
  // for.
  if (id == 0) return static_cast<CXPLObject*>(this);
  if (id == XEK_IID_IXEKRegionArea) return static_cast<IXEKRegionArea*>(this);
  if (id == XEK_IID_IXEKRegionAreaEditor) return EditorInterface(id);
  return nullptr;
}

long CXPLRegionArea::PostParsePathData() {
  if (m_pPathData.empty()) return DKR_OK;
  if (auto* start = dynamic_cast<CXPLPathStartData*>(m_pPathData.front().get()))
    m_start = start->GetStartPoint();
  // Built in place rather than through the path's own conversion, which frees the elements
  // that writers and the editing layer still read.
  ClearData();
  InitForEdit();
  // One position is passed to the elements in document order, so the order of the list matters
  // when the commands are built.
  __DK_POS current;
  for (const std::unique_ptr<CXPLPathData>& element : m_pPathData)
    if (element) element->AddToPath(this, current);
  return DKR_OK;
}

unsigned CXPLRegionArea::GetAreaOpCount() const {
  const unsigned commands = GetPathOpCount();
  // The first command is the start point and is not counted: 4 commands give 3 segments. The zero
  // test keeps an empty path from wrapping to a huge unsigned count.
  return commands ? commands - 1 : 0;
}

long CXPLRegionArea::GetStartPos(__DK_POS& pos) const {
  if (GetAreaOpCount() == 0) return XPLR_ACT_AREA_NOSEGMENT;
  __XEK_PATHOP op;
  long rc = GetPathOpByIndex(0, op);
  // Only the general failure code is swapped for the area's own; a more specific code from the
  // path passes through unchanged. In both cases pos is left untouched.
  if (rc == DKR_FAILED) return XPLR_ACT_AREA_STARTREAD;
  if (rc) return rc;
  pos.x = op.data[0];
  pos.y = op.data[1];
  return DKR_OK;
}

long CXPLRegionArea::GetAreaOpByIndex(unsigned index, __XEK_PATHOP& op) const {
  const unsigned count = GetAreaOpCount();
  if (count == 0) return XPLR_ACT_AREAOP_NOSEGMENT;
  if (index >= count) return DKR_INVALIDARG;
  // The shift by one skips the start command. With 4 commands the valid indexes are 0 to 2, and
  // index 2 reads command 3.
  long rc = GetPathOpByIndex(index + 1, op);
  return rc == DKR_FAILED ? XPLR_ACT_AREAOP_READ : rc;
}

// ---- Operations

void* CXPLActionOp::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKActionOp) return static_cast<IXEKActionOp*>(this);
  return CXPLObject::QueryInterface(id);
}

// Gives each kind the same lookup order: its own read interface, then its editor, then whatever
// CXPLActionOp and CXPLObject answer. The cast to Kind must stay, since the interface is a second
// base and may lie at another address than the object.
#define XPL_OP_INTERFACES(Class, Kind, readId, editorId)            \
  void* Class::QueryInterface(XEK_IID id) {                         \
    if (id == (readId)) return static_cast<Kind*>(this);            \
    if (id == (editorId)) return EditorInterface(id);               \
    return CXPLActionOp::QueryInterface(id);                        \
  }
XPL_OP_INTERFACES(CXPLGotoActionOp, IXEKGotoActionOp, XEK_IID_IXEKGotoActionOp,
                  XEK_IID_IXEKGotoActionOpEditor)
XPL_OP_INTERFACES(CXPLGotoRActionOp, IXEKGotoRActionOp, XEK_IID_IXEKGotoRActionOp,
                  XEK_IID_IXEKGotoRActionOpEditor)
XPL_OP_INTERFACES(CXPLLaunchActionOp, IXEKLaunchActionOp, XEK_IID_IXEKLaunchActionOp,
                  XEK_IID_IXEKLaunchActionOpEditor)
XPL_OP_INTERFACES(CXPLURIActionOp, IXEKURIActionOp, XEK_IID_IXEKURIActionOp,
                  XEK_IID_IXEKURIActionOpEditor)
XPL_OP_INTERFACES(CXPLSoundActionOp, IXEKSoundActionOp, XEK_IID_IXEKSoundActionOp,
                  XEK_IID_IXEKSoundActionOpEditor)
XPL_OP_INTERFACES(CXPLMovieActionOp, IXEKMovieActionOp, XEK_IID_IXEKMovieActionOp,
                  XEK_IID_IXEKMovieActionOpEditor)
XPL_OP_INTERFACES(CXPLSubmitActionOp, IXEKSubmitActionOp, XEK_IID_IXEKSubmitActionOp,
                  XEK_IID_IXEKSubmitActionOpEditor)
XPL_OP_INTERFACES(CXPLResetActionOp, IXEKResetActionOp, XEK_IID_IXEKResetActionOp,
                  XEK_IID_IXEKResetActionOpEditor)
XPL_OP_INTERFACES(CXPLRunScriptActionOp, IXEKRunScriptActionOp, XEK_IID_IXEKRunScriptActionOp,
                  XEK_IID_IXEKRunScriptActionOpEditor)
#undef XPL_OP_INTERFACES

long CXPLGotoActionOp::GetActionData(void* out) const {
  if (!out) return DKR_INVALIDARG;
  // The void pointer carries no type, so the caller must look at GetActionType first and pass the
  // record of that kind. The same holds for the other operations that fill a record.
  auto* data = static_cast<__XEK_GOTOACTIONDATA*>(out);
  if (m_dest.FillData(this, *data)) return XPLR_ACT_GOTO_BADTYPE;
  return DKR_OK;
}

long CXPLGotoRActionOp::GetActionData(void* out) const {
  if (!out) return DKR_INVALIDARG;
  auto* data = static_cast<__XEK_GOTORACTIONDATA*>(out);
  data->newWindow = m_bNewWindow;
  CopyText(m_strFile, data->file, kXEKActionFileChars);
  // Done after the window flag and file name are written, so a bad destination type still leaves
  // those two usable.
  if (m_dest.FillData(this, data->dest)) return XPLR_ACT_GOTOR_BADTYPE;
  return DKR_OK;
}

long CXPLLaunchActionOp::SetParent(CXPLObject* parent) {
  long rc = CXPLActionOp::SetParent(parent);
  // The file hangs below the operation, so its parent chain runs through the operation to the
  // action and on upwards. It is set whatever code the base call returned.
  m_file.SetParent(this);
  return rc;
}

long CXPLLaunchActionOp::GetFileData(__DKFILEINFO& info) const {
  // Through the file reference, so an editor's replacement is what gets launched.
  return m_file.GetData(info);
}

long CXPLLaunchActionOp::FreeFileData(__DKFILEINFO& info) const {
  // Pairs with the new[] behind GetFileData. Clearing the pointer afterwards makes a second call
  // delete null, which does nothing.
  delete[] info.data;
  info.data = nullptr;
  info.length = 0;
  info.name[0] = L'\0';
  return DKR_OK;
}

long CXPLLaunchActionOp::GetActionData(void* out) const {
  if (!out) return DKR_INVALIDARG;
  auto* data = static_cast<__XEK_LAUNCHACTIONDATA*>(out);
  data->osType = m_nOS;
  CopyText(m_file.GetLocation(), data->file, kXEKActionFileChars);
  CopyText(m_strParameters, data->parameters, kXEKActionParameterChars);
  return DKR_OK;
}

long CXPLURIActionOp::GetActionData(void* out) const {
  if (!out) return DKR_INVALIDARG;
  auto* data = static_cast<__XEK_URIACTIONDATA*>(out);
  // The link and its base are handed over as two separate texts; joining a relative link to the
  // base is left to the caller.
  CopyText(m_strURI, data->uri, kXEKActionURIChars);
  CopyText(m_strBase, data->base, kXEKActionBaseChars);
  return DKR_OK;
}

const wchar_t* CXPLURIActionOp::GetURI() const { return TextOrEmpty(m_strURI); }
const wchar_t* CXPLURIActionOp::GetBase() const { return TextOrEmpty(m_strBase); }

long CXPLSoundActionOp::UpdateData(CXPLResource* resource) {
  if (!resource) return DKR_INVALIDARG;
  // A nonzero id always overwrites the pointer, so a failed lookup does not leave a unit from an
  // earlier resource behind. With id 0 the call succeeds only if a unit was already set.
  if (m_nResourceID != 0) m_pSound = XPLLookUpBaseUnit(resource, m_nResourceID, XEK_UNIT_AUDIO);
  if (m_pSound) return DKR_OK;
  return XPLR_ACT_SOUND_MISSING;
}

long CXPLSoundActionOp::GetActionData(void* out) const {
  return out ? DKR_NOTSUPPORTED : DKR_INVALIDARG;
}

IXEKAudio* CXPLSoundActionOp::GetSound() const {
  // The unit is held as a general base unit, so the audio interface is asked for by id rather than
  // cast to directly.
  return m_pSound ? static_cast<IXEKAudio*>(m_pSound->QueryInterface(XEK_IID_IXEKAudio))
                  : nullptr;
}

long CXPLMovieActionOp::UpdateData(CXPLResource* resource) {
  // Only the argument is checked. An id that matches no video is therefore not reported here.
  return resource ? DKR_OK : DKR_INVALIDARG;
}

long CXPLMovieActionOp::GetActionData(void* out) const {
  return out ? DKR_NOTSUPPORTED : DKR_INVALIDARG;
}

long CXPLSubmitActionOp::GetActionData(void* out) const {
  (void)out;
  // Succeeds even for a null record, unlike the kinds that fill or refuse one.
  return DKR_OK;
}

long CXPLResetActionOp::GetActionData(void* out) const {
  (void)out;
  return DKR_OK;
}

long CXPLRunScriptActionOp::UpdateData(CXPLResource* resource) {
  if (!resource) return DKR_INVALIDARG;
  // Follows the sound operation's rule: a nonzero id replaces the pointer even when nothing is
  // found, and id 0 keeps the present script.
  if (m_nScriptID != 0) m_pScript = XPLLookUpBaseUnit(resource, m_nScriptID, XEK_UNIT_SCRIPT);
  if (m_pScript) return DKR_OK;
  return XPLR_ACT_SCRIPT_MISSING;
}

long CXPLRunScriptActionOp::GetActionData(void* out) const {
  if (!out) return DKR_INVALIDARG;
  auto* data = static_cast<__XEK_RUNSCRIPTACTIONDATA*>(out);
  data->refresh = m_bRefresh;
  data->scriptID = static_cast<int32_t>(m_nScriptID);
  return DKR_OK;
}

IXEKScript* CXPLRunScriptActionOp::GetScript() const {
  return m_pScript ? static_cast<IXEKScript*>(m_pScript->QueryInterface(XEK_IID_IXEKScript))
                   : nullptr;
}

// ---- Actions

void* CXPLAction::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKAction) return static_cast<IXEKAction*>(this);
  if (id == XEK_IID_IXEKActionEditor) return EditorInterface(id);
  return CXPLObject::QueryInterface(id);
}

long CXPLAction::PostParse() {
  // Checked before the region, so an action lacking both operations and areas reports
  // XPLR_ACT_NOOPS.
  if (m_pOps.empty()) return XPLR_ACT_NOOPS;
  if (!m_pRegion) return DKR_OK;
  if (m_pRegion->m_pAreas.empty()) return XPLR_ACT_NOAREAS;
  // Areas are hot surfaces, never outlines: the hit test then looks at their interior only.
  for (const std::unique_ptr<CXPLRegionArea>& area : m_pRegion->m_pAreas) {
    if (!area) continue;
    area->m_bFill = true;
    area->m_bStroke = false;
  }
  return DKR_OK;
}

IXEKActionOp* CXPLAction::GetActionOpByIndex(unsigned index) const {
  return index < m_pOps.size() ? m_pOps[index].get() : nullptr;
}

unsigned CXPLAction::GetRegionAreaCount() const {
  return m_pRegion ? static_cast<unsigned>(m_pRegion->m_pAreas.size()) : 0;
}

IXEKRegionArea* CXPLAction::GetRegionAreaByIndex(unsigned index) const {
  // The count is 0 without a region, so this one comparison also guards the dereference of
  // m_pRegion.
  return index < GetRegionAreaCount() ? m_pRegion->m_pAreas[index].get() : nullptr;
}

void* CXPLActions::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKActions) return static_cast<IXEKActions*>(this);
  if (id == XEK_IID_IXEKActionsEditor) return EditorInterface(id);
  return CXPLObject::QueryInterface(id);
}

IXEKAction* CXPLActions::GetActionByIndex(unsigned index) const {
  return index < m_pActions.size() ? m_pActions[index].get() : nullptr;
}

long CXPLActions::UpdateData(CXPLResource* resource) {
  if (!resource) return DKR_INVALIDARG;
  // Stored before any operation is resolved, so it names the new resource even when the call
  // returns a failure.
  m_pResource = resource;
  long first = DKR_OK;
  for (const std::unique_ptr<CXPLAction>& action : m_pActions) {
    if (!action) continue;
    for (const std::unique_ptr<CXPLActionOp>& op : action->m_pOps) {
      if (!op) continue;
      long rc = op->UpdateData(resource);
      // Keeps the first failure only. If three operations return DKR_OK, DKR_FAILED and
      // XPLR_ACT_SOUND_MISSING, the result is XPLR_ACT_UPDATE and the third is still visited.
      if (rc && !first) first = rc == DKR_FAILED ? XPLR_ACT_UPDATE : rc;
    }
  }
  return first;
}

namespace xpl_interactive {
void XPLDeleteActions(CXPLActions* actions) { delete actions; }
// The conversion to the interface base needs the full class definition, which this file has.
IXEKActions* XPLActionsInterface(CXPLActions* actions) { return actions; }

// Answers from the first action with this event that has a usable first operation; matching
// actions without one are passed over. Later operations of that action are not consulted, and its
// code is returned as it is, so a failure there does not move the search on to the next action.
long XPLGetActionData(const CXPLActions* actions, int event, void* data) {
  if (!actions) return DKR_FAILED;
  for (const std::unique_ptr<CXPLAction>& action : actions->m_pActions) {
    if (!action || action->m_nEvent != event || action->m_pOps.empty() ||
        !action->m_pOps.front())
      continue;
    return action->m_pOps.front()->GetActionData(data);
  }
  return DKR_FAILED;
}

// The units keep themselves whatever their actions resolve: an operation whose unit is
// missing only keeps none, so a missing sound never costs the page its graphic unit.
long XPLBindActions(CXPLActions* actions, CXPLResource* resource) {
  if (actions && resource) actions->UpdateData(resource);
  return DKR_OK;
}
}  // namespace xpl_interactive

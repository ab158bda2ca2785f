// The nine operation editors and the destination writer they share.
//
// Setters store unchecked and notify; what a document cannot hold is refused when written
// (a go-to without a destination type, a URI without its text ...). A go-to names its page by
// id from 1.2 and by number before, converting through the document whichever it holds, so a
// destination keeps naming one page whichever way it was set.
#include "engine/editing/CXPLActionEditors.h"

#include "engine/base/DKFile.h"
#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/interactive/CXPLScript.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "engine/xml/writer/XMLWriteSteps.h"

#include <cwctype>
#include <new>

namespace {

// Values closer to zero than 0.0001 count as zero: 0.0001 and -0.0001 pass, 0.00005 does not. A
// NaN fails both comparisons and so counts as zero too.
bool AoSignificant(double v) { return v >= 0.0001 || v <= -0.0001; }

// A coordinate that counts as zero is left out and reported as success, so a caller cannot tell
// "omitted" from "written". For example -3.5 is written, while 0.00002 yields no attribute and
// returns 0.
long AoCoord(IEosXMLSAXWriter* w, const wchar_t* name, double v, long site) {
  return AoSignificant(v) ? XMLWriteAttributeStep(w, site, name, v) : 0;
}

long AoTextAttr(IEosXMLSAXWriter* w, const wchar_t* name, const CUnicodeString& text, long site) {
  return XMLWriteAttributeStep(w, site, name, text);
}

long AoTextElement(IEosXMLSAXWriter* w, const wchar_t* name, const CUnicodeString& text,
                 long site) {
  return XMLWriteElementStep(w, site, name, text);
}

// Neither pointer may be null. A text shorter than the prefix fails at its terminator, before
// anything past the end is read, and an empty prefix matches every text.
bool AoStartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (!*text || std::towlower(*text) != std::towlower(*prefix)) return false;
  return true;
}

// Writes one Fields element per name, in list order, and stops at the first failure. An empty list
// writes nothing and succeeds.
long AoWriteFields(IEosXMLSAXWriter* w, const XPLActionFields& fields, long site) {
  for (const auto& field : fields) {
    // Null and empty names are passed over, so no empty Fields element is produced.
    if (!field || !field[0]) continue;
    if (long rc = AoTextElement(w, L"Fields", CUnicodeString(field.get()), site)) return rc;
  }
  return 0;
}

/// The unit behind a read interface (every unit answers 0 with itself); null for null.
template <typename Interface>
CXPLBaseUnit* AoUnitOf(Interface* read) {
  // The interface hands back an untyped pointer, which must first become the CXPLObject it was
  // made from; only then can dynamic_cast check that the object really is a unit. An object of
  // another kind gives null, which the setters treat like no resource.
  return read ? dynamic_cast<CXPLBaseUnit*>(
                    static_cast<CXPLObject*>(read->QueryInterface(static_cast<XEK_IID>(0))))
              : nullptr;
}

// Stores a private copy, so the caller's buffer may go away afterwards. The name must not be null;
// both AddField methods check that first. When memory runs out the list stays as it was and no
// exception leaves this function.
void AoAppendField(XPLActionFields& fields, const wchar_t* name) {
  const size_t length = wcslen(name);
  std::unique_ptr<wchar_t[]> copy(new (std::nothrow) wchar_t[length + 1]);
  if (!copy) return;
  // Copies the terminator as well: a name of 3 characters fills a buffer of 4.
  wmemcpy(copy.get(), name, length + 1);
  try {
    fields.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

// Writes attributes only, so the caller must have just opened the element that carries them and
// must close it afterwards. Page and anchor go out before the type is looked at, so a failure can
// leave a half-written element; the caller has to give up the output on any nonzero code.
long XPLWriteDest(const CXPLObject* owner, IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                  KTVF_VERSION version, const XPL_GOTOACTIONDEST& dest, bool useId) {
  if (!owner || !w) return DKR_INVALIDARG;
  // Exactly one way of naming the page is tried. With useId and version 1.2 or later, an id of 7
  // gives PageID 7, and an id below 1 writes no page at all, without falling back to the number.
  // In the other cases the number is used, and 0 is left out.
  if (version >= KTVF_VERSION_12 && useId) {
    const long id = dest.GetPageID(owner);
    if (id >= 1) {
      if (long rc = XMLWriteAttributeStep(w, XPLR_ACED_DEST_PAGEID, L"PageID", id)) return rc;
    }
  } else if (const unsigned n = dest.GetPageNum(owner)) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_ACED_DEST_PAGENUM, L"PageNum", static_cast<int>(n)))
      return rc;
  }
  // Subset A output drops the anchor silently; it is not an error there.
  if (subset != KTVF_SUBSET_A && !dest.m_strAnchor.IsEmpty()) {
    if (long rc = AoTextAttr(w, L"AnchorName", dest.m_strAnchor, XPLR_ACED_DEST_ANCHOR)) return rc;
  }
  long rc = 0;
  // Each type writes just the coordinates it uses, so values left over from an earlier type stay
  // in the destination but do not reach the output.
  switch (dest.m_nType) {
    case 1:
      // The chained conditions stop at the first nonzero code and keep it in rc, so nothing more
      // is written after a failure.
      if ((rc = AoTextAttr(w, L"Type", CUnicodeString(L"XYZ"), XPLR_ACED_DEST_XYZ)) ||
          (rc = AoCoord(w, L"Top", dest.m_dTop, XPLR_ACED_DEST_XYZ_TOP)) ||
          (rc = AoCoord(w, L"Left", dest.m_dLeft, XPLR_ACED_DEST_XYZ_LEFT)))
        return rc;
      // Unlike the coordinates, zoom has to be positive: 1.5 is written, while 0 and -1 both leave
      // the attribute out.
      if (dest.m_dZoom >= 0.0001)
        return XMLWriteAttributeStep(w, XPLR_ACED_DEST_XYZ_ZOOM, L"Zoom", dest.m_dZoom);
      return 0;
    case 2: return AoTextAttr(w, L"Type", CUnicodeString(L"Fit"), XPLR_ACED_DEST_FIT);
    case 3:
      if ((rc = AoTextAttr(w, L"Type", CUnicodeString(L"FitH"), XPLR_ACED_DEST_FITH))) return rc;
      return AoCoord(w, L"Top", dest.m_dTop, XPLR_ACED_DEST_FITH_TOP);
    case 4:
      if ((rc = AoTextAttr(w, L"Type", CUnicodeString(L"FitV"), XPLR_ACED_DEST_FITV))) return rc;
      return AoCoord(w, L"Left", dest.m_dLeft, XPLR_ACED_DEST_FITV_LEFT);
    case 5:
      // Edges near zero are omitted here too: Left 0, Right 100, Top 0, Bottom 50 writes only
      // Right and Bottom.
      if ((rc = AoTextAttr(w, L"Type", CUnicodeString(L"FitR"), XPLR_ACED_DEST_FITR)) ||
          (rc = AoCoord(w, L"Left", dest.m_dLeft, XPLR_ACED_DEST_FITR_LEFT)) ||
          (rc = AoCoord(w, L"Right", dest.m_dRight, XPLR_ACED_DEST_FITR_RIGHT)) ||
          (rc = AoCoord(w, L"Top", dest.m_dTop, XPLR_ACED_DEST_FITR_TOP)))
        return rc;
      return AoCoord(w, L"Bottom", dest.m_dBottom, XPLR_ACED_DEST_FITR_BOTTOM);
    // A type outside 1 to 5, including one that was never chosen, makes the whole write fail.
    default: return XPLR_ACED_DEST_BADTYPE;
  }
}

// The editor answers for its operation: ids it does not handle itself go on to the target, so a
// caller holding the editor can reach the operation's own interfaces. Without a target the result
// is null.
void* CXPLActionOpEditor::QueryInterface(XEK_IID id) {
  if (!GetTarget()) return nullptr;
  // The casts are unchecked and go through CXPLActionOp so that the returned address is that of
  // the IXEKActionOp base. The target must therefore be an action operation.
  if (id == XEK_IID_IXEKActionOp)
    return static_cast<IXEKActionOp*>(static_cast<CXPLActionOp*>(GetTarget()));
  return GetTarget()->QueryInterface(id);
}

// Each editor answers its own editor id first and leaves the rest to the base class. The cast to
// Kind matters because the result is an untyped pointer: the caller casts it straight back to that
// interface, which works only if the address already is that of the interface base.
#define AO_KIND_INTERFACE(Class, Kind, editorId)                    \
  void* Class::QueryInterface(XEK_IID id) {                         \
    if (id == (editorId)) return static_cast<Kind*>(this);          \
    return CXPLActionOpEditor::QueryInterface(id);                  \
  }
AO_KIND_INTERFACE(CXPLGotoActionOpEditor, IXEKGotoActionOpEditor, XEK_IID_IXEKGotoActionOpEditor)
AO_KIND_INTERFACE(CXPLGotoRActionOpEditor, IXEKGotoRActionOpEditor,
                  XEK_IID_IXEKGotoRActionOpEditor)
AO_KIND_INTERFACE(CXPLLaunchActionOpEditor, IXEKLaunchActionOpEditor,
                  XEK_IID_IXEKLaunchActionOpEditor)
AO_KIND_INTERFACE(CXPLURIActionOpEditor, IXEKURIActionOpEditor, XEK_IID_IXEKURIActionOpEditor)
AO_KIND_INTERFACE(CXPLSoundActionOpEditor, IXEKSoundActionOpEditor,
                  XEK_IID_IXEKSoundActionOpEditor)
AO_KIND_INTERFACE(CXPLMovieActionOpEditor, IXEKMovieActionOpEditor,
                  XEK_IID_IXEKMovieActionOpEditor)
AO_KIND_INTERFACE(CXPLSubmitActionOpEditor, IXEKSubmitActionOpEditor,
                  XEK_IID_IXEKSubmitActionOpEditor)
AO_KIND_INTERFACE(CXPLResetActionOpEditor, IXEKResetActionOpEditor,
                  XEK_IID_IXEKResetActionOpEditor)
AO_KIND_INTERFACE(CXPLRunScriptActionOpEditor, IXEKRunScriptActionOpEditor,
                  XEK_IID_IXEKRunScriptActionOpEditor)
#undef AO_KIND_INTERFACE

// ---- Go-to

XPL_GOTOACTIONDEST& CXPLGotoActionOpEditor::Dest() {
  // Gives direct access to the destination inside the operation, so a write through the reference
  // needs an OnChange call after it. The cast is unchecked and relies on XPLMakeActionOpEditor
  // having matched the editor to the operation's type.
  return static_cast<CXPLGotoActionOp*>(GetTarget())->m_dest;
}

XPL_GOTOACTIONDEST& CXPLGotoRActionOpEditor::Dest() {
  return static_cast<CXPLGotoRActionOp*>(GetTarget())->m_dest;
}

void CXPLGotoActionOpEditor::SetDestType(DK_ACTION_DEST_TYPE type) {
  Dest().m_nType = type;
  OnChange();
}

// Id and number exclude each other: setting one clears the other. If both were kept, they could
// name different pages after one of them changed.
void CXPLGotoActionOpEditor::SetDestPageID(long id) {
  Dest().m_nPageID = id;
  Dest().m_nPageNum = 0;
  OnChange();
}

void CXPLGotoActionOpEditor::SetDestPageNum(unsigned n) {
  Dest().m_nPageNum = n;
  Dest().m_nPageID = 0;
  OnChange();
}

// Null clears the anchor, and an empty anchor is then left out by XPLWriteDest.
void CXPLGotoActionOpEditor::SetDestAnchorName(const wchar_t* name) {
  Dest().m_strAnchor = CUnicodeString(name ? name : L"");
  OnChange();
}

// The value is stored exactly as given; the cut-off near zero applies only on writing, so a
// coordinate of 0.00005 remains in memory but does not reach the document.
#define XPL_DEST_SETTER(Method, field) \
  void CXPLGotoActionOpEditor::Method(double v) { \
    Dest().field = v;                              \
    OnChange();                                    \
  }
XPL_DEST_SETTER(SetDestLeft, m_dLeft)
XPL_DEST_SETTER(SetDestRight, m_dRight)
XPL_DEST_SETTER(SetDestTop, m_dTop)
XPL_DEST_SETTER(SetDestBottom, m_dBottom)
XPL_DEST_SETTER(SetDestZoom, m_dZoom)
#undef XPL_DEST_SETTER

long CXPLGotoActionOpEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                             const __XPLPAGEMOVEVAR& var) {
  XPL_GOTOACTIONDEST& dest = Dest();
  // Without a page range there is nothing to map the page by, so the destination is left naming no
  // page.
  if (!param.m_pPageRange) {
    dest.m_nPageID = 0;
    dest.m_nPageNum = 0;
  } else if (dest.m_nPageID != 0) {
    // Every copied page's id is collected before the copy: an id the table does not know
    // names a page left behind, which the target must not take for one of its own.
    const long mapped = param.GetNewID(dest.m_nPageID);
    // GetNewID hands back the same id when it has no entry for it. With id 12 mapped to 40 the
    // result is 40. If 12 comes back as 12, it becomes 0 when target ids are in use, and stays 12
    // when there are none.
    dest.m_nPageID = mapped != dest.m_nPageID || !param.m_pTargetIDs ? mapped : 0;
    dest.m_nPageNum = 0;
  } else {
    // A destination held by number is mapped as a number and does not turn into an id.
    dest.m_nPageNum = param.MapPageIndex(dest.m_nPageNum);
  }
  return CXPLEditorObject::DoChangeForMove(param, var);
}

// The go-to allows page ids; XPLWriteDest still falls back to numbers below version 1.2. The start
// element must come first because the destination is written as attributes of it. On failure Dest
// stays open.
long CXPLGotoActionOpEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                                   KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  if (long rc = w->WriteStartElement(L"Dest")) return DKSiteCode(rc, XPLR_ACED_GOTO_START);
  if (long rc = XPLWriteDest(GetTarget(), w, subset, version, Dest(), true))
    return DKSiteCode(rc, XPLR_ACED_GOTO_DEST);
  if (long rc = w->WriteEndElement(L"Dest")) return DKSiteCode(rc, XPLR_ACED_GOTO_END);
  return 0;
}

// ---- Remote go-to

void CXPLGotoRActionOpEditor::SetNewWindow(bool newWindow) {
  static_cast<CXPLGotoRActionOp*>(GetTarget())->m_bNewWindow = newWindow;
  OnChange();
}

void CXPLGotoRActionOpEditor::SetFile(const wchar_t* file) {
  static_cast<CXPLGotoRActionOp*>(GetTarget())->m_strFile = CUnicodeString(file ? file : L"");
  OnChange();
}

long CXPLGotoRActionOpEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                                    KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  auto* op = static_cast<CXPLGotoRActionOp*>(GetTarget());
  // Only false is written; true is expressed by leaving the attribute out. It has to precede the
  // File and Dest elements, since attributes cannot follow child content.
  if (!op->m_bNewWindow) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_ACED_GOTOR_NEWWINDOW, L"NewWindow", false))
      return rc;
  }
  // An operation without a file is refused before any child element is written, though NewWindow
  // may already be out.
  if (op->m_strFile.IsEmpty()) return XPLR_ACED_NOFILE;
  // The conversion to a relative location works on a copy, so the operation keeps its location as
  // it was set and can be written again for another part.
  CUnicodeString file = op->m_strFile;
  w->AbsToRelLoc(file);
  if (long rc = AoTextElement(w, L"File", file, XPLR_ACED_GOTOR_FILE)) return rc;
  if (long rc = w->WriteStartElement(L"Dest")) return DKSiteCode(rc, XPLR_ACED_GOTOR_START);
  // Another file's page ids mean nothing here: always by number.
  if (long rc = XPLWriteDest(op, w, subset, version, op->m_dest, false))
    return DKSiteCode(rc, XPLR_ACED_GOTOR_DEST);
  if (long rc = w->WriteEndElement(L"Dest")) return DKSiteCode(rc, XPLR_ACED_GOTOR_END);
  return 0;
}

// ---- Launch

void CXPLLaunchActionOpEditor::SetOSType(DK_ACTION_LAUNCH_OSTYPE os) {
  Op()->m_nOS = os;
  OnChange();
}

void CXPLLaunchActionOpEditor::SetFile(const wchar_t* file) {
  // Null is ignored and does not clear the file; no change is notified either.
  if (!file) return;
  // Only a file of the package may be launched: a web address is not taken.
  if (AoStartsWithNoCase(file, L"file://") || file[0] == L'@') {
    Op()->m_file.SetParent(Op());
    Op()->m_file = file;
  }
  OnChange();
}

// Hands the file at path to the container's editor and makes sure the operation has a package
// location to store it under. The data itself goes into the package later, when Write calls
// FlushData.
void CXPLLaunchActionOpEditor::SetFileData(const wchar_t* path) {
  if (!path || !*path) return;
  CXPLLaunchActionOp* op = Op();
  auto* editor = dynamic_cast<CXPLContainerFileEditor*>(op->m_file.GetEditorObj());
  if (!editor) return;
  op->m_file.SetParent(op);
  editor->SetData(path);
  // An existing location is kept, so new data replaces the old under the same name. Only an
  // operation without one gets a fresh location, built with the extension of the given path.
  if (op->m_file.GetLocation().IsEmpty()) {
    CXPLParserContext* context = op->GetParserContext();
    // Without a parser context or road map no location can be generated. It then stays empty, and
    // Write refuses the operation with XPLR_ACED_NOFILE.
    CXPLRoadMap* roads = context ? context->RoadMap() : nullptr;
    CUnicodeString ext, location;
    GetFileExtName(CUnicodeString(path), ext);
    if (roads && roads->GenerateNewLaunchActionFileLoc(ext, location) == 0)
      op->m_file = location.GetBuffer();
  }
  // The file is stored when the part holding the operation is written, so that part is
  // changed even when the file keeps its location: else a save would keep the old file.
  OnChange();
  OnDepChange();
}

void CXPLLaunchActionOpEditor::SetParameters(const wchar_t* parameters) {
  Op()->m_strParameters = CUnicodeString(parameters ? parameters : L"");
  OnChange();
}

// The attached file has its own move step, which runs first; if it fails, the operation's base
// step is skipped.
long CXPLLaunchActionOpEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                               const __XPLPAGEMOVEVAR& var) {
  if (CXPLEditorObject* editor = Op()->m_file.GetEditorObj()) {
    if (long rc = editor->DoChangeForMove(param, var)) return rc;
  }
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLLaunchActionOpEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  CXPLLaunchActionOp* op = Op();
  // Value 0 writes no OSType at all, 1 and 2 write their names, and any other value is refused
  // before anything is written.
  if (op->m_nOS == 1) {
    if (long rc = AoTextAttr(w, L"OSType", CUnicodeString(L"Mac"), XPLR_ACED_LAUNCH_MAC)) return rc;
  } else if (op->m_nOS == 2) {
    if (long rc = AoTextAttr(w, L"OSType", CUnicodeString(L"Unix"), XPLR_ACED_LAUNCH_UNIX))
      return rc;
  } else if (op->m_nOS != 0) {
    return XPLR_ACED_LAUNCH_BADOS;
  }
  if (op->m_file.GetLocation().IsEmpty()) return XPLR_ACED_NOFILE;
  // The reader takes the text as the package location it is: a location made relative to
  // the part would name no file once read back, so a package location stays whole.
  CUnicodeString file = op->m_file.GetLocation();
  // A location starting with a slash or backslash, such as /Doc/tool.bin, is written unchanged;
  // others are made relative to the part being written.
  if (file[0] != L'/' && file[0] != L'\\') w->AbsToRelLoc(file);
  if (long rc = AoTextElement(w, L"File", file, XPLR_ACED_LAUNCH_FILE)) return rc;
  auto* editor = dynamic_cast<CXPLContainerFileEditor*>(op->m_file.GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  // Stores the data given to SetFileData. This happens after the File element is out, so a failed
  // flush leaves the element written and its code must stop the save.
  if (long rc = editor->FlushData()) return DKSiteCode(rc, XPLR_ACED_LAUNCH_FLUSH);
  if (!op->m_strParameters.IsEmpty()) {
    if (long rc = AoTextElement(w, L"Parameters", op->m_strParameters, XPLR_ACED_LAUNCH_PARAMS))
      return rc;
  }
  return 0;
}

// ---- URI

void CXPLURIActionOpEditor::SetURI(const wchar_t* uri) {
  static_cast<CXPLURIActionOp*>(GetTarget())->m_strURI = CUnicodeString(uri ? uri : L"");
  OnChange();
}

void CXPLURIActionOpEditor::SetBase(const wchar_t* base) {
  static_cast<CXPLURIActionOp*>(GetTarget())->m_strBase = CUnicodeString(base ? base : L"");
  OnChange();
}

long CXPLURIActionOpEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  auto* op = static_cast<CXPLURIActionOp*>(GetTarget());
  // A missing URI is refused before anything is written, while an empty base is merely left out.
  if (op->m_strURI.IsEmpty()) return XPLR_ACED_NOURI;
  if (long rc = AoTextAttr(w, L"URI", op->m_strURI, XPLR_ACED_URI)) return rc;
  if (!op->m_strBase.IsEmpty()) return AoTextAttr(w, L"Base", op->m_strBase, XPLR_ACED_URI_BASE);
  return 0;
}

// ---- Sound

void CXPLSoundActionOpEditor::SetVolume(unsigned volume) {
  static_cast<CXPLSoundActionOp*>(GetTarget())->m_nVolume = static_cast<int>(volume);
  OnChange();
}

void CXPLSoundActionOpEditor::SetSynchronous(bool synchronous) {
  static_cast<CXPLSoundActionOp*>(GetTarget())->m_bSynchronous = synchronous;
  OnChange();
}

void CXPLSoundActionOpEditor::SetRepeat(bool repeat) {
  static_cast<CXPLSoundActionOp*>(GetTarget())->m_bRepeat = repeat;
  OnChange();
}

// Keeps both the unit and its id; Write uses the id alone. Null, or an object that is not a unit,
// resets both, and Write then refuses the operation until a sound is set.
void CXPLSoundActionOpEditor::SetSound(IXEKAudio* audio) {
  auto* op = static_cast<CXPLSoundActionOp*>(GetTarget());
  CXPLBaseUnit* unit = AoUnitOf(audio);
  op->m_pSound = unit;
  op->m_nResourceID = unit ? unit->GetID() : 0;
  OnChange();
}

long CXPLSoundActionOpEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                              const __XPLPAGEMOVEVAR& var) {
  auto* op = static_cast<CXPLSoundActionOp*>(GetTarget());
  // An id of 0 means no sound and is not looked up; a positive id is replaced by the one the
  // resource has after the move.
  if (op->m_nResourceID > 0) op->m_nResourceID = param.GetNewID(op->m_nResourceID);
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLSoundActionOpEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  auto* op = static_cast<CXPLSoundActionOp*>(GetTarget());
  // Volumes of 100 and above leave the attribute out, and negative ones are written as 0: 40 gives
  // 40, -5 gives 0, 100 gives nothing.
  if (op->m_nVolume <= 99) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_ACED_SOUND_VOLUME, L"Volume",
                                        op->m_nVolume < 0 ? 0 : op->m_nVolume))
      return rc;
  }
  // Repeat takes precedence: with both flags set only Repeat is written, so the synchronous
  // setting does not survive in the document.
  if (op->m_bRepeat) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_ACED_SOUND_REPEAT, L"Repeat", true)) return rc;
  } else if (op->m_bSynchronous) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_ACED_SOUND_SYNC, L"Synchronous", true)) return rc;
  }
  // The missing sound is noticed only after the attributes are out, so the caller must discard
  // what was written.
  if (op->m_nResourceID == 0) return XPLR_ACED_SOUND_NOAUDIO;
  return XMLWriteElementStep(w, XPLR_ACED_SOUND, L"Sound", op->m_nResourceID);
}

// ---- Movie

void CXPLMovieActionOpEditor::SetMovie(IXEKVideo* video) {
  // Only the id is kept, with no pointer to the video, so the id must be mapped in DoChangeForMove
  // to follow a page copy.
  CXPLBaseUnit* unit = AoUnitOf(video);
  static_cast<CXPLMovieActionOp*>(GetTarget())->m_nResourceID = unit ? unit->GetID() : 0;
  OnChange();
}

void CXPLMovieActionOpEditor::SetOperator(DK_ACTION_MOVIE_OPTYPE op) {
  static_cast<CXPLMovieActionOp*>(GetTarget())->m_nOperator = op;
  OnChange();
}

long CXPLMovieActionOpEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                              const __XPLPAGEMOVEVAR& var) {
  auto* op = static_cast<CXPLMovieActionOp*>(GetTarget());
  if (op->m_nResourceID > 0) op->m_nResourceID = param.GetNewID(op->m_nResourceID);
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLMovieActionOpEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  auto* op = static_cast<CXPLMovieActionOp*>(GetTarget());
  if (op->m_nResourceID == 0) return XPLR_ACED_MOVIE_NOVIDEO;
  if (long rc = XMLWriteElementStep(w, XPLR_ACED_MOVIE, L"Movie", op->m_nResourceID)) return rc;
  // The codes do not run in the order of the cases: 1 is Stop, 2 is Pause, 3 is Resume. Any other
  // value writes no Operator and still succeeds, unlike an unknown submit type, which is refused.
  switch (op->m_nOperator) {
    case 1: return AoTextElement(w, L"Operator", CUnicodeString(L"Stop"), XPLR_ACED_MOVIE_STOP);
    case 3: return AoTextElement(w, L"Operator", CUnicodeString(L"Resume"), XPLR_ACED_MOVIE_RESUME);
    case 2: return AoTextElement(w, L"Operator", CUnicodeString(L"Pause"), XPLR_ACED_MOVIE_PAUSE);
    default: return 0;
  }
}

// ---- Submit and reset

void CXPLSubmitActionOpEditor::SetType(DK_ACTION_SUBMIT_TYPE type) {
  static_cast<CXPLSubmitActionOp*>(GetTarget())->m_nType = type;
  OnChange();
}

void CXPLSubmitActionOpEditor::SetURI(const wchar_t* uri) {
  static_cast<CXPLSubmitActionOp*>(GetTarget())->m_strURI = CUnicodeString(uri ? uri : L"");
  OnChange();
}

void CXPLSubmitActionOpEditor::AddField(const wchar_t* name) {
  // A null or empty name is ignored without a change notification. Duplicates are not filtered:
  // adding the same name twice writes two Fields elements.
  if (!name || !*name) return;
  AoAppendField(static_cast<CXPLSubmitActionOp*>(GetTarget())->m_pFields, name);
  OnChange();
}

long CXPLSubmitActionOpEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  auto* op = static_cast<CXPLSubmitActionOp*>(GetTarget());
  long rc = 0;
  // Type is an attribute and so must be written before the URI and Fields elements. An unknown
  // type is refused here, before any output.
  switch (op->m_nType) {
    case 1: rc = AoTextAttr(w, L"Type", CUnicodeString(L"Http"), XPLR_ACED_SUBMIT_HTTP); break;
    case 2: rc = AoTextAttr(w, L"Type", CUnicodeString(L"Mail"), XPLR_ACED_SUBMIT_MAIL); break;
    case 3:
      rc = AoTextAttr(w, L"Type", CUnicodeString(L"WebService"), XPLR_ACED_SUBMIT_WEBSERVICE);
      break;
    default: return XPLR_ACED_SUBMIT_BADTYPE;
  }
  if (rc) return rc;
  // A submit needs a target address; by this point Type has already been written.
  if (op->m_strURI.IsEmpty()) return XPLR_ACED_SUBMIT_NOURI;
  if ((rc = AoTextElement(w, L"URI", op->m_strURI, XPLR_ACED_SUBMIT_URI))) return rc;
  return AoWriteFields(w, op->m_pFields, XPLR_ACED_SUBMIT_FIELD);
}

void CXPLResetActionOpEditor::AddField(const wchar_t* name) {
  if (!name || !*name) return;
  AoAppendField(static_cast<CXPLResetActionOp*>(GetTarget())->m_pFields, name);
  OnChange();
}

long CXPLResetActionOpEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  // No fields is a valid state: the operation then writes no content and succeeds.
  return AoWriteFields(w, static_cast<CXPLResetActionOp*>(GetTarget())->m_pFields,
                     XPLR_ACED_RESET_FIELD);
}

// ---- Run script

void CXPLRunScriptActionOpEditor::SetRefresh(bool refresh) {
  static_cast<CXPLRunScriptActionOp*>(GetTarget())->m_bRefresh = refresh;
  OnChange();
}

// Sets pointer and id together. Null clears both, which is accepted here with a result of 0 but
// makes Write fail with XPLR_ACED_NOSCRIPT.
long CXPLRunScriptActionOpEditor::SetScript(IXEKScript* script) {
  auto* op = static_cast<CXPLRunScriptActionOp*>(GetTarget());
  CXPLBaseUnit* unit = AoUnitOf(script);
  op->m_pScript = unit;
  op->m_nScriptID = unit ? unit->GetID() : 0;
  OnChange();
  return 0;
}

long CXPLRunScriptActionOpEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                                  const __XPLPAGEMOVEVAR& var) {
  auto* op = static_cast<CXPLRunScriptActionOp*>(GetTarget());
  // Keeps the stored id in step with the move. Write does not read this field; it asks the script
  // itself.
  if (op->m_nScriptID > 0) op->m_nScriptID = param.GetNewID(op->m_nScriptID);
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLRunScriptActionOpEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  auto* op = static_cast<CXPLRunScriptActionOp*>(GetTarget());
  if (op->m_bRefresh) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_ACED_SCRIPT_REFRESH, L"Refresh", true)) return rc;
  }
  // The pointer decides, not the stored id: an operation with a nonzero m_nScriptID but no script
  // object is refused.
  if (!op->m_pScript) return XPLR_ACED_NOSCRIPT;
  // The script's id now, which a page copy may have changed since it was set.
  return XMLWriteElementStep(w, XPLR_ACED_SCRIPT, L"Script", op->m_pScript->GetID());
}

// ---- Maker

CXPLEditorObject* XPLMakeActionOpEditor(CXPLObject* target) {
  // Picks the editor by the operation's type. The editors cast their target without checking, so
  // each case must pair a type with the editor for that very operation class. A target that is not
  // an action operation is looked up as type 0.
  auto* op = dynamic_cast<CXPLActionOp*>(target);
  switch (op ? op->GetActionType() : 0) {
    case XPL_ACTION_GOTO: return new (std::nothrow) CXPLGotoActionOpEditor(target);
    case XPL_ACTION_GOTOR: return new (std::nothrow) CXPLGotoRActionOpEditor(target);
    case XPL_ACTION_LAUNCH: return new (std::nothrow) CXPLLaunchActionOpEditor(target);
    case XPL_ACTION_URI: return new (std::nothrow) CXPLURIActionOpEditor(target);
    case XPL_ACTION_SOUND: return new (std::nothrow) CXPLSoundActionOpEditor(target);
    case XPL_ACTION_MOVIE: return new (std::nothrow) CXPLMovieActionOpEditor(target);
    case XPL_ACTION_SUBMIT: return new (std::nothrow) CXPLSubmitActionOpEditor(target);
    case XPL_ACTION_RESET: return new (std::nothrow) CXPLResetActionOpEditor(target);
    case XPL_ACTION_RUNSCRIPT: return new (std::nothrow) CXPLRunScriptActionOpEditor(target);
    // Types without an editor of their own get the plain base editor. As in the other cases, the
    // result is null when memory runs out, so the caller has to check it.
    default: return new (std::nothrow) CXPLEditorObject(target);
  }
}

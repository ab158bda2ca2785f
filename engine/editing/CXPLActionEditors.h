// The editors of an action list, its actions, their region areas and the nine kinds of
// operation: edits, the "Actions" element's inside, copies into another document, and the
// upkeep of go-to destinations when pages are inserted or removed.
//
// What is written depends on subset and version through one gate per operation kind
// (XPLActionOpWritten): an action none of whose operations pass is left out, and a list with
// no such action is not written at all (IsNotEmpty).
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/xml/parse/CXPLParserTrees.h"

class IEosXMLSAXWriter;
class IXEKVideo;

// The action, region area and operation editors (module 2012).
enum : long {
  XPLR_ACED_MOVEACTION = 20120098,
  XPLR_ACED_REFRESH = 20120111,
  XPLR_ACED_COPY_NEWACTION = 20120159,
  XPLR_ACED_COPY_NOEDITOR = 20120162,
  XPLR_ACED_HIGHLIGHT_CONTENT = 20120199,
  XPLR_ACED_HIGHLIGHT_BORDER = 20120202,
  XPLR_ACED_HIGHLIGHT_BAD = 20120205,
  XPLR_ACED_NOACTIONS = 20120211,
  XPLR_ACED_ACTION_START = 20120218,
  XPLR_ACED_ACTION_WRITE = 20120219,
  XPLR_ACED_ACTION_END = 20120220,
  XPLR_ACED_MOVEOP = 20120307,
  XPLR_ACED_EVENT_BAD = 20120611,  // an event outside 1..16 (a new action's 0 included)
  XPLR_ACED_EVENT = 20120615,
  XPLR_ACED_REGION_START = 20120620,
  XPLR_ACED_AREA_START = 20120627,
  XPLR_ACED_AREA_STARTPOS = 20120644,
  XPLR_ACED_AREA_SEG_START = 20120675,
  XPLR_ACED_AREA_SEG_WRITE = 20120676,
  XPLR_ACED_AREA_SEG_END = 20120677,
  XPLR_ACED_AREA_END = 20120682,
  XPLR_ACED_REGION_END = 20120684,
  XPLR_ACED_NOOPS = 20120688,
  XPLR_ACED_OP_START = 20120753,
  XPLR_ACED_OP_WRITE = 20120754,
  XPLR_ACED_OP_END = 20120755,
  XPLR_ACED_NOOPWRITTEN = 20120760,
  XPLR_ACED_DEST_PAGEID = 20120794,
  XPLR_ACED_DEST_PAGENUM = 20120800,
  XPLR_ACED_DEST_ANCHOR = 20120805,
  XPLR_ACED_DEST_FIT = 20120811,
  XPLR_ACED_DEST_FITH = 20120814,
  XPLR_ACED_DEST_FITH_TOP = 20120816,
  XPLR_ACED_DEST_FITV = 20120819,
  XPLR_ACED_DEST_FITV_LEFT = 20120821,
  XPLR_ACED_DEST_FITR = 20120824,
  XPLR_ACED_DEST_FITR_LEFT = 20120826,
  XPLR_ACED_DEST_FITR_RIGHT = 20120828,
  XPLR_ACED_DEST_FITR_TOP = 20120830,
  XPLR_ACED_DEST_FITR_BOTTOM = 20120832,
  XPLR_ACED_DEST_XYZ = 20120835,
  XPLR_ACED_DEST_XYZ_TOP = 20120837,
  XPLR_ACED_DEST_XYZ_LEFT = 20120839,
  XPLR_ACED_DEST_XYZ_ZOOM = 20120841,
  XPLR_ACED_DEST_BADTYPE = 20120844,  // a destination type outside 1..5 (a new go-to's 0)
  XPLR_ACED_GOTO_START = 20120901,
  XPLR_ACED_GOTO_DEST = 20120902,
  XPLR_ACED_GOTO_END = 20120903,
  XPLR_ACED_GOTOR_NEWWINDOW = 20120927,
  XPLR_ACED_GOTOR_FILE = 20120934,
  XPLR_ACED_GOTOR_START = 20120938,
  XPLR_ACED_GOTOR_DEST = 20120939,
  XPLR_ACED_GOTOR_END = 20120940,
  XPLR_ACED_LAUNCH_MAC = 20121020,
  XPLR_ACED_LAUNCH_UNIX = 20121023,
  XPLR_ACED_LAUNCH_BADOS = 20121026,
  XPLR_ACED_LAUNCH_FILE = 20121035,
  XPLR_ACED_LAUNCH_FLUSH = 20121042,
  XPLR_ACED_LAUNCH_PARAMS = 20121047,
  XPLR_ACED_URI = 20121070,
  XPLR_ACED_URI_BASE = 20121073,
  XPLR_ACED_SOUND_VOLUME = 20121118,
  XPLR_ACED_SOUND_REPEAT = 20121122,
  XPLR_ACED_SOUND_SYNC = 20121124,
  XPLR_ACED_SOUND_NOAUDIO = 20121127,
  XPLR_ACED_SOUND = 20121128,
  XPLR_ACED_MOVIE_NOVIDEO = 20121168,
  XPLR_ACED_MOVIE = 20121169,
  XPLR_ACED_MOVIE_STOP = 20121177,
  XPLR_ACED_MOVIE_RESUME = 20121180,
  XPLR_ACED_MOVIE_PAUSE = 20121183,
  XPLR_ACED_SUBMIT_HTTP = 20121232,
  XPLR_ACED_SUBMIT_MAIL = 20121235,
  XPLR_ACED_SUBMIT_WEBSERVICE = 20121238,
  XPLR_ACED_SUBMIT_BADTYPE = 20121241,
  XPLR_ACED_SUBMIT_NOURI = 20121245,
  XPLR_ACED_SUBMIT_URI = 20121246,
  XPLR_ACED_SUBMIT_FIELD = 20121254,
  XPLR_ACED_RESET_FIELD = 20121296,
  XPLR_ACED_SCRIPT_REFRESH = 20121343,
  XPLR_ACED_SCRIPT = 20121347,
  XPLR_ACED_AREA_CLEAR = 20121383,
  XPLR_ACED_AREA_RESETSTART = 20121384,
  XPLR_ACED_AREA_SETSTART = 20121394,
  XPLR_ACED_AREA_LINE = 20121405,
  XPLR_ACED_AREA_QUAD = 20121416,
  XPLR_ACED_AREA_CUBIC = 20121427,
  XPLR_ACED_AREA_ARC = 20121438,
};

// Plain refusals of operations that lack what they name.
enum : long {
  XPLR_ACED_NOFILE = 1092,
  XPLR_ACED_NOURI = 1093,
  XPLR_ACED_NOSCRIPT = 1094,
};

/// Whether an operation of this kind is written for the subset and version.
bool XPLActionOpWritten(DK_ACTION_TYPE kind, KTVF_SUBSET subset, KTVF_VERSION version);

/// A destination's attributes on the element the caller opened. Pages are resolved through the
/// document above owner: "PageID" from 1.2 when useId, else "PageNum" (nothing for an
/// unresolved page). 5 without owner or writer, XPLR_ACED_DEST_BADTYPE for a type outside 1..5.
long XPLWriteDest(const CXPLObject* owner, IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                  KTVF_VERSION version, const XPL_GOTOACTIONDEST& dest, bool useId);

// ---- Action lists

class IXEKActionsEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKActionsEditor() = default;
  virtual void SetHighlightMode(DK_ACTIONS_HIGHLIGHTMODE_TYPE mode) = 0;
  virtual void RemoveActionByIndex(unsigned index) = 0;
  virtual IXEKAction* AddAction() = 0;
  virtual IXEKAction* InsertAction(unsigned index) = 0;
  virtual long MoveAction(unsigned from, unsigned to) = 0;
};

class CXPLActionsEditor : public CXPLEditorObject,
                          public IXEKActionsEditor,
                          public IXPLGotoActionEditor,
                          public IXPLElementWriter {
 public:
  explicit CXPLActionsEditor(CXPLObject* actions) : CXPLEditorObject(actions) {}
  using CXPLEditorObject::OnChange;

  /// 89 this interface, 9 the list (null without one), the rest as the list answers.
  void* QueryInterface(XEK_IID id) override;
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

  /// Stored unchecked: a mode outside 0..2 is refused only when written.
  void SetHighlightMode(DK_ACTIONS_HIGHLIGHTMODE_TYPE mode) override;
  /// A bad index changes nothing.
  void RemoveActionByIndex(unsigned index) override;
  /// The new action (event 0, which cannot be written until set); null without memory.
  IXEKAction* AddAction() override;
  /// Before the action at index, or appended for an index not below the count.
  IXEKAction* InsertAction(unsigned index) override;
  /// 0, XPLR_ACED_MOVEACTION when the list was never made, 5 for a bad or equal index.
  long MoveAction(unsigned from, unsigned to) override;

  /// Go-tos to pages from first on move by delta (a page id becomes a number) and their view
  /// scales; 0, 8, or an action's code.
  long RefreshGotoActions(unsigned first, int delta, double scale) override;
  /// Drops the go-tos whose page resolves into [first, end); those naming no page (anchors)
  /// stay.
  long RemoveGotoActions(unsigned first, unsigned end) override;
  /// Copies of the actions of another list (of this or another document, which keeps its
  /// own) join this one, remapped through param; nothing joins when one cannot be made. No
  /// notice: the new page is new as a whole.
  long Copy(CXPLActions* source, const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var);
  bool IsNotEmpty(KTVF_SUBSET subset, KTVF_VERSION version) override;
  /// The "Actions" element's inside; the caller opens it only when IsNotEmpty.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLActions* Actions() const { return static_cast<CXPLActions*>(GetTarget()); }
  IXEKAction* Insert(unsigned index);
};

// ---- Actions

class IXEKActionEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKActionEditor() = default;
  virtual void SetEvent(DK_ACTION_EVENT_TYPE event) = 0;
  virtual long RemoveActionOpByIndex(unsigned index) = 0;
  virtual long ClearActionOp() = 0;
  virtual long MoveActionOp(unsigned from, unsigned to) = 0;
  virtual IXEKRegionArea* AddRegionArea() = 0;
  virtual long RemoveRegionAreaByIndex(unsigned index) = 0;
  virtual long ClearRegionArea() = 0;
  virtual IXEKGotoActionOp* AddGotoAction() = 0;
  virtual IXEKGotoRActionOp* AddGotoRAction() = 0;
  virtual IXEKLaunchActionOp* AddLaunchAction() = 0;
  virtual IXEKURIActionOp* AddURIAction() = 0;
  virtual IXEKSoundActionOp* AddSoundAction() = 0;
  virtual IXEKMovieActionOp* AddMovieAction() = 0;
  virtual IXEKSubmitActionOp* AddSubmitAction() = 0;
  virtual IXEKResetActionOp* AddResetAction() = 0;
  virtual IXEKRunScriptActionOp* AddRunScriptAction() = 0;
};

class CXPLActionEditor : public CXPLEditorObject, public IXEKActionEditor {
 public:
  explicit CXPLActionEditor(CXPLObject* action) : CXPLEditorObject(action) {}
  using CXPLEditorObject::OnChange;

  /// 82 this interface, 1 the action, the rest as the action answers.
  void* QueryInterface(XEK_IID id) override;
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

  /// Stored unchecked: an event outside 1..16 is refused only when written.
  void SetEvent(DK_ACTION_EVENT_TYPE event) override;
  /// 5 for an index not below the count.
  long RemoveActionOpByIndex(unsigned index) override;
  long ClearActionOp() override;
  /// 0, XPLR_ACED_MOVEOP without operations, 5 for a bad or equal index.
  long MoveActionOp(unsigned from, unsigned to) override;
  /// A new empty area (filled, not stroked); null without memory.
  IXEKRegionArea* AddRegionArea() override;
  long RemoveRegionAreaByIndex(unsigned index) override;
  /// Drops the region: the action reacts everywhere again.
  long ClearRegionArea() override;
  // Each appends a new operation of its kind with its defaults; null without memory.
  IXEKGotoActionOp* AddGotoAction() override;
  IXEKGotoRActionOp* AddGotoRAction() override;
  IXEKLaunchActionOp* AddLaunchAction() override;
  IXEKURIActionOp* AddURIAction() override;
  IXEKSoundActionOp* AddSoundAction() override;
  IXEKMovieActionOp* AddMovieAction() override;
  IXEKSubmitActionOp* AddSubmitAction() override;
  IXEKResetActionOp* AddResetAction() override;
  IXEKRunScriptActionOp* AddRunScriptAction() override;

  long RefreshGotoActions(unsigned first, int delta, double scale);
  /// Drops go-tos resolved into [first, end), with a notice when any went; 0. An action left
  /// without operations is no longer written.
  long RemoveGotoActions(unsigned first, unsigned end);
  /// Copies of the source's event, areas and operations (the source keeps its own), then the
  /// move into param's document.
  long Copy(CXPLAction* source, const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var);
  /// Whether one operation passes the gate.
  bool HasWritableOp(KTVF_SUBSET subset, KTVF_VERSION version) const;
  /// The "Event" attribute, the region and the operations of the open "Action" element.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

 private:
  CXPLAction* Action() const { return static_cast<CXPLAction*>(GetTarget()); }
  CXPLActionOp* Append(std::unique_ptr<CXPLActionOp> op);
  long WriteRegion(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
};

// ---- Region areas

class IXEKRegionAreaEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRegionAreaEditor() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual long ResetData() = 0;
  virtual long SetStartPos(const __DK_POS& pos) = 0;
  virtual long LineTo(const __DK_POS& end) = 0;
  virtual long QuadraticBezierTo(const __DK_POS& control, const __DK_POS& end) = 0;
  virtual long CubicBezierTo(const __DK_POS& control1, const __DK_POS& control2,
                             const __DK_POS& end) = 0;
  virtual long ArcTo(double rx, double ry, double rotation, bool largeArc, bool sweep,
                     const __DK_POS& end) = 0;
};

/// A path editor that answers only for the area: the region is never a stand-alone unit.
class CXPLRegionAreaEditor : public CXPLPathEditor, public IXEKRegionAreaEditor {
 public:
  explicit CXPLRegionAreaEditor(CXPLObject* area) : CXPLPathEditor(area) {}
  using CXPLEditorObject::OnChange;

  /// 0 this editor, 141 this interface, 63 the area; nothing else.
  void* QueryInterface(XEK_IID id) override;
  void BeginUpdate() override { CXPLPathEditor::BeginUpdate(); }
  void EndUpdate() override { CXPLPathEditor::EndUpdate(); }
  /// Empties the area to a start point at the origin.
  long ResetData() override;
  long SetStartPos(const __DK_POS& pos) override;
  long LineTo(const __DK_POS& end) override;
  long QuadraticBezierTo(const __DK_POS& control, const __DK_POS& end) override;
  long CubicBezierTo(const __DK_POS& control1, const __DK_POS& control2,
                     const __DK_POS& end) override;
  long ArcTo(double rx, double ry, double rotation, bool largeArc, bool sweep,
             const __DK_POS& end) override;
};

// ---- Operations

/// What every operation editor is besides its kind's interface; never handed out.
class IXEKActionOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKActionOpEditor() = default;
};

class IXEKGotoActionOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKGotoActionOpEditor() = default;
  virtual void SetDestType(DK_ACTION_DEST_TYPE type) = 0;
  /// Clears the page number.
  virtual void SetDestPageID(long id) = 0;
  /// Clears the page id.
  virtual void SetDestPageNum(unsigned n) = 0;
  virtual void SetDestAnchorName(const wchar_t* name) = 0;
  virtual void SetDestLeft(double v) = 0;
  virtual void SetDestRight(double v) = 0;
  virtual void SetDestTop(double v) = 0;
  virtual void SetDestBottom(double v) = 0;
  virtual void SetDestZoom(double v) = 0;
};

class IXEKGotoRActionOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKGotoRActionOpEditor() = default;
  virtual void SetNewWindow(bool newWindow) = 0;
  virtual void SetFile(const wchar_t* file) = 0;
  virtual void SetDestType(DK_ACTION_DEST_TYPE type) = 0;
  /// Changes nothing: another file's pages are named by number.
  virtual void SetDestPageID(long id) = 0;
  virtual void SetDestPageNum(unsigned n) = 0;
  virtual void SetDestAnchorName(const wchar_t* name) = 0;
  virtual void SetDestLeft(double v) = 0;
  virtual void SetDestRight(double v) = 0;
  virtual void SetDestTop(double v) = 0;
  virtual void SetDestBottom(double v) = 0;
  virtual void SetDestZoom(double v) = 0;
};

class IXEKLaunchActionOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKLaunchActionOpEditor() = default;
  virtual void SetOSType(DK_ACTION_LAUNCH_OSTYPE os) = 0;
  virtual void SetFile(const wchar_t* file) = 0;
  virtual void SetFileData(const wchar_t* path) = 0;
  virtual void SetParameters(const wchar_t* parameters) = 0;
};

class IXEKURIActionOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKURIActionOpEditor() = default;
  virtual void SetURI(const wchar_t* uri) = 0;
  virtual void SetBase(const wchar_t* base) = 0;
};

class IXEKSoundActionOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKSoundActionOpEditor() = default;
  virtual void SetVolume(unsigned volume) = 0;
  virtual void SetSynchronous(bool synchronous) = 0;
  virtual void SetRepeat(bool repeat) = 0;
  virtual void SetSound(IXEKAudio* audio) = 0;
};

class IXEKMovieActionOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKMovieActionOpEditor() = default;
  virtual void SetMovie(IXEKVideo* video) = 0;
  virtual void SetOperator(DK_ACTION_MOVIE_OPTYPE op) = 0;
};

class IXEKSubmitActionOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKSubmitActionOpEditor() = default;
  virtual void SetType(DK_ACTION_SUBMIT_TYPE type) = 0;
  virtual void SetURI(const wchar_t* uri) = 0;
  virtual void AddField(const wchar_t* name) = 0;
};

class IXEKResetActionOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKResetActionOpEditor() = default;
  virtual void AddField(const wchar_t* name) = 0;
};

class IXEKRunScriptActionOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRunScriptActionOpEditor() = default;
  virtual void SetRefresh(bool refresh) = 0;
  virtual long SetScript(IXEKScript* script) = 0;
};

/// What every operation editor adds: its kind element's inside.
class CXPLActionOpEditor : public CXPLEditorObject, public IXEKActionOpEditor {
 public:
  explicit CXPLActionOpEditor(CXPLObject* op) : CXPLEditorObject(op) {}
  using CXPLEditorObject::OnChange;
  /// 6 the operation's common interface, the rest as the operation answers; each kind answers
  /// its own editor id first.
  void* QueryInterface(XEK_IID id) override;
  /// 0, 5 without a writer, or a code of the kind.
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) = 0;
};

class CXPLGotoActionOpEditor : public CXPLActionOpEditor, public IXEKGotoActionOpEditor {
 public:
  using CXPLActionOpEditor::CXPLActionOpEditor;
  /// The kind's editor id its interface, the rest as every operation editor answers.
  void* QueryInterface(XEK_IID id) override;
  /// The page follows the copy: an id through the target's id table, a number inside the
  /// copied range to its new number; anything else (or no range) loses its page.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// "Dest" with the page by id from 1.2.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  void SetDestType(DK_ACTION_DEST_TYPE type) override;
  void SetDestPageID(long id) override;
  void SetDestPageNum(unsigned n) override;
  void SetDestAnchorName(const wchar_t* name) override;
  void SetDestLeft(double v) override;
  void SetDestRight(double v) override;
  void SetDestTop(double v) override;
  void SetDestBottom(double v) override;
  void SetDestZoom(double v) override;

 protected:
  virtual XPL_GOTOACTIONDEST& Dest();
};

/// Shares the go-to's destination setters; answers only its own kind's ids.
class CXPLGotoRActionOpEditor : public CXPLGotoActionOpEditor, public IXEKGotoRActionOpEditor {
 public:
  using CXPLGotoActionOpEditor::CXPLGotoActionOpEditor;
  /// The kind's editor id its interface, the rest as every operation editor answers.
  void* QueryInterface(XEK_IID id) override;
  /// Another file's pages do not move with this one's.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override {
    return CXPLEditorObject::DoChangeForMove(param, var);
  }
  /// "NewWindow", "File" (XPLR_ACED_NOFILE when empty), "Dest" always by page number.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  void SetNewWindow(bool newWindow) override;
  void SetFile(const wchar_t* file) override;
  void SetDestType(DK_ACTION_DEST_TYPE type) override { CXPLGotoActionOpEditor::SetDestType(type); }
  void SetDestPageID(long id) override { (void)id; }
  void SetDestPageNum(unsigned n) override { CXPLGotoActionOpEditor::SetDestPageNum(n); }
  void SetDestAnchorName(const wchar_t* name) override {
    CXPLGotoActionOpEditor::SetDestAnchorName(name);
  }
  void SetDestLeft(double v) override { CXPLGotoActionOpEditor::SetDestLeft(v); }
  void SetDestRight(double v) override { CXPLGotoActionOpEditor::SetDestRight(v); }
  void SetDestTop(double v) override { CXPLGotoActionOpEditor::SetDestTop(v); }
  void SetDestBottom(double v) override { CXPLGotoActionOpEditor::SetDestBottom(v); }
  void SetDestZoom(double v) override { CXPLGotoActionOpEditor::SetDestZoom(v); }

 protected:
  XPL_GOTOACTIONDEST& Dest() override;
};

class CXPLLaunchActionOpEditor : public CXPLActionOpEditor, public IXEKLaunchActionOpEditor {
 public:
  using CXPLActionOpEditor::CXPLActionOpEditor;
  /// The kind's editor id its interface, the rest as every operation editor answers.
  void* QueryInterface(XEK_IID id) override;
  /// The embedded file goes into the target document too.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  void SetOSType(DK_ACTION_LAUNCH_OSTYPE os) override;
  /// Takes only package locations ("file://" or "@", any case); notifies for any non-null
  /// text.
  void SetFile(const wchar_t* file) override;
  /// The file at path becomes the embedded file's pending data, under a new location when it
  /// has none. Nothing here opens or runs it.
  void SetFileData(const wchar_t* path) override;
  void SetParameters(const wchar_t* parameters) override;

 private:
  CXPLLaunchActionOp* Op() const { return static_cast<CXPLLaunchActionOp*>(GetTarget()); }
};

class CXPLURIActionOpEditor : public CXPLActionOpEditor, public IXEKURIActionOpEditor {
 public:
  using CXPLActionOpEditor::CXPLActionOpEditor;
  /// The kind's editor id its interface, the rest as every operation editor answers.
  void* QueryInterface(XEK_IID id) override;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  void SetURI(const wchar_t* uri) override;
  void SetBase(const wchar_t* base) override;
};

class CXPLSoundActionOpEditor : public CXPLActionOpEditor, public IXEKSoundActionOpEditor {
 public:
  using CXPLActionOpEditor::CXPLActionOpEditor;
  /// The kind's editor id its interface, the rest as every operation editor answers.
  void* QueryInterface(XEK_IID id) override;
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  void SetVolume(unsigned volume) override;
  void SetSynchronous(bool synchronous) override;
  void SetRepeat(bool repeat) override;
  void SetSound(IXEKAudio* audio) override;
};

class CXPLMovieActionOpEditor : public CXPLActionOpEditor, public IXEKMovieActionOpEditor {
 public:
  using CXPLActionOpEditor::CXPLActionOpEditor;
  /// The kind's editor id its interface, the rest as every operation editor answers.
  void* QueryInterface(XEK_IID id) override;
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  /// Keeps only the video's id.
  void SetMovie(IXEKVideo* video) override;
  void SetOperator(DK_ACTION_MOVIE_OPTYPE op) override;
};

class CXPLSubmitActionOpEditor : public CXPLActionOpEditor, public IXEKSubmitActionOpEditor {
 public:
  using CXPLActionOpEditor::CXPLActionOpEditor;
  /// The kind's editor id its interface, the rest as every operation editor answers.
  void* QueryInterface(XEK_IID id) override;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  void SetType(DK_ACTION_SUBMIT_TYPE type) override;
  void SetURI(const wchar_t* uri) override;
  /// A null or empty name adds nothing; a repeated one is added again.
  void AddField(const wchar_t* name) override;
};

class CXPLResetActionOpEditor : public CXPLActionOpEditor, public IXEKResetActionOpEditor {
 public:
  using CXPLActionOpEditor::CXPLActionOpEditor;
  /// The kind's editor id its interface, the rest as every operation editor answers.
  void* QueryInterface(XEK_IID id) override;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  void AddField(const wchar_t* name) override;
};

class CXPLRunScriptActionOpEditor : public CXPLActionOpEditor,
                                    public IXEKRunScriptActionOpEditor {
 public:
  using CXPLActionOpEditor::CXPLActionOpEditor;
  /// The kind's editor id its interface, the rest as every operation editor answers.
  void* QueryInterface(XEK_IID id) override;
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  void SetRefresh(bool refresh) override;
  long SetScript(IXEKScript* script) override;
};

// Makers for the start hook: operations share one object type, their editor goes by kind.
CXPLEditorObject* XPLMakeActionsEditor(CXPLObject* target);
CXPLEditorObject* XPLMakeActionEditor(CXPLObject* target);
CXPLEditorObject* XPLMakeActionOpEditor(CXPLObject* target);

/// A parentless copy of an operation of any kind (units it resolved are looked up again by
/// id); null when memory runs out.
std::unique_ptr<CXPLActionOp> AeCopyOp(const CXPLActionOp& op);
/// A parentless copy of a region area's commands and drawing flags; null without memory.
std::unique_ptr<CXPLRegionArea> AeCopyArea(const CXPLRegionArea& area);

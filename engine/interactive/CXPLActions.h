// The actions of a document, page, outline entry or graphic unit: CXPLActions holds CXPLAction
// items, each an event with its operations (go to, open a link, launch, play, run a script)
// and an optional region of path-shaped areas that narrows where it reacts.
//
// Nothing here carries an operation out: operations fill the caller's records and the caller
// acts (and decides what a document may open, launch, send or run).
#pragma once
#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKFile.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/base/XPLModelTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CXPLBaseUnit;
class CXPLResource;
class IXEKAudio;
class IXEKScript;

/// GetActionType values.
typedef int DK_ACTION_TYPE;
enum : int {
  XPL_ACTION_GOTO = 1,
  XPL_ACTION_GOTOR = 2,
  XPL_ACTION_LAUNCH = 3,
  XPL_ACTION_URI = 4,
  XPL_ACTION_SOUND = 5,
  XPL_ACTION_MOVIE = 6,
  XPL_ACTION_SUBMIT = 7,
  XPL_ACTION_RESET = 8,
  XPL_ACTION_RUNSCRIPT = 9,
};

/// How a submit sends its fields (written by the editing layer only).
typedef int DK_ACTION_SUBMIT_TYPE;

// Capacities of the records' text fields in wide characters, the NUL included. A longer
// document text is cut at the capacity: the record never grows past what the caller holds.
constexpr size_t kXEKActionFileChars = 260;
constexpr size_t kXEKActionURIChars = 2048;
constexpr size_t kXEKActionBaseChars = 2048;
constexpr size_t kXEKActionParameterChars = 2048;

/// What a go-to operation hands its caller. The anchor name is the operation's own buffer
/// (null when empty), valid while the operation lives.
struct __XEK_GOTOACTIONDATA {
  int32_t destType = 0;  // Type - 1: 0 "XYZ" .. 4 "FitR"
  uint32_t pageNum = 0;
  int32_t pageID = 0;
  double left = 0, top = 0, right = 0, bottom = 0;
  int32_t reserved = 0;  // the caller's; never written
  float zoom = 0;
  const wchar_t* anchorName = nullptr;
};

struct __XEK_GOTORACTIONDATA {
  bool newWindow = true;
  wchar_t file[kXEKActionFileChars] = {0};  // as written in the document, never resolved
  __XEK_GOTOACTIONDATA dest;
};

struct __XEK_LAUNCHACTIONDATA {
  int32_t osType = 0;
  wchar_t file[kXEKActionFileChars] = {0};  // the package part's location
  wchar_t parameters[kXEKActionParameterChars] = {0};
};

struct __XEK_URIACTIONDATA {
  wchar_t uri[kXEKActionURIChars] = {0};
  wchar_t base[kXEKActionBaseChars] = {0};
};

struct __XEK_RUNSCRIPTACTIONDATA {
  bool refresh = false;
  int32_t scriptID = 0;
};

/// Where a go-to action leads: a page and a view of it, or a named anchor. A page id of 0 or
/// less and a page number of 0 mean "not given".
struct XPL_GOTOACTIONDEST {
  /// The stored id, else the id the document gives the stored number; 0 without either or
  /// without a document above owner.
  long GetPageID(const CXPLObject* owner) const;
  /// The stored number, else the number the document gives the stored id; 0 likewise.
  unsigned int GetPageNum(const CXPLObject* owner) const;
  /// Fills every field but the reserved one; the kind only for a Type of 1 to 5, DKR_FAILED
  /// otherwise (the caller turns it into its own code).
  long FillData(const CXPLObject* owner, __XEK_GOTOACTIONDATA& data) const;

  DK_ACTION_DEST_TYPE m_nType = 0;
  long m_nPageID = 0;
  unsigned int m_nPageNum = 0;
  CUnicodeString m_strAnchor;
  double m_dLeft = 0, m_dRight = 0, m_dTop = 0, m_dBottom = 0, m_dZoom = 0;
};

class IXEKRegionArea {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRegionArea() = default;
  /// XPLR_ACT_AREA_NOSEGMENT for an area of a start point only.
  virtual long GetStartPos(__DK_POS& pos) const = 0;
  /// The segments after the start point.
  virtual unsigned GetAreaOpCount() const = 0;
  /// Segment i; DKR_INVALIDARG for i not below the count.
  virtual long GetAreaOpByIndex(unsigned index, __XEK_PATHOP& op) const = 0;
};

/// One area of an action's region: a path whose first command is its "Start" point. Its
/// element list (m_pPathData) stays as read; the commands are built from it after parsing.
class CXPLRegionArea : public CXPLPath, public IXEKRegionArea {
 public:
  /// Answers only 0, its own id and its editor's: never its path or unit interfaces.
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// Post-parse hook: builds the commands from the elements, keeping the elements.
  long PostParsePathData();

  long GetStartPos(__DK_POS& pos) const override;
  unsigned GetAreaOpCount() const override;
  long GetAreaOpByIndex(unsigned index, __XEK_PATHOP& op) const override;

  __DK_POS m_start;  // the "Start" attribute, kept for writers
};

struct __XPL_ACTIONREGION {
  std::vector<std::unique_ptr<CXPLRegionArea>> m_pAreas;  // document order
};

class IXEKActionOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKActionOp() = default;
  virtual DK_ACTION_TYPE GetActionType() const = 0;
  /// Fills the operation's record (the __XEK_*ACTIONDATA of its kind): DKR_INVALIDARG for
  /// null; sound and movie have none (DKR_NOTSUPPORTED, nothing written).
  virtual long GetActionData(void* out) const = 0;
};

/// What every operation is. The parser makes the action its parent, and so hands it the
/// document's context.
class CXPLActionOp : public CXPLObject, public IXEKActionOp {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_ACTIONOP; }
  void* QueryInterface(XEK_IID id) override;
  /// Each kind answers its own; an operation of no kind has no type and no record.
  DK_ACTION_TYPE GetActionType() const override { return 0; }
  long GetActionData(void* out) const override {
    (void)out;
    return DKR_FAILED;
  }
  /// Resolves the unit the operation names in the resource; 0 for kinds that name none.
  virtual long UpdateData(CXPLResource* resource) {
    (void)resource;
    return DKR_OK;
  }
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }
};

class IXEKGotoActionOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKGotoActionOp() = default;
  virtual DK_ACTION_DEST_TYPE GetDestType() const = 0;
  virtual long GetDestPageID() const = 0;
  virtual unsigned int GetDestPageNum() const = 0;
  /// Null when empty.
  virtual const wchar_t* GetDestAnchorName() const = 0;
  virtual double GetDestLeft() const = 0;
  virtual double GetDestRight() const = 0;
  virtual double GetDestTop() const = 0;
  virtual double GetDestBottom() const = 0;
  virtual double GetDestZoom() const = 0;
};

class CXPLGotoActionOp : public CXPLActionOp, public IXEKGotoActionOp {
 public:
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  DK_ACTION_TYPE GetActionType() const override { return XPL_ACTION_GOTO; }
  /// Fills __XEK_GOTOACTIONDATA; XPLR_ACT_GOTO_BADTYPE for a destination type out of range,
  /// with every other field written.
  long GetActionData(void* out) const override;

  DK_ACTION_DEST_TYPE GetDestType() const override { return m_dest.m_nType; }
  long GetDestPageID() const override { return m_dest.GetPageID(this); }
  unsigned int GetDestPageNum() const override { return m_dest.GetPageNum(this); }
  const wchar_t* GetDestAnchorName() const override { return m_dest.m_strAnchor.GetBufferOrNull(); }
  double GetDestLeft() const override { return m_dest.m_dLeft; }
  double GetDestRight() const override { return m_dest.m_dRight; }
  double GetDestTop() const override { return m_dest.m_dTop; }
  double GetDestBottom() const override { return m_dest.m_dBottom; }
  double GetDestZoom() const override { return m_dest.m_dZoom; }

  XPL_GOTOACTIONDEST m_dest;  // filled in place
};

class IXEKGotoRActionOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKGotoRActionOp() = default;
  virtual bool GetNewWindow() const = 0;
  /// The other file's name as written; null when empty.
  virtual const wchar_t* GetFile() const = 0;
  virtual DK_ACTION_DEST_TYPE GetDestType() const = 0;
  virtual long GetDestPageID() const = 0;
  virtual unsigned int GetDestPageNum() const = 0;
  virtual const wchar_t* GetDestAnchorName() const = 0;
  virtual double GetDestLeft() const = 0;
  virtual double GetDestRight() const = 0;
  virtual double GetDestTop() const = 0;
  virtual double GetDestBottom() const = 0;
  virtual double GetDestZoom() const = 0;
};

/// A go-to into another file. The file name is the document's text: whoever follows it
/// keeps it inside the book's own folder.
class CXPLGotoRActionOp : public CXPLActionOp, public IXEKGotoRActionOp {
 public:
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  DK_ACTION_TYPE GetActionType() const override { return XPL_ACTION_GOTOR; }
  /// Fills __XEK_GOTORACTIONDATA; XPLR_ACT_GOTOR_BADTYPE like the go-to's.
  long GetActionData(void* out) const override;

  bool GetNewWindow() const override { return m_bNewWindow; }
  const wchar_t* GetFile() const override { return m_strFile.GetBufferOrNull(); }
  DK_ACTION_DEST_TYPE GetDestType() const override { return m_dest.m_nType; }
  /// The page ids of another file mean nothing in this one.
  long GetDestPageID() const override { return 0; }
  unsigned int GetDestPageNum() const override { return m_dest.GetPageNum(this); }
  const wchar_t* GetDestAnchorName() const override { return m_dest.m_strAnchor.GetBufferOrNull(); }
  double GetDestLeft() const override { return m_dest.m_dLeft; }
  double GetDestRight() const override { return m_dest.m_dRight; }
  double GetDestTop() const override { return m_dest.m_dTop; }
  double GetDestBottom() const override { return m_dest.m_dBottom; }
  double GetDestZoom() const override { return m_dest.m_dZoom; }

  CUnicodeString m_strFile;
  XPL_GOTOACTIONDEST m_dest;  // filled in place
  bool m_bNewWindow = true;   // "NewWindow" absent means a new window
};

class IXEKURIActionOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKURIActionOp() = default;
  /// Never null: an empty text when empty.
  virtual const wchar_t* GetURI() const = 0;
  virtual const wchar_t* GetBase() const = 0;
};

class CXPLURIActionOp : public CXPLActionOp, public IXEKURIActionOp {
 public:
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  DK_ACTION_TYPE GetActionType() const override { return XPL_ACTION_URI; }
  long GetActionData(void* out) const override;
  const wchar_t* GetURI() const override;
  const wchar_t* GetBase() const override;

  CUnicodeString m_strURI;
  CUnicodeString m_strBase;
};

class IXEKLaunchActionOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKLaunchActionOp() = default;
  virtual DK_ACTION_LAUNCH_OSTYPE GetOSType() const = 0;
  /// The package location of the file; null when empty.
  virtual const wchar_t* GetFile() const = 0;
  /// The file's bytes (new[], given back through FreeFileData) and its extension, read
  /// through the file reference: an editor's pending replacement first, else the stored part;
  /// 0, or the reference's code (DKR_INVALIDARG without a context or a location).
  virtual long GetFileData(__DKFILEINFO& info) const = 0;
  /// Empties the record; harmless on an empty one.
  virtual long FreeFileData(__DKFILEINFO& info) const = 0;
  virtual const wchar_t* GetParameters() const = 0;
};

class CXPLLaunchActionOp : public CXPLActionOp, public IXEKLaunchActionOp {
 public:
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// Also makes the operation the parent of the file it launches.
  long SetParent(CXPLObject* parent) override;
  DK_ACTION_TYPE GetActionType() const override { return XPL_ACTION_LAUNCH; }
  long GetActionData(void* out) const override;
  DK_ACTION_LAUNCH_OSTYPE GetOSType() const override { return m_nOS; }
  const wchar_t* GetFile() const override { return m_file.GetLocation().GetBufferOrNull(); }
  long GetFileData(__DKFILEINFO& info) const override;
  long FreeFileData(__DKFILEINFO& info) const override;
  const wchar_t* GetParameters() const override { return m_strParameters.GetBufferOrNull(); }

  CUnicodeString m_strParameters;
  CXPLContainerFile m_file;
  DK_ACTION_LAUNCH_OSTYPE m_nOS = 0;
};

class IXEKSoundActionOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKSoundActionOp() = default;
  virtual int GetVolume() const = 0;
  virtual bool GetSynchronous() const = 0;
  virtual bool GetRepeat() const = 0;
  /// The resolved audio unit (borrowed from the resource); null while unresolved.
  virtual IXEKAudio* GetSound() const = 0;
};

class CXPLSoundActionOp : public CXPLActionOp, public IXEKSoundActionOp {
 public:
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  DK_ACTION_TYPE GetActionType() const override { return XPL_ACTION_SOUND; }
  /// Looks up the audio unit of the sound id: XPLR_ACT_SOUND_MISSING when there is none. An
  /// id of 0 leaves the unit as it was.
  long UpdateData(CXPLResource* resource) override;
  long GetActionData(void* out) const override;
  int GetVolume() const override { return m_nVolume; }
  bool GetSynchronous() const override { return m_bSynchronous; }
  bool GetRepeat() const override { return m_bRepeat; }
  IXEKAudio* GetSound() const override;

  long m_nResourceID = 0;
  bool m_bSynchronous = false;
  bool m_bRepeat = false;
  int m_nVolume = 100;
  CXPLBaseUnit* m_pSound = nullptr;  // borrowed from the resource
};

class IXEKMovieActionOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKMovieActionOp() = default;
  virtual long GetVideoID() const = 0;
  virtual DK_ACTION_MOVIE_OPTYPE GetOperator() const = 0;
};

/// Controls a video by its id; the video is never looked up here.
class CXPLMovieActionOp : public CXPLActionOp, public IXEKMovieActionOp {
 public:
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  DK_ACTION_TYPE GetActionType() const override { return XPL_ACTION_MOVIE; }
  long UpdateData(CXPLResource* resource) override;
  long GetActionData(void* out) const override;
  long GetVideoID() const override { return m_nResourceID; }
  DK_ACTION_MOVIE_OPTYPE GetOperator() const override { return m_nOperator; }

  long m_nResourceID = 0;
  DK_ACTION_MOVIE_OPTYPE m_nOperator = 0;
};

/// The field names a submit sends or a reset clears.
typedef std::vector<std::unique_ptr<wchar_t[]>> XPLActionFields;

class IXEKSubmitActionOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKSubmitActionOp() = default;
};

/// Made only by the editing layer: no document yields one. Never sent from here.
class CXPLSubmitActionOp : public CXPLActionOp, public IXEKSubmitActionOp {
 public:
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  DK_ACTION_TYPE GetActionType() const override { return XPL_ACTION_SUBMIT; }
  /// Has no record: 0, nothing written.
  long GetActionData(void* out) const override;

  DK_ACTION_SUBMIT_TYPE m_nType = 1;  // "Http"
  CUnicodeString m_strURI;
  XPLActionFields m_pFields;
};

class IXEKResetActionOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKResetActionOp() = default;
};

/// Made only by the editing layer, like the submit.
class CXPLResetActionOp : public CXPLActionOp, public IXEKResetActionOp {
 public:
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  DK_ACTION_TYPE GetActionType() const override { return XPL_ACTION_RESET; }
  long GetActionData(void* out) const override;

  XPLActionFields m_pFields;
};

class IXEKRunScriptActionOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRunScriptActionOp() = default;
  virtual bool GetRefresh() const = 0;
  /// The resolved script unit (borrowed from the resource); null while unresolved.
  virtual IXEKScript* GetScript() const = 0;
};

/// Names a script for the caller; the engine runs no script.
class CXPLRunScriptActionOp : public CXPLActionOp, public IXEKRunScriptActionOp {
 public:
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  DK_ACTION_TYPE GetActionType() const override { return XPL_ACTION_RUNSCRIPT; }
  /// Looks up the script unit: XPLR_ACT_SCRIPT_MISSING when there is none.
  long UpdateData(CXPLResource* resource) override;
  long GetActionData(void* out) const override;
  bool GetRefresh() const override { return m_bRefresh; }
  IXEKScript* GetScript() const override;

  long m_nScriptID = 0;
  bool m_bAsynchronous = false;
  bool m_bRefresh = false;
  CXPLBaseUnit* m_pScript = nullptr;  // borrowed from the resource
};

class IXEKAction {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKAction() = default;
  virtual DK_ACTION_EVENT_TYPE GetEvent() const = 0;
  virtual unsigned GetActionOpCount() const = 0;
  /// Null for an index not below the count.
  virtual IXEKActionOp* GetActionOpByIndex(unsigned index) const = 0;
  virtual unsigned GetRegionAreaCount() const = 0;
  virtual IXEKRegionArea* GetRegionAreaByIndex(unsigned index) const = 0;
};

class CXPLAction : public CXPLObject, public IXEKAction {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_ACTION; }
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }
  /// Post-parse hook: XPLR_ACT_NOOPS without operations, XPLR_ACT_NOAREAS for a region
  /// without areas; else marks every area filled and not stroked.
  long PostParse();
  /// Whether the page point (as the caller tests the page with, untransformed) lies in the
  /// region: true without a region or an area list; the first area that holds it ends the
  /// walk; false when the empty device cannot be made.
  bool IsInRegion(__DK_POS point) const;

  DK_ACTION_EVENT_TYPE GetEvent() const override { return m_nEvent; }
  unsigned GetActionOpCount() const override { return static_cast<unsigned>(m_pOps.size()); }
  IXEKActionOp* GetActionOpByIndex(unsigned index) const override;
  unsigned GetRegionAreaCount() const override;
  IXEKRegionArea* GetRegionAreaByIndex(unsigned index) const override;

  DK_ACTION_EVENT_TYPE m_nEvent = 0;
  std::unique_ptr<__XPL_ACTIONREGION> m_pRegion;      // null: everywhere
  std::vector<std::unique_ptr<CXPLActionOp>> m_pOps;  // document order
};

class IXEKActions {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKActions() = default;
  virtual DK_ACTIONS_HIGHLIGHTMODE_TYPE GetHighlightMode() const = 0;
  virtual unsigned GetActionCount() const = 0;
  /// Null for an index not below the count.
  virtual IXEKAction* GetActionByIndex(unsigned index) const = 0;
};

class CXPLActions : public CXPLObject, public IXEKActions {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_ACTIONS; }
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }
  /// Resolves the units every operation names in the resource. Every operation is visited,
  /// so one missing unit leaves no later operation unresolved; the first failure is
  /// returned (a plain DKR_FAILED as XPLR_ACT_UPDATE). DKR_INVALIDARG for null.
  long UpdateData(CXPLResource* resource);

  DK_ACTIONS_HIGHLIGHTMODE_TYPE GetHighlightMode() const override { return m_nHighlightMode; }
  unsigned GetActionCount() const override { return static_cast<unsigned>(m_pActions.size()); }
  IXEKAction* GetActionByIndex(unsigned index) const override;

  DK_ACTIONS_HIGHLIGHTMODE_TYPE m_nHighlightMode = 0;
  std::vector<std::unique_ptr<CXPLAction>> m_pActions;
  CXPLResource* m_pResource = nullptr;  // borrowed: the one UpdateData last resolved against
};

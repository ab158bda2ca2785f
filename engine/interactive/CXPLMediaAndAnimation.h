// Functions, audio and video units as parsed (scripts: CXPLScript.h), and the animations of a
// page: their operations and the time line that applies them.
#pragma once
#include "engine/interactive/CXPLScript.h"
#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKColor.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>
#include <vector>

class CXPLAnimTimeNode;
class CXPLFuncArg;
class CXPLGraphicRef;
class CXPLGraphicRefList;
class CXPLParserLogger;
class ICPKOutputSystem;
class IXEKCBFileOP;
struct __DKFILEINFO;
struct __XEK_VIDEOBORDER;
struct XPLFunctionCode;
struct __DK_ANIMRENDERINFO;

/// A document function of the expression language (CXPLFuncExp.h), run over lanes by
/// shadings and composite units and called by name from other functions.
class CXPLFunction : public CXPLBaseUnit {
 public:
  CXPLFunction();
  ~CXPLFunction() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_FUNCTION; }
  void* QueryInterface(XEK_IID id) override;
  /// Builds the expressions; the outcome becomes the status (logged as a warning when not 0)
  /// and the parser is answered 0 so the function stays.
  long PostParse(CXPLBaseUnitCollection* collection);

  /// A set of `lanes` lanes; null for 0, above kMaxLanes or without memory.
  CXPLFuncArg* CreateFuncArg(unsigned lanes) const;
  static void ReleaseFuncArg(CXPLFuncArg* arg);
  /// Runs every expression in order: 0, the status of a refused function, 5 without a set,
  /// or the first failing operation's code (lanes written before it stay written).
  long Run(CXPLFuncArg* arg) const;
  unsigned GetArgCount() const;
  const wchar_t* GetName() const { return m_strName.GetBufferOrNull(); }
  /// XPLR_FUNC_NOTPARSED before the post-parse, 0 when usable.
  long GetStatus() const { return m_nStatus; }
  const XPLFunctionCode* GetCode() const { return m_pCode.get(); }
  /// 0, or the code of a name that is empty, starts with a digit, holds a character
  /// other than ASCII letters, digits and '_', or is a built-in's in any letter case.
  static long CheckFuncName(const wchar_t* name);
  static constexpr unsigned kMaxLanes = 1u << 20;  // 8 MB a value

  CUnicodeString m_strName;
  std::unique_ptr<DK_ARRAY> m_pDomain;     // "InOutArgs"
  std::unique_ptr<DK_ARRAY> m_pLocalVars;  // "LocalVars"
  std::vector<std::unique_ptr<DK_ARRAY>> m_pRanges;  // "Expression"s

 private:
  long Build(CXPLBaseUnitCollection* collection);

  long m_nStatus;
  std::unique_ptr<XPLFunctionCode> m_pCode;
};

/// An audio unit as the reader kit plays it.
class IXEKAudio {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKAudio() = default;
  virtual const wchar_t* GetType() const = 0;
  virtual const wchar_t* GetTitle() const = 0;
  virtual DK_AUDIOICON_TYPE GetIconType() const = 0;
  /// The face picture's bytes as GetFile reads the sound's: XPLR_AUDIO_NOFACE without one,
  /// XPLR_AUDIO_FACEDATA when it does not read.
  virtual long GetCustomFace(__DKFILEINFO& info) const = 0;
  virtual double GetUnitWidth() const = 0;
  virtual double GetUnitHeight() const = 0;
  /// The sound's bytes (new[], given back through FreeFileData) with its extension: the data
  /// a change set since the last save, else the package part; the read's code otherwise.
  virtual long GetFile(__DKFILEINFO& info) const = 0;
  /// A read-only stream over the same data, given back through FreeFileData.
  virtual long GetFile(IXEKCBFileOP*& op) const = 0;
  /// Empties the record; harmless on an empty one.
  virtual long FreeFileData(__DKFILEINFO& info) const = 0;
  virtual long FreeFileData(IXEKCBFileOP* op) const = 0;
};

/// A video unit as the reader kit plays it; the files as IXEKAudio's.
class IXEKVideo {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKVideo() = default;
  virtual const wchar_t* GetType() const = 0;
  virtual const wchar_t* GetTitle() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual double GetUnitWidth() const = 0;
  virtual double GetUnitHeight() const = 0;
  virtual int GetRotate() const = 0;
  /// The file's extension, cut to capacity with its NUL; XPLR_VIDEO_NOEXTBUF without a buffer.
  virtual long GetFileExt(wchar_t* buf, size_t capacity) const = 0;
  virtual long GetFile(__DKFILEINFO& info) const = 0;
  virtual long GetFile(IXEKCBFileOP*& op) const = 0;
  virtual long FreeFileData(__DKFILEINFO& info) const = 0;
  virtual long FreeFileData(IXEKCBFileOP* op) const = 0;
  /// XEK_VIDEOPOSTER_*.
  virtual int GetPosterType() const = 0;
  /// The poster image unit (borrowed) when the poster type is XEK_VIDEOPOSTER_IMAGE; else
  /// null.
  virtual CXPLGraphicUnit* GetPosterImage() const = 0;
  /// 1 without a border (out untouched); else 0 with out filled.
  virtual long GetBorder(__XEK_VIDEOBORDER& out) const = 0;
};

/// What audio and video units share: the media file and its type.
class CXPLMedia : public CXPLGraphicUnit {
 public:
  /// The unit becomes the parent of its File: 0, or the File's code.
  long SetParent(CXPLObject* parent) override;
  /// Requires the media file (1241, logged); then registers the unit.
  long PostParse(CXPLBaseUnitCollection* collection);

  const wchar_t* GetType() const { return m_strMimeType.GetBuffer(); }
  const wchar_t* GetTitle() const { return m_strTitle.GetBuffer(); }
  /// Copies the extension of File's location into buf (at most capacity characters with the
  /// terminating zero; a longer one is cut). Only 1 to 8 ASCII letters and digits pass: any
  /// other extension copies as empty, since callers name cached files with it.
  /// 0, or nullCode for a null buffer or no capacity.
  long CopyFileExt(wchar_t* buf, size_t capacity, long nullCode) const;
  /// Makes path (a local file) the data File stores at the next save. When File has no
  /// location yet, one is made beside the resource part: "Media_<id>[.<ext>]". 0;
  /// XPLR_MEDIA_EMPTYPATH for an empty path; DKR_OUTOFMEMORY when File has no editor.
  long SetFileData(const CUnicodeString& path);
  /// Hands path to the editor of file as its pending data: 0 or the editor's code. The
  /// editors sit beside this area, so they install it at start; without it SetFileData
  /// answers DKR_OUTOFMEMORY.
  typedef long (*FileDataProc)(CXPLContainerFile& file, const CUnicodeString& path);
  static void SetFileDataProc(FileDataProc proc);
  /// The local file waiting to replace File's data; empty when none.
  CUnicodeString GetTempFilePath() const;
  /// A file of the unit in memory: the data a change set since the last save, else the
  /// package part; the read's code (DKR_FAILED without a location or context).
  static long ReadFile(const CXPLContainerFile& file, __DKFILEINFO& info);
  /// A read-only stream over the same data, the file's until given back (FreeDataStream).
  static long OpenFile(const CXPLContainerFile& file, IXEKCBFileOP*& op);
  static long FreeFile(__DKFILEINFO& info);

  CXPLContainerFile m_file;
  CUnicodeString m_strMimeType;  // "Type"
  CUnicodeString m_strTitle;
  CUnicodeString m_strResBaseLoc;  // folder new media files go to; set with the resource

 private:
  CUnicodeString m_strTempPath;  // the last path SetFileData handed File's editor

 protected:
  /// Parents File (and face, when given) and makes their locations absolute against the
  /// resource's base folder; false without a collection or resource.
  bool BindFiles(CXPLBaseUnitCollection* collection, CXPLContainerFile* face);
};

/// An audio unit.
class CXPLAudio : public CXPLMedia, public IXEKAudio {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_AUDIO; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// IXEKAudio for its read id.
  void* QueryInterface(XEK_IID id) override;
  /// Also parents CustomFace; a failure of File gives XPLR_AUDIO_FILEPARENT, of the face
  /// XPLR_AUDIO_FACEPARENT.
  long SetParent(CXPLObject* parent) override;
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) const override;
  /// The unit's box (0, 0, UnitWidth, UnitHeight); 1.
  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  void DoDraw(ICPKOutputSystem*, const __DK_MATRIX&, CXPLDrawParam*) override {}
  /// Repairs sizes not above 0 (1240, logged), makes File absolute and requires it (1241).
  long PostParse(CXPLBaseUnitCollection* collection);

  const wchar_t* GetType() const override { return CXPLMedia::GetType(); }
  const wchar_t* GetTitle() const override { return CXPLMedia::GetTitle(); }
  DK_AUDIOICON_TYPE GetIconType() const override { return m_nIcon; }
  long GetCustomFace(__DKFILEINFO& info) const override;
  double GetUnitWidth() const override { return m_dWidth; }
  double GetUnitHeight() const override { return m_dHeight; }
  long GetFile(__DKFILEINFO& info) const override { return ReadFile(m_file, info); }
  long GetFile(IXEKCBFileOP*& op) const override { return OpenFile(m_file, op); }
  long FreeFileData(__DKFILEINFO& info) const override { return FreeFile(info); }
  long FreeFileData(IXEKCBFileOP* op) const override;
  long GetFileExt(wchar_t* buf, size_t capacity) const {
    return CopyFileExt(buf, capacity, XPLR_AUDIO_NOEXTBUF);
  }

  double m_dWidth = 1.0;
  double m_dHeight = 1.0;
  DK_AUDIOICON_TYPE m_nIcon = 1;  // 1 speaker, 2 song
  std::unique_ptr<CXPLContainerFile> m_pCustomFace;
};

/// The border drawn around a video.
struct __XPL_VIDEO_BORDER {
  long m_nColorSpace = 0;                   // "BCS"
  std::unique_ptr<__DK_COLORDATA> m_pColor;  // "BC"; freed once read into m_color
  std::unique_ptr<CUnicodeString> m_pStyle;  // "BS"; freed once read into the values
  double m_dValues[3] = {0, 0, 0};
  __XPL_DASH m_dash;
  __DK_COLOR m_color;
};

/// The picture a video shows before it plays.
struct __XPL_VIDEO_POSTER {
  bool m_bLocal = false;
  long m_nImage = 0;
  CXPLGraphicUnit* m_pImage = nullptr;  // borrowed from the resource; found after parsing
};

/// A video's border as handed out; the dash lengths stay the unit's.
struct __XEK_VIDEOBORDER {
  double m_dValues[3] = {0, 0, 0};
  const double* m_pDash = nullptr;
  int m_nDashCount = 0;
  __DK_ARGBCOLOR m_color;
};

enum : int {
  XEK_VIDEOPOSTER_NONE = 0,
  XEK_VIDEOPOSTER_LOCAL = 1,
  XEK_VIDEOPOSTER_IMAGE = 2,
};

/// A video unit.
class CXPLVideo : public CXPLMedia, public IXEKVideo {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_VIDEO; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// IXEKVideo for its read id.
  void* QueryInterface(XEK_IID id) override;
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) const override;
  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  void DoDraw(ICPKOutputSystem*, const __DK_MATRIX&, CXPLDrawParam*) override {}
  /// Repairs sizes (1102, 1103), requires File (1104), finds the poster image (1101) and
  /// reads the border's style (1100) and colour; each logged with the unit's id.
  long PostParse(CXPLBaseUnitCollection* collection);

  const wchar_t* GetType() const override { return CXPLMedia::GetType(); }
  const wchar_t* GetTitle() const override { return CXPLMedia::GetTitle(); }
  int GetWidth() const override { return m_nPixelWidth; }
  int GetHeight() const override { return m_nPixelHeight; }
  double GetUnitWidth() const override { return m_dWidth; }
  double GetUnitHeight() const override { return m_dHeight; }
  int GetRotate() const override { return m_nRotate; }
  long GetFileExt(wchar_t* buf, size_t capacity) const override {
    return CopyFileExt(buf, capacity, XPLR_VIDEO_NOEXTBUF);
  }
  long GetFile(__DKFILEINFO& info) const override { return ReadFile(m_file, info); }
  long GetFile(IXEKCBFileOP*& op) const override { return OpenFile(m_file, op); }
  long FreeFileData(__DKFILEINFO& info) const override { return FreeFile(info); }
  long FreeFileData(IXEKCBFileOP* op) const override;
  int GetPosterType() const override;
  CXPLGraphicUnit* GetPosterImage() const override;
  long GetBorder(__XEK_VIDEOBORDER& out) const override;

  double m_dWidth = 1.0;   // "UnitWidth"
  double m_dHeight = 1.0;  // "UnitHeight"
  int m_nPixelWidth = 0;   // "Width"
  int m_nPixelHeight = 0;  // "Height"
  int m_nRotate = 0;
  int m_nControls = 0;
  std::unique_ptr<__XPL_VIDEO_BORDER> m_pBorder;
  std::unique_ptr<__XPL_VIDEO_POSTER> m_pPoster;
};

// What GetAnimOpType answers.
enum : int {
  XPL_ANIMOP_SIMPLE = 0,
  XPL_ANIMOP_SET = 1,
  XPL_ANIMOP_MOTION = 2,
  XPL_ANIMOP_COLOR = 3,
};

/// What a reader sees of any animation operation. The value texts are null when empty.
class IXEKBaseAnimationOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKBaseAnimationOp() = default;
  /// XPL_ANIMOP_*.
  virtual int GetAnimOpType() const = 0;
  virtual const wchar_t* GetFrom() const = 0;
  virtual const wchar_t* GetTo() const = 0;
  virtual const wchar_t* GetBy() const = 0;
  virtual DK_CLOCKTIME GetBegin() const = 0;
  virtual DK_CLOCKTIME GetEnd() const = 0;
  virtual DK_CLOCKTIME GetDuration() const = 0;
  virtual DK_REPEATCOUNT GetRepeatCount() const = 0;
  virtual DK_CLOCKTIME GetRepeatDuration() const = 0;
  virtual DK_ANIMFILL_TYPE GetFill() const = 0;
  virtual DK_ANIMADDITIVE_TYPE GetAdditive() const = 0;
  virtual DK_ANIMACCUM_TYPE GetAccumulate() const = 0;
};

/// The attribute an operation of one attribute animates: its code (0 when the text names
/// none of the kind's codes) and the text itself (null when empty). The simple, set and
/// colour operations each answer one of these under their own read id.
class IXEKSimpleAnimationOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKSimpleAnimationOp() = default;
  virtual int GetAttrName() const = 0;
  virtual const wchar_t* GetRawAttrName() const = 0;
};

class IXEKSetAnimationOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKSetAnimationOp() = default;
  virtual int GetAttrName() const = 0;
  virtual const wchar_t* GetRawAttrName() const = 0;
};

class IXEKMotionAnimationOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKMotionAnimationOp() = default;
  /// Null when empty.
  virtual const wchar_t* GetPath() const = 0;
  virtual DK_MOTIONANIMROTATE_TYPE GetRotateType() const = 0;
  /// Degrees, as stored.
  virtual double GetRotateAngle() const = 0;
};

class IXEKColorAnimationOp {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKColorAnimationOp() = default;
  virtual int GetAttrName() const = 0;
  virtual const wchar_t* GetRawAttrName() const = 0;
};

/// What every animation operation has: timing, repetition and values. Only its kinds are
/// made (the parser knows no plain operation).
class CXPLBaseAnimationOp : public CXPLObject, public IXEKBaseAnimationOp {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_BASEANIMATIONOP; }
  XPL_ANSWER_READ_INTERFACE(CXPLObject, IXEKBaseAnimationOp, XEK_IID_IXEKBaseAnimationOp,
                            XEK_IID_IXEKBaseAnimationOpEditor)

  int GetAnimOpType() const override = 0;
  const wchar_t* GetFrom() const override { return TextOrNull(m_strFrom); }
  const wchar_t* GetTo() const override { return TextOrNull(m_strTo); }
  const wchar_t* GetBy() const override { return TextOrNull(m_strBy); }
  DK_CLOCKTIME GetBegin() const override { return m_begin; }
  DK_CLOCKTIME GetEnd() const override { return m_end; }
  DK_CLOCKTIME GetDuration() const override { return m_duration; }
  DK_REPEATCOUNT GetRepeatCount() const override { return m_repeatCount; }
  DK_CLOCKTIME GetRepeatDuration() const override { return m_repeatDuration; }
  DK_ANIMFILL_TYPE GetFill() const override { return m_nFill; }
  DK_ANIMADDITIVE_TYPE GetAdditive() const override { return m_nAdditive; }
  DK_ANIMACCUM_TYPE GetAccumulate() const override { return m_nAccumulate; }

  DK_CLOCKTIME m_begin;
  DK_CLOCKTIME m_end;
  DK_CLOCKTIME m_duration;
  DK_CLOCKTIME m_repeatDuration;
  DK_REPEATCOUNT m_repeatCount;
  DK_ANIMACCUM_TYPE m_nAccumulate = 0;
  DK_ANIMADDITIVE_TYPE m_nAdditive = 0;
  DK_ANIMFILL_TYPE m_nFill = 0;
  CUnicodeString m_strFrom;
  CUnicodeString m_strTo;
  CUnicodeString m_strBy;

 protected:
  static const wchar_t* TextOrNull(const CUnicodeString& s) {
    return s.IsEmpty() ? nullptr : s.GetBuffer();
  }
};

/// An operation that animates one attribute.
class CXPLAttrAnimationOp : public CXPLBaseAnimationOp {
 public:
  const wchar_t* GetRawAttrName() const { return TextOrNull(m_strAttrName); }
  /// The attribute's code: the lowest code of the kind's range whose name equals the text
  /// exactly (simple 1 to 28, colour 29 to 39, set 1 to 53); 0 when none does.
  int GetAttrName() const;

  CUnicodeString m_strAttrName;
};

// The kind's read interface over the shared attribute name.
#define XPL_ATTR_ANIMOP_READ                                                         \
  int GetAttrName() const override { return CXPLAttrAnimationOp::GetAttrName(); }    \
  const wchar_t* GetRawAttrName() const override {                                   \
    return CXPLAttrAnimationOp::GetRawAttrName();                                    \
  }

/// Animates an attribute between values.
class CXPLSimpleAnimationOp : public CXPLAttrAnimationOp, public IXEKSimpleAnimationOp {
 public:
  XPL_ANSWER_READ_INTERFACE(CXPLAttrAnimationOp, IXEKSimpleAnimationOp,
                            XEK_IID_IXEKSimpleAnimationOp, XEK_IID_IXEKSimpleAnimationOpEditor)
  int GetAnimOpType() const override { return XPL_ANIMOP_SIMPLE; }
  XPL_ATTR_ANIMOP_READ
};

/// Sets an attribute for a time.
class CXPLSetAnimationOp : public CXPLAttrAnimationOp, public IXEKSetAnimationOp {
 public:
  XPL_ANSWER_READ_INTERFACE(CXPLAttrAnimationOp, IXEKSetAnimationOp, XEK_IID_IXEKSetAnimationOp,
                            XEK_IID_IXEKSetAnimationOpEditor)
  int GetAnimOpType() const override { return XPL_ANIMOP_SET; }
  XPL_ATTR_ANIMOP_READ
};

/// Animates a colour.
class CXPLColorAnimationOp : public CXPLAttrAnimationOp, public IXEKColorAnimationOp {
 public:
  XPL_ANSWER_READ_INTERFACE(CXPLAttrAnimationOp, IXEKColorAnimationOp,
                            XEK_IID_IXEKColorAnimationOp, XEK_IID_IXEKColorAnimationOpEditor)
  int GetAnimOpType() const override { return XPL_ANIMOP_COLOR; }
  XPL_ATTR_ANIMOP_READ
};

#undef XPL_ATTR_ANIMOP_READ

/// Moves a unit along a path.
class CXPLMotionAnimationOp : public CXPLBaseAnimationOp, public IXEKMotionAnimationOp {
 public:
  XPL_ANSWER_READ_INTERFACE(CXPLBaseAnimationOp, IXEKMotionAnimationOp,
                            XEK_IID_IXEKMotionAnimationOp, XEK_IID_IXEKMotionAnimationOpEditor)
  int GetAnimOpType() const override { return XPL_ANIMOP_MOTION; }
  const wchar_t* GetPath() const override { return TextOrNull(m_strPath); }
  DK_MOTIONANIMROTATE_TYPE GetRotateType() const override { return m_nRotate; }
  double GetRotateAngle() const override { return m_dOrigin; }

  CUnicodeString m_strPath;
  double m_dOrigin = 0;                  // "RotateAngle", degrees
  DK_MOTIONANIMROTATE_TYPE m_nRotate = 3;  // fixed angle unless the file says otherwise
};

/// What a reader sees of an animation: the references it animates, its trigger and its
/// operations (each answered as its IXEKBaseAnimationOp).
class IXEKAnimation {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKAnimation() = default;
  /// 0 without an id list.
  virtual unsigned GetRefIDCount() const = 0;
  /// 0 past the end.
  virtual long GetRefIDByIndex(unsigned index) const = 0;
  virtual DK_ANIMTRIGGER_TYPE GetTrigger() const = 0;
  virtual unsigned GetAnimationOpCount() const = 0;
  /// Null past the end or for an empty entry.
  virtual IXEKBaseAnimationOp* GetAnimationOpByIndex(unsigned index) const = 0;
};

/// One animation of a page: what triggers it, the units it moves and its operations.
class CXPLAnimation : public CXPLObject, public IXEKAnimation {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_ANIMATION; }
  XPL_ANSWER_READ_INTERFACE(CXPLObject, IXEKAnimation, XEK_IID_IXEKAnimation,
                            XEK_IID_IXEKAnimationEditor)

  unsigned GetRefIDCount() const override {
    return m_pRefIDs ? static_cast<unsigned>(m_pRefIDs->size()) : 0;
  }
  long GetRefIDByIndex(unsigned i) const override {
    return i < GetRefIDCount() ? (*m_pRefIDs)[i] : 0;
  }
  DK_ANIMTRIGGER_TYPE GetTrigger() const override { return m_nTrigger; }
  unsigned GetAnimationOpCount() const override { return static_cast<unsigned>(m_pOps.size()); }
  /// The operation object; null past the end.
  CXPLBaseAnimationOp* GetAnimationOpByIndex(unsigned i) const override {
    return i < GetAnimationOpCount() ? m_pOps[i].get() : nullptr;
  }

  DK_ANIMTRIGGER_TYPE m_nTrigger = 0;
  std::unique_ptr<std::vector<long>> m_pRefIDs;              // "RefIDList"
  std::vector<std::unique_ptr<CXPLBaseAnimationOp>> m_pOps;  // document order
};

/// One segment of a time line as clients see it.
struct __XEK_TIMELINESEGINFO {
  int32_t startsOnClick = 0;  // 1 when a click starts it
  double end = 0;             // milliseconds on the segment's own clock
  bool endIndefinite = false;
};

/// What a client learns of a page's time line: its animations, its segments and how long
/// they run. The range queries build the time nodes first.
class IXEKTimeLine {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKTimeLine() = default;
  virtual unsigned GetAnimationCount() const = 0;
  /// Null past the end or for an empty entry.
  virtual IXEKAnimation* GetAnimationByIndex(unsigned index) const = 0;
  virtual unsigned GetSegmentCount() = 0;
  /// 0 with the segment, 5 past the end.
  virtual long GetSegmentInfo(unsigned index, __XEK_TIMELINESEGINFO& info) = 0;
  /// From the first operation of the first animation to the last one of the last animation:
  /// 0, or DKR_FAILED when either has no node.
  virtual long GetTimeRange(__DK_ANIMRENDERINFO& from, __DK_ANIMRENDERINFO& to) = 0;
  /// The same over one animation of this time line; DKR_INVALIDARG for null.
  virtual long GetAnimationTimeRange(IXEKAnimation* animation, __DK_ANIMRENDERINFO& from,
                                     __DK_ANIMRENDERINFO& to) = 0;
};

/// The animations of a page, turned into time nodes grouped in segments. A segment has a
/// clock of its own starting at 0; the first starts by itself unless its first animation
/// waits for a click, every further one starts on a click. The time line keeps no clock: the
/// page's renderer sets a time, draws the animated references and restores them.
///
/// Nodes are built on first use and rebuilt after an edit (SetDirty). Between SetCurrentTime
/// and Restore the animated attributes hold their values for that time. Used by the thread
/// that renders the page, never by two at once.
class CXPLTimeLine : public CXPLBaseUnit, public IXEKTimeLine {
 public:
  struct SegInfo {
    int32_t startsOnClick = 0;
    double end = 0;
    bool endIndefinite = false;
  };

  CXPLTimeLine();
  ~CXPLTimeLine() override;
  CXPLTimeLine(const CXPLTimeLine&) = delete;
  CXPLTimeLine& operator=(const CXPLTimeLine&) = delete;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_TIMELINE; }
  XPL_ANSWER_READ_INTERFACE(CXPLBaseUnit, IXEKTimeLine, XEK_IID_IXEKTimeLine,
                            XEK_IID_IXEKTimeLineEditor)

  unsigned GetAnimationCount() const override {
    return static_cast<unsigned>(m_pAnimations.size());
  }
  /// The animation object; null past the end.
  CXPLAnimation* GetAnimationByIndex(unsigned i) const override {
    return i < GetAnimationCount() ? m_pAnimations[i].get() : nullptr;
  }
  unsigned GetSegmentCount() override;
  long GetSegmentInfo(unsigned index, __XEK_TIMELINESEGINFO& info) override;
  long GetTimeRange(__DK_ANIMRENDERINFO& from, __DK_ANIMRENDERINFO& to) override;
  /// An animation that is not one of this time line's ranges nothing (DKR_FAILED, its
  /// operations have no node here).
  long GetAnimationTimeRange(IXEKAnimation* animation, __DK_ANIMRENDERINFO& from,
                             __DK_ANIMRENDERINFO& to) override;
  /// Where the first operation's first node begins and where the nodes up to the last
  /// operation's first node end (segment and time; the mode is left as found): 0, or DKR_FAILED
  /// for a null operation or one without nodes. Uses the nodes as built (no Init).
  long GetAnimationOpTimeRange(const CXPLBaseAnimationOp* first, const CXPLBaseAnimationOp* last,
                               __DK_ANIMRENDERINFO& from, __DK_ANIMRENDERINFO& to) const;

  /// Rebuilds segments and nodes when dirty; marks the animated references.
  void Init();
  /// Applies every node active at the time of the segment: 0, 5 for a segment past the end,
  /// 1 while the previous time is not restored (nothing applied).
  long SetCurrentTime(unsigned segment, const DK_CLOCKTIME& time);
  /// Writes back what the last SetCurrentTime changed, last node first.
  void Restore();
  /// Draws the animated references in their current state, leaving out the hidden ones.
  void Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, const CXPLGraphicRefList* hidden);

  /// Whoever changes the animations or anything below them marks the time line for a rebuild.
  void SetDirty() { m_bDirty = true; }
  bool IsDirty() const { return m_bDirty; }
  const std::vector<CXPLGraphicRef*>& GetAnimatedRefs() const { return m_animated; }

  std::vector<std::unique_ptr<CXPLAnimation>> m_pAnimations;

 private:
  void Clear();
  void CollectTimeNodes();

  std::vector<SegInfo> m_segments;
  std::vector<CXPLGraphicRef*> m_animated;  // borrowed from the page's content
  std::vector<std::unique_ptr<CXPLAnimTimeNode>> m_nodes;  // in creation order
  std::vector<CXPLAnimTimeNode*> m_active;  // applied by the last SetCurrentTime, in order
  bool m_bDirty = true;
};

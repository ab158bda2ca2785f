// Scripts, functions, audio and video units as parsed, and the animations of a page: their
// operations and the time line that applies them.
#pragma once
#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>
#include <vector>

class CXPLAnimTimeNode;
class CXPLGraphicRef;
class CXPLGraphicRefList;
class CXPLParserLogger;
class ICPKOutputSystem;
struct __DK_ANIMRENDERINFO;

/// A script another one includes.
struct __XEK_SCRIPTINCLUDE {
  long m_nScriptID = 0;
};

/// A script unit: its language, code and the scripts it includes.
class CXPLScript : public CXPLBaseUnit {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_SCRIPT; }
  void* QueryInterface(XEK_IID id) override;
  long PostParse(CXPLBaseUnitCollection* collection);

  XEK_SCRIPTLANGUAGE_TYPE m_nLanguage = 0;
  CUnicodeString m_strCode;
  std::vector<__XEK_SCRIPTINCLUDE> m_pIncludes;
};

/// A function unit shadings and scripts refer to by name or id.
class CXPLFunction : public CXPLBaseUnit {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_FUNCTION; }
  void* QueryInterface(XEK_IID id) override;
  long PostParse(CXPLBaseUnitCollection* collection);

  CUnicodeString m_strName;
  std::unique_ptr<DK_ARRAY> m_pDomain;
  std::unique_ptr<DK_ARRAY> m_pLocalVars;  // "LocalVars"
  std::vector<std::unique_ptr<DK_ARRAY>> m_pRanges;
};

/// What audio and video units share: the media file and its type.
class CXPLMedia : public CXPLGraphicUnit {
 public:
  /// Requires the media file (1241, logged); then registers the unit.
  long PostParse(CXPLBaseUnitCollection* collection);

  CXPLContainerFile m_file;
  CUnicodeString m_strMimeType;  // "Type"
  CUnicodeString m_strTitle;
};

/// An audio unit.
class CXPLAudio : public CXPLMedia {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_AUDIO; }
  XPL_ANSWER_INTERFACES(CXPLMedia, XEK_IID_IXEKAudio, XEK_IID_IXEKAudioEditor)

  double m_dWidth = 0;
  double m_dHeight = 0;
  DK_AUDIOICON_TYPE m_nIcon = 0;
  std::unique_ptr<CXPLContainerFile> m_pCustomFace;
};

/// The border drawn around a video.
struct __XPL_VIDEO_BORDER {
  long m_nColorSpace = 0;                   // "BCS"
  std::unique_ptr<__DK_COLORDATA> m_pColor;  // "BC"
  std::unique_ptr<CUnicodeString> m_pStyle;  // "BS"
};

/// The picture a video shows before it plays.
struct __XPL_VIDEO_POSTER {
  bool m_bLocal = false;
  long m_nImage = 0;
};

/// A video unit.
class CXPLVideo : public CXPLMedia {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_VIDEO; }
  XPL_ANSWER_INTERFACES(CXPLMedia, XEK_IID_IXEKVideo, XEK_IID_IXEKVideoEditor)

  double m_dWidth = 0;   // "UnitWidth"
  double m_dHeight = 0;  // "UnitHeight"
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

/// What every animation operation has: timing, repetition and values.
class CXPLBaseAnimationOp : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_BASEANIMATIONOP; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKBaseAnimationOp, XEK_IID_IXEKBaseAnimationOpEditor)

  /// XPL_ANIMOP_*; a plain operation has no kind (-1) and animates nothing.
  virtual int GetAnimOpType() const { return -1; }
  /// The value texts, null when empty.
  const wchar_t* GetFrom() const { return TextOrNull(m_strFrom); }
  const wchar_t* GetTo() const { return TextOrNull(m_strTo); }
  const wchar_t* GetBy() const { return TextOrNull(m_strBy); }
  DK_CLOCKTIME GetBegin() const { return m_begin; }
  DK_CLOCKTIME GetEnd() const { return m_end; }
  DK_CLOCKTIME GetDuration() const { return m_duration; }
  DK_REPEATCOUNT GetRepeatCount() const { return m_repeatCount; }
  DK_CLOCKTIME GetRepeatDuration() const { return m_repeatDuration; }
  DK_ANIMFILL_TYPE GetFill() const { return m_nFill; }
  DK_ANIMADDITIVE_TYPE GetAdditive() const { return m_nAdditive; }
  DK_ANIMACCUM_TYPE GetAccumulate() const { return m_nAccumulate; }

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

/// Animates an attribute between values.
class CXPLSimpleAnimationOp : public CXPLAttrAnimationOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLAttrAnimationOp, XEK_IID_IXEKSimpleAnimationOp,
                        XEK_IID_IXEKSimpleAnimationOpEditor)
  int GetAnimOpType() const override { return XPL_ANIMOP_SIMPLE; }
};

/// Sets an attribute for a time.
class CXPLSetAnimationOp : public CXPLAttrAnimationOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLAttrAnimationOp, XEK_IID_IXEKSetAnimationOp,
                        XEK_IID_IXEKSetAnimationOpEditor)
  int GetAnimOpType() const override { return XPL_ANIMOP_SET; }
};

/// Animates a colour.
class CXPLColorAnimationOp : public CXPLAttrAnimationOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLAttrAnimationOp, XEK_IID_IXEKColorAnimationOp,
                        XEK_IID_IXEKColorAnimationOpEditor)
  int GetAnimOpType() const override { return XPL_ANIMOP_COLOR; }
};

/// Moves a unit along a path.
class CXPLMotionAnimationOp : public CXPLBaseAnimationOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLBaseAnimationOp, XEK_IID_IXEKMotionAnimationOp,
                        XEK_IID_IXEKMotionAnimationOpEditor)
  int GetAnimOpType() const override { return XPL_ANIMOP_MOTION; }
  const wchar_t* GetPath() const { return TextOrNull(m_strPath); }
  DK_MOTIONANIMROTATE_TYPE GetRotateType() const { return m_nRotate; }
  /// Degrees, as written.
  double GetRotateAngle() const { return m_dOrigin; }

  CUnicodeString m_strPath;
  double m_dOrigin = 0;                  // "RotateAngle", degrees
  DK_MOTIONANIMROTATE_TYPE m_nRotate = 3;  // fixed angle unless the file says otherwise
};

/// One animation of a page: what triggers it, the units it moves and its operations.
class CXPLAnimation : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_ANIMATION; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKAnimation, XEK_IID_IXEKAnimationEditor)

  unsigned GetRefIDCount() const {
    return m_pRefIDs ? static_cast<unsigned>(m_pRefIDs->size()) : 0;
  }
  /// 0 past the end.
  long GetRefIDByIndex(unsigned i) const { return i < GetRefIDCount() ? (*m_pRefIDs)[i] : 0; }
  DK_ANIMTRIGGER_TYPE GetTrigger() const { return m_nTrigger; }
  unsigned GetAnimationOpCount() const { return static_cast<unsigned>(m_pOps.size()); }
  /// Null past the end.
  CXPLBaseAnimationOp* GetAnimationOpByIndex(unsigned i) const {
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

/// The animations of a page, turned into time nodes grouped in segments. A segment has a
/// clock of its own starting at 0; the first starts by itself unless its first animation
/// waits for a click, every further one starts on a click. The time line keeps no clock: the
/// page's renderer sets a time, draws the animated references and restores them.
///
/// Nodes are built on first use and rebuilt after an edit (SetDirty). Between SetCurrentTime
/// and Restore the animated attributes hold their values for that time. Used by the thread
/// that renders the page, never by two at once.
class CXPLTimeLine : public CXPLBaseUnit {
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
  XPL_ANSWER_INTERFACES(CXPLBaseUnit, XEK_IID_IXEKTimeLine, XEK_IID_IXEKTimeLineEditor)

  unsigned GetAnimationCount() const { return static_cast<unsigned>(m_pAnimations.size()); }
  /// Null past the end.
  CXPLAnimation* GetAnimationByIndex(unsigned i) const {
    return i < GetAnimationCount() ? m_pAnimations[i].get() : nullptr;
  }
  unsigned GetSegmentCount();
  /// 0 with the segment, 5 past the end.
  long GetSegmentInfo(unsigned index, __XEK_TIMELINESEGINFO& info);
  /// From the first operation of the first animation to the last one of the last animation:
  /// 0, or DKR_FAILED when either has no node.
  long GetTimeRange(__DK_ANIMRENDERINFO& from, __DK_ANIMRENDERINFO& to);
  /// The same over one animation; DKR_INVALIDARG for null.
  long GetAnimationTimeRange(const CXPLAnimation* animation, __DK_ANIMRENDERINFO& from,
                             __DK_ANIMRENDERINFO& to);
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

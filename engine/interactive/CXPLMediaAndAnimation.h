// Scripts, functions, audio and video units, and the animations of a page (its time line), as
// parsed.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLModelTypes.h"

#include <vector>

// PostParse results, logged with the unit's id.
enum : long {
  XPLR_MEDIA_NOFILE = 1241,
};

/// A script another one includes.
struct __XEK_SCRIPTINCLUDE {
  long m_nScriptID = 0;
};

/// A script unit: its language, code and the scripts it includes.
class CXPLScript : public CXPLBaseUnit {
 public:
  CXPLScript() = default;
  ~CXPLScript() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_SCRIPT; }
  void* QueryInterface(XEK_IID id) override;
  long PostParse(CXPLBaseUnitCollection* collection);

  XEK_SCRIPTLANGUAGE_TYPE m_nLanguage = 0;
  CUnicodeString m_strCode;
  std::vector<__XEK_SCRIPTINCLUDE>* m_pIncludes = nullptr;  // owned copies
};

/// A function unit shadings and scripts refer to by name or id.
class CXPLFunction : public CXPLBaseUnit {
 public:
  CXPLFunction() = default;
  ~CXPLFunction() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_FUNCTION; }
  void* QueryInterface(XEK_IID id) override;
  long PostParse(CXPLBaseUnitCollection* collection);

  CUnicodeString m_strName;
  DK_ARRAY* m_pDomain = nullptr;                // owned
  DK_ARRAY* m_pLocalVars = nullptr;             // owned; "LocalVars"
  std::vector<DK_ARRAY*>* m_pRanges = nullptr;  // owned with its items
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
  CXPLAudio() = default;
  ~CXPLAudio() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_AUDIO; }
  XPL_ANSWER_INTERFACES(CXPLMedia, XEK_IID_IXEKAudio, XEK_IID_IXEKAudioEditor)

  double m_dWidth = 0;
  double m_dHeight = 0;
  DK_AUDIOICON_TYPE m_nIcon = 0;
  CXPLContainerFile* m_pCustomFace = nullptr;  // owned
};

/// The border drawn around a video.
struct __XPL_VIDEO_BORDER {
  __XPL_VIDEO_BORDER() = default;
  ~__XPL_VIDEO_BORDER();
  __XPL_VIDEO_BORDER(const __XPL_VIDEO_BORDER&) = delete;
  __XPL_VIDEO_BORDER& operator=(const __XPL_VIDEO_BORDER&) = delete;

  long m_nColorSpace = 0;             // "BCS"
  __DK_COLORDATA* m_pColor = nullptr;  // owned; "BC"
  CUnicodeString* m_pStyle = nullptr;  // owned; "BS"
};

/// The picture a video shows before it plays.
struct __XPL_VIDEO_POSTER {
  bool m_bLocal = false;
  long m_nImage = 0;
};

/// A video unit.
class CXPLVideo : public CXPLMedia {
 public:
  CXPLVideo() = default;
  ~CXPLVideo() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_VIDEO; }
  XPL_ANSWER_INTERFACES(CXPLMedia, XEK_IID_IXEKVideo, XEK_IID_IXEKVideoEditor)

  double m_dWidth = 0;   // "UnitWidth"
  double m_dHeight = 0;  // "UnitHeight"
  int m_nPixelWidth = 0;   // "Width"
  int m_nPixelHeight = 0;  // "Height"
  int m_nRotate = 0;
  int m_nControls = 0;
  __XPL_VIDEO_BORDER* m_pBorder = nullptr;  // owned
  __XPL_VIDEO_POSTER* m_pPoster = nullptr;  // owned
};

/// What every animation operation has: timing, repetition and values.
class CXPLBaseAnimationOp : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_BASEANIMATIONOP; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKBaseAnimationOp, XEK_IID_IXEKBaseAnimationOpEditor)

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
};

/// An operation that animates one attribute.
class CXPLAttrAnimationOp : public CXPLBaseAnimationOp {
 public:
  CUnicodeString m_strAttrName;
};

/// Animates an attribute between values.
class CXPLSimpleAnimationOp : public CXPLAttrAnimationOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLAttrAnimationOp, XEK_IID_IXEKSimpleAnimationOp,
                        XEK_IID_IXEKSimpleAnimationOpEditor)
};

/// Sets an attribute for a time.
class CXPLSetAnimationOp : public CXPLAttrAnimationOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLAttrAnimationOp, XEK_IID_IXEKSetAnimationOp,
                        XEK_IID_IXEKSetAnimationOpEditor)
};

/// Animates a colour.
class CXPLColorAnimationOp : public CXPLAttrAnimationOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLAttrAnimationOp, XEK_IID_IXEKColorAnimationOp,
                        XEK_IID_IXEKColorAnimationOpEditor)
};

/// Moves a unit along a path.
class CXPLMotionAnimationOp : public CXPLBaseAnimationOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLBaseAnimationOp, XEK_IID_IXEKMotionAnimationOp,
                        XEK_IID_IXEKMotionAnimationOpEditor)

  CUnicodeString m_strPath;
  double m_dOrigin = 0;
  DK_MOTIONANIMROTATE_TYPE m_nRotate = 0;
};

/// One animation of a page: what triggers it, the units it moves and its operations.
class CXPLAnimation : public CXPLObject {
 public:
  CXPLAnimation() = default;
  ~CXPLAnimation() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_ANIMATION; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKAnimation, XEK_IID_IXEKAnimationEditor)

  DK_ANIMTRIGGER_TYPE m_nTrigger = 0;
  std::vector<long>* m_pRefIDs = nullptr;               // owned; "RefIDList"
  std::vector<CXPLBaseAnimationOp*>* m_pOps = nullptr;  // owned with its items; document order
};

/// The animations of a page.
class CXPLTimeLine : public CXPLBaseUnit {
 public:
  CXPLTimeLine() = default;
  ~CXPLTimeLine() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_TIMELINE; }
  XPL_ANSWER_INTERFACES(CXPLBaseUnit, XEK_IID_IXEKTimeLine, XEK_IID_IXEKTimeLineEditor)

  std::vector<CXPLAnimation*>* m_pAnimations = nullptr;  // owned with its items
};

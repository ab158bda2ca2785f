// The actions of a page, unit or outline entry as parsed: CXPLActions holds CXPLAction items,
// each an event with its operations (go to, open a link, launch, play, run a script) and an
// optional region that narrows where it reacts.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>
#include <vector>

class CXPLResource;

/// Where a go-to action leads: a page and a view of it, or a named anchor.
struct XPL_GOTOACTIONDEST {
  DK_ACTION_DEST_TYPE m_nType = 0;
  long m_nPageID = 0;
  unsigned int m_nPageNum = 0;
  CUnicodeString m_strAnchor;
  double m_dLeft = 0, m_dRight = 0, m_dTop = 0, m_dBottom = 0, m_dZoom = 0;
};

/// One area of an action's region: a path given as its elements, "Start" first.
class CXPLRegionArea : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_NONE; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKRegionArea, XEK_IID_IXEKRegionAreaEditor)
  /// Post-parse hook: takes the start point from the first element.
  long PostParsePathData();

  __DK_POS m_start;
  std::vector<std::unique_ptr<CXPLPathData>> m_pPathData;  // document order
};

struct __XPL_ACTIONREGION {
  std::vector<std::unique_ptr<CXPLRegionArea>> m_pAreas;
};

/// What every operation of an action is.
class CXPLActionOp : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_ACTIONOP; }
  void* QueryInterface(XEK_IID id) override {
    return id == XEK_IID_IXEKActionOp ? static_cast<CXPLObject*>(this)
                                      : CXPLObject::QueryInterface(id);
  }
  /// The operation's type number; 0 until the operations say theirs.
  virtual int GetActionType() const { return 0; }
  /// Fills the caller's record for the operation: DKR_OK, or DKR_FAILED when the operation has
  /// none (the least form every operation has until it fills its own).
  virtual long GetActionData(void* out) const {
    (void)out;
    return DKR_FAILED;
  }
};

class CXPLGotoActionOp : public CXPLActionOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLActionOp, XEK_IID_IXEKGotoActionOp, XEK_IID_IXEKGotoActionOpEditor)
  XPL_GOTOACTIONDEST m_dest;  // filled in place
};

class CXPLGotoRActionOp : public CXPLActionOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLActionOp, XEK_IID_IXEKGotoRActionOp, XEK_IID_IXEKGotoRActionOpEditor)
  CUnicodeString m_strFile;
  XPL_GOTOACTIONDEST m_dest;  // filled in place
  bool m_bNewWindow = false;
};

class CXPLURIActionOp : public CXPLActionOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLActionOp, XEK_IID_IXEKURIActionOp, XEK_IID_IXEKURIActionOpEditor)
  CUnicodeString m_strURI;
  CUnicodeString m_strBase;
};

class CXPLLaunchActionOp : public CXPLActionOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLActionOp, XEK_IID_IXEKLaunchActionOp,
                        XEK_IID_IXEKLaunchActionOpEditor)
  /// Also makes the operation the parent of the file it launches.
  long SetParent(CXPLObject* parent) override;
  CUnicodeString m_strParameters;
  CXPLContainerFile m_file;
  DK_ACTION_LAUNCH_OSTYPE m_nOS = 0;
};

class CXPLSoundActionOp : public CXPLActionOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLActionOp, XEK_IID_IXEKSoundActionOp, XEK_IID_IXEKSoundActionOpEditor)
  long m_nResourceID = 0;
  bool m_bSynchronous = false;
  bool m_bRepeat = false;
  int m_nVolume = 100;
};

class CXPLMovieActionOp : public CXPLActionOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLActionOp, XEK_IID_IXEKMovieActionOp, XEK_IID_IXEKMovieActionOpEditor)
  long m_nResourceID = 0;
  DK_ACTION_MOVIE_OPTYPE m_nOperator = 0;
};

class CXPLRunScriptActionOp : public CXPLActionOp {
 public:
  XPL_ANSWER_INTERFACES(CXPLActionOp, XEK_IID_IXEKRunScriptActionOp,
                        XEK_IID_IXEKRunScriptActionOpEditor)
  long m_nScriptID = 0;
  bool m_bAsynchronous = false;
  bool m_bRefresh = false;
};

class CXPLAction : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_ACTION; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKAction, XEK_IID_IXEKActionEditor)
  /// Post-parse hook: an action without operations does nothing but is kept.
  long PostParse() { return DKR_OK; }

  DK_ACTION_EVENT_TYPE m_nEvent = 0;
  std::unique_ptr<__XPL_ACTIONREGION> m_pRegion;
  std::vector<std::unique_ptr<CXPLActionOp>> m_pOps;  // document order
};

class CXPLActions : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_ACTIONS; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKActions, XEK_IID_IXEKActionsEditor)
  /// Binds the actions to the resource their units resolve against.
  long UpdateData(CXPLResource* resource);
  size_t GetActionCount() const { return m_pActions.size(); }

  DK_ACTIONS_HIGHLIGHTMODE_TYPE m_nHighlightMode = 0;
  std::vector<std::unique_ptr<CXPLAction>> m_pActions;
  CXPLResource* m_pResource = nullptr;             // borrowed, set by UpdateData
};

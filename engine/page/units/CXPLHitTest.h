// What a tap or a rubber band finds on a page: the records the page's hit tests fill, and the
// test of an action's region that those and the page distiller share.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/CXPLBaseUnit.h"

class CXPLAction;

/// Pointer events an action answers when tapped: enter, exit, left and right down and up.
enum : int {
  XPL_EVENT_ME = 1,
  XPL_EVENT_MX = 2,
  XPL_EVENT_LMD = 3,
  XPL_EVENT_LMU = 4,
  XPL_EVENT_RMD = 5,
  XPL_EVENT_RMU = 6,
};

/// The topmost reference under a point, as HitTestTopInfo fills it.
struct __XEK_HITTESTINFO {
  XEK_UNIT_TYPE unitType = 0;
  long refID = 0;
  __DK_BOX boundary;
  bool hasAnnotation = false;
  bool hasAction = false;
  int event = XPL_EVENT_LMD;  // the action's event; 3 without one
  int operationType = 1;      // the action's first operation's type; 1 without one
};

/// Which references a box selects: wholly inside it (0), meeting it, edges included (1), or
/// every reference with a unit (any other value).
typedef int XEK_GREF_SELECTION_TYPE;
enum : int { XEK_GREF_SELECT_INSIDE = 0, XEK_GREF_SELECT_MEET = 1 };

// Results of the position lookup.
enum : long {
  XPLR_GREFPOS_PARSE = 20941800,
  XPLR_GREFPOS_NOCONTENT = 20941801,
};

/// Whether the action reacts at the page point: true without a region (or without areas in
/// it), else when one area's filled outline, non-zero winding, holds the point.
bool XPLActionIsInRegion(const CXPLAction* action, const __DK_POS& point);
/// The action answers a tap at the point: its region holds it, its event is a pointer event
/// and it has a first operation.
bool XPLActionAnswersTap(const CXPLAction* action, const __DK_POS& point);

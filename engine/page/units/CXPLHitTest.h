// What a tap or a rubber band finds on a page: the records the page's hit tests fill. The
// action lookups they and the page distiller share are the interactive layer's
// (XPLInteractiveHooks.h).
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XPLInteractiveHooks.h"
#include "engine/page/device/XPLPageResult.h"

#include <cstddef>

class CXPLActions;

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


// What a tap or a rubber band finds on a page: the records the page's hit tests fill, and the
// action lookups those and the page distiller share.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/CXPLBaseUnit.h"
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

// The action classes sit in the interactive layer above this one, which defines these.
/// The first action of the list answering a tap at the page point: its region (none: the
/// whole unit) holds the point, its event is a pointer event and it has a first operation.
/// True with that event and the operation's type.
bool XPLFindTapAction(const CXPLActions* actions, const __DK_POS& point, int& event,
                      int& operationType);
/// The first action of exactly the event, with a first operation and a region holding the
/// point, hands out that operation's data: true with its result in rc; false when none.
bool XPLGetTapActionData(const CXPLActions* actions, const __DK_POS& point, int event,
                         void* data, long& rc);
size_t XPLActionCount(const CXPLActions* actions);

// The forwarders of the interactive functions the page units declare (hit tests, functions,
// time lines) to the table the interactive layer installs (XPLInteractiveHooks.h).
#include "engine/model/base/XPLInteractiveHooks.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLHitTest.h"
#include "engine/page/units/CXPLPageContent.h"

// A null time line is dropped here, so the installed function never sees one. With no table
// installed the call does nothing.
void XPLDeleteTimeLine(CXPLTimeLine* timeLine) {
  const XPLInteractiveHooks* hooks = XPLGetInteractiveHooks();
  if (timeLine && hooks) hooks->deleteTimeLine(timeLine);
}

void XPLInitTimeLine(CXPLTimeLine* timeLine) {
  const XPLInteractiveHooks* hooks = XPLGetInteractiveHooks();
  if (hooks) hooks->initTimeLine(timeLine);
}

// A missing table counts as success with nothing drawn, so a caller that stops on errors carries
// on with the rest of its drawing.
long XPLDrawTimeLineAt(CXPLTimeLine* timeLine, unsigned segment, const DK_CLOCKTIME& time,
                       ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                       const CXPLGraphicRefList* hidden) {
  const XPLInteractiveHooks* hooks = XPLGetInteractiveHooks();
  return hooks ? hooks->drawTimeLineAt(timeLine, segment, time, device, matrix, hidden)
               : long{DKR_OK};
}

// Without a table the test stops at the null check and answers false, leaving event and
// operationType as the caller set them.
bool XPLFindTapAction(const CXPLActions* actions, const __DK_POS& point, int& event,
                      int& operationType) {
  const XPLInteractiveHooks* hooks = XPLGetInteractiveHooks();
  return hooks && hooks->findTapAction(actions, point, event, operationType);
}

// False without a table, and then neither data nor rc is written, so rc means something only if
// the caller set it beforehand or the answer is true.
bool XPLGetTapActionData(const CXPLActions* actions, const __DK_POS& point, int event,
                         void* data, long& rc) {
  const XPLInteractiveHooks* hooks = XPLGetInteractiveHooks();
  return hooks && hooks->getTapActionData(actions, point, event, data, rc);
}

size_t XPLActionCount(const CXPLActions* actions) {
  const XPLInteractiveHooks* hooks = XPLGetInteractiveHooks();
  return hooks ? hooks->actionCount(actions) : 0;
}

// Zero also stands for a missing table, so it does not prove that the function takes no arguments.
unsigned XPLFunctionArgCount(const CXPLFunction* function) {
  const XPLInteractiveHooks* hooks = XPLGetInteractiveHooks();
  return hooks ? hooks->functionArgCount(function) : 0;
}

// Null when no table is installed, whatever the unit is.
CXPLFunction* XPLAsFunction(CXPLBaseUnit* unit) {
  const XPLInteractiveHooks* hooks = XPLGetInteractiveHooks();
  return hooks ? hooks->asFunction(unit) : nullptr;
}

/*
 * Lets code below the interactive layer reach actions, annotations, functions and time lines
 * through global hooks, without including their classes. The functions in xpl_interactive are
 * known here by signature alone, and a single guarded pass assigns them to the hooks of the same
 * name. The pixel-function runner goes in through a setter instead, and the form controls are
 * registered in the same pass.
 */
#include "engine/interactive/XPLRegisterInteractive.h"

#include "engine/interactive/CXPLForms.h"
#include "engine/model/base/XPLInteractiveHooks.h"
#include "engine/page/units/CXPLImageUnits.h"

#include <mutex>

// Defined beside the classes they work on.
namespace xpl_interactive {
// Keep these in step with their definitions by hand: a changed parameter list merely declares
// another overload and shows up at link time, while a changed return type may go unnoticed.
void XPLDeleteActions(CXPLActions* actions);
void XPLDeleteAnnotation(CXPLAnnotation* annotation);
void XPLDeleteTimeLine(CXPLTimeLine* timeLine);
long XPLBindActions(CXPLActions* actions, CXPLResource* resource);
IXEKActions* XPLActionsInterface(CXPLActions* actions);
IXEKAnnotation* XPLAnnotationInterface(CXPLAnnotation* annotation);
long XPLGetActionData(const CXPLActions* actions, int event, void* data);
int XPLGetAnnotationFlags(const CXPLAnnotation* annotation);
void XPLGetAnnotationReferendedLocs(const CXPLAnnotation* annotation,
                                    std::vector<CUnicodeString>& locs);
// The two outputs are written only when true is returned.
bool XPLFindTapAction(const CXPLActions* actions, const __DK_POS& point, int& event,
                      int& operationType);
bool XPLGetTapActionData(const CXPLActions* actions, const __DK_POS& point, int event,
                         void* data, long& rc);
size_t XPLActionCount(const CXPLActions* actions);
unsigned XPLFunctionArgCount(const CXPLFunction* function);
CXPLFunction* XPLAsFunction(CXPLBaseUnit* unit);
long XPLRunPixelFunction(CXPLFunction* function, double** planes, unsigned planeCount,
                         unsigned count, uint64_t budget);
void XPLInitTimeLine(CXPLTimeLine* timeLine);
long XPLDrawTimeLineAt(CXPLTimeLine* timeLine, unsigned segment, const DK_CLOCKTIME& time,
                       ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                       const CXPLGraphicRefList* hidden);
}  // namespace xpl_interactive

void XPLRegisterInteractive() {
  // Once, so that parses already reading the hooks on other threads never see them written.
  static std::once_flag once;
  // A concurrent caller waits until the first one has finished, so the hooks are set whenever a
  // call returns. The leading :: names the hook, x:: the function behind it.
  std::call_once(once, [] {
    namespace x = xpl_interactive;
    ::XPLDeleteActions = x::XPLDeleteActions;
    ::XPLDeleteAnnotation = x::XPLDeleteAnnotation;
    ::XPLBindActions = x::XPLBindActions;
    ::XPLActionsInterface = x::XPLActionsInterface;
    ::XPLAnnotationInterface = x::XPLAnnotationInterface;
    ::XPLGetActionData = x::XPLGetActionData;
    ::XPLGetAnnotationFlags = x::XPLGetAnnotationFlags;
    ::XPLGetAnnotationReferendedLocs = x::XPLGetAnnotationReferendedLocs;
    ::XPLFindTapAction = x::XPLFindTapAction;
    ::XPLGetTapActionData = x::XPLGetTapActionData;
    ::XPLActionCount = x::XPLActionCount;
    ::XPLFunctionArgCount = x::XPLFunctionArgCount;
    ::XPLAsFunction = x::XPLAsFunction;
    XPLSetPixelFunctionRunner(x::XPLRunPixelFunction);
    ::XPLDeleteTimeLine = x::XPLDeleteTimeLine;
    ::XPLInitTimeLine = x::XPLInitTimeLine;
    ::XPLDrawTimeLineAt = x::XPLDrawTimeLineAt;
    XPLRegisterForms();
  });
}

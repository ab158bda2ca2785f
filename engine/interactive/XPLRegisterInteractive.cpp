#include "engine/interactive/XPLRegisterInteractive.h"

#include "engine/model/base/XPLInteractiveHooks.h"

// Defined beside the classes they work on.
namespace xpl_interactive {
void XPLDeleteActions(CXPLActions* actions);
void XPLDeleteAnnotation(CXPLAnnotation* annotation);
void XPLDeleteTimeLine(CXPLTimeLine* timeLine);
long XPLBindActions(CXPLActions* actions, CXPLResource* resource);
long XPLGetActionData(const CXPLActions* actions, int event, void* data);
int XPLGetAnnotationFlags(const CXPLAnnotation* annotation);
void XPLGetAnnotationReferendedLocs(const CXPLAnnotation* annotation,
                                    std::vector<CUnicodeString>& locs);
bool XPLFindTapAction(const CXPLActions* actions, const __DK_POS& point, int& event,
                      int& operationType);
bool XPLGetTapActionData(const CXPLActions* actions, const __DK_POS& point, int event,
                         void* data, long& rc);
size_t XPLActionCount(const CXPLActions* actions);
unsigned XPLFunctionArgCount(const CXPLFunction* function);
CXPLFunction* XPLAsFunction(CXPLBaseUnit* unit);
void XPLInitTimeLine(CXPLTimeLine* timeLine);
long XPLDrawTimeLineAt(CXPLTimeLine* timeLine, unsigned segment, const DK_CLOCKTIME& time,
                       ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                       const CXPLGraphicRefList* hidden);
}  // namespace xpl_interactive

void XPLRegisterInteractive() {
  namespace x = xpl_interactive;
  static const XPLInteractiveHooks kHooks = {
      x::XPLDeleteActions,    x::XPLDeleteAnnotation, x::XPLDeleteTimeLine,
      x::XPLBindActions,      x::XPLGetActionData,    x::XPLGetAnnotationFlags,
      x::XPLGetAnnotationReferendedLocs,              x::XPLFindTapAction,
      x::XPLGetTapActionData, x::XPLActionCount,      x::XPLFunctionArgCount,
      x::XPLAsFunction,       x::XPLInitTimeLine,     x::XPLDrawTimeLineAt,
  };
  XPLSetInteractiveHooks(&kHooks);
}

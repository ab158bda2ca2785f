// What the interactive hooks do before the interactive layer sets them: the answers a unit
// without actions, annotations, functions or time lines would give.
#include "engine/model/base/XPLInteractiveHooks.h"

#include "engine/model/base/XPLResult.h"

// Gives every hook a default, a captureless lambda converted to a plain function pointer, so a
// call through a hook is valid before anything has been assigned to it. The defaults ignore their
// arguments, so null objects are accepted too. The pointers are plain globals without a lock: an
// assignment replaces the default for the whole process, and it has to happen before other threads
// call through them.
void (*XPLDeleteActions)(CXPLActions*) = [](CXPLActions*) {};
void (*XPLDeleteAnnotation)(CXPLAnnotation*) = [](CXPLAnnotation*) {};
long (*XPLBindActions)(CXPLActions*, CXPLResource*) = [](CXPLActions*, CXPLResource*) {
  return 0L;
};
IXEKActions* (*XPLActionsInterface)(CXPLActions*) = [](CXPLActions*) -> IXEKActions* {
  return nullptr;
};
IXEKAnnotation* (*XPLAnnotationInterface)(CXPLAnnotation*) =
    [](CXPLAnnotation*) -> IXEKAnnotation* { return nullptr; };
// Fails rather than returning 0, because data is left unwritten and must not be read.
long (*XPLGetActionData)(const CXPLActions*, int, void*) = [](const CXPLActions*, int, void*) {
  return long{DKR_FAILED};
};
int (*XPLGetAnnotationFlags)(const CXPLAnnotation*) = [](const CXPLAnnotation*) { return 0; };
void (*XPLGetAnnotationReferendedLocs)(const CXPLAnnotation*, std::vector<CUnicodeString>&) =
    [](const CXPLAnnotation*, std::vector<CUnicodeString>&) {};

// The event and operation type stay unwritten, so they mean something only after true.
bool (*XPLFindTapAction)(const CXPLActions*, const __DK_POS&, int&, int&) =
    [](const CXPLActions*, const __DK_POS&, int&, int&) { return false; };
bool (*XPLGetTapActionData)(const CXPLActions*, const __DK_POS&, int, void*, long&) =
    [](const CXPLActions*, const __DK_POS&, int, void*, long&) { return false; };
size_t (*XPLActionCount)(const CXPLActions*) = [](const CXPLActions*) { return size_t{0}; };

unsigned (*XPLFunctionArgCount)(const CXPLFunction*) = [](const CXPLFunction*) { return 0u; };
CXPLFunction* (*XPLAsFunction)(CXPLBaseUnit*) = [](CXPLBaseUnit*) -> CXPLFunction* {
  return nullptr;
};

void (*XPLDeleteTimeLine)(CXPLTimeLine*) = [](CXPLTimeLine*) {};
void (*XPLInitTimeLine)(CXPLTimeLine*) = [](CXPLTimeLine*) {};
// Reports success although nothing is drawn, so a caller checking the result sees no drawing
// error.
long (*XPLDrawTimeLineAt)(CXPLTimeLine*, unsigned, const DK_CLOCKTIME&, ICPKOutputSystem*,
                          const __DK_MATRIX&, const CXPLGraphicRefList*) =
    [](CXPLTimeLine*, unsigned, const DK_CLOCKTIME&, ICPKOutputSystem*, const __DK_MATRIX&,
       const CXPLGraphicRefList*) { return long{DKR_OK}; };

// XPLInteractiveHooks: the interactive layer's functions that the model and page units below
// it call on actions, annotations, functions and time lines. That layer sits above them, so it
// sets these at start (XPLRegisterInteractive()); until then the lookups find nothing, the
// deleters free nothing and a time line draws nothing.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"

#include <cstddef>
#include <vector>

class CXPLActions;
class CXPLAnnotation;
class CXPLBaseUnit;
class CXPLFunction;
class CXPLGraphicRefList;
class CXPLResource;
class CXPLTimeLine;
class IXEKActions;
class IXEKAnnotation;
class ICPKOutputSystem;
class IXEKActions;
struct DK_CLOCKTIME;

// Units free, bind and read their actions and annotations through these.
extern void (*XPLDeleteActions)(CXPLActions* actions);
extern void (*XPLDeleteAnnotation)(CXPLAnnotation* annotation);
/// unique_ptr deleters for what the interactive layer makes and frees.
struct XPLActionsDeleter {
  void operator()(CXPLActions* actions) const { XPLDeleteActions(actions); }
};
struct XPLAnnotationDeleter {
  void operator()(CXPLAnnotation* annotation) const { XPLDeleteAnnotation(annotation); }
};
extern long (*XPLBindActions)(CXPLActions* actions, CXPLResource* resource);
/// The object's public interface; null for null.
extern IXEKActions* (*XPLActionsInterface)(CXPLActions* actions);
extern IXEKAnnotation* (*XPLAnnotationInterface)(CXPLAnnotation* annotation);
/// The first action for the event with an operation hands out that operation's data; DKR_FAILED
/// when there is none.
extern long (*XPLGetActionData)(const CXPLActions* actions, int event, void* data);
/// The annotation's flags as XPL_ANNOT_* bits (CXPLGraphicUnit.h).
extern int (*XPLGetAnnotationFlags)(const CXPLAnnotation* annotation);
/// Adds the package locations the annotation refers to (its attached file).
extern void (*XPLGetAnnotationReferendedLocs)(const CXPLAnnotation* annotation,
                                              std::vector<CUnicodeString>& locs);

/// The first action of the list answering a tap at the page point: its region (none: the
/// whole unit) holds the point, its event is a pointer event and it has a first operation.
/// True with that event and the operation's type.
extern bool (*XPLFindTapAction)(const CXPLActions* actions, const __DK_POS& point, int& event,
                                int& operationType);
/// The first action of exactly the event, with a first operation and a region holding the
/// point, hands out that operation's data: true with its result in rc; false when none.
extern bool (*XPLGetTapActionData)(const CXPLActions* actions, const __DK_POS& point,
                                   int event, void* data, long& rc);
extern size_t (*XPLActionCount)(const CXPLActions* actions);

/// The number of in-out arguments the function declares.
extern unsigned (*XPLFunctionArgCount)(const CXPLFunction* function);
/// The unit as a function, or null when it is none.
extern CXPLFunction* (*XPLAsFunction)(CXPLBaseUnit* unit);

extern void (*XPLDeleteTimeLine)(CXPLTimeLine* timeLine);
/// Builds the time line's nodes when nothing has yet, or an edit made them stale; marks the
/// references it animates.
extern void (*XPLInitTimeLine)(CXPLTimeLine* timeLine);
/// Sets the time line to the point of time, draws its animated references (the hidden ones
/// left out) and puts their attributes back: 0, 5 for a segment past the last, 1 when an
/// earlier time was still applied.
extern long (*XPLDrawTimeLineAt)(CXPLTimeLine* timeLine, unsigned segment,
                                 const DK_CLOCKTIME& time, ICPKOutputSystem* device,
                                 const __DK_MATRIX& matrix, const CXPLGraphicRefList* hidden);

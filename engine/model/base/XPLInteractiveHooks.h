// XPLInteractiveHooks: the interactive layer's functions that the units below it call on
// actions, annotations, functions and time lines. That layer sits above the model and the page
// units, so it installs them at start (XPLRegisterInteractive()); the free functions declared
// with the units (XPLDeleteActions, XPLFindTapAction, ...) forward to them.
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
class ICPKOutputSystem;
struct DK_CLOCKTIME;

struct XPLInteractiveHooks {
  void (*deleteActions)(CXPLActions*);
  void (*deleteAnnotation)(CXPLAnnotation*);
  void (*deleteTimeLine)(CXPLTimeLine*);
  long (*bindActions)(CXPLActions*, CXPLResource*);
  long (*getActionData)(const CXPLActions*, int event, void* data);
  int (*annotationFlags)(const CXPLAnnotation*);
  void (*annotationLocs)(const CXPLAnnotation*, std::vector<CUnicodeString>& locs);
  bool (*findTapAction)(const CXPLActions*, const __DK_POS& point, int& event,
                        int& operationType);
  bool (*getTapActionData)(const CXPLActions*, const __DK_POS& point, int event, void* data,
                           long& rc);
  size_t (*actionCount)(const CXPLActions*);
  unsigned (*functionArgCount)(const CXPLFunction*);
  CXPLFunction* (*asFunction)(CXPLBaseUnit*);
  void (*initTimeLine)(CXPLTimeLine*);
  long (*drawTimeLineAt)(CXPLTimeLine*, unsigned segment, const DK_CLOCKTIME& time,
                         ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                         const CXPLGraphicRefList* hidden);
};

/// Installs the table (kept, not copied; null removes it). The parse trees install it with
/// themselves, so it is there before any interactive object is made; without it the lookups
/// find nothing and the deleters free nothing.
void XPLSetInteractiveHooks(const XPLInteractiveHooks* hooks);
/// The installed table, or null.
const XPLInteractiveHooks* XPLGetInteractiveHooks();

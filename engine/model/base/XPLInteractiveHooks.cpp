// The forwarders of the functions the model's units declare (CXPLGraphicUnit.h); the page
// units forward the rest of the table.
#include "engine/model/base/XPLInteractiveHooks.h"

#include "engine/model/base/CXPLGraphicUnit.h"

#include <atomic>

namespace {
std::atomic<const XPLInteractiveHooks*> g_hooks{nullptr};
}  // namespace

void XPLSetInteractiveHooks(const XPLInteractiveHooks* hooks) { g_hooks.store(hooks); }
const XPLInteractiveHooks* XPLGetInteractiveHooks() { return g_hooks.load(); }

void XPLDeleteActions(CXPLActions* actions) {
  const XPLInteractiveHooks* hooks = g_hooks.load();
  if (actions && hooks) hooks->deleteActions(actions);
}

void XPLDeleteAnnotation(CXPLAnnotation* annotation) {
  const XPLInteractiveHooks* hooks = g_hooks.load();
  if (annotation && hooks) hooks->deleteAnnotation(annotation);
}

long XPLBindActions(CXPLActions* actions, CXPLResource* resource) {
  const XPLInteractiveHooks* hooks = g_hooks.load();
  return hooks ? hooks->bindActions(actions, resource) : 0;
}

long XPLGetActionData(const CXPLActions* actions, int event, void* data) {
  const XPLInteractiveHooks* hooks = g_hooks.load();
  return hooks ? hooks->getActionData(actions, event, data) : long{DKR_FAILED};
}

int XPLGetAnnotationFlags(const CXPLAnnotation* annotation) {
  const XPLInteractiveHooks* hooks = g_hooks.load();
  return hooks ? hooks->annotationFlags(annotation) : 0;
}

void XPLGetAnnotationReferendedLocs(const CXPLAnnotation* annotation,
                                    std::vector<CUnicodeString>& locs) {
  const XPLInteractiveHooks* hooks = g_hooks.load();
  if (hooks) hooks->annotationLocs(annotation, locs);
}

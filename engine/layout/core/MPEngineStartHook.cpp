/*
 * Adapts the counted library start and stop to the engine's hook pair.
 */
#include "engine/layout/core/MPEngineStartHook.h"

#include "engine/layout/core/MPInitialize.h"

namespace {

long Start(const wchar_t* resourceFolder) {
  MP_Initialize(resourceFolder);
  return 0;
}

void Stop() {
  // A refused first start leaves the count at 0, so nothing is released.
  if (MPGetInitRef() > 0) MP_Destroy();
}

}  // namespace

XEK_START_HOOK MPEngineStartHook() {
  XEK_START_HOOK hook;
  hook.start = Start;
  hook.stop = Stop;
  return hook;
}

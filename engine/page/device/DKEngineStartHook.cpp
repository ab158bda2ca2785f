/*
 * Packs the output system's initialise and uninitialise calls into a start and stop pair; the
 * start argument is ignored.
 */
#include "engine/page/device/DKEngineStartHook.h"

#include "engine/page/device/ICPKOutputSystem.h"

namespace {

long Start(const wchar_t*) { return ICPKOutputSystem::Initialize(nullptr); }
void Stop() { ICPKOutputSystem::UnInitialize(nullptr); }

}  // namespace

XEK_START_HOOK DKOutputSystemStartHook() {
  XEK_START_HOOK hook;
  hook.start = Start;
  hook.stop = Stop;
  return hook;
}

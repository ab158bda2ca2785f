// The output device's part in the document engine's start and stop
// (XEKAddStartHook(DKOutputSystemStartHook()) once at start-up).
#pragma once
#include "engine/model/base/XEKStartHook.h"

XEK_START_HOOK DKOutputSystemStartHook();

// The layout library's part in the document engine's start and stop: the engine starts it
// with its resource folder (XEKAddStartHook(MPEngineStartHook()) once at start-up).
#pragma once
#include "engine/model/base/XEKStartHook.h"

/// Starts and stops the library with the engine; a folder the library refuses does not fail
/// the engine's start (text layout then has no hyphenation or language data).
XEK_START_HOOK MPEngineStartHook();

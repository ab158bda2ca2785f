// The font layer's part in the engine's start and stop: the system font catalogue, filled with
// the resource folder's "Resource/Font/" faces, and the documents' font engine
// (XEKAddStartHook(XPLFontStartHook()) once at start-up). Faces given to
// XEK_RegisterFontFaceName go into the catalogue.
#pragma once
#include "engine/model/base/XEKStartHook.h"

XEK_START_HOOK XPLFontStartHook();

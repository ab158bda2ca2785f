// The text layer's part in the engine's start and stop: the font catalogue filled from the
// resource folder's "Resource/Font/", and pages' distillers that select text
// (XPLMakePageDistiller). Add it before XPLFontStartHook
// (XEKAddStartHook(XPLTextStartHook()); XEKAddStartHook(XPLFontStartHook())) so that the
// catalogue the font engine reads, and XEK_RegisterFontFaceName adds to, is this one.
#pragma once
#include "engine/model/base/XEKStartHook.h"

XEK_START_HOOK XPLTextStartHook();

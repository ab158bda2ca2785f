// The text layer's part in the engine's start: pages' text tools behind their IXEKPage
// (XPLMakePageTextTool), pages' distillers that select text (XPLMakePageDistiller) and the
// outlines of text clip areas (XPLTextPaintFlags, XPLTextCreatePath), set once the hook is
// added (XEKAddStartHook(XPLTextStartHook())).
#pragma once
#include "engine/model/base/XEKStartHook.h"

XEK_START_HOOK XPLTextStartHook();

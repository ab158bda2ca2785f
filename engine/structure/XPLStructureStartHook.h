// The flow structure's part in the engine's start and stop: documents make and drop their
// structure roots through it (XPLSetStructureRootHooks), and an edited paragraph list reaches
// the root it belongs to (CXPLParserContext::SetParagraphChangedHook). Add it once at start-up
// (XEKAddStartHook(XPLStructureStartHook())).
#pragma once
#include "engine/model/base/XEKStartHook.h"

XEK_START_HOOK XPLStructureStartHook();

// The editors' part in the document engine's start: the model makes every editor through the
// makers registered here (XEKAddStartHook(XPLEditingStartHook()) once at start-up).
#pragma once
#include "engine/model/base/XEKStartHook.h"

/// Registers the editor makers and the parser context's registry of changed parts at start;
/// stop removes the makers (editors already made stay with their objects).
XEK_START_HOOK XPLEditingStartHook();
/// What the start does, for code that edits without starting the engine.
void XPLEditingInstall();
void XPLEditingUninstall();

// Registers the part schemas, and with them the interactive and page functions the model
// calls, once when the program loads, as the engine's start does: for tests and fuzz targets
// that build trees or objects without starting the engine.
#pragma once
#include "engine/schema/XPLSchemaTrees.h"

inline const bool kXPLSchemaRegistered = (XPLRegisterSchemaTrees(), true);

// The graphic units of resource parts beside texts and paths, as parsed: images and their
// data, composite units, tables, patterns, shadings, and the draw parameters and colour spaces
// units refer to.
#pragma once
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLImageUnits.h"

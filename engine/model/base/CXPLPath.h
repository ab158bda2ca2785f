// The path unit lives with the page units, which draw it; the parser schemas still reach it
// by this name.
#pragma once
#include "engine/page/units/CXPLPath.h"

// The text unit is built with the text layer; this name stays for the part parsers.
#pragma once
#include "engine/page/text/CXPLText.h"

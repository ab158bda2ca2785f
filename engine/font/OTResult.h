// Result codes of the font area beyond the engine's shared ones (DKResult.h): the steps of the
// GSUB walk, and the subsetter's answer for a table the font lacks.
#pragma once
#include "engine/base/DKResult.h"

// Steps of the GSUB walk (DKR_OK when a step found its record).
enum : long {
  OTGSUB_NONE = -1,                 // no such record, a count of 0, or a bad offset
  OTGSUB_EMPTYSCRIPTS = 0x0FFFFFFF, // empty ScriptList, or a script without language systems
};

// Table interpreters of the subsetter: DKR_OK, DKR_FAILED for a table that cannot be read, or
// this for a table the font does not have (no failure).
enum : long {
  OTF_TABLE_MISSING = -1,
};

// CTT_HMTX::GetAdvancedWidth: a glyph id not below the font's glyph count.
enum : long {
  OTF_GLYPH_OUTOFRANGE = 0xFFFF,
};

// Result codes of the interactive objects beyond the engine's shared ones (DKResult.h): what a
// PostParse or the time line reports for a unit that cannot play its part.
#pragma once
#include "engine/base/DKResult.h"

// Annotations' PostParse (not logged).
enum : long {
  XPLR_ANNOT_NODATE = 1260,
  XPLR_ANNOT_NOCREATOR = 1261,
};

// Form controls' PostParse, each logged with the unit's id.
enum : long {
  XPLR_CTRL_NORADIO = 1161,
  XPLR_CTRL_DROPDOWN_NOITEMS = 1162,
  XPLR_CTRL_LISTBOX_NOITEMS = 1163,
  XPLR_CTRL_NOBINDING = 1164,
  XPLR_CTRL_BADSIZE = 1165,
  XPLR_CTRL_DROPDOWN_ITEMHEIGHT = 1166,
  XPLR_CTRL_LISTBOX_ITEMHEIGHT = 1167,
};

// Media PostParse, logged with the unit's id.
enum : long {
  XPLR_MEDIA_NOFILE = 1241,
};

// Time-line results, logged with the time line's unit id.
enum : long {
  XPLR_ANIM_NOGREF = 1222,  // an animation naming no reference of the page
  XPLR_ANIM_BADOP = 1223,   // an operation that animates nothing on one of its targets
};

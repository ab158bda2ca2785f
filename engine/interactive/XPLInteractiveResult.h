// Result codes of the interactive objects beyond the engine's shared ones (DKResult.h): what a
// PostParse or the time line reports for a unit that cannot play its part.
#pragma once
#include "engine/base/DKResult.h"

// Actions and their operations. PostParse codes fail the element; the others are answers.
enum : long {
  XPLR_ACT_NOOPS = 1090,     // an action without operations
  XPLR_ACT_NOAREAS = 1091,   // a region without areas
  XPLR_ACT_AREA_NULL = 20110108,
  XPLR_ACT_AREA_NOSEGMENT = 20110109,
  XPLR_ACT_AREA_STARTREAD = 20110110,
  XPLR_ACT_AREAOP_NULL = 20110136,
  XPLR_ACT_AREAOP_NOSEGMENT = 20110138,
  XPLR_ACT_AREAOP_READ = 20110139,
  XPLR_ACT_UPDATE = 20110197,          // an operation's plain failure while resolving
  XPLR_ACT_GOTO_BADTYPE = 20110355,    // the record is filled but for its kind
  XPLR_ACT_GOTOR_BADTYPE = 20110415,   // likewise
  XPLR_ACT_SOUND_MISSING = 20110549,   // no audio unit of the sound id
  XPLR_ACT_SCRIPT_MISSING = 20110686,  // no script unit of the script id
};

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
  XPLR_VIDEO_BADBORDER = 1100,
  XPLR_VIDEO_BADPOSTER = 1101,
  XPLR_VIDEO_BADUNITSIZE = 1102,  // warning; repaired to 1
  XPLR_VIDEO_BADSIZE = 1103,      // warning; repaired to 0
  XPLR_VIDEO_NOFILE = 1104,
  XPLR_AUDIO_BADSIZE = 1240,  // warning; repaired to 1
  XPLR_MEDIA_NOFILE = 1241,   // an audio unit without its file
};

// Media units' operations (module 2087).
enum : long {
  XPLR_MEDIA_EMPTYPATH = 20870066,     // SetFileData without a path
  XPLR_AUDIO_FILEPARENT = 20870127,    // File refused the unit as parent
  XPLR_AUDIO_FACEPARENT = 20870129,    // CustomFace refused it
  XPLR_AUDIO_NOFACE = 20870175,
  XPLR_AUDIO_FACEDATA = 20870176,
  XPLR_AUDIO_NOEXTBUF = 20870184,      // GetFileExt without a buffer
  XPLR_VIDEO_NORESOURCE = 20870253,    // PostParse without a collection or resource
  XPLR_VIDEO_POSTPARSE = 20870334,
  XPLR_VIDEO_NOEXTBUF = 20870390,
};

// Time-line results, logged with the time line's unit id.
enum : long {
  XPLR_ANIM_NOGREF = 1222,  // an animation naming no reference of the page
  XPLR_ANIM_BADOP = 1223,   // an operation that animates nothing on one of its targets
};

// Script PostParse: an include naming no script unit (logged with that id; the include stays).
enum : long {
  XPLR_SCRIPT_BADINCLUDE = 1134,
};

// Document functions: PostParse statuses (every Run of a refused function answers its status)
// and what a run stops on.
enum : long {
  XPLR_FUNC_BADVARS_INOUT = 3083,
  XPLR_FUNC_BADVARS_LOCAL = 3084,
  XPLR_FUNC_BADEXPRESSION = 3085,
  XPLR_FUNC_NOTPARSED = 3086,
  XPLR_FUNC_ARITY = 3080,
  XPLR_FUNC_NOCOLLECTION = 21630181,
  XPLR_FUNC_NORESOURCE = 21630183,
  XPLR_FUNC_NOEXPRESSION = 21630193,
  XPLR_FUNC_NAME_EMPTY = 21630219,
  XPLR_FUNC_NAME_DIGIT = 21630230,
  XPLR_FUNC_NAME_CHAR = 21630233,
  XPLR_FUNC_NAME_BUILTIN = 21630237,
  XPLR_FUNC_CALL_ARGCOUNT = 21630248,
  XPLR_FUNC_CALL_CYCLE = 21630256,   // calls itself, directly or through others
  XPLR_FUNC_VAR_NOTATOM = 21630068,
  XPLR_FUNC_VAR_TWICE = 21630070,
  XPLR_FUNC_EXP_NOTLIST = 21630087,
  XPLR_FUNC_EXP_HEADNOTATOM = 21630090,
  XPLR_FUNC_EXP_HEADEMPTY = 21630092,
  XPLR_FUNC_EXP_UNKNOWNHEAD = 21630107,
  XPLR_FUNC_EXP_EMPTYATOM = 21630123,
  XPLR_FUNC_EXP_EMPTYLIST = 21630146,
  XPLR_FUNC_EXP_BADLITERAL = 21630612,
  XPLR_FUNC_EXP_NOOPERAND = 21630624,
  XPLR_FUNC_RUN_BADVARINDEX = 21630383,
  XPLR_FUNC_RUN_NESTED = 21630366,
  XPLR_FUNC_TYPE_RESULTBOOL = 21630692,
  XPLR_FUNC_TYPE_RESULTINT = 21630696,
  XPLR_FUNC_TYPE_RESULTREAL = 21630700,
  XPLR_FUNC_TYPE_NOBOOL = 21630721,
  XPLR_FUNC_TYPE_BOOLMIX = 21630724,
  XPLR_FUNC_TYPE_INTMIX = 21630733,
  XPLR_FUNC_TYPE_NOREAL = 21630739,
  XPLR_FUNC_TYPE_REALMIX = 21630742,
  XPLR_FUNC_TYPE_ADAPTMIX = 21630751,
  XPLR_FUNC_SET_NESTEDTARGET = 21631194,
  XPLR_FUNC_SET_VALUE = 21631197,
  XPLR_FUNC_SET_COPY = 21631198,
  XPLR_FUNC_INT_OFBOOL = 21631351,
  XPLR_FUNC_REAL_OFBOOL = 21631355,
  XPLR_FUNC_EQ_UNTYPED = 21631359,
  XPLR_FUNC_NE_UNTYPED = 21631362,
  XPLR_FUNC_GT_UNTYPED = 21631365,
  XPLR_FUNC_GE_UNTYPED = 21631368,
  XPLR_FUNC_LT_UNTYPED = 21631371,
  XPLR_FUNC_LE_UNTYPED = 21631374,
  XPLR_FUNC_EXTERN_INDEX = 21631479,
  XPLR_FUNC_EXTERN_TYPE = 21631489,
  XPLR_FUNC_EXTERN_NOSLOT = 21631494,
  XPLR_FUNC_COPY_TYPE = 21631786,
  XPLR_FUNC_COND_NOTBOOL = 21631879,
  XPLR_FUNC_MASK_NOTBOOL = 21631885,
  XPLR_FUNC_BUDGET = 21631990,      // the caller's step budget ran out
  XPLR_FUNC_CALLDEPTH = 21631991,   // calls nested deeper than a run allows
};

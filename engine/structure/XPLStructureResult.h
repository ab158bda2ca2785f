// Result codes and parse-log codes of the flow structure. Site codes are module * 10,000 +
// site; the four-digit log codes are those of the parser logger's message table.
#pragma once
#include "engine/base/DKResult.h"

// Parse-log codes of the structure's own checks, reported through the parser context's logger.
enum : long {
  XPL_LOG_PIECE_NOREFERENCE = 1190,  // a piece naming no block and no reference object
  XPL_LOG_STYLETABLE_NOLOC = 1191,   // also what CXPLStyleTable::Parse answers
  XPL_LOG_MARKER_VALUE = 1192,       // a marker Value outside its type's range
  XPL_LOG_PIECE_LINECOUNT = 1193,    // a CombineLines count other than 2 or 3
};

// Piece styles (module 2115).
enum : long {
  XPLR_PIECESTYLE_DEFAULTFONT = 21150065,
};

// The style table (module 2148).
enum : long {
  XPLR_STYLETABLE_PARSE = 21480386,
};

// Paragraphs (module 2103).
enum : long {
  XPLR_PARA_NOSOURCE = 21030599,  // post-parse: the structure root reads no part
  XPLR_PARA_NOROOT = 21030474,    // flow-position range of a paragraph outside a root
  XPLR_PARA_NOTREGISTERED = 21030478,
  XPLR_PARA_NOPIECES_POS = 21030340,   // a page point asked of a paragraph not built
  XPLR_PARA_NOPIECES_GREF = 21030413,  // a reference position asked of a paragraph not built
  XPLR_PARA_GREFPOS = 21030448,        // the element's component cannot map it
  XPLR_PARA_NOCOMPONENT = 21030459,    // no component to map the element
  // Flow-position range of a fragment.
  XPLR_PARA_FRAGRANGE_PARA = 21030491,   // the paragraph's own range failed
  XPLR_PARA_FRAGRANGE_INDEX = 21030495,  // no fragment at the index
  XPLR_PARA_FRAGRANGE_ELEMS = 21030506,  // the paragraph has no display pieces
  // Flow-position range of a fragment's component.
  XPLR_PARA_COMPRANGE_PARA = 21030519,
  XPLR_PARA_COMPRANGE_FRAGMENT = 21030523,
  XPLR_PARA_COMPRANGE_INDEX = 21030533,  // no component at the index
  XPLR_PARA_COMPRANGE_ELEMS = 21030544,
};

// The structure parser (module 2144).
enum : long {
  XPLR_STRUCTPARSER_EVENT = 21440077,
  XPLR_STRUCTPARSER_THREAD = 21440080,
  XPLR_STRUCTPARSER_FAILED = 21440087,  // the part failed before its first paragraph
  XPLR_STRUCTPARSER_ENDED = 21440143,   // the parse had ended before the request
  XPLR_STRUCTPARSER_NOTREACHED = 21440163,  // the parse ended without the paragraph
  XPLR_STRUCTPARSER_NOROOT = 21440184,
};

// The structure root (module 2145).
enum : long {
  XPLR_STRUCTROOT_NOSOURCE = 21450115,
  XPLR_STRUCTROOT_NOLOC = 21450118,
  XPLR_STRUCTROOT_START = 21450120,
  XPLR_STRUCTROOT_ENDNOSOURCE = 21450173,
  XPLR_STRUCTROOT_END = 21450174,
};

// Result codes of the structure root's conversions between flow positions, fixed-page places
// and the most recently rendered flow page (CXPLFlowPosition.cpp holds the operations).
#pragma once
#include "engine/base/DKResult.h"

// Flow positions of the structure root (module 2145). Besides these: DKR_INVALIDARG for a page
// number outside the document, a row outside the rows shown or a range not in order;
// DKR_FAILED for an anchor asked of a structure built from the pages, or a point asked while
// no row is shown; DKR_OUTOFMEMORY.
enum : long {
  // Fixed page to flow position, by what names the place on the page.
  XPLR_FLOWPOS_PAGE_NOSOURCE = 21451031,
  XPLR_FLOWPOS_PAGE_NOPAGEID = 21451034,
  XPLR_FLOWPOS_PAGE_NOMATCH = 21451055,  // no paragraph has elements on the page
  XPLR_FLOWPOS_POINT_NOSOURCE = 21451070,
  XPLR_FLOWPOS_POINT_NOPAGEID = 21451073,
  XPLR_FLOWPOS_POINT_NOMATCH = 21451114,
  XPLR_FLOWPOS_ANCHOR_NOSOURCE = 21451133,
  XPLR_FLOWPOS_ANCHOR_NOPAGE = 21451138,   // the page cannot be fetched or has no id
  XPLR_FLOWPOS_ANCHOR_NOBLOCK = 21451140,  // no block (with a reference) of that anchor name
  XPLR_FLOWPOS_ANCHOR_NOMATCH = 21451159,
  XPLR_FLOWPOS_GREF_NOSOURCE = 21451174,
  XPLR_FLOWPOS_GREF_NOPAGEID = 21451177,
  XPLR_FLOWPOS_GREF_NOPAGE = 21451183,
  XPLR_FLOWPOS_GREF_NOREF = 21451185,      // no graphic reference with the record's id
  XPLR_FLOWPOS_GREF_REFPLACE = 21451186,   // the reference sits in no block of the page
  XPLR_FLOWPOS_GREF_NOMATCH = 21451218,
  // Flow position to fixed page.
  XPLR_FIXEDPOS_POINT_NOSOURCE = 21451235,
  XPLR_FIXEDPOS_POINT_NOPARA = 21451247,
  XPLR_FIXEDPOS_POINT_PARA = 21451260,     // the paragraph could not place the element
  XPLR_FIXEDPOS_POINT_PAGENUM = 21451262,  // the paragraph's page is not in the document
  XPLR_FIXEDPOS_POINT_NOPIECES = 21451266,  // nothing displayed at or before the position
  XPLR_FIXEDPOS_GREF_NOSOURCE = 21451284,
  XPLR_FIXEDPOS_GREF_NOPARA = 21451297,    // also: the paragraph displays nothing
  XPLR_FIXEDPOS_GREF_PARA = 21451299,
  XPLR_FIXEDPOS_GREF_PAGENUM = 21451301,
  // Stepping by one element.
  XPLR_FLOWPOS_PREV_ATSTART = 21451322,
  XPLR_FLOWPOS_PREV_NOPARA = 21451331,
  XPLR_FLOWPOS_PREV_ALLEMPTY = 21451343,   // only paragraphs without elements before
  XPLR_FLOWPOS_NEXT_PASTEND = 21451351,
  XPLR_FLOWPOS_NEXT_NOPARA = 21451355,
  XPLR_FLOWPOS_NEXT_NONEXT = 21451366,     // the source answered a plain failure
  XPLR_FLOWPOS_NEXT_NOPARA_AFTER = 21451369,
};

// Rows and elements of the most recently rendered flow page (module 2145). The "NOENGINE"
// codes answer before the first render.
enum : long {
  XPLR_FLOWROWS_BYPOS_NOENGINE = 21450718,
  XPLR_FLOWROWS_BYPOS_BOUNDS = 21450732,
  XPLR_FLOWROWS_BOUNDS_NOENGINE = 21450762,
  XPLR_FLOWROWS_BOUNDS_POS = 21450777,   // the row's first element has no flow position
  XPLR_FLOWROWS_ELEMS_NOENGINE = 21450786,
  XPLR_FLOWROWS_ELEMS_POS = 21450804,
  XPLR_FLOWROWS_ELEMS_ENGINE = 21450814,
  XPLR_FLOWROWS_INTERNAL_NOENGINE = 21450831,
  XPLR_FLOWROWS_INTERNAL_ENGINE = 21450846,
  XPLR_FLOWRECTS_NOENGINE = 21450870,
  XPLR_FLOWRECTS_NOROW = 21450871,
  XPLR_FLOWRECTS_STARTAFTER = 21450890,  // the start lies after every row's start
  XPLR_FLOWRECTS_ENDBEFORE = 21450902,   // the end lies before the first row
  XPLR_FLOWRECTS_ELEMS = 21450910,
  XPLR_FLOWRECTS_NONE = 21450980,        // no element of the range passes the filter
  XPLR_FLOWSEL_NOENGINE = 21451003,
  XPLR_FLOWSEL_NOELEMENT = 21451004,
  XPLR_FLOWSEL_NEAREST_FIRST = 21451011,
  XPLR_FLOWSEL_NEAREST_SECOND = 21451012,
  XPLR_FLOWSEL_POS_START = 21451015,
  XPLR_FLOWSEL_POS_END = 21451016,
};

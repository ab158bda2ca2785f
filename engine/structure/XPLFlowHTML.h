// Result codes of the flow's HTML export and page pictures (CXPLFlowHTML.cpp), the operations
// of the structure root; the link targets an export caller places come through IXEKHTMLHelper.
#pragma once
#include "engine/base/DKResult.h"
#include "engine/structure/CXPLDispPiece.h"

// HTML export and page pictures (structure root, module 2145).
enum : long {
  XPLR_FLOWHTML_PAGE_NOSOURCE = 21451440,
  XPLR_FLOWHTML_PAGE_NOPAGEID = 21451443,
  XPLR_FLOWHTML_PAGE_NOPARA = 21451453,    // no paragraph begins on the page
  XPLR_FLOWHTML_PAGE_EMPTY = 21451464,     // the page's paragraphs wrote nothing
  XPLR_FLOWHTML_SECTION = 21451677,        // no such story or section, or a built structure
  XPLR_FLOWHTML_RANGE_EMPTY = 21451921,    // the range's last paragraph had pieces, nothing written
  XPLR_FLOWPICTURE_REGION = 21451527,      // unit or zoom not above 0, or an empty region
  XPLR_FLOWPICTURE_DEVICE = 21451551,      // the bitmap device was not made
  XPLR_FLOWPICTURE_BEGINPAGE = 21451554,
  XPLR_FLOWPICTURE_ENDPAGE = 21451560,
  XPLR_FLOWPICTURE_ENCODE = 21451564,      // the JPEG encoder gave no data
};

// The chapter layout's working state: open blocks, one flow's position, and a chapter layout in
// progress. Only CEKLayoutProcessor's sources include it.
#pragma once
#include "engine/epub/EKLayoutRecords.h"
#include "engine/epub/EKPieceModel.h"

#include <memory>
#include <vector>

/// A box that may span pages; tops and bottoms in page coordinates of their own page.
struct __EKCROSSPAGEBOX {
  double x0 = 0, x1 = 0;
  long startPage = 0, endPage = 0;
  double top = 0, bottom = 0;
};

/// One open block; padding and margins in px, indexed by EK_SIDE_*.
struct __EKHTMLBLOCKINFO {
  const __EKHTMLPIECE* piece = nullptr;
  const __EKCSSSTYLE* style = nullptr;
  double padding[4] = {0, 0, 0, 0};
  double margin[4] = {0, 0, 0, 0};
  __EKCROSSPAGEBOX box;
  long childCount = 0;
  double height = 0;  // explicit CSS height, 0 when none
  bool decorated = false;
  bool inDecorated = false;
  bool customSpacing = false;  // a p under the reader's paragraph spacing
};

/// A list item's outside marker waiting for the item's first line, whose baseline it takes.
struct __EKLISTMARKER {
  const __EKHTMLPIECE* piece = nullptr;      // the item's piece, holding the marker text
  const __EKHTMLBLOCKINFO* item = nullptr;   // the item's open block
  double edge = 0;                           // px: where the marker ends, left of the item
  double width = 0;                          // px: room the marker may take leftwards
};

/// One flow: the chapter root, a float or a table cell.
struct __EKPAGELAYOUTDATA {
  long page = 1;
  double y = 0;  // below the top of the content area
  double x0 = 0, x1 = 0;
  double lineTop = 0, lineBottom = 0;
  bool hasLines = false;
  double carriedMargin = 0;
  int breakMark = 0;
  std::vector<std::unique_ptr<__EKHTMLBLOCKINFO>> blockStack;
  size_t uncountedBlocks = 0;  // opened past the nesting cap: their ends pop nothing
  size_t baseBlocks = 0;       // a cell's own block at the bottom: no end in its pieces pops it
  std::vector<const __EKHTMLPIECE*> pendingPieces;
  std::vector<__EKLISTMARKER> pendingMarkers;  // outermost item first
  bool markerFlow = false;                     // the flow of one marker
  const __EKCSSSTYLE* lastInlineStyle = nullptr;
  long announcedPage = 0;
  bool pageHasContent = false;  // lines placed on the current page
  std::unique_ptr<__EKFLOATDATA> pendingFloat;  // what the text of this flow wraps around
  // The first placed line, when recordFirst is set (a float's flow).
  bool recordFirst = false;
  bool firstSet = false;
  long firstPage = 0;
  double firstY = 0;
};

struct __EKCHAPTERLAYOUTDATA {
  __EKPAGELAYOUTDATA root;
  __EKHTMLPAGEDATA* pageData = nullptr;  // the chapter's
  // The page data's pieces, borrowed: the walk, table cells and floats index this one list.
  std::vector<__EKHTMLPIECE*> pieces;
  double marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;
  __DK_BOX pageBox;
  double contentHeight = 0;
  int bodyBackground[5] = {0, 255, 0, 0, 0};
  // The last page given the body's fill, so a continued layout fills no page twice.
  long bodyFilledThrough = 0;
  long stopPage = 0;
  long stopIndex = -1;
  long nextPiece = 0;
};

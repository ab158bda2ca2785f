// Records the chapter layout shares with the book and its chapters: what the book hands down,
// flow and fixed positions, and a chapter's pagination map.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/epub/EKCSSStyle.h"
#include "engine/epub/EKFlowPosition.h"
#include "engine/epub/EKLayoutParam.h"

#include <map>
#include <memory>
#include <vector>

class CEKBaseBook;
class CE2XBookCallBack;

/// What the book gives its layout processor; the book owns it and everything it points to.
struct __EKLAYOUTPARAMFORBOOK {
  CEKBaseBook* baseBook = nullptr;
  CE2XBookCallBack* callback = nullptr;
  __EKLAYOUTPARAM param;
  __EKCOLORINFO textColor;
  __EKPARAGRAPHSTYLE paragraphStyle;
  bool structure = false;  // collect structure piece ids
};


struct __EKFIXEDPOSITION {
  long page = 0;
};

struct __PAGEPOS {
  long chapter = 0;
  long page = 0;
  double x = 0, y = 0;  // millimetres
};

/// One structure piece (made only with the book's structure switch on): the content one piece
/// puts on one page. The layout announces it when it opens (AddStructurePiece) and fills in
/// the ids of its data nodes when it closes, at the next piece, the next page or the end of
/// the block's lines.
struct __EKSTRUCTUREPIECE {
  long id = 0;                 // from the base book's GenerateID
  long styleId = 0;            // of the piece's style, 0 without one
  unsigned long flags = 0;     // the piece's
  long page = 0;
  bool newParagraph = false;   // the piece's paragraph is not the previous piece's
  int breakMark = 0;           // 1 after a list item ends or for a br, 2 after a forced break
  std::vector<long> nodeIds;   // complete once closed
};

/// A chapter's pagination map; it outlives the chapter's layout until released with all.
struct __EKPIECEPAGEMAPDATA {
  bool finished = false;
  long pageCount = 0;
  std::map<long long, __PAGEPOS> piecePositions;  // piece << 32 | offset
  std::map<long, __EKFLOWPOSITION> pageStarts;    // by page number
  std::vector<long long> pieceWeights;            // cumulative, one per piece
  // The chapter's structure pieces in announcement order; the callback only borrows them.
  std::vector<std::unique_ptr<__EKSTRUCTUREPIECE>> structurePieces;
};

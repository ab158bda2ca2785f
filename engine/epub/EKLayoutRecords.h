// Records the chapter layout shares with the book and its chapters: what the book hands down,
// flow and fixed positions, and a chapter's pagination map.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/epub/EKCSSStyle.h"
#include "engine/epub/EKFlowPosition.h"
#include "engine/epub/EKLayoutParam.h"

#include <map>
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

/// A chapter's pagination map; it outlives the chapter's layout until released with all.
struct __EKPIECEPAGEMAPDATA {
  bool finished = false;
  long pageCount = 0;
  std::map<long long, __PAGEPOS> piecePositions;  // piece << 32 | offset
  std::map<long, __EKFLOWPOSITION> pageStarts;    // by page number
  std::vector<long long> pieceWeights;            // cumulative, one per piece
};

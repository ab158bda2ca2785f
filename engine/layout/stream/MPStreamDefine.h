// Records of the stream and HTML block processors: their result codes, the group records a
// content piece points to, and the atoms and piece lines their enumerators hand out.
#pragma once
#include "engine/layout/complex/MPComplexDefine.h"

#include <cstdint>

/// Results of ProcessContent and the steps under it; 1 and 2 are success for a caller.
enum MPStreamResult : int {
  MP_STREAM_DONE = 1,      // the item was laid out completely
  MP_STREAM_FULL = 2,      // the area is full; content remains
  MP_STREAM_NOTHING = 3,   // the stream ended before anything was laid out
  MP_STREAM_NOT_READY = 4, // no callback, an empty box, or a piece that cannot be read safely
  MP_STREAM_NO_ROOM = 5,   // the item cannot be placed in the area at all
};

/// Piece kinds the processors act on; every other kind is skipped.
enum MPPieceKind : int {
  MP_PIECE_TEXT = 0,
  MP_PIECE_NEWLINE = 1,
  MP_PIECE_OBJECT = 3,
  MP_PIECE_IMAGE = 4,
  MP_PIECE_RUBY = 6,
  MP_PIECE_HOR_IN_VER = 7,
  MP_PIECE_COMBINED_LINES = 8,
};

enum MPPiecePlacement : int { MP_PLACE_FLOAT = 0, MP_PLACE_BLOCK = 1, MP_PLACE_INLINE = 2 };

// The group records behind `__MP_CONTENTPIECE::pGroup` live with the complex processor that
// reads them.

/// One laid-out character or object.
struct __MP_PIECEATOMINFO {
  int nTextPos = 0;
  int nAtomType = 0;  // 0 a character, else the kind of the object
  bool bVisible = true;
  uint32_t chCode = 0;
  double dX = 0;
  double dY = 0;
  int nVertGlyph = 0;
  double dScale = 1.0;
  __MP_BOX rcBox;
  int nGravity = 0;
  int nRotated = 0;
};

/// One laid-out line or box; its atoms follow on from the previous line's.
struct __MP_PIECELINEINFO {
  int nTextPos = 0;
  int nAtomCount = 0;
  double dStartPos = 0, dEndPos = 0;
  double dTop = 0, dBottom = 0;
  int nWrapCount = 0;  // a float's line: the text lines laid out beside it
};

typedef bool (*MPReadContentProc)(void* userData, __MP_CONTENTPIECE& piece);

// Records the kit hands to and takes from the engines. The flow position is the structure's
// own. A flow page's render result stays here: the engine's header for it brings the page
// device's records, whose names the PDF wrapper's header gives to records of its own. The
// EPUB flow position and the bitmap device descriptor are the kit's.
#pragma once
#include <cstdint>

#include "engine/base/DKBaseTypes.h"
#include "engine/structure/IXEKStructureDoc.h"

struct __DK_FLOWRENDERRESULT {
  uint32_t nRowCount = 0;
  __DK_FLOWPOSITION posStart;
  __DK_FLOWPOSITION posEnd;
  bool bPageBreak = false;
  bool bDocBegin = false;
  bool bDocEnd = false;
};

struct __EKFLOWPOSITION {
  int32_t lMainIndex = 0;
  int32_t lSubIndex = 0;
};

/// A 32-bit pixel buffer the page renderers draw into: blue, green, red, ignored.
struct __DK_BITMAPBUFFER_DEV {
  int lWidth = 0;
  int lHeight = 0;
  int nPixelFormat = 0;  // 1: the kit's 32-bit format
  int lStride = 0;       // bytes per row, width x 4
  int nDPI = 0;
  uint8_t* pbyData = nullptr;
};

// The public records the page hands to applications about what lies under a point: an image's
// placement and data, and how a drag selects text. They sit here, below the text layer, because
// the page's distiller answers with them whether or not that layer is started.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKFile.h"

struct __XEK_IMAGEINFO {
  int id = 0;
  __DK_BOX boundary;
  __DK_MATRIX matrix;
  __DK_BOX clipBox;
  double unitWidth = 0, unitHeight = 0;
  bool fileData = true;
  __DKFILEINFO imageData;  // owned until FreeImageInfo
};

typedef int XEK_TEXT_SELECTION_TYPE;
enum : int { XEK_TEXT_SELECTION_RAW = 1, XEK_TEXT_SELECTION_RECT = 2 };

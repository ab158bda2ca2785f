// Result codes of the layout area: the site codes (module * 10,000 + site) naming the step that
// failed. The shared codes are the engine base's.
#pragma once
#include "engine/base/DKResult.h"

// Text renderer (module 2010).
enum : long {
  XEKR_TEXTRENDER_PAINTING = 20100149,  // BeginPaint while a paint is open
  XEKR_TEXTRENDER_NOFONT = 20100150,    // built without a font engine
  XEKR_TEXTRENDER_DEVICE = 20100154,    // the device could not be made
  XEKR_TEXTRENDER_PAGE = 20100155,      // the device refused the surface
};

// Box processors of ruby and combined-lines groups: 1 is success, as the layout library's other
// int results.
enum : int {
  MP_BOX_DONE = 1,
  MP_BOX_NOFONT = 3,     // a font that text needs did not load
  MP_BOX_WRONGKIND = 4,  // the element is no group of the processor's kind
};

// The caps are the PDF engine's setting; both fixed-page engines obey the same numbers.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFPixelCaps.h"

#include "platform/pdf/dpkdoc.h"

bool QXKKTVFPixelsAllowed(int64_t width, int64_t height) {
  return DPKPixelsAllowed(width, height);
}

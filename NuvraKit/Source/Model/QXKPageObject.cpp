// Page objects are plain values; this unit gives the library its object file and keeps the
// vtable of QXKPageObject in one place.
#include "NuvraKit/Source/Model/QXKPageObject.h"

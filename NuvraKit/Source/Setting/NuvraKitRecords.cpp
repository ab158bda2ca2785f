// The public records are plain values; this unit gives the library their object file.
#include "NuvraKit/Source/Setting/NuvraKitRecords.h"

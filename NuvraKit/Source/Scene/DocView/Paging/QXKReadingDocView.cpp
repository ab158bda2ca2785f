#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingDocView.h"

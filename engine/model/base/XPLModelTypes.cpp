// What the shared model records own.
#include "engine/model/base/XPLModelTypes.h"

__XPL_PAGEAREA::~__XPL_PAGEAREA() {
  delete m_pPhysicalBox;
  delete m_pApplicationBox;
  delete m_pContentBox;
  delete m_pBleedBox;
}

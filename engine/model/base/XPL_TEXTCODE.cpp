// Text runs as parsed.
#include "engine/model/base/XPL_TEXTCODE.h"

// Frees the spacing value and each piece through its virtual destructor.
XPL_TEXTCODE::~XPL_TEXTCODE() {
  delete m_pCharDistance;
  if (m_pContents) {
    for (MixedContent* piece : *m_pContents) delete piece;
    delete m_pContents;
  }
}

// Annotations as parsed.
#include "engine/interactive/CXPLAnnotation.h"

#include "engine/model/base/CXPLGraphicUnit.h"

long CXPLAnnotation::PostParse() {
  if (m_strCreator.IsEmpty()) return XPLR_ANNOT_NOCREATOR;
  if (m_strLastModDate.IsEmpty()) return XPLR_ANNOT_NODATE;
  if (m_pGalleries) m_pGalleries->m_attachment.SetParent(this);
  return 0;
}

void XPLDeleteAnnotation(CXPLAnnotation* annotation) { delete annotation; }

// Annotations as parsed.
#include "engine/interactive/CXPLAnnotation.h"

#include "engine/model/base/CXPLGraphicUnit.h"

// Answers interface requests for an annotation, checks it after parsing and gives other code its
// flags and attachment location. The free functions forward to the class, and those that take a
// const annotation accept null and report nothing for it. PostParse links the attachment to its
// parent only once both required texts are present.
void* CXPLAnnotation::QueryInterface(XEK_IID id) {
  // The cast moves the pointer to the second base. A plain this, returned as void*, would give
  // callers the CXPLObject part instead.
  if (id == XEK_IID_IXEKAnnotation) return static_cast<IXEKAnnotation*>(this);
  if (id == XEK_IID_IXEKAnnotationEditor) return EditorInterface(id);
  return CXPLObject::QueryInterface(id);
}

void CXPLAnnotation::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  if (!m_pGalleries) return;
  const CUnicodeString& loc = m_pGalleries->m_attachment.GetLocation();
  if (!loc.IsEmpty()) locs.push_back(loc);
}

long CXPLAnnotation::PostParse() {
  if (m_strCreator.IsEmpty()) return XPLR_ANNOT_NOCREATOR;
  if (m_strLastModDate.IsEmpty()) return XPLR_ANNOT_NODATE;
  if (m_pGalleries) m_pGalleries->m_attachment.SetParent(this);
  return DKR_OK;
}

namespace xpl_interactive {
void XPLDeleteAnnotation(CXPLAnnotation* annotation) { delete annotation; }
IXEKAnnotation* XPLAnnotationInterface(CXPLAnnotation* annotation) { return annotation; }

// The read-only bit is left out, so callers must ask GetReadOnly for it.
int XPLGetAnnotationFlags(const CXPLAnnotation* annotation) {
  if (!annotation) return 0;
  return (annotation->GetInvisible() ? XPL_ANNOT_INVISIBLE : 0) |
         (annotation->GetPrint() ? XPL_ANNOT_PRINT : 0) |
         (annotation->GetNoZoom() ? XPL_ANNOT_NOZOOM : 0) |
         (annotation->GetNoRotate() ? XPL_ANNOT_NOROTATE : 0);
}

void XPLGetAnnotationReferendedLocs(const CXPLAnnotation* annotation,
                                    std::vector<CUnicodeString>& locs) {
  if (annotation) annotation->GetReferendedLocs(locs);
}
}  // namespace xpl_interactive

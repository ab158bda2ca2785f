// CXPLAnnotation: a note, stamp or mark attached to a graphic unit, as its "Annot" element
// gives it; XPL_ANNOTGALLERIES: what it carries (an attached file, a signature).
#pragma once
#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>

struct XPL_ANNOTGALLERIES {
  CXPLContainerFile m_attachment;  // "Attachment"
  long m_nSignatureID = 0;         // "Signature": a document signature's id
};

class CXPLAnnotation : public CXPLObject {
 public:
  static constexpr DK_ANNOT_TYPE kStamp = 10;

  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_ANNOTATION; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKAnnotation, XEK_IID_IXEKAnnotationEditor)

  /// Requires a creator and a last-modified date; the attachment gets this as its parent.
  long PostParse();

  DK_ANNOT_TYPE GetType() const { return m_nType; }
  bool GetInvisible() const { return (m_nFlag & 1) != 0; }
  bool GetPrint() const { return (m_nFlag & 2) != 0; }
  bool GetNoZoom() const { return (m_nFlag & 4) != 0; }
  bool GetNoRotate() const { return (m_nFlag & 8) != 0; }
  bool GetReadOnly() const { return (m_nFlag & 16) != 0; }
  /// The signature id of a stamp; 0 for every other kind.
  long GetSignatureID() const {
    return m_nType == kStamp && m_pGalleries ? m_pGalleries->m_nSignatureID : 0;
  }

  DK_ANNOT_TYPE m_nType = 0;
  CUnicodeString m_strCreator;
  int m_nFlag = 0;
  CUnicodeString m_strLastModDate;
  CUnicodeString m_strRemark;
  CUnicodeString m_strAssociate;
  CUnicodeString m_strCustomInfo;
  std::unique_ptr<XPL_ANNOTGALLERIES> m_pGalleries;
};

// CXPLAnnotation: a note, stamp or mark attached to a graphic unit, as its "Annot" element
// gives it; XPL_ANNOTGALLERIES: what it carries (an attached file, a signature).
#pragma once
#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>
#include <vector>

struct XPL_ANNOTGALLERIES {
  CXPLContainerFile m_attachment;  // "Attachment"
  long m_nSignatureID = 0;         // "Signature": a document signature's id
};

class IXEKAnnotation {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKAnnotation() = default;
  // The texts are the annotation's own, null when empty.
  virtual const wchar_t* GetCreator() const = 0;
  virtual const wchar_t* GetLastModDate() const = 0;  // as the file holds it, unparsed
  virtual DK_ANNOT_TYPE GetType() const = 0;
  virtual const wchar_t* GetRemark() const = 0;
  virtual const wchar_t* GetAssociation() const = 0;
  virtual bool GetInvisible() const = 0;
  virtual bool GetPrint() const = 0;
  virtual bool GetNoZoom() const = 0;
  virtual bool GetNoRotate() const = 0;
  virtual bool GetReadOnly() const = 0;
  virtual long GetSignatureID() const = 0;
};

/// The flags are stored and reported only: nothing in the engine hides, prints or locks a
/// unit because of them.
class CXPLAnnotation : public CXPLObject, public IXEKAnnotation {
 public:
  static constexpr DK_ANNOT_TYPE kStamp = 10;

  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_ANNOTATION; }
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }

  /// Requires a creator (XPLR_ANNOT_NOCREATOR), then a last-modified date
  /// (XPLR_ANNOT_NODATE); the attachment gets this as its parent.
  long PostParse();
  /// Adds the attached part's location when there is one.
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) const;

  const wchar_t* GetCreator() const override { return m_strCreator.GetBufferOrNull(); }
  const wchar_t* GetLastModDate() const override { return m_strLastModDate.GetBufferOrNull(); }
  DK_ANNOT_TYPE GetType() const override { return m_nType; }
  const wchar_t* GetRemark() const override { return m_strRemark.GetBufferOrNull(); }
  const wchar_t* GetAssociation() const override { return m_strAssociate.GetBufferOrNull(); }
  /// The signature id of a stamp; 0 for every other kind, even when stored.
  long GetSignatureID() const override {
    return m_nType == kStamp && m_pGalleries ? m_pGalleries->m_nSignatureID : 0;
  }
  bool GetInvisible() const override { return (m_nFlag & 1) != 0; }
  bool GetPrint() const override { return (m_nFlag & 2) != 0; }
  bool GetNoZoom() const override { return (m_nFlag & 4) != 0; }
  bool GetNoRotate() const override { return (m_nFlag & 8) != 0; }
  bool GetReadOnly() const override { return (m_nFlag & 16) != 0; }

  DK_ANNOT_TYPE m_nType = 0;
  CUnicodeString m_strCreator;
  int m_nFlag = 0;  // bits above the five reported ones are kept for writers
  CUnicodeString m_strLastModDate;
  CUnicodeString m_strRemark;
  CUnicodeString m_strAssociate;
  CUnicodeString m_strCustomInfo;  // written back, never handed out
  std::unique_ptr<XPL_ANNOTGALLERIES> m_pGalleries;
};

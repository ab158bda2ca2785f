/*
 * Edits an annotation by writing straight into the target object, then turns that object into
 * attributes and child elements on a SAX writer. Content setters finish in UpdateLastModDate,
 * which stamps the date and sends the change notice in one step. The setters do not check whether
 * the result can be written: Write does that, and refuses a type without text, an empty creator or
 * an empty date. The gallery item is optional and its meaning depends on the type, so both the
 * page-move remap and the writer test the type before they touch it.
 */
#include "engine/editing/CXPLAnnotationEditor.h"

#include "engine/interactive/CXPLAnnotation.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/editor/XPLEditClock.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <new>

namespace {

constexpr DK_ANNOT_TYPE kAttachment = 12;
constexpr KTVF_SUBSET kSubsetA = 1;
constexpr KTVF_SUBSET kSubsetFull = 16;

// Returns null for a type that has no text, such as 5 or 11, and Write turns that null into
// XPLR_AED_TYPE before it has written anything. A new type needs a case here, or annotations of
// that type cannot be written.
const wchar_t* TypeText(DK_ANNOT_TYPE type) {
  switch (type) {
    case 1: return L"Text";
    case 2: return L"Note";
    case 3: return L"Link";
    case 4: return L"Path";
    case 6: return L"Highlight";
    case 10: return L"Stamp";
    case 12: return L"Attachment";
    case 13: return L"Watermark";
    default: return nullptr;
  }
}

// Each writer call runs only if the one before it returned 0. On failure the caller gets the site
// code in place of the writer's own code, so the result tells which attribute failed but not why.
template <typename V>
long AedAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return rc == 0 ? 0 : site;
}

template <typename V>
long AedElement(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  long rc = writer->WriteStartElement(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndElement(name);
  return rc == 0 ? 0 : site;
}

}  // namespace

CXPLAnnotation* CXPLAnnotationEditor::Annotation() const {
  return static_cast<CXPLAnnotation*>(GetTarget());
}

void* CXPLAnnotationEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKAnnotationEditor) return static_cast<IXEKAnnotationEditor*>(this);
  if (id == XEK_IID_IXEKAnnotation)
    return Annotation() ? static_cast<IXEKAnnotation*>(Annotation()) : nullptr;
  return CXPLEditorObject::QueryInterface(id);
}

void CXPLAnnotationEditor::SetCreator(const wchar_t* creator) {
  Annotation()->m_strCreator = creator ? creator : L"";
  UpdateLastModDate();
}

void CXPLAnnotationEditor::SetType(DK_ANNOT_TYPE type) {
  Annotation()->m_nType = type;
  UpdateLastModDate();
}

void CXPLAnnotationEditor::SetRemark(const wchar_t* remark) {
  Annotation()->m_strRemark = remark ? remark : L"";
  UpdateLastModDate();
}

void CXPLAnnotationEditor::SetAssociation(const wchar_t* association) {
  Annotation()->m_strAssociate = association ? association : L"";
  UpdateLastModDate();
}

long CXPLAnnotationEditor::SetSignatureID(long id) {
  CXPLAnnotation* annot = Annotation();
  // The type is tested before anything is allocated, so a refusal leaves the annotation without a
  // new gallery item. A caller must therefore set the stamp type first and the signature id
  // second.
  if (annot->m_nType != CXPLAnnotation::kStamp || id == 0) return DKR_FAILED;
  if (!annot->m_pGalleries) {
    annot->m_pGalleries.reset(new (std::nothrow) XPL_ANNOTGALLERIES());
    if (!annot->m_pGalleries) return DKR_FAILED;
    annot->m_pGalleries->m_attachment.SetParent(annot);
  }
  annot->m_pGalleries->m_nSignatureID = id;
  UpdateLastModDate();
  return 0;
}

void CXPLAnnotationEditor::UpdateLastModDate() {
  CUnicodeString now;
  // If no time stamp can be made, the old date stays, but the notice is still sent because the
  // content has changed anyway.
  if (XPLEditTimeStamp(now)) Annotation()->m_strLastModDate = now;
  OnChange();
}

// Works through a reference into the annotation and leaves the other bits alone: with flag 5,
// switching bit 4 off gives 1, and switching bit 2 on gives 7.
void CXPLAnnotationEditor::SetFlagBit(bool on, int bit) {
  int& flag = Annotation()->m_nFlag;
  flag = on ? (flag | bit) : (flag & ~bit);
}

long CXPLAnnotationEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                           const __XPLPAGEMOVEVAR& var) {
  CXPLAnnotation* annot = Annotation();
  if (XPL_ANNOTGALLERIES* item = annot->m_pGalleries.get()) {
    // Only a positive id is looked up in the move's id map; 0 means there is no signature to
    // remap.
    if (annot->m_nType == CXPLAnnotation::kStamp && item->m_nSignatureID > 0) {
      item->m_nSignatureID = param.GetNewID(item->m_nSignatureID);
    } else if (annot->m_nType == kAttachment) {
      // An attachment read back for a copy has no editor yet; its file still goes along.
      CXPLEditorObject* editor = item->m_attachment.GetEditorObj();
      if (!editor) return DKR_OUTOFMEMORY;
      long rc = editor->DoChangeForMove(param, var);
      if (rc != 0) return rc;
    }
  }
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLAnnotationEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION) {
  if (!writer) return DKR_INVALIDARG;
  const CXPLAnnotation* annot = Annotation();
  const wchar_t* type = TypeText(annot->m_nType);
  if (!type) return XPLR_AED_TYPE;
  long rc = AedAttribute(writer, L"Type", CUnicodeString(type), XPLR_AED_TYPE_WRITE);
  if (rc != 0) return rc;
  // The Type attribute is already out when this refusal happens, so a caller cannot treat the code
  // as "nothing written".
  if (annot->m_strCreator.IsEmpty()) return XPLR_AED_NOCREATOR;
  if ((rc = AedAttribute(writer, L"Creator", annot->m_strCreator, XPLR_AED_CREATOR)) != 0) return rc;
  if ((rc = AedAttribute(writer, L"Flag", annot->m_nFlag, XPLR_AED_FLAG)) != 0) return rc;
  if (annot->m_strLastModDate.IsEmpty()) return XPLR_AED_NODATE;
  if ((rc = AedAttribute(writer, L"LastModDate", annot->m_strLastModDate, XPLR_AED_DATE)) != 0)
    return rc;
  // Child elements start here, so attributes have to be written above this point; a SAX writer
  // cannot add them once a child has been opened.
  if (!annot->m_strRemark.IsEmpty() &&
      (rc = AedElement(writer, L"Remark", annot->m_strRemark, XPLR_AED_REMARK)) != 0)
    return rc;
  if (subset != kSubsetA) {
    if (!annot->m_strAssociate.IsEmpty() &&
        (rc = AedElement(writer, L"Associate", annot->m_strAssociate, XPLR_AED_ASSOCIATE)) != 0)
      return rc;
    if (!annot->m_strCustomInfo.IsEmpty() &&
        (rc = AedElement(writer, L"CustomInfomation", annot->m_strCustomInfo,
                         XPLR_AED_CUSTOMINFO)) != 0)
      return rc;
  }
  const XPL_ANNOTGALLERIES* item = annot->m_pGalleries.get();
  if (!item) return 0;
  // The two cases exclude each other because they need different types. Galleries is opened only
  // if one of them holds, so a stamp with id 0, or an attachment in a subset other than 16, leaves
  // no empty element behind.
  const bool stamp = annot->m_nType == CXPLAnnotation::kStamp && item->m_nSignatureID != 0;
  const bool attached = subset == kSubsetFull && annot->m_nType == kAttachment &&
                        !item->m_attachment.GetLocation().IsEmpty();
  if (!stamp && !attached) return 0;
  rc = writer->WriteStartElement(L"Galleries");
  if (rc != 0) return DKSiteCode(rc, XPLR_AED_GALLERIES_START);
  if (attached && subset != kSubsetA) {
    // The path is made relative in a local copy, so the annotation keeps its own location.
    CUnicodeString relative = item->m_attachment.GetLocation();
    writer->AbsToRelLoc(relative);
    rc = AedElement(writer, L"Attachment", relative, XPLR_AED_ATTACHMENT);
  } else {
    rc = AedElement(writer, L"Signature", item->m_nSignatureID, XPLR_AED_SIGNATURE);
  }
  if (rc != 0) return rc;
  rc = writer->WriteEndElement(L"Galleries");
  return rc == 0 ? 0 : DKSiteCode(rc, XPLR_AED_GALLERIES_END);
}

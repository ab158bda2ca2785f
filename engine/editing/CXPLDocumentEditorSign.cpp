// Signing a document through its editor: the signature takes a new unit id, the document's
// changed parts are written (uncommitted) so the digest covers what the package will hold, the
// document's own signing step signs that digest, and the package is committed as a new
// revision of the document.
//
// Everything that can be refused without touching the document (the kind, the version, the
// digest method) is refused first. Once a unit's annotation names the new signature, any
// failure gives the annotation its earlier gallery back before the package is committed, so
// no committed revision names a signature that is not there.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/editing/CXPLAnnotationEditor.h"
#include "engine/editing/CXPLKTVFFileEditor.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/XPLDocumentSigning.h"
#include "engine/model/editor/CXPLSignatureEditor.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/model/signature/XPLSignCrypto.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <memory>
#include <new>

namespace {

constexpr KTVF_VERSION kSignedFrom = 0x101;

// What an appearance annotation held before it named the new signature.
class AnnotationRestore {
 public:
  explicit AnnotationRestore(CXPLAnnotation* annot) : m_pAnnot(annot) {
    if (!annot) return;
    m_bHadItem = annot->m_pGalleries != nullptr;
    m_nOldID = m_bHadItem ? annot->m_pGalleries->m_nSignatureID : 0;
    m_strOldDate = annot->m_strLastModDate;
  }
  void Restore() {
    if (!m_pAnnot) return;
    if (!m_bHadItem) m_pAnnot->m_pGalleries.reset();
    else if (m_pAnnot->m_pGalleries) m_pAnnot->m_pGalleries->m_nSignatureID = m_nOldID;
    m_pAnnot->m_strLastModDate = m_strOldDate;
    // Its part may already hold the new id: the commit must write it again.
    if (CXPLEditorObject* editor = m_pAnnot->GetEditorObj()) editor->OnChange();
  }

 private:
  CXPLAnnotation* m_pAnnot;
  bool m_bHadItem = false;
  long m_nOldID = 0;
  CUnicodeString m_strOldDate;
};

}  // namespace

long CXPLDocumentEditor::AddSignature(XEK_SIGNATURE_TYPE type, void* param, bool& saved,
                                      IXEKGraphicUnit* face) {
  saved = false;
  // Units come back as the interface parts the engine handed out.
  CXPLGraphicUnit* appearance = static_cast<CXPLGraphicUnit*>(face);
  if (!param) return DKR_INVALIDARG;
  CXPLDocument* doc = Document();
  CXPLKTVFFile* file = doc ? doc->GetParentFile() : nullptr;
  CXPLParserContext* context = doc ? doc->GetParserContext() : nullptr;
  if (!file || !context) return DKR_OUTOFMEMORY;
  CDKRWLock lock(doc->LockHandle(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  KTVF_VERSION version = 0;
  KTVF_SUBSET subset = 0;
  long rc = file->GetFileVersion(version, subset);
  if (rc != 0) return DKSiteCode(rc, XPLR_DED_SIGN_VERSION);
  if (version < kSignedFrom) return XPLR_ED_NOVERSION;
  if (type == 2) return DKR_NOTSUPPORTED;
  if (type != 1) return DKR_INVALIDARG;
  int revision = 0;
  rc = doc->GetCurrentDocRevision(revision);
  if (rc != 0) return DKSiteCode(rc, XPLR_DED_SIGN_REVISION);

  // The appearance is checked whole before the unit id is taken.
  CXPLAnnotation* annot = nullptr;
  CXPLAnnotationEditor* annotEditor = nullptr;
  if (appearance) {
    annot = appearance->GetAnnotationObj();
    if (!annot) return XPLR_DED_SIGN_NOANNOT;
    annotEditor = dynamic_cast<CXPLAnnotationEditor*>(annot->GetEditorObj());
    if (!annotEditor) return DKR_OUTOFMEMORY;
    if (annot->m_nType != CXPLAnnotation::kStamp) return XPLR_DED_SIGN_ANNOTID;
  }
  const long id = context->AssignUnitID();
  if (appearance && id < 1) return XPLR_DED_SIGN_UNITID;
  AnnotationRestore restore(annot);
  if (annotEditor && (rc = annotEditor->SetSignatureID(id)) != 0) {
    restore.Restore();
    return DKSiteCode(rc, XPLR_DED_SIGN_ANNOTID);
  }

  bool flushed = false;
  rc = DKSiteCode(AddSignature(type, param, flushed, id, revision + 1, subset, version),
                  XPLR_DED_SIGN_ADD);
  if (rc == 0) {
    int index = -1;
    CXPLDocInfo* info = doc->GetDocInfo();
    const wchar_t* docID = info ? info->GetDocID() : nullptr;
    auto* fileEditor = dynamic_cast<CXPLKTVFFileEditor*>(file->GetEditorObj());
    if (!fileEditor) rc = DKR_OUTOFMEMORY;
    else if ((rc = file->GetDocumentIndexByID(docID ? docID : L"", index)) == 0)
      rc = fileEditor->AddDocumentRevision(index);
    rc = DKSiteCode(rc, XPLR_DED_SIGN_ADDREVISION);
  }
  if (rc == 0) {
    rc = DoFlushData(true, false, nullptr);
    if (rc != 0) return DKSiteCode(rc, XPLR_DED_SIGN_COMMIT);
    saved = true;
    return 0;
  }
  restore.Restore();
  if (!flushed) return rc;
  // The parts were written into the package already: it is committed as it now stands.
  if (DoFlushData(true, false, nullptr) != 0) return DKR_FAILED;
  saved = true;
  return rc;
}

long CXPLDocumentEditor::AddSignature(XEK_SIGNATURE_TYPE type, void* param, bool& flushed,
                                      long id, int revision, KTVF_SUBSET subset,
                                      KTVF_VERSION version) {
  flushed = false;
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc ? doc->GetParserContext() : nullptr;
  if (!context || !context->RoadMap()) return XPLR_DED_SIGN_NOROADMAP;
  if (!param || id < 1 || revision < 1) return DKR_INVALIDARG;
  if (type == 2) return DKR_NOTSUPPORTED;
  if (type != 1) return DKR_INVALIDARG;
  // A list that did not read is not signed over: its stored entries would be lost.
  CXPLSignatures* list = doc->GetSignatureList();
  if (!list) return XPLR_DOC_SIGN_NOLIST;
  CUnicodeString location;
  long rc = context->RoadMap()->GenerateSignatureDataLoc(location, id);
  if (rc != 0) return rc;
  // A stored part is never overwritten, even one whose entry the list dropped.
  IEosContainer* dest = context->DestContainer();
  IEosContainer* source = context->SourceContainer();
  if ((dest && dest->GetPathStatus(location.GetBuffer()) != 0) ||
      (source && source->GetPathStatus(location.GetBuffer()) != 0))
    return XPLR_DED_SIGN_TAKEN;

  std::unique_ptr<CXPLSignature> entry(new (std::nothrow) CXPLSignature());
  if (!entry) return DKR_OUTOFMEMORY;
  entry->SetParent(list);
  auto* editor = dynamic_cast<CXPLSignatureEditor*>(entry->GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  rc = editor->Init(type, id, revision, location, list->m_strLocation);
  if (rc != 0) return DKSiteCode(rc, XPLR_DED_SIGN_INIT);
  rc = AddBinarySignature(entry.get(), static_cast<const __XEK_ADDBINARYSIGNPARAM*>(param),
                          flushed, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_DED_SIGN_BINARY);
  return DKSiteCode(list->AddSignature(std::move(entry)), XPLR_DED_SIGN_APPEND);
}

long CXPLDocumentEditor::AddBinarySignature(CXPLSignature* entry,
                                            const __XEK_ADDBINARYSIGNPARAM* param, bool& flushed,
                                            KTVF_SUBSET subset, KTVF_VERSION version) {
  flushed = false;
  if (!entry || !param) return DKR_INVALIDARG;
  auto* editor = dynamic_cast<CXPLSignatureEditor*>(entry->GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  if (!entry->m_pSignData) return DKR_INVALIDARG;
  // A method the signer cannot digest with fails before anything is written.
  CUnicodeString name;
  if (GetAlgorithmType(param->digestMethod) != 1 || !GetAlgorithmName(param->digestMethod, name))
    return XPLR_DED_SIGN_DIGESTNAME;
  std::unique_ptr<CXSLDigester> digester(CXSLAlgorithmFactory::CreateDigester(name.GetBuffer()));
  if (!digester) return XPLR_DED_SIGN_DIGESTER;
  if (digester->GetDigestLen() < 1) return XPLR_DED_SIGN_DIGESTSIZE;
  if (editor->CreateTimeStamp() != 0) return XPLR_DED_SIGN_TIMESTAMP;
  long rc = FlushData(subset, version, true, false, false, nullptr);
  if (rc != 0) return DKSiteCode(rc, XPLR_DED_SIGN_FLUSH);
  flushed = true;
  return DKSiteCode(XPLSignDocumentEntry(*Document(), *entry, *param), XPLR_DED_SIGN_VALUE);
}

// The document digest: every part that makes up the document, each digested once (sorted,
// duplicates dropped), behind the signature's time stamp, digested again. A page or template
// page the document does not hold parsed is read on its own for its resources and freed at
// once, so a check never changes the page cache; a named part missing from the package
// counts as empty.
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/XPLDocumentSigning.h"

#include "engine/base/DKResult.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/model/signature/XPLSignCrypto.h"
#include "engine/storage/DKStorageResult.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/model/resource/CXPLRoadMap.h"

#include <algorithm>
#include <cwchar>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

long CXPLDocument::ReadPageLocs(unsigned n, const CUnicodeString& location,
                                std::vector<CUnicodeString>& locs) {
  // Parts are read one at a time, as the cache reads its pages: the package's streams are
  // not to be opened by two readers at once.
  std::lock_guard<std::mutex> cache(m_cacheLock);
  return XPLPageReferendedLocs(this, n, nullptr, location, locs);
}

long CXPLDocument::GetReferendedLocs(std::vector<CUnicodeString>& locs) {
  locs.push_back(m_strDocLoc);
  if (!m_strFormsLoc.IsEmpty()) locs.push_back(m_strFormsLoc);
  // The structure is read first: one that does not read gives up its location, which must
  // count the same whether or not this walk was the first to try it.
  AppendStructureLocs(locs);
  if (!m_strStructureLoc.IsEmpty()) locs.push_back(m_strStructureLoc);
  else if (!m_strUnreadStructureLoc.IsEmpty()) locs.push_back(m_strUnreadStructureLoc);
  if (!m_strCustomTagsLoc.IsEmpty()) locs.push_back(m_strCustomTagsLoc);
  if (m_pResources) m_pResources->GetReferendedLocs(locs);
  if (m_pExtension) {
    for (const auto& part : m_pExtension->m_pParts)
      if (part) locs.push_back(part->m_data.GetLocation());
  }
  for (unsigned i = 0; i < GetTemplatePageCount(); ++i) {
    CXPLTemplatePage* tpl = (*m_pCommonData->m_pTemplatePages)[i];
    const CUnicodeString* loc = tpl ? XPLTemplatePageLoc(tpl) : nullptr;  // made absolute
    if (!loc || loc->IsEmpty()) continue;
    // The template's own page once the document holds it (one added in memory has no part
    // to read yet); otherwise its part read to level 2 on its own.
    CXPLObject* held = nullptr;
    {
      std::lock_guard<std::recursive_mutex> once(m_templateLock);
      if (i < m_templates.size() && m_templates[i].tried) held = m_templates[i].content;
    }
    const long rc = held ? XPLPageReferendedLocs(this, 0, held, *loc, locs)
                         : ReadPageLocs(0, *loc, locs);
    // A template whose part the package lacks stands for that part alone, which the digest
    // counts as empty, as it does every named part the package lacks.
    if (rc == DKR_ZPR_NOTFOUND && !held) {
      locs.push_back(*loc);
      continue;
    }
    if (rc != 0) return DKSiteCode(rc, XPLR_DOC_LOCS_TEMPLATE);
  }
  if (m_pageLocs.size() > 1 && m_pages.size() != m_pageLocs.size()) return XPLR_DOC_LOCS_TABLE;
  for (unsigned n = 1; n <= m_nPageCount && n < m_pageLocs.size(); ++n) {
    // A page the cache holds stays there while it is walked, whatever pagination or a
    // capacity change trims meanwhile; one it does not hold is read apart from it.
    CXPLObject* held = HoldParsedPage(n);
    const long rc = held ? XPLPageReferendedLocs(this, n, held, PageLocAt(n), locs)
                         : ReadPageLocs(n, PageLocAt(n), locs);
    if (held) EndPageDrawing(n);
    if (rc != 0) return DKSiteCode(rc, XPLR_DOC_LOCS_PAGE);
  }
  return 0;
}

long CXPLDocument::CalculateDocDigest(CXSLDigester* digester, unsigned char* digest, int size,
                                      const CUnicodeString& timeStamp) {
  if (!digester || !digest || size < 1) return DKR_INVALIDARG;
  CXPLParserContext* context = GetParserContext();
  if (!context || !context->SourceContainer()) return XPLR_DIGEST_NOCONTEXT;
  std::vector<CUnicodeString> locs;
  long rc = GetReferendedLocs(locs);
  if (rc != 0) return DKSiteCode(rc, XPLR_DIGEST_WALK);
  if (locs.empty()) return XPLR_DIGEST_NOLOCS;
  auto text = [](const CUnicodeString& s) { return s.GetBuffer() ? s.GetBuffer() : L""; };
  std::sort(locs.begin(), locs.end(), [&](const CUnicodeString& a, const CUnicodeString& b) {
    return std::wcscmp(text(a), text(b)) < 0;
  });
  locs.erase(std::unique(locs.begin(), locs.end(),
                         [&](const CUnicodeString& a, const CUnicodeString& b) {
                           return std::wcscmp(text(a), text(b)) == 0;
                         }),
             locs.end());

  char* stamp = nullptr;
  const long stampBytes = timeStamp.IsEmpty()
                              ? 0
                              : WCharToUTF8(stamp, timeStamp.GetBuffer(),
                                            static_cast<long>(timeStamp.Length()));
  std::unique_ptr<char[]> holdStamp(stamp);
  if (stampBytes < 1 || !stamp) return XPLR_DIGEST_TIMESTAMP;
  std::vector<unsigned char> buffer(stamp, stamp + stampBytes);
  std::vector<unsigned char> part(static_cast<size_t>(size));
  for (const CUnicodeString& loc : locs) {
    if (loc.IsEmpty()) continue;
    unsigned char* bytes = nullptr;
    long long length = 0;
    rc = context->ExtractFileToMemory(loc, bytes, length, false);
    std::unique_ptr<unsigned char[]> hold(bytes);
    // A part the document names but the package lacks holds nothing, as an empty one: it
    // adds nothing, and a part added later changes the digest.
    if (rc == DKR_ZPR_NOTFOUND) continue;
    if (rc != 0) return DKSiteCode(rc, XPLR_DIGEST_READ);
    if (length <= 0 || !bytes) continue;
    if (digester->GetDigest(bytes, static_cast<long>(length), part.data(), size) < 1)
      return XPLR_DIGEST_PART;
    buffer.insert(buffer.end(), part.begin(), part.end());
  }
  if (digester->GetDigest(buffer.data(), static_cast<long>(buffer.size()), digest, size) < 1)
    return XPLR_DIGEST_FINAL;
  return 0;
}

long CXPLDocument::VerifyBinarySignature(CXPLSignature* signature,
                                         const __XEK_VERTIFYBINARYSIGNPARAM* param) {
  // Pages not parsed yet are read for the walk, which needs the document for writing.
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  if (!signature || !param) return DKR_INVALIDARG;
  auto* data = dynamic_cast<CXPLBinarySignData*>(signature->m_pSignData.get());
  if (!data) return DKR_INVALIDARG;
  CUnicodeString name;
  long rc = data->GetDigestName(name);
  if (rc != 0) return DKSiteCode(rc, XPLR_VERIFY_NAME);
  std::unique_ptr<CXSLDigester> digester(CXSLAlgorithmFactory::CreateDigester(name.GetBuffer()));
  if (!digester) return XPLR_VERIFY_DIGESTER;
  const int size = digester->GetDigestLen();
  if (size <= 0) return XPLR_VERIFY_SIZE;
  std::vector<unsigned char> digest(static_cast<size_t>(size));
  rc = CalculateDocDigest(digester.get(), digest.data(), size, signature->m_strTimeStamp);
  if (rc != 0) return DKSiteCode(rc, XPLR_VERIFY_DIGEST);
  return DKSiteCode(data->VerifySignature(*param, digest.data(), size), XPLR_VERIFY_CHECK);
}

// ---- Checks against the signed revision

struct CXPLDocument::VerifyState {
  long id = 0;
  CXPLSignature* signature = nullptr;  // borrowed from the list
  std::unique_ptr<IXEKKTVFFile> revisionFile;  // null when this document is the revision
  IXEKDoc* revisionDoc = nullptr;      // held in revisionFile
  CXPLDocument* target = nullptr;      // what is digested
};

void CXPLDocument::VerifyStateDeleter::operator()(VerifyState* state) const {
  if (state->revisionFile && state->revisionDoc) state->revisionFile->CloseDoc(state->revisionDoc);
  delete state;
}

void CXPLDocument::DropVerifyState() { m_pVerify.reset(); }

CXPLSignatures* CXPLDocument::GetSignatureList() const {
  CXPLParserContext* context = GetParserContext();
  return context ? static_cast<CXPLSignatures*>(context->SignatureList()) : nullptr;
}

void CXPLDocument::SetSignatureList(CXPLSignatures* list) {
  DropVerifyState();
  if (CXPLParserContext* context = GetParserContext())
    context->SetSignatureList(std::unique_ptr<CXPLSignatures>(list));
  else delete list;
}

void CXPLDocument::LoadSignatureList(CXPLParserContext* context) {
  DropVerifyState();
  std::unique_ptr<CXPLSignatures> list(new (std::nothrow) CXPLSignatures());
  long rc = 0;
  if (!list) rc = DKR_OUTOFMEMORY;
  if (rc == 0) {
    list->SetParserContext(context);
    rc = context->RoadMap()->GenerateSignaturesLoc(list->m_strLocation);
  }
  if (rc == 0) rc = list->Parse();
  context->Logger().SetCurrentFilename(m_strDocLoc.GetBuffer());
  // A list that did not read is not held: signing over it would drop its entries at the next
  // save, and checks answer that there is no list.
  m_nSignatureListResult = rc;
  context->SetSignatureList(rc == 0 ? std::move(list) : std::unique_ptr<CXPLSignatures>());
}

long XPLSignDocumentEntry(CXPLDocument& document, CXPLSignature& entry,
                          const __XEK_ADDBINARYSIGNPARAM& param) {
  auto* data = dynamic_cast<CXPLBinarySignData*>(entry.m_pSignData.get());
  CUnicodeString name;
  if (!data || GetAlgorithmType(param.digestMethod) != 1 ||
      !GetAlgorithmName(param.digestMethod, name))
    return DKR_INVALIDARG;
  std::unique_ptr<CXSLDigester> digester(CXSLAlgorithmFactory::CreateDigester(name.GetBuffer()));
  if (!digester) return XPLR_VERIFY_DIGESTER;
  const int size = digester->GetDigestLen();
  if (size <= 0) return XPLR_VERIFY_SIZE;
  std::vector<unsigned char> digest(static_cast<size_t>(size));
  long rc = document.CalculateDocDigest(digester.get(), digest.data(), size, entry.m_strTimeStamp);
  if (rc != 0) return DKSiteCode(rc, XPLR_VERIFY_DIGEST);
  return data->FulfillSignatureValue(param, digest.data(), size);
}

long CXPLDocument::AddBinarySignature(const __XEK_ADDBINARYSIGNPARAM& param, long& signatureID) {
  signatureID = 0;
  CXPLParserContext* context = GetParserContext();
  CXPLSignatures* list = context ? static_cast<CXPLSignatures*>(context->SignatureList()) : nullptr;
  if (!list) return XPLR_DOC_SIGN_NOLIST;
  if (context->Version() < KTVF_VERSION_11) return XPLR_SIGNS_VERSION;
  if (!context->RoadMap() || !context->DestContainer()) return XPLR_SIGNS_NOCONTEXT;
  if (GetAlgorithmType(param.digestMethod) != 1) return DKR_INVALIDARG;
  // A signature is checked against the revision it names; without a track there is none.
  // Package saves that recorded no document revision leave the latest one the track holds.
  int revision = GetCurrentRevisionNum();
  if (revision < 1) GetCurrentDocRevision(revision);
  if (revision < 1) return XPLR_DOC_SIGN_NOTRACK;

  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  // The next id whose part location the package does not hold: a stored part is never
  // overwritten, even one whose entry was dropped when the list was read.
  long id = list->NextID();
  if (id < 1 || id > std::numeric_limits<long>::max() - static_cast<long>(CXPLRoadMap::kMaxCounter))
    return XPLR_SIGNS_NOID;
  CUnicodeString location;
  for (int tries = 0;; ++id, ++tries) {
    if (tries >= static_cast<int>(CXPLRoadMap::kMaxCounter)) return DKR_FAILED;
    long rc = context->RoadMap()->GenerateSignatureDataLoc(location, id);
    if (rc != 0) return rc;
    if (context->DestContainer()->GetPathStatus(location.GetBuffer()) == 0 &&
        (!context->SourceContainer() ||
         context->SourceContainer()->GetPathStatus(location.GetBuffer()) == 0))
      break;
  }
  std::unique_ptr<CXPLSignature> entry(new (std::nothrow) CXPLSignature());
  if (!entry) return DKR_OUTOFMEMORY;
  entry->SetParserContext(context);
  entry->m_nID = id;
  entry->m_nType = 1;
  entry->m_nRevisionNumber = revision;
  entry->m_strTimeStamp = CXPLSignature::NowTimeStamp();
  entry->m_strSignatureFile = location;
  entry->m_pSignData.reset(new (std::nothrow) CXPLBinarySignData(entry.get(), location));
  if (!entry->m_pSignData) return DKR_OUTOFMEMORY;
  long rc = XPLSignDocumentEntry(*this, *entry, param);
  if (rc != 0) return rc;
  rc = list->AddSignature(std::move(entry));
  if (rc != 0) return rc;
  signatureID = id;
  return 0;
}

long CXPLDocument::GetLastSignatureID(long id, long& signatureID, int& revision,
                                      int& physicalSeq) {
  CXPLSignatures* list = GetSignatureList();
  long rc = XPLR_DOC_LAST_NOLIST;
  if (list) {
    rc = DKSiteCode(list->GetLastSignatureID(signatureID, revision, id), XPLR_DOC_LAST_LOOKUP);
    if (rc == 0) rc = DKSiteCode(GetPhysicalSeqNumForRevision(revision, physicalSeq), XPLR_DOC_LAST_REVISION);
  }
  if (rc != 0) {
    signatureID = 0;
    revision = 0;
  }
  return rc;
}

long CXPLDocument::InitVerifyData(long signatureID) {
  CXPLSignatures* list = GetSignatureList();
  if (!list) return XPLR_DOC_SIGN_NOLIST;
  if (!m_pBody || !m_pBody->m_pDocInfo) return XPLR_DOC_SIGN_NOINFO;
  if (m_pVerify && m_pVerify->id == signatureID) return 0;
  DropVerifyState();
  std::unique_ptr<VerifyState, VerifyStateDeleter> state(new (std::nothrow) VerifyState());
  if (!state) return DKR_OUTOFMEMORY;
  state->id = signatureID;
  state->signature = list->GetSignatureByID(signatureID);
  if (!state->signature || !state->signature->m_pSignData) return XPLR_DOC_SIGN_NOTFOUND;
  if (!m_pBody->m_pRevisionTrack) return XPLR_DOC_SIGN_NOTRACK;
  const int revision = state->signature->m_nRevisionNumber;
  const int physical = m_pBody->m_pRevisionTrack->GetPhysicalSeqNumber(revision);
  if (physical < 1) return XPLR_DOC_SIGN_NOREVISION;
  const int current = GetCurrentRevisionNum();
  if (current >= 1 && current == revision) {
    state->target = this;
    m_pVerify = std::move(state);
    return 0;
  }
  // Changed since it was signed: the digest is taken over the package as it was then.
  if (!m_pFile) return XPLR_DOC_SIGN_NOFILE;
  state->revisionFile.reset(m_pFile->OpenHistory(physical));
  if (!state->revisionFile) return XPLR_DOC_SIGN_NOHISTORY;
  m_pVerify = std::move(state);
  int index = -1;
  const wchar_t* docID = m_pBody->m_pDocInfo->GetDocID();
  long rc = m_pVerify->revisionFile->GetDocumentIndexByID(docID ? docID : L"", index);
  if (rc != 0) {
    DropVerifyState();
    return DKSiteCode(rc, XPLR_DOC_SIGN_NODOCID);
  }
  rc = m_pVerify->revisionFile->OpenDoc(m_pVerify->revisionDoc, index);
  if (rc != 0 || !m_pVerify->revisionDoc) {
    DropVerifyState();
    if (rc == DKR_FAILED) return XPLR_DOC_SIGN_OPENDOC;
    return rc != 0 ? rc : static_cast<long>(XPLR_DOC_SIGN_NODOC);
  }
  m_pVerify->target = static_cast<CXPLDocument*>(m_pVerify->revisionDoc);
  return 0;
}

long CXPLDocument::VerifySignature(int type, const void* param, long signatureID) {
  if (!param) return DKR_INVALIDARG;
  long rc = InitVerifyData(signatureID);
  if (rc != 0) return DKSiteCode(rc, XPLR_DOC_SIGN_INIT);
  if (!m_pVerify || !m_pVerify->signature || !m_pVerify->target) {
    rc = XPLR_DOC_SIGN_NOSTATE;
  } else if (type == 2) {
    rc = 3;
  } else if (type != 1) {
    rc = 5;
  } else {
    const auto* binary = static_cast<const __XEK_VERTIFYBINARYSIGNPARAM*>(param);
    if (!binary->keyData) {
      rc = XPLR_DOC_SIGN_NOKEY;
    } else {
      rc = m_pVerify->target->VerifyBinarySignature(m_pVerify->signature, binary);
      if (rc == DKR_FAILED) rc = XPLR_DOC_SIGN_VERIFY;
    }
  }
  DropVerifyState();
  return rc;
}

long CXPLDocument::GetPhysicalSeqNumForRevision(int revision, int& physicalSeq) {
  if (!m_pFile) return XPLR_DOC_SEQ_NOFILE;
  if (!m_pBody || !m_pBody->m_pDocInfo) return XPLR_DOC_SEQ_NOINFO;
  CXPLMainEntry* entry = m_pFile->GetMainEntry();
  if (!entry) return DKR_OUTOFMEMORY;
  const wchar_t* docID = m_pBody->m_pDocInfo->GetDocID();
  const int index = entry->GetDocumentIndexByID(CUnicodeString(docID ? docID : L""));
  CXPLDocBody* body = index >= 0 ? entry->GetDocBody(index) : nullptr;
  if (body && body->m_pRevisionTrack)
    physicalSeq = body->m_pRevisionTrack->GetPhysicalSeqNumber(revision);
  return physicalSeq < 1 ? static_cast<long>(XPLR_DOC_SEQ_NONE) : 0L;
}

long CXPLDocument::GetSignCertData(CXPLSignature* signature, void* record) {
  if (!signature || !record) return DKR_INVALIDARG;
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (signature->m_nType == 2) return DKR_NOTSUPPORTED;
  if (signature->m_nType != 1) return DKR_INVALIDARG;
  const auto* data = dynamic_cast<const CXPLBinarySignData*>(signature->m_pSignData.get());
  if (!data || data->Certificate().empty()) return XPLR_DOC_CERT_NONE;
  const std::vector<unsigned char>& cert = data->Certificate();
  unsigned char* copy = new (std::nothrow) unsigned char[cert.size()];
  if (!copy) return DKR_OUTOFMEMORY;
  std::copy(cert.begin(), cert.end(), copy);
  auto* out = static_cast<__XEK_SIGNCERTDATA*>(record);
  out->certType = data->m_nCertType;
  out->certData = copy;
  out->certLength = static_cast<int>(cert.size());
  return 0;
}

long CXPLDocument::GetSignCertData(int& type, void*& certificate, int& revision,
                                   const wchar_t*& timeStamp, long signatureID) {
  certificate = nullptr;
  long rc = InitVerifyData(signatureID);
  if (rc != 0) return DKSiteCode(rc, XPLR_DOC_CERT_INIT);
  if (!m_pVerify || !m_pVerify->signature || !m_pVerify->target) {
    DropVerifyState();
    return XPLR_DOC_CERT_NOSTATE;
  }
  CXPLSignature* signature = m_pVerify->signature;
  revision = signature->m_nRevisionNumber;
  timeStamp = signature->m_strTimeStamp.GetBuffer();
  type = signature->m_nType;
  if (type != 1) {
    DropVerifyState();
    return type == 2 ? DKR_NOTSUPPORTED : DKR_INVALIDARG;
  }
  std::unique_ptr<__XEK_SIGNCERTDATA> record(new (std::nothrow) __XEK_SIGNCERTDATA());
  if (!record) {
    DropVerifyState();
    return DKR_OUTOFMEMORY;
  }
  rc = GetSignCertData(signature, record.get());
  if (rc == 0 && record->certType != 1 && record->certType != 2) {
    delete[] record->certData;
    rc = XPLR_DOC_CERT_KIND;
  }
  if (rc != 0) {
    DropVerifyState();
    return DKSiteCode(rc, XPLR_DOC_CERT_COPY);
  }
  certificate = record.release();
  return 0;
}

long CXPLDocument::ReleaseSignCertData(int type, void* certificate) const {
  if (!certificate) return 0;
  if (type == 2) return DKR_NOTSUPPORTED;
  if (type != 1) return DKR_INVALIDARG;
  auto* record = static_cast<__XEK_SIGNCERTDATA*>(certificate);
  delete[] record->certData;
  delete record;
  return 0;
}

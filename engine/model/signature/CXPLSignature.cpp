#include "engine/model/signature/CXPLSignature.h"

#include "engine/model/base/XPLOwnedList.h"

int GetAlgorithmType(XEK_ALGORITHM_TYPE id) {
  switch (id) {
    case XEK_ALGORITHM_MD5:
    case XEK_ALGORITHM_SHA1:
    case XEK_ALGORITHM_SHA256: return 1;
    case XEK_ALGORITHM_ECDSA:
    case XEK_ALGORITHM_RSA: return 3;
    default: return 0;
  }
}

CXPLBinarySignRelList::~CXPLBinarySignRelList() {
  delete m_pPages;
  delete m_pAnchors;
}

CXPLBinarySignData::~CXPLBinarySignData() {
  delete m_pRelList;
}

long CXPLBinarySignData::PostParse() {
  if (GetAlgorithmType(m_nDigestMethod) != 1) return XPLR_SIGN_NODIGESTMETHOD;
  if (GetAlgorithmType(m_nSignatureMethod) != 3) return XPLR_SIGN_NOSIGNMETHOD;
  m_nCertType = 1;
  if (m_strCertificationData.IsEmpty()) return XPLR_SIGN_NOCERTIFICATE;
  return 0;
}

long CXPLSignature::PreParse(CXPLSignatures* owner) {
  if (!owner || !owner->GetParserContext()) return XPLR_SIGN_NOOWNER;
  long rc = SetParent(owner);
  return rc == 1 ? XPLR_SIGN_PARENT : rc;
}

long CXPLSignature::PostParse() {
  if (m_strSignatureFile.IsEmpty()) return XPLR_SIGN_NOFILE;
  return 0;
}

CXPLSignatures::~CXPLSignatures() {
  XPLDeleteList(m_pSignatures);
}

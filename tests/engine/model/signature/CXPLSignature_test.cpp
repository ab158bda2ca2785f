// Signature hooks: the sign data's method kinds and certificate, the entry's owner and file.
#include "engine/model/signature/CXPLSignature.h"

#include <gtest/gtest.h>

namespace {

TEST(CXPLBinarySignData, PostParseChecksMethodsAndCertificate) {
  struct Case {
    const char* name;
    XEK_ALGORITHM_TYPE digest, sign;
    const wchar_t* cert;
    long rc;
  };
  const Case kCases[] = {
      {"sound",                 XEK_ALGORITHM_SHA256, XEK_ALGORITHM_RSA,    L"AAEC", 0},
      {"signature as digest",   XEK_ALGORITHM_RSA,    XEK_ALGORITHM_RSA,    L"AAEC",
       XPLR_SIGN_NODIGESTMETHOD},
      {"unknown digest",        0,                    XEK_ALGORITHM_ECDSA,  L"AAEC",
       XPLR_SIGN_NODIGESTMETHOD},
      {"digest as signature",   XEK_ALGORITHM_MD5,    XEK_ALGORITHM_SHA1,   L"AAEC",
       XPLR_SIGN_NOSIGNMETHOD},
      {"no certificate",        XEK_ALGORITHM_SHA1,   XEK_ALGORITHM_ECDSA,  L"",
       XPLR_SIGN_NOCERTIFICATE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLBinarySignData data;
    data.m_nDigestMethod = c.digest;
    data.m_nSignatureMethod = c.sign;
    data.m_strCertificationData = c.cert;
    data.m_nCertType = 2;
    EXPECT_EQ(c.rc, data.PostParse());
    if (c.rc == 0 || c.rc == XPLR_SIGN_NOCERTIFICATE) {
      EXPECT_EQ(1, data.m_nCertType);
    }
  }
}

TEST(CXPLSignature, HooksRefuseMissingOwnerAndFile) {
  CXPLSignature entry;
  EXPECT_EQ(XPLR_SIGN_NOOWNER, entry.PreParse(nullptr));
  CXPLSignatures list;  // no parser context
  EXPECT_EQ(XPLR_SIGN_NOOWNER, entry.PreParse(&list));
  EXPECT_EQ(XPLR_SIGN_NOFILE, entry.PostParse());
  entry.m_strSignatureFile = L"Sign_0/Signature.xml";
  EXPECT_EQ(0, entry.PostParse());
}

}  // namespace

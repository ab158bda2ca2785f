// Signature entries of a document and the binary sign data of a signature part, as their
// parsers fill them. Signing and checking come with the signature layer built on these.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"

#include <vector>

class CXPLSignature;
class CXPLSignatures;

/// Result codes of the signature hooks.
enum : long {
  XPLR_SIGN_NOOWNER = 21380046,       // an entry without a list or the list without a context
  XPLR_SIGN_PARENT = 21380047,        // the entry could not take the list as its parent
  XPLR_SIGN_NOFILE = 1191,            // an entry without "SignatureFile"
  XPLR_SIGN_NODIGESTMETHOD = 20210054,
  XPLR_SIGN_NOSIGNMETHOD = 20210055,
  XPLR_SIGN_NOCERTIFICATE = 20210063,
};

/// Algorithm ids with their names (the text of the method elements, read without case) and
/// kinds: 1 a digest, 3 a signature method; anything else 0.
enum : int {
  XEK_ALGORITHM_MD5 = 1,
  XEK_ALGORITHM_SHA1 = 2,
  XEK_ALGORITHM_SHA256 = 3,
  XEK_ALGORITHM_ECDSA = 6,
  XEK_ALGORITHM_RSA = 7,
};
int GetAlgorithmType(XEK_ALGORITHM_TYPE id);

/// Pages and anchors a binary signature covers: one entry per "RelatedPage" and
/// "RelatedAnchor", in document order.
class CXPLBinarySignRelList {
 public:
  CXPLBinarySignRelList() = default;
  ~CXPLBinarySignRelList();
  CXPLBinarySignRelList(const CXPLBinarySignRelList&) = delete;
  CXPLBinarySignRelList& operator=(const CXPLBinarySignRelList&) = delete;

  std::vector<long>* m_pPages = nullptr;               // owned
  std::vector<CUnicodeString>* m_pAnchors = nullptr;  // owned
};

class IXPLSignData {
 public:
  virtual ~IXPLSignData() = default;
  virtual XEK_SIGNATURE_TYPE GetType() const = 0;
  virtual const wchar_t* GetTypeName() const = 0;
};

/// The root object of a "BinarySignature" part.
class CXPLBinarySignData : public IXPLSignData {
 public:
  CXPLBinarySignData() = default;
  ~CXPLBinarySignData() override;
  CXPLBinarySignData(const CXPLBinarySignData&) = delete;
  CXPLBinarySignData& operator=(const CXPLBinarySignData&) = delete;
  XEK_SIGNATURE_TYPE GetType() const override { return 1; }
  const wchar_t* GetTypeName() const override { return L"Binary"; }
  /// Post-parse hook of "BinarySignature": the methods must be of their kinds and a
  /// certificate must be there; the certificate type always reads as 1.
  long PostParse();

  CXPLSignature* m_pSignature = nullptr;  // borrowed: the entry it belongs to
  XEK_ALGORITHM_TYPE m_nDigestMethod = 0;
  XEK_ALGORITHM_TYPE m_nSignatureMethod = 0;
  XEK_BINARYSIGNDATA_TYPE m_nCertType = 0;
  CUnicodeString m_strDigestValue;
  CUnicodeString m_strSignatureValue;
  CUnicodeString m_strCertificationData;
  CUnicodeString m_strExtData;
  CXPLBinarySignRelList* m_pRelList = nullptr;  // owned; "RelatedList"
  CUnicodeString m_strLocation;
};

/// A signature entry of a document's list of signatures.
class CXPLSignature : public CXPLObject {
 public:
  CXPLSignature() = default;
  ~CXPLSignature() override { delete m_pSignData; }
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_SIGNATURE; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }
  /// Pre-parse hook: the list becomes the parent, with its context.
  long PreParse(CXPLSignatures* owner);
  /// Post-parse hook: an entry must name its signature part. Reading that part comes with
  /// the signature layer.
  long PostParse();

  long m_nID = 0;
  int m_nRevisionNumber = 0;
  XEK_SIGNATURE_TYPE m_nType = 0;  // 1 "Binary", 2 "Standard"
  CUnicodeString m_strSignatureFile;
  CUnicodeString m_strBaseLoc;
  CUnicodeString m_strTimeStamp;
  IXPLSignData* m_pSignData = nullptr;  // owned
};

/// The document's list of signatures, the root object of its signature listing.
class CXPLSignatures : public CXPLObject {
 public:
  CXPLSignatures() = default;
  ~CXPLSignatures() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_NONE; }

  std::vector<CXPLSignature*>* m_pSignatures = nullptr;  // owned with its entries
};

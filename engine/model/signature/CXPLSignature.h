// Signature entries of a document and the binary sign data of a signature part: reading the
// part, writing it, signing a document digest with RSA (PKCS #1 v1.5 over the digest bytes)
// or ECDSA on secp192k1, and checking a stored signature against a key the caller gives.
//
// Safety: private keys live only in OpenSSL objects that are freed and cleansed after the one
// operation; no key byte is logged. Digests compare in constant time. Checking trusts only
// the caller's key: the stored certificate is carried, never validated.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/model/base/XPLResult.h"
#include "engine/storage/IEosContainer.h"

#include <memory>
#include <vector>

class CXPLSignature;
class CXPLSignatures;

/// Key data type 3: the RSA key blob ("PRI\0" or "PUB\0", lengths, big-endian numbers).
constexpr int XEK_BINARYSIGNDATA_KEYBLOB = 3;

struct __XEK_ADDBINARYSIGNPARAM {
  XEK_ALGORITHM_TYPE digestMethod = 0;
  XEK_ALGORITHM_TYPE signatureMethod = 0;
  int keyDataType = 0;
  const unsigned char* keyData = nullptr;
  int keyLength = 0;
  XEK_BINARYSIGNDATA_TYPE certType = 0;
  const unsigned char* certData = nullptr;
  int certLength = 0;
};

struct __XEK_VERTIFYBINARYSIGNPARAM {
  int keyDataType = 0;
  const unsigned char* keyData = nullptr;  // an RSA blob, or the EC point's octets
  int keyLength = 0;
};

class IEosStream;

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
/// False (name untouched) for an id without a name.
bool GetAlgorithmName(XEK_ALGORITHM_TYPE id, CUnicodeString& name);

/// Pages and anchors a binary signature covers: one entry per "RelatedPage" and
/// "RelatedAnchor", in document order.
class CXPLBinarySignRelList {
 public:
  /// A new copy, or null without memory.
  CXPLBinarySignRelList* Clone() const;

  std::vector<long> m_pPages;
  std::vector<CUnicodeString> m_pAnchors;
};

class IXPLSignData {
 public:
  virtual ~IXPLSignData() = default;
  virtual XEK_SIGNATURE_TYPE GetType() const = 0;
  virtual const wchar_t* GetTypeName() const = 0;
  virtual IXPLSignData* Clone() const = 0;
  virtual long SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version) = 0;

  /// Binary sign data for type 1; null for any other type.
  static IXPLSignData* CreateSignatureData(XEK_SIGNATURE_TYPE type, const CUnicodeString& location,
                                           CXPLSignature* signature);
};

/// The root object of a "BinarySignature" part.
class CXPLBinarySignData : public IXPLSignData {
 public:
  CXPLBinarySignData() = default;
  CXPLBinarySignData(CXPLSignature* signature, const CUnicodeString& location)
      : m_pSignature(signature), m_strLocation(location) {}
  ~CXPLBinarySignData() override;
  CXPLBinarySignData(const CXPLBinarySignData&) = delete;
  CXPLBinarySignData& operator=(const CXPLBinarySignData&) = delete;
  XEK_SIGNATURE_TYPE GetType() const override { return 1; }  // binary, not a result code
  const wchar_t* GetTypeName() const override { return L"Binary"; }
  IXPLSignData* Clone() const override;
  /// Validates everything first, so a refused part leaves nothing written.
  long SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version) override;
  /// Post-parse hook of "BinarySignature": the methods must be of their kinds and a
  /// certificate must be there; the certificate type always reads as 1.
  long PostParse();
  long GetDigestName(CUnicodeString& name) const;
  /// Signs the digest with the parameters' key and stores digest, methods, certificate and
  /// signature.
  long FulfillSignatureValue(const __XEK_ADDBINARYSIGNPARAM& param, const unsigned char* digest,
                             int length);
  /// 0 when the stored signature checks over the digest with the caller's key, else
  /// XPLR_SIGN_MISMATCH (or an argument or key error).
  long VerifySignature(const __XEK_VERTIFYBINARYSIGNPARAM& param, const unsigned char* digest,
                       int length) const;
  long SetCertData(const unsigned char* bytes, int length, XEK_BINARYSIGNDATA_TYPE type);
  const std::vector<unsigned char>& Certificate() const { return m_certificate; }

  CXPLSignature* m_pSignature = nullptr;  // borrowed: the entry it belongs to
  XEK_ALGORITHM_TYPE m_nDigestMethod = 0;
  XEK_ALGORITHM_TYPE m_nSignatureMethod = 0;
  XEK_BINARYSIGNDATA_TYPE m_nCertType = 0;
  CUnicodeString m_strDigestValue;
  CUnicodeString m_strSignatureValue;
  CUnicodeString m_strCertificationData;
  CUnicodeString m_strExtData;
  std::unique_ptr<CXPLBinarySignRelList> m_pRelList;  // "RelatedList"
  CUnicodeString m_strLocation;

 private:
  std::vector<unsigned char> m_certificate;
};

/// A signature entry of a document's list of signatures.
class CXPLSignature : public CXPLObject {
 public:
  CXPLSignature() = default;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_SIGNATURE; }
  /// The signature's one CXPLSignatureEditor.
  CXPLEditorObject* GetEditorObj() override;
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }
  /// Pre-parse hook: the list becomes the parent, with its context.
  long PreParse(CXPLSignatures* owner);
  /// Post-parse hook: resolves the signature part against the listing part's folder and
  /// reads it into new sign data.
  long PostParse();
  /// The time stamp of now (UTC), "YYYY-MM-DDTHH:MM:SSZ".
  static CUnicodeString NowTimeStamp();

  long m_nID = 0;
  int m_nRevisionNumber = 0;
  XEK_SIGNATURE_TYPE m_nType = 0;  // 1 "Binary", 2 "Standard"
  CUnicodeString m_strSignatureFile;
  CUnicodeString m_strBaseLoc;
  CUnicodeString m_strTimeStamp;
  std::unique_ptr<IXPLSignData> m_pSignData;
};

/// The document's list of signatures, the root object of its listing part ("Signatures" with
/// one "Signature" element per entry). Entries keep the order they were read or added in.
///
/// Saving only appends: the stored part is read back as a DOM and gets one element per entry
/// added since, so elements the reader dropped (a signature part that did not read) are never
/// lost by a later save.
class CXPLSignatures : public CXPLObject {
 public:
  CXPLSignatures() = default;
  ~CXPLSignatures() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_NONE; }

  /// Reads the listing part at m_strLocation with the list's context: a part the package does
  /// not hold is an empty list (0); one that does not read gives XPLR_SIGNS_PARSE and leaves
  /// the list empty.
  long Parse();
  /// Appends a new entry (freed on failure); it is written at the next Save. DKR_INVALIDARG
  /// for null, DKR_OUTOFMEMORY without memory.
  long AddSignature(std::unique_ptr<CXPLSignature> entry);
  /// Whether entries were added since the part was read or saved.
  bool IsChanged() const;
  /// Writes each added entry's signature part, then the listing part with their elements.
  /// Everything is prepared before the first write; when the listing part cannot be stored
  /// the signature parts just written are taken out again. 0 at once without added entries.
  long Save(CXPLParserContext* context);

  /// An id above every id the listing part named (dropped entries included) and every entry's;
  /// 0 when the highest is the largest long.
  long NextID() const;
  /// Called by each entry read, before its signature part is: its id is taken even when the
  /// entry is dropped.
  void NoteID(long id);
  /// The first entry with the id, or null.
  CXPLSignature* GetSignatureByID(long id) const;
  /// With id 0 the last entry's id and revision; else those of the entry listed just before
  /// the one with id. XPLR_SIGNS_LAST_EMPTY without entries, XPLR_SIGNS_LAST_NONE without
  /// such an entry (both zero).
  long GetLastSignatureID(long& outId, int& revision, long id) const;
  size_t GetSignatureCount() const { return m_pSignatures.size(); }

  std::vector<std::unique_ptr<CXPLSignature>> m_pSignatures;
  CUnicodeString m_strLocation;  // the listing part; entries resolve their parts against it

 private:
  size_t m_nStored = 0;  // entries [0, m_nStored) are in the stored part
  long m_nMaxID = 0;
};

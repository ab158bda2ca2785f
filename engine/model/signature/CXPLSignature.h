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
#include "engine/storage/IEosContainer.h"

#include <vector>

class CXPLSignature;
class CXPLSignatures;

/// Result codes of the signature hooks.
enum : long {
  XPLR_SIGN_NOOWNER = 21380046,       // an entry without a list or the list without a context
  XPLR_SIGN_PARENT = 21380047,        // the entry could not take the list as its parent
  XPLR_SIGN_BADID = 21380048,         // an entry id below 1, which no lookup could name
  XPLR_SIGN_NOFILE = 1191,            // an entry without "SignatureFile"
  XPLR_SIGN_NODIGESTMETHOD = 20210054,
  XPLR_SIGN_NOSIGNMETHOD = 20210055,
  XPLR_SIGN_NOCERTIFICATE = 20210063,
  XPLR_SIGN_NODATA = 21380064,
  XPLR_SIGN_NOPARSER = 21380066,
  XPLR_SIGN_PARSE = 21380070,
  XPLR_SIGN_KEYSHORT = 20210202,
  XPLR_SIGN_KEYTAG = 20210203,
  XPLR_SIGN_KEYLENGTH = 20210209,
  XPLR_SIGN_KEYFORM = 20210226,
  XPLR_SIGN_DECODE = 20210250,
  XPLR_SIGN_NOSIGNATURE = 20210251,
  XPLR_SIGN_PUBLICKEY = 20210264,
  XPLR_SIGN_MISMATCH = 20210276,
  XPLR_SIGN_ENCODEDIGEST = 20210329,
  XPLR_SIGN_CERTTYPE = 20210332,
  XPLR_SIGN_SETCERT = 20210333,
  XPLR_SIGN_PRIVATEKEY = 20210347,
  XPLR_SIGN_SIGN = 20210360,
  XPLR_SIGN_ENCODESIGNATURE = 20210361,
  XPLR_SIGN_ENCODECERT = 20210389,
  XPLR_SIGN_SAVEARGS = 20210409,
  XPLR_SIGN_SAVEWRITER = 20210412,
  XPLR_SIGN_DIGESTNAME = 20210423,
  XPLR_SIGN_SIGNNAME = 20210432,
  XPLR_SIGN_SAVE_NOID = 3030,
  XPLR_SIGN_SAVE_DIGESTMETHOD = 3033,
  XPLR_SIGN_SAVE_DIGESTVALUE = 3034,
  XPLR_SIGN_SAVE_SIGNMETHOD = 3035,
  XPLR_SIGN_SAVE_SIGNVALUE = 3036,
  XPLR_SIGN_SAVE_CERT = 3037,
  // The list of signatures and its listing part.
  XPLR_SIGNS_VERSION = 23,            // entries are stored from format version 1.1 on
  XPLR_SIGNS_NOCONTEXT = 21380120,    // no parser context, trees or package to read or write
  XPLR_SIGNS_PARSE = 21380124,        // the listing part is there but does not read
  XPLR_SIGNS_NOSIGNDATA = 21380130,   // a new entry without sign data or location
  XPLR_SIGNS_WRITEPART = 21380134,    // a new entry's signature part could not be stored
  XPLR_SIGNS_READLIST = 21380138,     // the stored listing part no longer reads as XML
  XPLR_SIGNS_WRITELIST = 21380142,    // the listing part could not be stored
  XPLR_SIGNS_NOID = 21380146,         // no id is left above those the list holds
};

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
  CXPLBinarySignRelList() = default;
  ~CXPLBinarySignRelList();
  CXPLBinarySignRelList(const CXPLBinarySignRelList&) = delete;
  CXPLBinarySignRelList& operator=(const CXPLBinarySignRelList&) = delete;
  CXPLBinarySignRelList* Clone() const;

  std::vector<long>* m_pPages = nullptr;               // owned
  std::vector<CUnicodeString>* m_pAnchors = nullptr;  // owned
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
  XEK_SIGNATURE_TYPE GetType() const override { return 1; }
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
  CXPLBinarySignRelList* m_pRelList = nullptr;  // owned; "RelatedList"
  CUnicodeString m_strLocation;

 private:
  std::vector<unsigned char> m_certificate;
};

/// A signature entry of a document's list of signatures.
class CXPLSignature : public CXPLObject {
 public:
  CXPLSignature() = default;
  ~CXPLSignature() override { delete m_pSignData; }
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
  IXPLSignData* m_pSignData = nullptr;  // owned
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
  /// Appends a new entry, which the list owns from here on (also on failure); it is written
  /// at the next Save. 5 for null, 8 without memory.
  long AddSignature(CXPLSignature* entry);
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
  /// the one with id. 21330487 without entries, 21330504 without such an entry (both zero).
  long GetLastSignatureID(long& outId, int& revision, long id) const;
  size_t GetSignatureCount() const { return m_pSignatures ? m_pSignatures->size() : 0; }

  std::vector<CXPLSignature*>* m_pSignatures = nullptr;  // owned with its entries
  CUnicodeString m_strLocation;  // the listing part; entries resolve their parts against it

 private:
  size_t m_nStored = 0;  // entries [0, m_nStored) are in the stored part
  long m_nMaxID = 0;
};

// Signing and checking sit on OpenSSL 3's EVP interface: an RSA key is built from the blob's
// numbers, an EC key from its scalar or point on secp192k1. Every key object and every
// number made from key bytes is cleansed when freed.
#include "engine/model/signature/CXPLSignature.h"

#include "engine/base/DKResult.h"
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/DKFile.h"
#include "engine/model/editor/CXPLFontEditor.h"
#include "engine/model/signature/XPLSignCrypto.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/dom/CXMLDOMDocument.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>

namespace {

uint32_t LE32(const unsigned char* p) {
  // Each byte is widened before its shift, so a high top byte cannot run into the sign bit of an
  // int. The bytes 01 02 00 00 give 513.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct BNFree {
  // BN_clear_free and not BN_free, since private scalars and exponents pass through this type.
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
using PCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;
using BN = std::unique_ptr<BIGNUM, BNFree>;

// A key from parameters; null when OpenSSL refuses them.
PKey FromData(const char* type, OSSL_PARAM_BLD* bld, bool priv) {
  // The builder keeps only pointers to what was pushed and copies the values here, so the callers'
  // numbers and buffers must live until this call. The builder itself stays the caller's to free.
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  if (!params) return nullptr;
  // Stays null when any step below fails, which is how the failure reaches the caller.
  EVP_PKEY* key = nullptr;
  PCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  if (ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1)
    EVP_PKEY_fromdata(ctx.get(), &key, priv ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
  // The parameters hold copies of the key numbers: wiped before they are freed.
  for (OSSL_PARAM* p = params; p->key; ++p)
    if (p->data && p->data_size) OPENSSL_cleanse(p->data, p->data_size);
  OSSL_PARAM_free(params);
  return PKey(key);
}

// The EC key on secp192k1: a private scalar, or a public point's octets.
PKey ECKey(const unsigned char* data, int length, bool priv) {
  if (!data || length <= 0) return nullptr;
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  if (!bld) return nullptr;
  // The bytes are read as a big-endian number. For a public key this stays null and the octets are
  // pushed as they are.
  BN scalar(priv ? BN_bin2bn(data, length, nullptr) : nullptr);
  // Each push runs only if the ones before it succeeded, so ok at the end speaks for all of them.
  bool ok = OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "secp192k1", 0) == 1;
  if (priv) ok = ok && scalar && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) == 1;
  else ok = ok && OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, data, length) == 1;
  PKey key = ok ? FromData("EC", bld, priv) : nullptr;
  OSSL_PARAM_BLD_free(bld);
  return key;
}

// Turns a key blob into an RSA key (type 3 only).
long ExtractRSAKey(int type, bool priv, PKey& key, const unsigned char* blob, int length) {
  // Emptied first, so a refused blob never leaves an earlier key in place.
  key.reset();
  if (type != XEK_BINARYSIGNDATA_KEYBLOB || !blob) return DKR_INVALIDARG;
  // The header is 20 bytes: a 4-byte tag, three little-endian lengths and four bytes that are not
  // read here. A blob of just that size has no room for numbers.
  if (length <= 20) return XPLR_SIGN_KEYSHORT;
  // The fourth byte compared is the NUL after the letters. A public blob is refused where a
  // private one is wanted, and the other way round.
  if (std::memcmp(blob, priv ? "PRI\0" : "PUB\0", 4) != 0) return XPLR_SIGN_KEYTAG;
  // Held in 64 bits so that the sum of three 32-bit lengths cannot wrap to a small value and pass
  // the test below. That test also bounds each length by the blob, which makes the later casts to
  // int valid. Bytes beyond the numbers are tolerated.
  const uint64_t n = LE32(blob + 4), e = LE32(blob + 8), d = priv ? LE32(blob + 12) : 0;
  if (20 + n + e + d > static_cast<uint64_t>(length) || n == 0 || e == 0 || (priv && d == 0))
    return XPLR_SIGN_KEYLENGTH;
  // The numbers follow the header without gaps as n, e, d, each big-endian. With n of 256 bytes
  // and e of 3, e starts at offset 276 and d at 279.
  const unsigned char* p = blob + 20;
  BN bn(BN_bin2bn(p, static_cast<int>(n), nullptr));
  BN be(BN_bin2bn(p + n, static_cast<int>(e), nullptr));
  BN bd(priv ? BN_bin2bn(p + n + e, static_cast<int>(d), nullptr) : nullptr);
  if (!bn || !be || (priv && !bd)) return XPLR_SIGN_KEYFORM;
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  if (!bld) return XPLR_SIGN_KEYFORM;
  bool ok = OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn.get()) == 1 &&
            OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be.get()) == 1 &&
            (!priv || OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, bd.get()) == 1);
  // FromData reads bn, be and bd through the builder, so all three must still be alive here.
  if (ok) key = FromData("RSA", bld, priv);
  OSSL_PARAM_BLD_free(bld);
  return key ? 0L : long{XPLR_SIGN_KEYFORM};
}

// Signs the digest bytes as given; an empty result means failure. No digest algorithm is set on
// the context, so for RSA the padding encloses the bare digest, and VerifySignature relies on that
// when it compares the recovered bytes with the digest directly.
std::vector<unsigned char> RawSign(EVP_PKEY* key, bool rsa, const unsigned char* digest, int length) {
  std::vector<unsigned char> out;
  PCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1) return out;
  if (rsa && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) return out;
  size_t size = 0;
  // The first call, without a buffer, only asks for the largest possible size.
  if (EVP_PKEY_sign(ctx.get(), nullptr, &size, digest, static_cast<size_t>(length)) != 1) return out;
  out.resize(size);
  if (EVP_PKEY_sign(ctx.get(), out.data(), &size, digest, static_cast<size_t>(length)) != 1) {
    out.clear();
    return out;
  }
  // The second call sets the real size, which for ECDSA can be below the maximum, so the spare
  // bytes are cut off.
  out.resize(size);
  return out;
}

}  // namespace

// Callers compare the result with 1 or 3 to see that a method stands in the right role; 0 covers
// every other value.
int GetAlgorithmType(XEK_ALGORITHM_TYPE id) {
  switch (id) {
    case XEK_ALGORITHM_MD5:
    case XEK_ALGORITHM_SHA1:
    case XEK_ALGORITHM_SHA256: return 1;  // kinds (digest, signature), not result codes
    case XEK_ALGORITHM_ECDSA:
    case XEK_ALGORITHM_RSA: return 3;  // a kind
    default: return 0;
  }
}

// These names go into the signature part as text. For an unknown id, name is left unchanged.
bool GetAlgorithmName(XEK_ALGORITHM_TYPE id, CUnicodeString& name) {
  switch (id) {
    case XEK_ALGORITHM_MD5: name = L"MD5"; return true;
    case XEK_ALGORITHM_SHA1: name = L"SHA-1"; return true;
    case XEK_ALGORITHM_SHA256: name = L"SHA-256"; return true;
    case XEK_ALGORITHM_ECDSA: name = L"ECDSA"; return true;
    case XEK_ALGORITHM_RSA: name = L"RSA"; return true;
    default: return false;
  }
}

CXPLBinarySignRelList* CXPLBinarySignRelList::Clone() const {
  try {
    // nothrow covers only the allocation of the object; copying its lists can still throw, hence
    // the handler around it.
    return new (std::nothrow) CXPLBinarySignRelList(*this);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

IXPLSignData* IXPLSignData::CreateSignatureData(XEK_SIGNATURE_TYPE type,
                                                const CUnicodeString& location,
                                                CXPLSignature* signature) {
  // Type 1 is the only one with a class behind it; any other gives null, like a failed allocation.
  // The caller owns the result.
  if (type != 1) return nullptr;
  return new (std::nothrow) CXPLBinarySignData(signature, location);
}

CXPLBinarySignData::~CXPLBinarySignData() = default;

long CXPLBinarySignData::PostParse() {
  // The methods are checked before the certificate is decoded, so a part with an unknown method is
  // refused under its own code.
  if (GetAlgorithmType(m_nDigestMethod) != 1) return XPLR_SIGN_NODIGESTMETHOD;
  if (GetAlgorithmType(m_nSignatureMethod) != 3) return XPLR_SIGN_NOSIGNMETHOD;
  m_nCertType = 1;
  m_certificate.clear();
  unsigned char* bytes = nullptr;
  int length = 0;
  // An empty certificate counts as a missing one. The buffer is deleted on both ways out, and
  // deleting null does nothing.
  if (CXSLStdInfoCoder::DecodeBase64(m_strCertificationData, bytes, length) != 0 || length <= 0) {
    delete[] bytes;
    return XPLR_SIGN_NOCERTIFICATE;
  }
  m_certificate.assign(bytes, bytes + length);
  delete[] bytes;
  return 0;
}

long CXPLBinarySignData::GetDigestName(CUnicodeString& name) const {
  if (GetAlgorithmName(m_nDigestMethod, name)) return 0;
  return DKR_FAILED;
}

long CXPLBinarySignData::SetCertData(const unsigned char* bytes, int length,
                                     XEK_BINARYSIGNDATA_TYPE type) {
  // The old certificate goes first, so refused input leaves none at all and not the previous one.
  m_certificate.clear();
  m_strCertificationData.Empty();
  if (!bytes || length <= 0) return DKR_INVALIDARG;
  CUnicodeString text;
  long rc = CXSLStdInfoCoder::EncodeBase64(bytes, length, text);
  if (rc != 0) return DKSiteCode(rc, XPLR_SIGN_ENCODECERT);
  // Set only after the encoding succeeded, so the bytes and their Base64 text always belong
  // together.
  m_certificate.assign(bytes, bytes + length);
  m_nCertType = type;
  m_strCertificationData = text;
  return 0;
}

// Fills the fields in the order digest, certificate, signature. The argument check changes
// nothing, but a later failure leaves what was set before it in place; m_strSignatureValue is
// written last and only on success.
long CXPLBinarySignData::FulfillSignatureValue(const __XEK_ADDBINARYSIGNPARAM& param,
                                               const unsigned char* digest, int length) {
  if (!param.keyData || param.keyLength <= 0 || !param.certData || param.certLength <= 0 ||
      !digest || length <= 0 || GetAlgorithmType(param.signatureMethod) != 3 ||
      GetAlgorithmType(param.digestMethod) != 1)
    return DKR_INVALIDARG;
  m_nDigestMethod = param.digestMethod;
  m_nSignatureMethod = param.signatureMethod;
  CUnicodeString digestText;
  long rc = CXSLStdInfoCoder::EncodeBase64(digest, length, digestText);
  if (rc != 0) return DKSiteCode(rc, XPLR_SIGN_ENCODEDIGEST);
  m_strDigestValue = digestText;
  if (param.certType != 1 && param.certType != 2) return XPLR_SIGN_CERTTYPE;
  rc = SetCertData(param.certData, param.certLength, param.certType);
  if (rc != 0) return DKSiteCode(rc, XPLR_SIGN_SETCERT);

  std::vector<unsigned char> signature;
  if (param.signatureMethod == XEK_ALGORITHM_RSA) {
    PKey key;
    // ExtractRSAKey also checks keyDataType, so a wrong kind of key ends here with
    // XPLR_SIGN_PRIVATEKEY as the site code.
    rc = ExtractRSAKey(param.keyDataType, true, key, param.keyData, param.keyLength);
    if (rc != 0) return DKSiteCode(rc, XPLR_SIGN_PRIVATEKEY);
    signature = RawSign(key.get(), true, digest, length);
  } else if (param.signatureMethod == XEK_ALGORITHM_ECDSA) {
    // The key data is the bare scalar, and keyDataType is not consulted. A refused key leaves
    // signature empty and so ends in XPLR_SIGN_SIGN below.
    PKey key = ECKey(param.keyData, param.keyLength, true);
    if (key) signature = RawSign(key.get(), false, digest, length);
  } else {
    return DKR_INVALIDARG;
  }
  if (signature.empty()) return XPLR_SIGN_SIGN;
  CUnicodeString text;
  rc = CXSLStdInfoCoder::EncodeBase64(signature.data(), static_cast<int>(signature.size()), text);
  if (rc != 0) return DKSiteCode(rc, XPLR_SIGN_ENCODESIGNATURE);
  m_strSignatureValue = text;
  return 0;
}

// Checks the stored signature value against the digest and the public key the caller hands in;
// m_strDigestValue and m_certificate take no part. A signature that does not fit gives
// XPLR_SIGN_MISMATCH, while bad arguments and unusable RSA keys have codes of their own.
long CXPLBinarySignData::VerifySignature(const __XEK_VERTIFYBINARYSIGNPARAM& param,
                                         const unsigned char* digest, int length) const {
  if (!param.keyData || param.keyLength <= 0 || !digest || length <= 0) return DKR_INVALIDARG;
  unsigned char* raw = nullptr;
  int rawLength = 0;
  long rc = CXSLStdInfoCoder::DecodeBase64(m_strSignatureValue, raw, rawLength);
  // Takes the buffer before the code is tested, so every return below frees it.
  std::unique_ptr<unsigned char[]> hold(raw);
  if (rc == XSL_BASE64_FAILED) return XPLR_SIGN_MISMATCH;  // a damaged text never checks
  if (rc != 0) return DKSiteCode(rc, XPLR_SIGN_DECODE);
  if (rawLength <= 0) return XPLR_SIGN_NOSIGNATURE;
  if (m_nSignatureMethod == XEK_ALGORITHM_RSA) {
    PKey key;
    rc = ExtractRSAKey(param.keyDataType, false, key, param.keyData, param.keyLength);
    if (rc != 0) return DKSiteCode(rc, XPLR_SIGN_PUBLICKEY);
    // An RSA signature is as long as the modulus, 256 bytes for a 2048-bit key, so any other
    // length cannot match.
    if (rawLength != EVP_PKEY_get_size(key.get())) return XPLR_SIGN_MISMATCH;
    PCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
      return XPLR_SIGN_MISMATCH;
    // The recovered text is never longer than the signature, so rawLength bytes are enough.
    std::vector<unsigned char> recovered(static_cast<size_t>(rawLength));
    size_t size = recovered.size();
    // Undoes the padding and gives back the bytes that were signed. The context is set up as in
    // RawSign, again without a digest algorithm, so these should be the bare digest.
    if (EVP_PKEY_verify_recover(ctx.get(), recovered.data(), &size, raw,
                                static_cast<size_t>(rawLength)) != 1)
      return XPLR_SIGN_MISMATCH;
    // The length is compared first, which keeps the byte comparison inside both buffers.
    if (size != static_cast<size_t>(length) || CRYPTO_memcmp(recovered.data(), digest, size) != 0)
      return XPLR_SIGN_MISMATCH;
    return 0;
  }
  if (m_nSignatureMethod == XEK_ALGORITHM_ECDSA) {
    PKey key = ECKey(param.keyData, param.keyLength, false);
    if (!key) return XPLR_SIGN_MISMATCH;
    PCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return XPLR_SIGN_MISMATCH;
    const int verified = EVP_PKEY_verify(ctx.get(), raw, static_cast<size_t>(rawLength), digest,
                                         static_cast<size_t>(length));
    // EVP_PKEY_verify gives 1 for a match, 0 for none and a negative value for an error such as a
    // malformed signature; only 1 may pass.
    return verified == 1 ? 0L : long{XPLR_SIGN_MISMATCH};
  }
  return DKR_INVALIDARG;
}

// Copies every field and the related list, while the copy points to the same owning signature. The
// caller owns the copy.
IXPLSignData* CXPLBinarySignData::Clone() const {
  auto* copy = new (std::nothrow) CXPLBinarySignData(m_pSignature, m_strLocation);
  if (!copy) return nullptr;
  copy->m_nDigestMethod = m_nDigestMethod;
  copy->m_nSignatureMethod = m_nSignatureMethod;
  copy->m_nCertType = m_nCertType;
  copy->m_strDigestValue = m_strDigestValue;
  copy->m_strSignatureValue = m_strSignatureValue;
  copy->m_strCertificationData = m_strCertificationData;
  copy->m_strExtData = m_strExtData;
  copy->m_certificate = m_certificate;
  if (m_pRelList) {
    copy->m_pRelList.reset(m_pRelList->Clone());
    // A missing list would make the copy say less than its source, so the whole copy is given up.
    if (!copy->m_pRelList) {
      delete copy;
      return nullptr;
    }
  }
  return copy;
}

long CXPLBinarySignData::SaveToXML(IEosStream* stream, KTVF_SUBSET, KTVF_VERSION) {
  if (!m_pSignature || !stream) return XPLR_SIGN_SAVEARGS;
  // Every check comes before the first byte, so a refused part writes nothing.
  CUnicodeString digestName, signName;
  // Ids start at 1, the same bound CXPLSignature::PostParse sets on reading.
  if (m_pSignature->m_nID <= 0) return XPLR_SIGN_SAVE_NOID;
  if (GetAlgorithmType(m_nDigestMethod) != 1) return XPLR_SIGN_SAVE_DIGESTMETHOD;
  // These two lookups also fetch the texts written further down.
  if (!GetAlgorithmName(m_nDigestMethod, digestName)) return XPLR_SIGN_DIGESTNAME;
  if (m_strDigestValue.IsEmpty()) return XPLR_SIGN_SAVE_DIGESTVALUE;
  if (GetAlgorithmType(m_nSignatureMethod) != 3) return XPLR_SIGN_SAVE_SIGNMETHOD;
  if (!GetAlgorithmName(m_nSignatureMethod, signName)) return XPLR_SIGN_SIGNNAME;
  if (m_strSignatureValue.IsEmpty()) return XPLR_SIGN_SAVE_SIGNVALUE;
  if (m_strCertificationData.IsEmpty()) return XPLR_SIGN_SAVE_CERT;

  std::unique_ptr<IEosXMLSAXWriter> writer(IEosXMLSAXWriter::CreateXMLSAXWriter(stream, m_strLocation));
  if (!writer) return XPLR_SIGN_SAVEWRITER;
  XMLSAXDocumentParam param;
  // From here rc holds the first failure: every later write is skipped once it is set, and it is
  // what the caller gets.
  long rc = writer->WriteStartDocument(&param);
  auto element = [&](const wchar_t* name, const CUnicodeString& text) {
    if (rc == 0) rc = writer->WriteStartElement(name);
    if (rc == 0) rc = writer->WriteValue(text);
    if (rc == 0) rc = writer->WriteEndElement(name);
  };
  if (rc == 0) rc = writer->WriteStartElement(C5XML_SEC_ROOT);
  // The attribute has to be written before the first child element, while the root's start tag is
  // still open.
  if (rc == 0) rc = writer->WriteStartAttribute(C5XML_ID);
  if (rc == 0) rc = writer->WriteValue(m_pSignature->m_nID);
  if (rc == 0) rc = writer->WriteEndAttribute();
  element(C5XML_SEC_DIGESTMETHOD, digestName);
  element(C5XML_SEC_DIGESTVALUE, m_strDigestValue);
  element(C5XML_SEC_SIGNATUREMETHOD, signName);
  element(C5XML_SEC_SIGNATUREVALUE, m_strSignatureValue);
  // Written as a constant; m_nCertType has no influence on it.
  element(C5XML_SEC_CERTIFICATIONTYPE, CUnicodeString(L"X509"));
  element(C5XML_SEC_CERTIFICATIONDATA, m_strCertificationData);
  // The list element is written only when it will have a child, so an empty list leaves no trace
  // in the part.
  const bool pages = m_pRelList && !m_pRelList->m_pPages.empty();
  const bool anchors = m_pRelList && !m_pRelList->m_pAnchors.empty();
  if (pages || anchors) {
    if (rc == 0) rc = writer->WriteStartElement(C5XML_SEC_RELATEDLIST);
    if (pages) {
      for (long page : m_pRelList->m_pPages) {
        CUnicodeString text;
        text.Format(L"%ld", page);
        element(C5XML_SEC_RELATEDPAGE, text);
      }
    }
    if (anchors)
      for (const CUnicodeString& anchor : m_pRelList->m_pAnchors)
        element(C5XML_SEC_RELATEDANCHOR, anchor);
    if (rc == 0) rc = writer->WriteEndElement(C5XML_SEC_RELATEDLIST);
  }
  if (!m_strExtData.IsEmpty()) element(C5XML_SEC_EXTDATA, m_strExtData);
  if (rc == 0) rc = writer->WriteEndElement(C5XML_SEC_ROOT);
  if (rc == 0) rc = writer->WriteEndDocument();
  return rc;
}

CXPLEditorObject* CXPLSignature::GetEditorObj() { return EditorOnce<CXPLSignatureEditor>(); }

// Has to run before PostParse: the parent set here is what PostParse reports its id to, and the
// list's folder is the base its file name is resolved against.
long CXPLSignature::PreParse(CXPLSignatures* owner) {
  if (!owner || !owner->GetParserContext()) return XPLR_SIGN_NOOWNER;
  long rc = SetParent(owner);
  if (rc != 0) return DKSiteCode(rc, XPLR_SIGN_PARENT);
  GetMaxPath(owner->m_strLocation, m_strBaseLoc);
  return 0;
}

long CXPLSignature::PostParse() {
  // Noted ahead of the checks, so the id counts for NextID even if the entry is then refused.
  if (auto* list = dynamic_cast<CXPLSignatures*>(GetParent())) list->NoteID(m_nID);
  // Id 0 asks for the last entry: an entry holding it would send a walk back to the end.
  if (m_nID < 1) return XPLR_SIGN_BADID;
  if (m_strSignatureFile.IsEmpty()) return XPLR_SIGN_NOFILE;
  // A location climbing above the package root names no part of it.
  if (!RelToAbsLoc(m_strSignatureFile, m_strBaseLoc)) return XPLR_SIGN_NOFILE;
  CXPLParserContext* context = GetParserContext();
  if (context) context->Logger().SetCurrentFilename(m_strSignatureFile.GetBuffer());
  // Made before the handler, which fills it while the part is parsed. A type that
  // CreateSignatureData does not know ends here.
  m_pSignData.reset(IXPLSignData::CreateSignatureData(m_nType, m_strSignatureFile, this));
  if (!m_pSignData) return XPLR_SIGN_NODATA;
  CXPLXMLElementParser* tree =
      context && context->ParserTrees() ? context->ParserTrees()->GetBinSignatureParserTree() : nullptr;
  if (!tree) return XPLR_SIGN_NOPARSER;
  CXPLParserSAXHandler handler(tree, m_pSignData.get(), &context->Logger());
  long rc = context->ParseXMLFile(m_strSignatureFile, &handler, &handler);
  return DKSiteCode(rc, XPLR_SIGN_PARSE);
}

// The current time in UTC, which the closing Z stands for; time 0 would read
// "1970-01-01T00:00:00Z".
CUnicodeString CXPLSignature::NowTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  CUnicodeString text;
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
  text.Format(L"%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
              utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

CXPLSignatures::~CXPLSignatures() = default;

long CXPLSignatures::Parse() {
  CXPLParserContext* context = GetParserContext();
  IEosContainer* container = context ? context->SourceContainer() : nullptr;
  CXPLXMLElementParser* tree =
      context && context->ParserTrees() ? context->ParserTrees()->GetSignaturesParserTree() : nullptr;
  if (!container || !tree || m_strLocation.IsEmpty()) return XPLR_SIGNS_NOCONTEXT;
  // Starting afresh lets Parse run again without doubling the entries.
  m_pSignatures.clear();
  m_nStored = 0;
  m_nMaxID = 0;
  // A document without the listing part has no signatures, which is a success with an empty list.
  if (container->GetPathStatus(m_strLocation.GetBuffer()) == 0) return 0;
  context->Logger().SetCurrentFilename(m_strLocation.GetBuffer());
  long rc;
  {
    // The inner block ends the handler's life before the entries it worked on may be cleared
    // below.
    CXPLParserSAXHandler handler(tree, this, &context->Logger());
    rc = context->ParseXMLFile(m_strLocation, &handler, &handler);
  }
  if (rc != 0) {
    // Half a list would let a later save or check work over missing entries.
    m_pSignatures.clear();
    return XPLR_SIGNS_PARSE;
  }
  // Marks the border between entries already in the package, below m_nStored, and those added
  // later, which Save writes.
  m_nStored = GetSignatureCount();
  return 0;
}

// Takes the entry over in either case: when the list cannot grow, the entry is destroyed on
// return.
long CXPLSignatures::AddSignature(std::unique_ptr<CXPLSignature> hold) {
  if (!hold) return DKR_INVALIDARG;
  // Kept because hold is empty once the entry has moved into the list.
  CXPLSignature* entry = hold.get();
  try {
    m_pSignatures.push_back(std::move(hold));
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  entry->SetParent(this);
  GetMaxPath(m_strLocation, entry->m_strBaseLoc);
  NoteID(entry->m_nID);
  return 0;
}

// Goes by the number of entries alone, so a change to an entry already stored does not count.
bool CXPLSignatures::IsChanged() const { return GetSignatureCount() > m_nStored; }

void CXPLSignatures::NoteID(long id) {
  if (id > m_nMaxID) m_nMaxID = id;
}

// Looks at the entries as well as the noted maximum, since an entry's id may have been set after
// it was noted. With the highest id at 4 it gives 5; when long has no higher value it gives 0,
// which is not a valid id.
long CXPLSignatures::NextID() const {
  long top = m_nMaxID;
  for (const auto& s : m_pSignatures)
    if (s && s->m_nID > top) top = s->m_nID;
  return top < std::numeric_limits<long>::max() ? top + 1 : 0;
}

long CXPLSignatures::Save(CXPLParserContext* context) {
  // Tested before the arguments, so a save with nothing new succeeds even without a context.
  if (!IsChanged()) return 0;
  if (!context || !context->DestContainer() || m_strLocation.IsEmpty()) return XPLR_SIGNS_NOCONTEXT;
  if (context->Version() < KTVF_VERSION_11) return XPLR_SIGNS_VERSION;
  CUnicodeString folder;
  GetMaxPath(m_strLocation, folder);

  // 1. Every new signature part, written to memory (each validates before its first byte).
  struct Part {
    CUnicodeString location;
    // The stream is let go through its own Destroy, so the pointer carries that as its deleter.
    std::unique_ptr<CEosDynamicMemoryStream, void (*)(CEosDynamicMemoryStream*)> stream{
        nullptr, [](CEosDynamicMemoryStream* s) { s->Destroy(); }};
  };
  std::vector<Part> parts;
  // Nothing reaches the container in this step, so an entry that fails to serialise leaves the
  // package as it was.
  for (size_t i = m_nStored; i < m_pSignatures.size(); ++i) {
    CXPLSignature* entry = m_pSignatures[i].get();
    if (!entry || !entry->m_pSignData || entry->m_strSignatureFile.IsEmpty())
      return XPLR_SIGNS_NOSIGNDATA;
    Part part;
    part.location = entry->m_strSignatureFile;
    part.stream.reset(new (std::nothrow) CEosDynamicMemoryStream());
    if (!part.stream) return DKR_OUTOFMEMORY;
    long rc = entry->m_pSignData->SaveToXML(part.stream.get(), context->Subset(), context->Version());
    if (rc != 0) return rc;
    parts.push_back(std::move(part));
  }

  // 2. The listing part as stored, with one element more per new entry.
  std::unique_ptr<CXMLDOMDocument> dom;
  IEosContainer* dest = context->DestContainer();
  if (dest->GetPathStatus(m_strLocation.GetBuffer()) != 0) {
    unsigned char* bytes = nullptr;
    long long length = 0;
    long rc = context->ExtractFileToMemory(m_strLocation, bytes, length, false);
    std::unique_ptr<unsigned char[]> hold(bytes);
    // An empty part comes with rc 0, so 1 stands in to make it a failure.
    if (rc != 0 || length <= 0) return DKSiteCode(rc != 0 ? rc : 1, XPLR_SIGNS_READLIST);
    dom.reset(CEosXMLParser::OpenXMLForDocument(bytes, static_cast<long>(length)));
    if (!dom) return XPLR_SIGNS_READLIST;
  } else {
    dom.reset(new (std::nothrow) CXMLDOMDocument());
    if (!dom) return DKR_OUTOFMEMORY;
    // The node returned is a handle to be deleted here; the element stays in the document and is
    // fetched again below.
    std::unique_ptr<CXMLDOMNode> made(dom->CreateRootNode(C5XML_SIGNS_ROOT));
    if (!made) return DKR_OUTOFMEMORY;
  }
  CXMLDOMNode root;
  CUnicodeString rootName;
  // Checked for a stored list and a fresh one alike, so entries are never appended under a root of
  // another name.
  if (dom->GetRootElement(&root) != 0 || root.GetName(rootName) != 0 ||
      rootName != CUnicodeString(C5XML_SIGNS_ROOT))
    return XPLR_SIGNS_READLIST;
  // Covers the same range as step 1, which already made sure that each entry and its m_pSignData
  // exist.
  for (size_t i = m_nStored; i < m_pSignatures.size(); ++i) {
    const CXPLSignature* entry = m_pSignatures[i].get();
    std::unique_ptr<CXMLDOMNode> element(root.AppendNewElementChild(C5XML_SIGNS_SIGNATURE));
    if (!element) return DKR_OUTOFMEMORY;
    CUnicodeString id, revision;
    id.Format(L"%ld", entry->m_nID);
    revision.Format(L"%d", entry->m_nRevisionNumber);
    CUnicodeString file = entry->m_strSignatureFile;
    // The list names files relative to its own folder: with "/Doc_1/",
    // "/Doc_1/Signature/Signature_2.xml" becomes "Signature/Signature_2.xml". A file elsewhere
    // keeps its full path.
    if (!folder.IsEmpty() && file.Find(folder.GetBuffer()) == 0) file.Delete(0, folder.Length());
    if (element->SetAttribute(C5XML_ID, id.GetBuffer()) != 0 ||
        element->SetAttribute(C5XML_SIGNS_TYPE, entry->m_pSignData->GetTypeName()) != 0 ||
        element->SetAttribute(C5XML_SIGNS_REVISIONNUMBER, revision.GetBuffer()) != 0 ||
        element->SetAttribute(C5XML_SIGNS_TIMESTAMP,
                              entry->m_strTimeStamp.IsEmpty() ? L"" : entry->m_strTimeStamp.GetBuffer()) != 0)
      return DKR_OUTOFMEMORY;
    std::unique_ptr<CXMLDOMNode> child(element->AppendNewElementChild(C5XML_SIGNS_SIGNATUREFILE));
    if (!child || child->SetText(file, true) != 0) return DKR_OUTOFMEMORY;
  }

  // 3. The signature parts, then the list naming them.
  size_t written = 0;
  // Parts go before the list, so the list never names a part that has not been written. The loop's
  // increment also runs after a failed write: if the second of three fails, written is 2, and the
  // clean-up below covers the failed one too.
  long rc = 0;
  for (; written < parts.size() && rc == 0; ++written)
    rc = DKSiteCode(context->ReplaceFile(parts[written].location, parts[written].stream.get(),
                                   DK_DECORATION_ZLIB),
              XPLR_SIGNS_WRITEPART);
  if (rc == 0) rc = DKSiteCode(context->ReplaceFile(m_strLocation, dom.get(), DK_DECORATION_ZLIB),
                         XPLR_SIGNS_WRITELIST);
  if (rc != 0) {
    // The new locations held nothing before (the signer picks free ones).
    for (size_t k = 0; k < written; ++k) dest->DeleteFile(parts[k].location.GetBuffer());
    return rc;
  }
  // Moved on only after everything was written, so after a failure IsChanged stays true and Save
  // can be tried again.
  m_nStored = m_pSignatures.size();
  return 0;
}

// When ids are doubled, the first entry in list order is found.
CXPLSignature* CXPLSignatures::GetSignatureByID(long id) const {
  for (const auto& s : m_pSignatures)
    if (s && s->m_nID == id) return s.get();
  return nullptr;
}

// Supports a walk from the newest entry back: start with 0, then pass each id received. For ids 1,
// 2, 5 the calls 0, 5, 2 give 5, 2, 1, and the call with 1 ends the walk with
// XPLR_SIGNS_LAST_NONE. An unknown id gives that code too.
long CXPLSignatures::GetLastSignatureID(long& outId, int& revision, long id) const {
  outId = 0;
  revision = 0;
  if (m_pSignatures.empty()) return XPLR_SIGNS_LAST_EMPTY;
  const CXPLSignature* found = nullptr;
  if (id == 0) {
    found = m_pSignatures.back().get();
  } else {
    for (size_t i = 0; i < m_pSignatures.size(); ++i) {
      if (m_pSignatures[i] && m_pSignatures[i]->m_nID == id) {
        // The order is that of the list, not of the id numbers; the first entry has none before
        // it.
        found = i > 0 ? m_pSignatures[i - 1].get() : nullptr;
        break;
      }
    }
  }
  if (!found) return XPLR_SIGNS_LAST_NONE;
  outId = found->m_nID;
  revision = found->m_nRevisionNumber;
  return 0;
}

// Signature hooks (method kinds, certificate, owner and file) and document signatures with
// keys made by openssl at test time: RSA and ECDSA sign then check
// over a real document's digest, a changed page part no longer checks, our RSA signature
// checks with openssl pkeyutl, the signature part round-trips with a three-page related
// list, and bad keys, methods and parts are refused.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/resource/CXPLDocumentToolkit.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/model/signature/XPLSignCrypto.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/model/ktvf_testutil.h"
#include "tests/engine/model/signature/signkeys_testutil.h"

#include <gtest/gtest.h>

#include <cwchar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using sign_test::kCert;
using sign_test::SignParams;

using sign_test::Keys;

/// RSA and EC keys made by openssl now, as the engine's key data.
const Keys& MakeKeys() {
  // The lambda runs once per process, at the first call. Its Keys object is never freed and its
  // TempDir is static, so later tests can keep references to the key bytes and write files next to
  // the PEM files. When openssl fails or its output doesn't parse, the object still comes back
  // with ok false, so callers must assert ok before using a key.
  static Keys* keys = [] {
    auto* k = new Keys();
    static qx::test::TempDir dir;
    k->dir = dir.path();
    std::string rsa, ec;
    // The output of the last openssl call in a chain is what gets parsed, so stderr of the
    // generating steps is dropped. rsa_pub.pem isn't read here; it is kept for the pkeyutl check.
    // The 1024-bit modulus gives signatures of 128 bytes.
    if (qx::test::RunCommand("cd '" + k->dir + "' && openssl genrsa -out rsa.pem 1024 2>/dev/null && "
                             "openssl rsa -in rsa.pem -pubout -out rsa_pub.pem 2>/dev/null && "
                             "openssl rsa -in rsa.pem -noout -text",
                             &rsa) != 0 ||
        qx::test::RunCommand("cd '" + k->dir + "' && openssl ecparam -name secp192k1 -genkey "
                             "-noout -out ec.pem && openssl ec -in ec.pem -noout -text 2>/dev/null",
                             &ec) != 0)
      return k;
    // A modulus size of 0 accepts any length. The EC text is parsed only if the RSA blobs were
    // built, so ok means that all four byte vectors are filled.
    k->ok = sign_test::RsaBlobs(rsa, 0, k->rsaPrivate, k->rsaPublic) &&
            sign_test::EcKeyData(ec, k->ecPrivate, k->ecPublic);
    return k;
  }();
  return *keys;
}

// The result holds a bare pointer into key, so the vector must outlive every use of the
// parameters; a temporary may be passed only when the check ends within the same full expression.
__XEK_VERTIFYBINARYSIGNPARAM CheckParams(const std::vector<unsigned char>& key) {
  __XEK_VERTIFYBINARYSIGNPARAM v;
  v.keyDataType = XEK_BINARYSIGNDATA_KEYBLOB;
  v.keyData = key.data();
  v.keyLength = static_cast<int>(key.size());
  return v;
}

// Builds signature entries by hand over the fixture's first document and checks them directly.
// doc_ is never released separately: TearDown destroys only the file, so doc_ must not be used
// after that.
class SignatureTest : public ktvf_test::Engine {
 protected:
  void SetUp() override {
    ktvf_test::Engine::SetUp();
    file_ = OpenFile("v12_full.ktvf");
    ASSERT_NE(nullptr, file_);
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
    ASSERT_GT(doc_->GetPageCount(), 0u);
  }
  // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so file_ may still be null
  // here.
  void TearDown() override {
    if (file_) XEK_DestroyKTVFFile(file_);
    ktvf_test::Engine::TearDown();
  }
  // The time stamp is an input of the document digest. Signing and checking agree only if they use
  // the same stamp, which is why callers pass the one stored in the entry. The 32 bytes are the
  // SHA-256 length.
  std::vector<unsigned char> Digest(const CUnicodeString& stamp) {
    std::unique_ptr<CXSLDigester> sha(CXSLAlgorithmFactory::CreateDigester(L"SHA-256"));
    std::vector<unsigned char> d(32);
    EXPECT_EQ(0, doc_->CalculateDocDigest(sha.get(), d.data(), 32, stamp));
    return d;
  }
  /// A signature entry over the document as it is now.
  std::unique_ptr<CXPLSignature> Sign(XEK_ALGORITHM_TYPE method, const std::vector<unsigned char>& key) {
    auto sig = std::make_unique<CXPLSignature>();
    sig->SetParserContext(doc_->GetParserContext());
    sig->m_nID = 7;
    sig->m_nType = 1;
    sig->m_nRevisionNumber = 1;
    // The stamp has to be set before Digest is called below, because the digest covers it.
    // Changing it afterwards would make the stored signature value stale.
    sig->m_strTimeStamp = CXPLSignature::NowTimeStamp();
    sig->m_strSignatureFile = L"/Doc/Signs/Sign_7.xml";
    // The sign data keeps a pointer to its entry while the entry owns the sign data. Returning the
    // unique_ptr moves only the ownership, not the entry itself, so that back pointer stays valid.
    auto* data = new CXPLBinarySignData(sig.get(), sig->m_strSignatureFile);
    sig->m_pSignData.reset(data);
    const std::vector<unsigned char> digest = Digest(sig->m_strTimeStamp);
    EXPECT_EQ(0, data->FulfillSignatureValue(SignParams(method, key), digest.data(), 32));
    return sig;
  }
  // Goes straight to the binary check with the entry at hand. It skips the lookup by id and the
  // choice of revision that VerifySignature makes, so entries that are in no list can be checked
  // too.
  long Check(CXPLSignature* sig, const std::vector<unsigned char>& key) {
    const __XEK_VERTIFYBINARYSIGNPARAM v = CheckParams(key);
    return doc_->VerifyBinarySignature(sig, &v);
  }

  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
};

}  // namespace

// Both signatures are made and checked before the page is touched, so the two mismatches at the
// end can come only from the changed byte.
TEST_F(SignatureTest, SignThenCheckAndAChangedPagePartFails) {
  const Keys& keys = MakeKeys();
  ASSERT_TRUE(keys.ok);
  std::unique_ptr<CXPLSignature> rsa = Sign(XEK_ALGORITHM_RSA, keys.rsaPrivate);
  std::unique_ptr<CXPLSignature> ec = Sign(XEK_ALGORITHM_ECDSA, keys.ecPrivate);
  EXPECT_EQ(0, Check(rsa.get(), keys.rsaPublic));
  EXPECT_EQ(0, Check(ec.get(), keys.ecPublic));
  // The uncompressed point has 49 bytes; with the last one cut off, 48 remain. The malformed key
  // is reported as a mismatch, not as an error code of its own.
  EXPECT_EQ(XPLR_SIGN_MISMATCH, Check(ec.get(), std::vector<unsigned char>(keys.ecPublic.begin(),
                                                                           keys.ecPublic.end() - 1)));

  // One byte changed in a page part.
  const CUnicodeString page = *doc_->GetPageLoc(1);
  CXPLParserContext* context = doc_->GetParserContext();
  unsigned char* bytes = nullptr;
  long long length = 0;
  ASSERT_EQ(0, context->ExtractFileToMemory(page, bytes, length, false));
  // The extracted buffer belongs to the caller and is released with delete[], also when one of the
  // assertions below leaves the test early.
  std::unique_ptr<unsigned char[]> hold(bytes);
  ASSERT_GT(length, 10);
  std::string text(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  const size_t space = text.find(' ');
  ASSERT_NE(std::string::npos, space);
  // A tab in place of a space keeps the part's length the same, so the check has to notice the
  // content and can't rely on the size.
  text[space] = '\t';
  ASSERT_EQ(0, context->SourceContainer()->ReplaceFile(
                   page.GetBuffer(), reinterpret_cast<const unsigned char*>(text.data()),
                   static_cast<long long>(text.size()), nullptr, 0, false));
  EXPECT_EQ(XPLR_SIGN_MISMATCH, Check(rsa.get(), keys.rsaPublic));
  EXPECT_EQ(XPLR_SIGN_MISMATCH, Check(ec.get(), keys.ecPublic));
}

TEST_F(SignatureTest, OurRSASignatureChecksWithOpenSSL) {
  const Keys& keys = MakeKeys();
  ASSERT_TRUE(keys.ok);
  // Signing goes through the engine's private key blob while openssl checks with its own PEM file.
  // A pass therefore also shows that the blob was put together correctly from the text dump.
  std::unique_ptr<CXPLSignature> rsa = Sign(XEK_ALGORITHM_RSA, keys.rsaPrivate);
  const std::vector<unsigned char> digest = Digest(rsa->m_strTimeStamp);
  auto* data = static_cast<CXPLBinarySignData*>(rsa->m_pSignData.get());
  unsigned char* sig = nullptr;
  int length = 0;
  ASSERT_EQ(0, CXSLStdInfoCoder::DecodeBase64(data->m_strSignatureValue, sig, length));
  std::unique_ptr<unsigned char[]> hold(sig);
  // The file holds the 32 digest bytes, not the document. pkeyutl is given no option to hash its
  // input, so it takes these bytes as the value that was signed.
  ASSERT_TRUE(qx::test::WriteFile(keys.dir + "/digest.bin", std::string(digest.begin(), digest.end())));
  ASSERT_TRUE(qx::test::WriteFile(keys.dir + "/sig.bin", std::string(sig, sig + length)));
  std::string out;
  EXPECT_EQ(0, qx::test::RunCommand("cd '" + keys.dir + "' && openssl pkeyutl -verify -pubin -inkey "
                                    "rsa_pub.pem -in digest.bin -sigfile sig.bin 2>&1",
                                    &out))
      << out;
  // One byte short of the modulus never checks.
  CUnicodeString shorter;
  // The value is stored as Base64 text, so the shortened signature is encoded again and remains
  // readable. With 128 bytes from the 1024-bit key, 127 are left, and the refusal comes from the
  // length of the signature and not from the decoding.
  ASSERT_EQ(0, CXSLStdInfoCoder::EncodeBase64(sig, length - 1, shorter));
  data->m_strSignatureValue = shorter;
  EXPECT_EQ(XPLR_SIGN_MISMATCH, Check(rsa.get(), keys.rsaPublic));
}

TEST_F(SignatureTest, PartRoundTripsWithThreeRelatedPages) {
  const Keys& keys = MakeKeys();
  ASSERT_TRUE(keys.ok);
  std::unique_ptr<CXPLSignature> rsa = Sign(XEK_ALGORITHM_RSA, keys.rsaPrivate);
  auto* data = static_cast<CXPLBinarySignData*>(rsa->m_pSignData.get());
  // The related list and the extra data are added after signing. The check on the re-read entry
  // still passes at the end, so they don't enter the document digest.
  data->m_pRelList = std::make_unique<CXPLBinarySignRelList>();
  data->m_pRelList->m_pPages = {3, 5, 9};
  data->m_pRelList->m_pAnchors = {L"a", L"b"};
  data->m_strExtData = L"note";
  CEosDynamicMemoryStream* stream = new CEosDynamicMemoryStream();
  ASSERT_EQ(0, data->SaveToXML(stream, 16, 0x102));
  CXPLParserContext* context = doc_->GetParserContext();
  // The part must be in the container before PostParse below, which reads it back from there by
  // its location.
  ASSERT_EQ(0, context->SourceContainer()->InsertFile(rsa->m_strSignatureFile.GetBuffer(), stream,
                                                      nullptr, 0, false));
  stream->Destroy();

  // The second entry is filled the way a listing would describe it, with a relative file name and
  // a base location. "/Doc/Signs/" and "Sign_7.xml" lead to "/Doc/Signs/Sign_7.xml", the location
  // the part was just stored at.
  CXPLSignature read;
  read.SetParserContext(context);
  read.m_nID = 7;
  read.m_nType = 1;
  read.m_strSignatureFile = L"Sign_7.xml";
  read.m_strBaseLoc = L"/Doc/Signs/";
  // The stamp isn't taken from the signature part, so it has to be carried over. Without it the
  // digest would differ and the final check would fail.
  read.m_strTimeStamp = rsa->m_strTimeStamp;
  ASSERT_EQ(0, read.PostParse());
  // Type 1 makes PostParse create binary sign data. The cast proves that, and the pointer is
  // needed to look at the fields read from the part.
  auto* back = dynamic_cast<CXPLBinarySignData*>(read.m_pSignData.get());
  ASSERT_NE(nullptr, back);
  ASSERT_NE(nullptr, back->m_pRelList);
  EXPECT_EQ((std::vector<long>{3, 5, 9}), back->m_pRelList->m_pPages);
  EXPECT_EQ(2u, back->m_pRelList->m_pAnchors.size());
  EXPECT_EQ(std::wstring(L"note"), std::wstring(back->m_strExtData.GetBuffer()));
  EXPECT_EQ(std::vector<unsigned char>(kCert, kCert + sizeof kCert), back->Certificate());
  EXPECT_EQ(0, Check(&read, keys.rsaPublic));
}

TEST(CXPLBinarySignData, RefusesBadKeysMethodsAndParts) {
  const Keys& keys = MakeKeys();
  ASSERT_TRUE(keys.ok);
  const unsigned char digest[32] = {1, 2, 3};
  CXPLSignature sig;
  sig.m_nID = 1;
  // Twenty bytes are exactly the blob's header: a 4-byte tag and four 4-byte lengths. The private
  // tag is still correct, so this case gets past the tag test and fails because no modulus
  // follows.
  std::vector<unsigned char> twenty(keys.rsaPrivate.begin(), keys.rsaPrivate.begin() + 20);
  struct Case {
    const char* name;
    XEK_ALGORITHM_TYPE digestMethod, signMethod;
    const std::vector<unsigned char>* key;
    long expect;
  };
  // The last row differs from the refused ones only in having two fitting methods and a complete
  // private key, which shows that the refusals come from the changed field and not from the shared
  // setup.
  const Case kCases[] = {
      {"public blob for signing", XEK_ALGORITHM_SHA256, XEK_ALGORITHM_RSA, &keys.rsaPublic,
       XPLR_SIGN_KEYTAG},
      {"blob of 20 bytes", XEK_ALGORITHM_SHA256, XEK_ALGORITHM_RSA, &twenty, XPLR_SIGN_KEYSHORT},
      {"digest method that signs", XEK_ALGORITHM_RSA, XEK_ALGORITHM_RSA, &keys.rsaPrivate, 5},
      {"signature method that digests", XEK_ALGORITHM_SHA1, XEK_ALGORITHM_MD5, &keys.rsaPrivate, 5},
      {"good", XEK_ALGORITHM_SHA1, XEK_ALGORITHM_RSA, &keys.rsaPrivate, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each case, so that nothing left by a refused call can influence the next
    // one.
    CXPLBinarySignData data(&sig, L"/s.xml");
    __XEK_ADDBINARYSIGNPARAM p = SignParams(c.signMethod, *c.key);
    p.digestMethod = c.digestMethod;
    // The length of 20 fits SHA-1, the digest method of the row that succeeds. The rows naming
    // SHA-256 are meant to fail on their key.
    EXPECT_EQ(c.expect, data.FulfillSignatureValue(p, digest, 20));
  }

  // A part refused for its entry's id is not started at all.
  CXPLSignature noId;
  CXPLBinarySignData data(&noId, L"/s.xml");
  CEosDynamicMemoryStream* stream = new CEosDynamicMemoryStream();
  EXPECT_EQ(XPLR_SIGN_SAVE_NOID, data.SaveToXML(stream, 16, 0x102));
  // An empty stream shows that the id is tested before the first byte is written, so a refused
  // save leaves no half-written part behind.
  EXPECT_EQ(0, stream->GetLength());
  stream->Destroy();

  // Starting from a known text shows that a failed name lookup leaves the caller's string alone.
  // The reverse lookup reports an unknown algorithm as 0 instead.
  CUnicodeString name(L"keep");
  EXPECT_FALSE(GetAlgorithmName(8, name));
  EXPECT_EQ(std::wstring(L"keep"), std::wstring(name.GetBuffer()));
  EXPECT_EQ(0, GetAlgorithmType(8));
}

TEST(CXPLSignature, TimeStampHasSeconds) {
  const CUnicodeString stamp = CXPLSignature::NowTimeStamp();
  const std::wstring s(stamp.GetBuffer());
  // The layout is YYYY-MM-DDThh:mm:ssZ: 10 characters of date, the T, 8 of time and the Z make 20.
  // This has to be an ASSERT because the lines below index up to position 19.
  ASSERT_EQ(20u, s.size());
  EXPECT_EQ(L'T', s[10]);
  EXPECT_EQ(L':', s[13]);
  EXPECT_EQ(L':', s[16]);
  EXPECT_EQ(L'Z', s[19]);
}

TEST(CXSLStdInfoCoder, Base64) {
  struct Case {
    const char* name;
    const char* text;
    long expect;
    const char* bytes;
  };
  // "TWFu" stands for the 6-bit values 19, 22, 5 and 46, which join to the bytes 4D 61 6E, "Man".
  // Line breaks don't count towards the groups of four, so six characters with four significant
  // ones decode. Padding may only end the text, and empty input has a result code of its own.
  const Case kCases[] = {
      {"plain", "TWFu", 0, "Man"},
      {"one pad", "TWE=", 0, "Ma"},
      {"two pads", "TQ==", 0, "M"},
      {"line breaks", "TW\r\nFu", 0, "Man"},
      {"bad length", "TWF", XSL_BASE64_FAILED, ""},
      {"after padding", "TQ==TQ==", XSL_BASE64_FAILED, ""},
      {"outside alphabet", "TW*u", XSL_BASE64_FAILED, ""},
      {"empty", "", 5, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    unsigned char* out = nullptr;
    int length = -1;
    EXPECT_EQ(c.expect, CXSLStdInfoCoder::DecodeBase64(reinterpret_cast<const unsigned char*>(c.text),
                                                       static_cast<int>(std::string(c.text).size()),
                                                       out, length));
    if (c.expect == 0) {
      EXPECT_EQ(std::string(c.bytes), std::string(reinterpret_cast<char*>(out), length));
      // The decoder puts a zero byte behind the data that length doesn't count, so the buffer can
      // also be read as a C string.
      EXPECT_EQ(0, out[length]);
    } else {
      // A refused input leaves no buffer to free, and the delete[] below does nothing for null, so
      // both outcomes share the same cleanup.
      EXPECT_EQ(nullptr, out);
    }
    delete[] out;
  }
  std::unique_ptr<CXSLDigester> md5(CXSLAlgorithmFactory::CreateDigester(L"MD5"));
  ASSERT_NE(nullptr, md5);
  EXPECT_EQ(16, md5->GetDigestLen());
  // Algorithm names are matched as they are written: a lowercase name is not recognised and gives
  // null, so callers must test the pointer.
  EXPECT_EQ(nullptr, CXSLAlgorithmFactory::CreateDigester(L"sha-1"));
  unsigned char d[16];
  // Empty input is refused and not hashed. The next call fails for the other reason: an MD5 digest
  // needs 16 bytes and the buffer is announced as 15.
  EXPECT_EQ(-1, md5->GetDigest(reinterpret_cast<const unsigned char*>("x"), 0, d, 16));
  EXPECT_EQ(-1, md5->GetDigest(reinterpret_cast<const unsigned char*>("x"), 1, d, 15));
}

TEST(CXPLBinarySignData, PostParseChecksMethodsAndCertificate) {
  struct Case {
    const char* name;
    XEK_ALGORITHM_TYPE digest, sign;
    const wchar_t* cert;
    long rc;
  };
  // A method must be known and also of the right kind: a signature method is no digest, and a
  // digest can't sign. "AAEC" is valid Base64 for the bytes 00 01 02, so in rows that have it the
  // certificate isn't the reason for the refusal.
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
    // Starts with a value other than 1 to make the change visible. PostParse sets the type to 1
    // even when it then refuses the entry for its missing certificate, so that step comes before
    // the certificate test. The rows refused for a method leave the type unchecked.
    data.m_nCertType = 2;
    EXPECT_EQ(c.rc, data.PostParse());
    if (c.rc == 0 || c.rc == XPLR_SIGN_NOCERTIFICATE) {
      EXPECT_EQ(1, data.m_nCertType);
    }
  }
}

TEST(CXPLSignature, HooksRefuseMissingOwnerAndFile) {
  // One entry is repaired step by step, and each repair uncovers the next refusal: id, file, sign
  // data, parser. The expectations therefore also fix the order in which PostParse tests its
  // fields, so the lines can't be rearranged.
  CXPLSignature entry;
  EXPECT_EQ(XPLR_SIGN_NOOWNER, entry.PreParse(nullptr));
  CXPLSignatures list;  // no parser context
  EXPECT_EQ(XPLR_SIGN_NOOWNER, entry.PreParse(&list));
  EXPECT_EQ(XPLR_SIGN_BADID, entry.PostParse());  // id 0 would stand for "the last one"
  entry.m_nID = 3;
  EXPECT_EQ(XPLR_SIGN_NOFILE, entry.PostParse());
  entry.m_strSignatureFile = L"Sign_0/Signature.xml";
  EXPECT_EQ(XPLR_SIGN_NODATA, entry.PostParse());  // type 0 has no sign data
  entry.m_nType = 1;
  EXPECT_EQ(XPLR_SIGN_NOPARSER, entry.PostParse());  // nothing to read the part with
}

TEST(CXPLSignatures, LookupsByIdAndOrder) {
  CXPLSignatures list;
  long id = -1;
  int revision = -1;
  // Both outputs start at -1 and come back as 0, so a failed lookup resets them and leaves no old
  // value with the caller.
  EXPECT_EQ(XPLR_SIGNS_LAST_EMPTY, list.GetLastSignatureID(id, revision, 0));
  EXPECT_EQ(0, id);
  EXPECT_EQ(0, revision);
  // The ids are deliberately out of numeric order, so a lookup that compared ids would give other
  // answers than one that follows the list. Revisions are ten times the id, which ties each
  // revision to its entry.
  for (long n : {4L, 9L, 6L}) {
    auto s = std::make_unique<CXPLSignature>();
    s->m_nID = n;
    s->m_nRevisionNumber = static_cast<int>(n) * 10;
    list.m_pSignatures.push_back(std::move(s));
  }
  struct Case {
    const char* name;
    long ask;
    long rc, id;
    int revision;
  };
  // Asking with 0 gives the last entry listed, and any other id gives the entry placed before it.
  // For 6 that is 9, although 9 is the larger number, since the list reads 4, 9, 6.
  const Case kCases[] = {
      {"the last entry", 0, 0, 6, 60},
      {"the one listed before 6", 6, 0, 9, 90},
      {"the one listed before 9", 9, 0, 4, 40},
      {"nothing before the first", 4, XPLR_SIGNS_LAST_NONE, 0, 0},
      {"an unknown id", 5, XPLR_SIGNS_LAST_NONE, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // id and revision are shared by all rows. After the row that yields 4 and 40, the zeros in the
    // next one show that the outputs are cleared on failure.
    EXPECT_EQ(c.rc, list.GetLastSignatureID(id, revision, c.ask));
    EXPECT_EQ(c.id, id);
    EXPECT_EQ(c.revision, revision);
  }
  ASSERT_NE(nullptr, list.GetSignatureByID(9));
  EXPECT_EQ(90, list.GetSignatureByID(9)->m_nRevisionNumber);
  EXPECT_EQ(nullptr, list.GetSignatureByID(1));
}

// Stored signatures are found by id in the document's list and checked against the revision
// they name: the current one in place, an older one in the package opened at that revision,
// so a later change to the document does not touch an older signature's check.
TEST_F(SignatureTest, StoredSignatureChecksAgainstItsRevision) {
  const Keys& keys = MakeKeys();
  ASSERT_TRUE(keys.ok);
  const __XEK_VERTIFYBINARYSIGNPARAM v = CheckParams(keys.rsaPublic);
  // A package without a listing part opens with an empty list.
  ASSERT_NE(nullptr, doc_->GetSignatureList());
  EXPECT_EQ(0u, doc_->GetSignatureList()->GetSignatureCount());
  EXPECT_EQ(XPLR_DOC_SIGN_NOTFOUND, doc_->VerifySignature(1, &v, 7));
  // Having no list and having a list without the wanted id are two different states with different
  // result codes, so both are tried with the same id.
  doc_->SetSignatureList(nullptr);
  EXPECT_EQ(XPLR_DOC_SIGN_NOLIST, doc_->VerifySignature(1, &v, 7));

  // The second document has a track: revision 1 in package revision 1, 2 in 2 (current).
  IXEKDoc* second = nullptr;
  ASSERT_EQ(0, file_->OpenDoc(second, 1));
  // From here on Sign and Digest work on the second document, because they go through doc_. The
  // file still owns both documents, so nothing has to be closed first.
  doc_ = static_cast<CXPLDocument*>(second);
  ASSERT_EQ(2, doc_->GetCurrentRevisionNum());
  int physical = 0;
  EXPECT_EQ(0, doc_->GetPhysicalSeqNumForRevision(1, physical));
  EXPECT_EQ(1, physical);
  physical = 0;
  EXPECT_EQ(XPLR_DOC_SEQ_NONE, doc_->GetPhysicalSeqNumForRevision(3, physical));

  // All three entries are signed over the same current state. The revision number is set
  // afterwards and only decides which state of the package the check reads.
  std::unique_ptr<CXPLSignature> now = Sign(XEK_ALGORITHM_RSA, keys.rsaPrivate);
  now->m_nRevisionNumber = 2;
  std::unique_ptr<CXPLSignature> old = Sign(XEK_ALGORITHM_RSA, keys.rsaPrivate);
  old->m_nID = 9;
  old->m_nRevisionNumber = 1;  // its parts are the same in package revision 1
  std::unique_ptr<CXPLSignature> lost = Sign(XEK_ALGORITHM_RSA, keys.rsaPrivate);
  lost->m_nID = 11;
  // The track knows the revisions 1 and 2, so 5 can't be resolved. The signature itself is sound,
  // which makes the missing revision the only reason for the refusal.
  lost->m_nRevisionNumber = 5;
  auto* list = new CXPLSignatures();
  list->m_pSignatures.push_back(std::move(now));
  list->m_pSignatures.push_back(std::move(old));
  list->m_pSignatures.push_back(std::move(lost));
  // The document takes over the list, which is why it is created with new and not deleted here.
  doc_->SetSignatureList(list);

  EXPECT_EQ(0, doc_->VerifySignature(1, &v, 7));
  EXPECT_EQ(0, doc_->VerifySignature(1, &v, 9));
  EXPECT_EQ(XPLR_DOC_SIGN_NOREVISION, doc_->VerifySignature(1, &v, 11));
  EXPECT_EQ(DKR_NOTSUPPORTED, doc_->VerifySignature(2, &v, 7));
  EXPECT_EQ(DKR_INVALIDARG, doc_->VerifySignature(1, nullptr, 7));
  // A parameter block without a key is told apart from a null pointer: the first gives the
  // missing-key code, the second an invalid argument.
  __XEK_VERTIFYBINARYSIGNPARAM none;
  EXPECT_EQ(XPLR_DOC_SIGN_NOKEY, doc_->VerifySignature(1, &none, 9));

  // One byte changed in a page part now: the current signature fails, the older one,
  // digested from its own revision, still checks.
  const CUnicodeString page = *doc_->GetPageLoc(1);
  CXPLParserContext* context = doc_->GetParserContext();
  unsigned char* bytes = nullptr;
  long long length = 0;
  ASSERT_EQ(0, context->ExtractFileToMemory(page, bytes, length, false));
  std::unique_ptr<unsigned char[]> hold(bytes);
  std::string text(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  const size_t space = text.find(' ');
  ASSERT_NE(std::string::npos, space);
  text[space] = '\t';
  ASSERT_EQ(0, context->SourceContainer()->ReplaceFile(
                   page.GetBuffer(), reinterpret_cast<const unsigned char*>(text.data()),
                   static_cast<long long>(text.size()), nullptr, 0, false));
  EXPECT_EQ(XPLR_SIGN_MISMATCH, doc_->VerifySignature(1, &v, 7));
  EXPECT_EQ(0, doc_->VerifySignature(1, &v, 9));

  // The certificate stored with the older signature, copied out.
  int type = 0, revision = 0;
  void* cert = nullptr;
  const wchar_t* stamp = nullptr;
  ASSERT_EQ(0, doc_->GetSignCertData(type, cert, revision, stamp, 9));
  EXPECT_EQ(1, type);
  EXPECT_EQ(1, revision);
  ASSERT_NE(nullptr, stamp);
  EXPECT_EQ(20u, std::wcslen(stamp));
  ASSERT_NE(nullptr, cert);
  // The type returned by the call tells what the untyped pointer leads to: for type 1 it is this
  // certificate record. The same type has to be handed back when the record is released.
  auto* record = static_cast<__XEK_SIGNCERTDATA*>(cert);
  EXPECT_EQ(1, record->certType);
  EXPECT_EQ(std::vector<unsigned char>(kCert, kCert + sizeof kCert),
            std::vector<unsigned char>(record->certData, record->certData + record->certLength));
  EXPECT_EQ(0, doc_->ReleaseSignCertData(type, cert));
  // cert still holds the address of the record that was just released. The failing call must reset
  // it to null, or the caller could take it for a new record.
  EXPECT_EQ(XPLR_DOC_SIGN_NOREVISION, doc_->GetSignCertData(type, cert, revision, stamp, 11));
  EXPECT_EQ(nullptr, cert);
}

namespace {

/// A private copy of the fixture package, opened at its second document (the one with a
/// revision track), saved through the toolkit and opened again.
class SignatureListTest : public ktvf_test::Engine {
 protected:
  void SetUp() override {
    ktvf_test::Engine::SetUp();
    // These tests save into the package, so they work on a copy and leave the shared fixture
    // unchanged for the others.
    path_ = work_ / "signed.ktvf";
    ASSERT_EQ(0, qx::test::RunCommand("cp '" + ktvf_test::Fixtures() + "/v12_full.ktvf' '" +
                                          path_ + "'",
                                      nullptr));
    ASSERT_NE(nullptr, Reopen());
  }
  void TearDown() override {
    Close();
    ktvf_test::Engine::TearDown();
  }
  // Closing first invalidates everything taken from the earlier document, such as its list,
  // entries and toolkit, so fetch those again afterwards. file_ is set before Open is tried, so
  // Close can also clean up after a failed opening. The result is null on failure and has to be
  // asserted.
  CXPLDocument* Reopen() {
    Close();
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    file_ = static_cast<CXPLKTVFFile*>(file);
    if (file->Open(ktvf_test::W(path_).c_str(), 0) != 0) return nullptr;
    IXEKDoc* doc = nullptr;
    if (file_->OpenDoc(doc, 1) != 0) return nullptr;
    doc_ = static_cast<CXPLDocument*>(doc);
    return doc_;
  }
  // Clearing both pointers makes a second call harmless, which TearDown relies on after a failed
  // Reopen.
  void Close() {
    if (file_) XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
    doc_ = nullptr;
  }
  CUnicodeString ListLoc() const {
    CUnicodeString loc = doc_->m_strBaseLoc;
    loc += L"Signatures.xml";
    return loc;
  }
  /// Stores bytes at a location of the package and commits it.
  void Store(const CUnicodeString& location, const std::string& bytes) {
    // The document that is open keeps the signature list it read when it was opened. A listing
    // stored here takes effect only after Reopen. A failed ASSERT in this helper ends the helper,
    // not the calling test.
    CXPLParserContext* context = doc_->GetParserContext();
    ASSERT_EQ(0, context->ReplaceFile(location, reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<long long>(bytes.size()), DK_DECORATION_ZLIB));
    ASSERT_EQ(0, context->DestContainer()->Save(true, false));
  }
  std::string Read(const CUnicodeString& location) {
    unsigned char* bytes = nullptr;
    long long length = 0;
    // A part that can't be read gives an empty string, so counting entries in a listing that
    // doesn't exist yet yields 0.
    if (doc_->GetParserContext()->ExtractFileToMemory(location, bytes, length, false) != 0)
      return std::string();
    std::unique_ptr<unsigned char[]> hold(bytes);
    return std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  }
  long SignRSA(long& id) {
    return doc_->AddBinarySignature(SignParams(XEK_ALGORITHM_RSA, MakeKeys().rsaPrivate), id);
  }
  long Verify(long id) {
    const __XEK_VERTIFYBINARYSIGNPARAM v = CheckParams(MakeKeys().rsaPublic);
    return doc_->VerifySignature(1, &v, id);
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Callers search for "<Signature " with the trailing space, which keeps the root element
    // "<Signatures" and the child "<SignatureFile>" out of the count.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  std::string path_;
  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
};

}  // namespace

TEST_F(SignatureListTest, SignedDocumentKeepsItsSignaturesAcrossSaveAndReopen) {
  ASSERT_TRUE(MakeKeys().ok);
  long first = 0, second = 0;
  ASSERT_EQ(0, SignRSA(first));
  ASSERT_EQ(0, SignRSA(second));
  EXPECT_EQ(1, first);
  EXPECT_EQ(2, second);
  // The new signature can be checked before anything is saved, so its entry is already in the
  // document's list at this point.
  EXPECT_EQ(0, Verify(first));
  ASSERT_EQ(0, doc_->GetToolkit()->Save(true));
  const std::string listing = Read(ListLoc());
  EXPECT_EQ(2u, Count(listing, "<Signature "));
  EXPECT_NE(std::string::npos, listing.find("<SignatureFile>Signature/Signature_1.xml</SignatureFile>"));

  ASSERT_NE(nullptr, Reopen());
  CXPLSignatures* list = doc_->GetSignatureList();
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(2u, list->GetSignatureCount());
  // Reading entries from the listing doesn't count as a change; otherwise every save after opening
  // would write the listing again.
  EXPECT_FALSE(list->IsChanged());
  const CXPLSignature* read = list->GetSignatureByID(2);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(1, read->m_nType);
  EXPECT_EQ(2, read->m_nRevisionNumber);
  EXPECT_EQ(20u, read->m_strTimeStamp.Length());
  EXPECT_EQ(0, Verify(first));
  EXPECT_EQ(0, Verify(second));

  struct Case {
    const char* name;
    long ask;
    long rc, id;
    int revision, physical;
  };
  // Both signatures were made while revision 2 was current, so the entry before the second also
  // reports revision 2. The physical number is compared only on success.
  const Case kCases[] = {
      {"the last one", 0, 0, 2, 2, 2},
      {"the one before the second", 2, 0, 1, 2, 2},
      {"nothing before the first", 1, XPLR_SIGNS_LAST_NONE, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long id = -1;
    int revision = -1, physical = 0;
    EXPECT_EQ(c.rc, doc_->GetLastSignatureID(c.ask, id, revision, physical));
    EXPECT_EQ(c.id, id);
    EXPECT_EQ(c.revision, revision);
    if (c.rc == 0) {
      EXPECT_EQ(c.physical, physical);
    }
  }
  doc_->SetSignatureList(nullptr);
  long id = -1;
  int revision = -1, physical = 0;
  EXPECT_EQ(XPLR_DOC_LAST_NOLIST, doc_->GetLastSignatureID(0, id, revision, physical));
  EXPECT_EQ(0, id);
}

namespace {

/// The same, with the editors started.
class SignatureSaveTest : public SignatureListTest {
 protected:
  void SetUp() override {
    // The hook must be registered before the base SetUp opens the document, since the test asks
    // that document for its editor object.
    XEKAddStartHook(XPLEditingStartHook());
    SignatureListTest::SetUp();
  }
};

}  // namespace

// The editor's save and the toolkit's share one listing step: a new signature is listed
// once whichever runs first, and the other has nothing left to add.
TEST_F(SignatureSaveTest, NewSignatureIsListedOnceWhicheverSaveRuns) {
  ASSERT_TRUE(MakeKeys().ok);
  // Both rounds use the same copy of the package, so the second one starts with the entry saved by
  // the first. That is why the counts are compared with the number found before signing and not
  // with fixed values.
  for (bool editorFirst : {true, false}) {
    SCOPED_TRACE(editorFirst ? "editor, then toolkit" : "toolkit, then editor");
    ASSERT_NE(nullptr, Reopen());
    const size_t before = Count(Read(ListLoc()), "<Signature ");
    long id = 0;
    ASSERT_EQ(0, SignRSA(id));
    auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc_->GetEditorObj());
    ASSERT_NE(nullptr, editor);
    const std::function<long()> saves[2] = {[&] { return editor->Save(true); },
                                            [&] { return doc_->GetToolkit()->Save(true); }};
    ASSERT_EQ(0, saves[editorFirst ? 0 : 1]());
    // The first save has to clear the changed flag, whichever of the two it was. If the flag
    // stayed set, the other save could list the same entry again.
    EXPECT_FALSE(doc_->GetSignatureList()->IsChanged());
    ASSERT_EQ(0, saves[editorFirst ? 1 : 0]());
    EXPECT_EQ(before + 1, Count(Read(ListLoc()), "<Signature "));
    ASSERT_NE(nullptr, Reopen());
    ASSERT_NE(nullptr, doc_->GetSignatureList());
    EXPECT_EQ(before + 1, doc_->GetSignatureList()->GetSignatureCount());
    EXPECT_EQ(0, Verify(id));
  }
}

// Listing parts as the package may hold them: the document opens in every case, a part that
// does not read leaves no list (nothing can be signed over it, nothing overwrites it), and an
// entry whose own part is missing is dropped while the others read.
TEST_F(SignatureListTest, ListingPartsReadOrFailClearly) {
  ASSERT_TRUE(MakeKeys().ok);
  long id = 0;
  ASSERT_EQ(0, SignRSA(id));
  ASSERT_EQ(0, doc_->GetToolkit()->Save(true));
  const std::string good = Read(ListLoc());
  // The trailing space in the search text skips the root element "<Signatures". Together with the
  // cut at the closing tag below, this leaves exactly one entry element, from which the faulty
  // variants are made.
  const std::string entry = good.substr(good.find("<Signature "));
  const std::string tail = entry.substr(0, entry.find("</Signatures>"));
  std::string missing = tail;
  // The numbers are the lengths of the replaced texts: 6 for ID="1", 15 for the file name and 25
  // for the path with its folder. They must change together with the search texts.
  missing.replace(missing.find("ID=\"1\""), 6, "ID=\"7\"");
  missing.replace(missing.find("Signature_1.xml"), 15, "Signature_7.xml");
  std::string zero = tail;
  zero.replace(zero.find("ID=\"1\""), 6, "ID=\"0\"");
  std::string above = tail;
  above.replace(above.find("Signature/Signature_1.xml"), 25, "../../../Signature_1.xml");
  struct Case {
    const char* name;
    std::string part;
    long result;
    size_t entries;
  };
  // The rows fall into two groups: a listing that reads, where unusable entries are merely left
  // out, and a listing that fails as a whole. The noise row passes its length because a plain C
  // string would end at the zero byte in front.
  const Case kCases[] = {
      {"empty list", "<Signatures/>", 0, 0},
      {"one entry", good, 0, 1},
      {"entry whose part is missing", "<Signatures>" + missing + tail + "</Signatures>", 0, 1},
      {"part above the package root", "<Signatures>" + above + "</Signatures>", 0, 0},
      {"id 0", "<Signatures>" + zero + "</Signatures>", 0, 0},
      {"not XML", "<Signatures><Signature", XPLR_SIGNS_PARSE, 0},
      {"another root", "<Signs/>", XPLR_SIGNS_PARSE, 0},
      {"binary noise", std::string("\x00\xff\x01", 3), XPLR_SIGNS_PARSE, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Store(ListLoc(), c.part);
    ASSERT_NE(nullptr, Reopen());
    EXPECT_EQ(c.result, doc_->SignatureListResult());
    if (c.result != 0) {
      EXPECT_EQ(nullptr, doc_->GetSignatureList());
      EXPECT_EQ(XPLR_DOC_SIGN_NOLIST, Verify(1));
      long none = -1;
      EXPECT_EQ(XPLR_DOC_SIGN_NOLIST, SignRSA(none));
      EXPECT_EQ(0, none);
      // Saving succeeds without a list and must not write an empty one, since that would destroy
      // the part that couldn't be read.
      EXPECT_EQ(0, doc_->GetToolkit()->Save(true));
      EXPECT_EQ(c.part, Read(ListLoc()));  // left as it was
      continue;
    }
    ASSERT_NE(nullptr, doc_->GetSignatureList());
    EXPECT_EQ(c.entries, doc_->GetSignatureList()->GetSignatureCount());
    if (c.entries > 0) {
      EXPECT_EQ(0, Verify(1));
    }
  }

  // Signing over a list that dropped entry 7: the new one takes id 8, and saving keeps the
  // dropped element in the part.
  Store(ListLoc(), "<Signatures>" + missing + tail + "</Signatures>");
  ASSERT_NE(nullptr, Reopen());
  // The new id follows the highest one found in the part, 7, and not the highest one still in the
  // list, 1. Reusing 7 would give two elements the same id and the same file name.
  ASSERT_EQ(0, SignRSA(id));
  EXPECT_EQ(8, id);
  ASSERT_EQ(0, doc_->GetToolkit()->Save(true));
  const std::string saved = Read(ListLoc());
  // The part now holds the entries 7, 1 and 8. After reopening, two are left in memory, because
  // the part of entry 7 still doesn't exist.
  EXPECT_EQ(3u, Count(saved, "<Signature "));
  EXPECT_NE(std::string::npos, saved.find("Signature_7.xml"));
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(2u, doc_->GetSignatureList()->GetSignatureCount());
  EXPECT_EQ(0, Verify(8));
}

TEST_F(SignatureListTest, SigningRefusesBadMethodsAndTakesFreeLocations) {
  ASSERT_TRUE(MakeKeys().ok);
  const Keys& keys = MakeKeys();
  __XEK_ADDBINARYSIGNPARAM p = SignParams(XEK_ALGORITHM_RSA, keys.rsaPrivate);
  p.digestMethod = XEK_ALGORITHM_RSA;  // not a digest
  long id = -1;
  EXPECT_EQ(DKR_INVALIDARG, doc_->AddBinarySignature(p, id));
  // The digest method is repaired before the key is spoiled, so the second refusal can come only
  // from the key blob's tag.
  p.digestMethod = XEK_ALGORITHM_SHA1;
  p.keyData = keys.rsaPublic.data();  // a public blob cannot sign
  p.keyLength = static_cast<int>(keys.rsaPublic.size());
  EXPECT_EQ(XPLR_SIGN_KEYTAG, doc_->AddBinarySignature(p, id));
  EXPECT_EQ(0, id);
  // A refused signing must leave the list unchanged, or the next save would write a listing for a
  // signature that was never made.
  EXPECT_FALSE(doc_->GetSignatureList()->IsChanged());

  // A part already stored where entry 1 would go is never overwritten.
  CUnicodeString taken = doc_->m_strBaseLoc;
  taken += L"Signature/Signature_1.xml";
  Store(taken, "<kept/>");
  ASSERT_EQ(0, SignRSA(id));
  // Id 1 is skipped although no entry uses it, because the id also forms the part's name and
  // Signature_1.xml is taken. The ids in a list may therefore have gaps.
  EXPECT_EQ(2, id);
  ASSERT_EQ(0, doc_->GetToolkit()->Save(true));
  EXPECT_EQ("<kept/>", Read(taken));
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(0, Verify(2));
}

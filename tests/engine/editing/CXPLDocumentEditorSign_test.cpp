// Signing through the document editor with keys openssl makes at test time (RSA-2048 and EC
// on secp192k1): the signed revision checks after a reopen and fails once a page part changes,
// the RSA value checks with openssl pkeyutl, refusals change nothing (not even the unit
// counter or the appearance annotation), a signing that fails after the parts were written
// leaves no annotation naming a missing signature, and signatures added through the document
// and through its editor are listed once each.
#include "engine/editing/CXPLAnnotationEditor.h"
#include "engine/editing/CXPLMediaEditors.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/model/signature/XPLSignCrypto.h"
#include "tests/engine/editing/graphic_unit_testutil.h"
#include "tests/engine/model/signature/signkeys_testutil.h"

#include <memory>
#include <regex>
#include <string>
#include <vector>

using edit_test::Narrow;

namespace {

using sign_test::Keys;

// Keys made by openssl genpkey once per run, as the engine's key data (an RSA blob, the EC
// scalar and point).
const Keys& MakeKeys() {
  static Keys* keys = [] {
    auto* k = new Keys();
    static qx::test::TempDir dir;
    k->dir = dir.path();
    std::string rsa, ec;
    const std::string cd = "cd '" + k->dir + "' && ";
    if (qx::test::RunCommand(cd + "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 "
                                  "-out rsa.pem 2>/dev/null && openssl pkey -in rsa.pem -pubout "
                                  "-out rsa_pub.pem && openssl pkey -in rsa.pem -noout -text",
                             &rsa) != 0 ||
        qx::test::RunCommand(cd + "openssl genpkey -algorithm EC -pkeyopt "
                                  "ec_paramgen_curve:secp192k1 -out ec.pem 2>/dev/null && "
                                  "openssl pkey -in ec.pem -noout -text",
                             &ec) != 0)
      return k;
    k->ok = sign_test::RsaBlobs(rsa, 256, k->rsaPrivate, k->rsaPublic) &&
            sign_test::EcKeyData(ec, k->ecPrivate, k->ecPublic);
    return k;
  }();
  return *keys;
}

using sign_test::SignParams;

class SignTest : public edit_test::PageUnitTest {
 protected:
  void SetUp() override {
    PageUnitTest::SetUp();
    ASSERT_TRUE(MakeKeys().ok);
  }
  /// An audio unit with its media file: in the page's resources, or in the document's (public)
  /// ones.
  CXPLAudio* Audio(bool publicResources = false) {
    CXPLResourceCollectionFullEditor* resources = resources_;
    if (publicResources) {
      CXPLResourceCollection* list = doc_->GetResourceCollection();
      resources = list ? dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj()) : nullptr;
    }
    auto* audio = resources ? dynamic_cast<CXPLAudio*>(resources->AddGraphicUnit(XEK_UNIT_AUDIO)) : nullptr;
    auto* editor = audio ? dynamic_cast<CXPLAudioEditor*>(audio->GetEditorObj()) : nullptr;
    const std::string sound = work_ / "stamp.mp3";
    if (!editor || !qx::test::WriteFile(sound, std::string(64, 'a')) ||
        editor->SetFile(std::wstring(sound.begin(), sound.end()).c_str()) != 0)
      return nullptr;
    return audio;
  }
  /// An audio unit carrying a stamp annotation, the signature's appearance.
  CXPLAudio* Appearance(bool publicResources = false) {
    CXPLAudio* audio = Audio(publicResources);
    auto* editor = audio ? dynamic_cast<CXPLAudioEditor*>(audio->GetEditorObj()) : nullptr;
    CXPLAnnotation* annot = editor ? editor->CreateAnnotation() : nullptr;
    auto* annotEditor = annot ? dynamic_cast<CXPLAnnotationEditor*>(annot->GetEditorObj()) : nullptr;
    if (!annotEditor) return nullptr;
    annotEditor->SetType(10);
    annotEditor->SetCreator(L"signer");
    return audio;
  }
  long Sign(XEK_SIGNATURE_TYPE type, __XEK_ADDBINARYSIGNPARAM* param, bool& saved,
            CXPLGraphicUnit* appearance = nullptr) {
    return DocEditor(doc_)->AddSignature(type, param, saved, appearance);
  }
  /// The id of the list's last entry.
  long LastID() {
    long id = 0;
    int revision = 0, physical = 0;
    doc_->GetLastSignatureID(0, id, revision, physical);
    return id;
  }
  long Verify(long id, const std::vector<unsigned char>& key) {
    __XEK_VERTIFYBINARYSIGNPARAM v;
    v.keyDataType = XEK_BINARYSIGNDATA_KEYBLOB;
    v.keyData = key.data();
    v.keyLength = static_cast<int>(key.size());
    return doc_->VerifySignature(1, &v, id);
  }
  std::string ListPart() { return Entry(doc_->GetSignatureList()->m_strLocation); }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(SignTest, SignedRevisionChecksAfterReopenUntilAPagePartChanges) {
  const Keys& keys = MakeKeys();
  struct Row {
    const char* name;
    XEK_ALGORITHM_TYPE method;
    const std::vector<unsigned char>* priv;
    const std::vector<unsigned char>* pub;
  };
  const Row rows[] = {{"RSA-2048", XEK_ALGORITHM_RSA, &keys.rsaPrivate, &keys.rsaPublic},
                      {"ECDSA secp192k1", XEK_ALGORITHM_ECDSA, &keys.ecPrivate, &keys.ecPublic}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(nullptr, Reopen());
    __XEK_ADDBINARYSIGNPARAM param = SignParams(row.method, *row.priv);
    bool saved = false;
    ASSERT_EQ(0, Sign(1, &param, saved));
    EXPECT_TRUE(saved);
    const long id = LastID();
    ASSERT_GT(id, 0);
    ASSERT_NE(nullptr, Reopen());
    EXPECT_EQ(0, Verify(id, *row.pub));
    const CXPLSignature* entry = doc_->GetSignatureList()->GetSignatureByID(id);
    ASSERT_NE(nullptr, entry);
    EXPECT_TRUE(std::regex_match(Narrow(entry->m_strTimeStamp),
                                 std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")))
        << Narrow(entry->m_strTimeStamp);

    // One byte of a page part changes.
    const CUnicodeString page = *doc_->GetPageLoc(1);
    std::string bytes = Entry(page);
    const size_t space = bytes.find(' ');
    ASSERT_NE(std::string::npos, space);
    bytes[space] = '\t';
    Put(page, bytes);
    EXPECT_EQ(XPLR_SIGN_MISMATCH, Verify(id, *row.pub));
  }
}

// Units just added to a page's own new resource list are signed as the save writes them: the
// list made for a page built in memory, and one made over the parts a read page names.
TEST_F(SignTest, NewPageResourcesAreSignedAsWritten) {
  const Keys& keys = MakeKeys();
  struct Row {
    const char* name;
    bool readPage;
  };
  const Row rows[] = {{"page made in memory", false}, {"page read from the package", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.readPage) {
      ASSERT_NE(nullptr, Reopen());
      pageNumber_ = 1;
      page_ = dynamic_cast<CXPLPage*>(doc_->GetPage(pageNumber_, false));
      ASSERT_NE(nullptr, page_);
      CXPLPage::BindToDocument(doc_, pageNumber_, page_);
      auto* pageEditor = dynamic_cast<CXPLPageEditor*>(page_->GetEditorObj());
      ASSERT_NE(nullptr, pageEditor);
      CXPLResourceCollection* list = pageEditor->CreatResourceCollection();
      ASSERT_NE(nullptr, list);
      resources_ = dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj());
      ASSERT_NE(nullptr, resources_);
    }
    CXPLAudio* audio = Audio();
    ASSERT_NE(nullptr, audio);
    const long unit = audio->GetID();
    __XEK_ADDBINARYSIGNPARAM param = SignParams(XEK_ALGORITHM_RSA, keys.rsaPrivate);
    bool saved = false;
    ASSERT_EQ(0, Sign(1, &param, saved));
    EXPECT_TRUE(saved);
    const long id = LastID();
    ASSERT_GT(id, 0);
    // The unit was stored with the page, so the reopened digest covers its part.
    ASSERT_NE(nullptr, ReadBack<CXPLAudio>(XEK_UNIT_AUDIO, unit));
    EXPECT_EQ(0, Verify(id, keys.rsaPublic));
  }
}

TEST_F(SignTest, RSAValueChecksWithOpenSSL) {
  const Keys& keys = MakeKeys();
  __XEK_ADDBINARYSIGNPARAM param = SignParams(XEK_ALGORITHM_RSA, keys.rsaPrivate);
  bool saved = false;
  ASSERT_EQ(0, Sign(1, &param, saved));
  const CXPLSignature* entry = doc_->GetSignatureList()->GetSignatureByID(LastID());
  ASSERT_NE(nullptr, entry);
  const auto* data = static_cast<const CXPLBinarySignData*>(entry->m_pSignData.get());
  std::unique_ptr<CXSLDigester> sha(CXSLAlgorithmFactory::CreateDigester(L"SHA-256"));
  std::vector<unsigned char> digest(32);
  ASSERT_EQ(0, doc_->CalculateDocDigest(sha.get(), digest.data(), 32, entry->m_strTimeStamp));
  unsigned char* sig = nullptr;
  int length = 0;
  ASSERT_EQ(0, CXSLStdInfoCoder::DecodeBase64(data->m_strSignatureValue, sig, length));
  std::unique_ptr<unsigned char[]> hold(sig);
  EXPECT_EQ(256, length);
  ASSERT_TRUE(qx::test::WriteFile(keys.dir + "/digest.bin", std::string(digest.begin(), digest.end())));
  ASSERT_TRUE(qx::test::WriteFile(keys.dir + "/sig.bin", std::string(sig, sig + length)));
  std::string out;
  EXPECT_EQ(0, qx::test::RunCommand("cd '" + keys.dir + "' && openssl pkeyutl -verify -pubin "
                                    "-inkey rsa_pub.pem -in digest.bin -sigfile sig.bin 2>&1",
                                    &out))
      << out;
}

// Refusals come before anything changes: no unit id taken, no annotation touched, no entry.
TEST_F(SignTest, RefusalsChangeNothing) {
  CXPLAudio* appearance = Appearance();
  ASSERT_NE(nullptr, appearance);
  CXPLAnnotation* annot = appearance->GetAnnotationObj();
  const std::string date = Narrow(annot->m_strLastModDate);
  __XEK_ADDBINARYSIGNPARAM param = SignParams(XEK_ALGORITHM_RSA, MakeKeys().rsaPrivate);
  struct Row {
    const char* name;
    XEK_SIGNATURE_TYPE type;
    __XEK_ADDBINARYSIGNPARAM* param;
    long rc;
  };
  const Row rows[] = {
      {"standard signature", 2, &param, DKR_NOTSUPPORTED},
      {"unknown kind", 7, &param, DKR_INVALIDARG},
      {"no parameters", 1, nullptr, DKR_INVALIDARG},
  };
  const long counter = Context()->GetMaxUnitID();
  const size_t entries = doc_->GetSignatureList()->GetSignatureCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bool saved = true;
    EXPECT_EQ(row.rc, Sign(row.type, row.param, saved, appearance));
    EXPECT_FALSE(saved);
    EXPECT_EQ(counter, Context()->GetMaxUnitID());
    EXPECT_EQ(nullptr, annot->m_pGalleries);
    EXPECT_EQ(date, Narrow(annot->m_strLastModDate));
    EXPECT_EQ(entries, doc_->GetSignatureList()->GetSignatureCount());
  }
  // A highlight cannot name a signature: refused before the id is taken.
  annot->m_nType = 6;
  bool saved = true;
  EXPECT_EQ(XPLR_DED_SIGN_ANNOTID, Sign(1, &param, saved, appearance));
  EXPECT_EQ(counter, Context()->GetMaxUnitID());

  // A part already stored where the signature would go is never overwritten.
  annot->m_nType = 10;
  CUnicodeString taken = doc_->m_strBaseLoc;
  taken += L"Signature/Signature_";
  taken += std::to_wstring(counter + 1).c_str();
  taken += L".xml";
  Put(taken, "<kept/>");
  EXPECT_EQ(XPLR_DED_SIGN_TAKEN, Sign(1, &param, saved, appearance));
  EXPECT_FALSE(saved);
  EXPECT_EQ("<kept/>", Entry(taken));
  EXPECT_EQ(nullptr, annot->m_pGalleries);
  EXPECT_EQ(entries, doc_->GetSignatureList()->GetSignatureCount());

  ASSERT_NE(nullptr, Open("v10_A.ktvf"));
  EXPECT_EQ(XPLR_ED_NOVERSION, Sign(1, &param, saved));
  EXPECT_FALSE(saved);
}

// A key that cannot sign fails after the parts were written: the package is committed, but
// without the signature and with the appearance as it was. Signed with the private key, the
// appearance names the signature that is listed, and the signed revision checks.
TEST_F(SignTest, FailureAfterTheWriteRestoresTheAppearance) {
  ASSERT_NE(nullptr, doc_->GetResourceCollection());
  const Keys& keys = MakeKeys();
  struct Row {
    const char* name;
    const std::vector<unsigned char>* key;
    long rc;
  };
  const Row rows[] = {{"public key cannot sign", &keys.rsaPublic, XPLR_SIGN_KEYTAG},
                      {"private key", &keys.rsaPrivate, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(nullptr, Reopen());
    CXPLAudio* appearance = Appearance(true);
    ASSERT_NE(nullptr, appearance);
    const long unit = appearance->GetID();
    const size_t entries = doc_->GetSignatureList()->GetSignatureCount();
    __XEK_ADDBINARYSIGNPARAM param = SignParams(XEK_ALGORITHM_RSA, *row.key);
    bool saved = false;
    EXPECT_EQ(row.rc, Sign(1, &param, saved, appearance));
    EXPECT_TRUE(saved);
    const long id = row.rc == 0 ? LastID() : 0;
    EXPECT_EQ(entries + (row.rc == 0 ? 1 : 0), doc_->GetSignatureList()->GetSignatureCount());
    EXPECT_EQ(id, appearance->GetAnnotationObj()->GetSignatureID());
    ASSERT_NE(nullptr, Reopen());
    auto* read = dynamic_cast<CXPLAudio*>(
        XPLLookUpBaseUnit(doc_->GetResourceCollection(), unit, XEK_UNIT_AUDIO));
    ASSERT_NE(nullptr, read);
    ASSERT_NE(nullptr, read->GetAnnotationObj());
    EXPECT_EQ(id, read->GetAnnotationObj()->GetSignatureID());
    if (row.rc == 0) {
      EXPECT_EQ(0, Verify(id, keys.rsaPublic));
    }
  }
}

// One signature through the document's own entry and one through its editor: each is listed
// once in the stored list.
TEST_F(SignTest, BothEntriesListEachSignatureOnce) {
  __XEK_ADDBINARYSIGNPARAM param = SignParams(XEK_ALGORITHM_RSA, MakeKeys().rsaPrivate);
  bool saved = false;
  ASSERT_EQ(0, Sign(1, &param, saved));  // the editor's; the document then has a track
  const long byEditor = LastID();
  long byDocument = 0;
  ASSERT_EQ(0, doc_->AddBinarySignature(param, byDocument));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(byEditor, byDocument);
  const std::string listing = ListPart();
  EXPECT_EQ(2u, Count(listing, "<Signature "));
  EXPECT_EQ(1u, Count(listing, "ID=\"" + std::to_string(byEditor) + "\""));
  EXPECT_EQ(1u, Count(listing, "ID=\"" + std::to_string(byDocument) + "\""));
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(2u, doc_->GetSignatureList()->GetSignatureCount());
}

}  // namespace

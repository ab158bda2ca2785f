// The document digest over every part a document is made of, with a key openssl makes at test
// time: a signature over a flowing book (its structure and style table) and over a book whose
// template page names resource parts of its own stops checking once any listed part changes,
// and checks again once the part is back; the walk reads pages the cache does not hold on
// their own, leaving the cache as it was; and a check running while pagination fetches and
// drops pages, the cache one page big, uses no page that was dropped (a case for the address
// and thread sanitizers).
#include "engine/base/DKThread.h"
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/model/signature/XPLSignCrypto.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/IXEKStructureDoc.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/model/ktvf_testutil.h"
#include "tests/engine/model/signature/signkeys_testutil.h"
#include "tests/engine/page/text/text_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using sign_test::Keys;
using sign_test::SignParams;

const Keys& MakeKeys() {
  static Keys* keys = [] {
    auto* k = new Keys();
    static qx::test::TempDir dir;
    k->dir = dir.path();
    std::string rsa, ec;
    if (qx::test::RunCommand("cd '" + k->dir + "' && openssl genrsa -out rsa.pem 1024 2>/dev/null"
                             " && openssl rsa -in rsa.pem -noout -text",
                             &rsa) != 0 ||
        qx::test::RunCommand("cd '" + k->dir + "' && openssl ecparam -name secp192k1 -genkey "
                             "-noout -out ec.pem && openssl ec -in ec.pem -noout -text 2>/dev/null",
                             &ec) != 0)
      return k;
    k->ok = sign_test::RsaBlobs(rsa, 0, k->rsaPrivate, k->rsaPublic) &&
            sign_test::EcKeyData(ec, k->ecPrivate, k->ecPublic);
    return k;
  }();
  return *keys;
}

/// The flowing books (a few paragraphs each), written once per test binary.
const std::string& FlowBooks() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/model/ktvf_fixtures.py " +
                                          made->path() + " --flow 20",
                                      &out))
        << out;
    return made;
  }();
  return dir->path();
}

std::string Narrow(const CUnicodeString& s) {
  std::string out;
  for (unsigned i = 0; i < s.Length(); ++i) out += static_cast<char>(s.GetBuffer()[i]);
  return out;
}

class DocumentDigest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    XEKAddStartHook(XPLStructureStartHook());
    XEKAddStartHook(MPEngineStartHook());
    text_test::StartEngine();
  }
  void TearDown() override { Close(); }
  void Close() {
    if (file_) XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
    doc_ = nullptr;
  }
  /// A private copy of the book (from folder) open on its first document.
  CXPLDocument* Open(const std::string& folder, const std::string& name) {
    Close();
    const std::string copy = work_ / name;
    if (qx::test::RunCommand("cp '" + folder + "/" + name + "' '" + copy + "'", nullptr) != 0)
      return nullptr;
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    EXPECT_EQ(0, file->Open(ktvf_test::W(copy).c_str(), 0)) << name;
    file_ = static_cast<CXPLKTVFFile*>(file);
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
    return doc_;
  }
  /// A type-1 signature over the document as it is now, as a signer following the format
  /// makes it.
  std::unique_ptr<CXPLSignature> Sign(const std::vector<unsigned char>& key) {
    auto sig = std::make_unique<CXPLSignature>();
    sig->SetParserContext(doc_->GetParserContext());
    sig->m_nID = 7;
    sig->m_nType = 1;
    sig->m_nRevisionNumber = 1;
    sig->m_strTimeStamp = CXPLSignature::NowTimeStamp();
    sig->m_strSignatureFile = L"/Doc_1/Signs/Sign_7.xml";
    auto* data = new CXPLBinarySignData(sig.get(), sig->m_strSignatureFile);
    sig->m_pSignData.reset(data);
    std::unique_ptr<CXSLDigester> sha(CXSLAlgorithmFactory::CreateDigester(L"SHA-256"));
    std::vector<unsigned char> digest(32);
    EXPECT_EQ(0, doc_->CalculateDocDigest(sha.get(), digest.data(), 32, sig->m_strTimeStamp));
    EXPECT_EQ(0, data->FulfillSignatureValue(SignParams(XEK_ALGORITHM_RSA, key), digest.data(),
                                             32));
    return sig;
  }
  long Check(CXPLSignature* sig, const std::vector<unsigned char>& key) {
    __XEK_VERTIFYBINARYSIGNPARAM v;
    v.keyDataType = XEK_BINARYSIGNDATA_KEYBLOB;
    v.keyData = key.data();
    v.keyLength = static_cast<int>(key.size());
    return doc_->VerifyBinarySignature(sig, &v);
  }
  std::vector<std::string> Locations() {
    std::vector<CUnicodeString> locs;
    EXPECT_EQ(0, doc_->GetReferendedLocs(locs));
    std::vector<std::string> out;
    for (const CUnicodeString& loc : locs) out.push_back(Narrow(loc));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  std::string Part(const std::string& location) {
    unsigned char* bytes = nullptr;
    long long length = 0;
    EXPECT_EQ(0, doc_->GetParserContext()->ExtractFileToMemory(
                     CUnicodeString(ktvf_test::W(location).c_str()), bytes, length, false))
        << location;
    std::unique_ptr<unsigned char[]> hold(bytes);
    return std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  }
  void Store(const std::string& location, const std::string& bytes) {
    ASSERT_EQ(0, doc_->GetParserContext()->SourceContainer()->ReplaceFile(
                     ktvf_test::W(location).c_str(),
                     reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<long long>(bytes.size()), nullptr, 0, false));
  }

  qx::test::TempDir work_;
  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
};

}  // namespace

// Each part a book is made of is listed, and a change to any of them fails the check: the
// flowing book's structure and style table (read through the stored structure), the template
// page's own resource part and the image file it names (read through the template's page).
TEST_F(DocumentDigest, EveryListedPartIsSigned) {
  const Keys& keys = MakeKeys();
  ASSERT_TRUE(keys.ok);
  struct Case {
    const char* name;
    std::string folder;
    const char* book;
    std::vector<std::string> parts;  // each must be listed and signed
  };
  const Case kCases[] = {
      {"flowing book", FlowBooks(), "flow_nesting.ktvf",
       {"/Doc_1/Document.xml", "/Doc_1/Flow/Structure.xml", "/Doc_1/Flow/StyleTable.xml",
        "/Doc_1/Res/Text.xml", "/Doc_1/Pages/Page_1.xml", "/Doc_1/Pages/Page_2.xml"}},
      {"template page with resources", ktvf_test::Fixtures(), "v12_tplres.ktvf",
       {"/Doc_1/Document.xml", "/Doc_1/Res/Public.xml", "/Doc_1/Tpl/T1.xml",
        "/Doc_1/Tpl/TplRes.xml", "/Doc_1/Tpl/Pics/back.png", "/Doc_1/Pages/Page_1.xml",
        "/Doc_1/Pages/Page_2.xml"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Open(c.folder, c.book));
    std::unique_ptr<CXPLSignature> sig = Sign(keys.rsaPrivate);
    ASSERT_EQ(0, Check(sig.get(), keys.rsaPublic));
    const std::vector<std::string> listed = Locations();
    for (const std::string& part : c.parts) {
      SCOPED_TRACE(part);
      EXPECT_TRUE(std::find(listed.begin(), listed.end(), part) != listed.end());
      const std::string kept = Part(part);
      ASSERT_GT(kept.size(), 4u);
      // One byte, so that a part read again still reads: a space of XML becomes a tab, a
      // byte in the middle of data changes.
      std::string changed = kept;
      const size_t space = changed.find(' ');
      if (space != std::string::npos) {
        changed[space] = '\t';
      } else {
        changed[changed.size() / 2] ^= 0x55;
      }
      Store(part, changed);
      EXPECT_EQ(XPLR_SIGN_MISMATCH, Check(sig.get(), keys.rsaPublic));
      Store(part, kept);
      EXPECT_EQ(0, Check(sig.get(), keys.rsaPublic));
    }
  }
}

// An unchanged book has one digest, whenever it is taken: before its stored structure was
// read, after, and in a new opening that read the structure first. A structure part that
// does not read is still the book's part, and signed.
TEST_F(DocumentDigest, AnUnchangedBookKeepsItsDigest) {
  struct Case {
    const char* name;
    std::string folder;
    const char* book;
  };
  const Case kCases[] = {
      {"structure that does not read", FlowBooks(), "flow_cut0.ktvf"},
      {"structure that reads", FlowBooks(), "flow_nesting.ktvf"},
      {"no structure", ktvf_test::Fixtures(), "v12_tplres.ktvf"},
  };
  const CUnicodeString stamp(L"2024-05-06 07:08:09");
  auto digest = [&]() {
    std::unique_ptr<CXSLDigester> sha(CXSLAlgorithmFactory::CreateDigester(L"SHA-256"));
    std::vector<unsigned char> out(32);
    EXPECT_EQ(0, doc_->CalculateDocDigest(sha.get(), out.data(), 32, stamp));
    return out;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Open(c.folder, c.book));
    const std::vector<unsigned char> first = digest();
    EXPECT_EQ(first, digest());
    doc_->GetStructureDoc();
    EXPECT_EQ(first, digest());
    ASSERT_NE(nullptr, Open(c.folder, c.book));
    doc_->GetStructureDoc();
    EXPECT_EQ(first, digest());
  }
  ASSERT_NE(nullptr, Open(FlowBooks(), "flow_cut0.ktvf"));
  doc_->GetStructureDoc();
  const std::vector<std::string> listed = Locations();
  EXPECT_TRUE(std::find(listed.begin(), listed.end(), "/Doc_1/Flow/Structure.xml") !=
              listed.end());
}

// A walk over pages the cache does not hold reads each on its own: no page enters the cache,
// and one a client holds stays held and parsed.
TEST_F(DocumentDigest, TheWalkLeavesThePageCacheAsItWas) {
  ASSERT_NE(nullptr, Open(ktvf_test::Fixtures(), "v12_tplres.ktvf"));
  const unsigned pages = doc_->GetPageCount();
  ASSERT_EQ(2u, pages);
  IXEKPage* held = doc_->GetPage(2u);
  ASSERT_NE(nullptr, held);
  const std::vector<std::string> listed = Locations();
  EXPECT_FALSE(doc_->IsPageParsed(1));
  EXPECT_TRUE(doc_->IsPageParsed(2));
  doc_->SetPageCacheCapacity(1);
  EXPECT_TRUE(doc_->IsPageParsed(2));  // still the client's
  EXPECT_EQ(listed, Locations());
  doc_->ReleasePage(held);
}

// Pagination fetches every page of the flow and lets it go while the check walks the same
// pages, the cache trimmed to one page at every release: the check keeps each page it walks,
// and never lets go of one pagination still uses.
TEST_F(DocumentDigest, ChecksWhilePaginationTrimsTheCache) {
  const Keys& keys = MakeKeys();
  ASSERT_TRUE(keys.ok);
  ASSERT_NE(nullptr, Open(FlowBooks(), "flow_pages.ktvf"));
  ASSERT_GE(doc_->GetPageCount(), 20u);
  std::unique_ptr<CXPLSignature> sig = Sign(keys.rsaPrivate);
  auto* root = static_cast<CXPLStructureRoot*>(doc_->GetStructureDoc());
  ASSERT_NE(nullptr, root);
  auto* view =
      static_cast<IXEKStructureView*>(root->QueryInterface(XEK_IID_IXEKStructureView));
  ASSERT_NE(nullptr, view);
  view->SetPageArea(320, 240);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    doc_->SetPageCacheCapacity(1);
    view->StartPagination();
    int checks = 0;
    do {
      EXPECT_EQ(0, Check(sig.get(), keys.rsaPublic));
      doc_->SetPageCacheCapacity(1 + checks % 2);
      ++checks;
    } while (!view->IsPaginationFinished() && checks < 200);
    EXPECT_EQ(1, view->WaitForPaginationEnd());
    EXPECT_EQ(0, Check(sig.get(), keys.rsaPublic));
  }
}

// Pagination's own way with pages, page after page, each held by its provider until the pass
// ends and read while held: the check walking the same pages beside it, the cache one page
// big, never lets go of a page the provider holds, nor walks one the provider lets go.
TEST_F(DocumentDigest, ChecksBesideThePageProviderPagination) {
  const Keys& keys = MakeKeys();
  ASSERT_TRUE(keys.ok);
  ASSERT_NE(nullptr, Open(FlowBooks(), "flow_pages.ktvf"));
  const unsigned pages = doc_->GetPageCount();
  ASSERT_GE(pages, 20u);
  std::unique_ptr<CXPLSignature> sig = Sign(keys.rsaPrivate);
  doc_->SetPageCacheCapacity(1);
  std::atomic<bool> stop{false};
  std::atomic<int> unread{0};
  std::thread paging([&] {
    for (int pass = 0; pass < 20 && !stop; ++pass) {
      CXPLPageProvider provider(doc_);
      for (unsigned n = 1; n <= pages; ++n) {
        auto* page = dynamic_cast<CXPLPage*>(provider.GetPageByPageNum(n, nullptr));
        if (!page || !page->GetResource() || page->GetPageNumber() != n) ++unread;
      }
    }
  });
  for (int i = 0; i < 60; ++i) EXPECT_EQ(0, Check(sig.get(), keys.rsaPublic));
  stop = true;
  paging.join();
  EXPECT_EQ(0, unread.load());
}


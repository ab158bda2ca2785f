// The EPUB conversion's helper over books flow_text_books.py writes, on an engine started and
// stopped around each test (over the build's fonts, WenQuanYi registered as the application
// does): the start check, the chapter request table, font choice and image sizes.
#include "engine/base/CEosMemoryStream.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLFlowText.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "tests/engine/model/ktvf_testutil.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The font has to be installed at this path: Start registers it by name, and the font choice test
// expects that name back.
constexpr const wchar_t* kZenHei = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

const std::string& Books() {
  // The pointer is static and never deleted, so the script runs once per process and the folder's
  // path stays valid for each test that opens a book.
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    const int rc =
        qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                 "/tests/engine/structure/flow_text_books.py " + made->path(),
                             &out);
    EXPECT_EQ(0, rc) << out;
    return made;
  }();
  return dir->path();
}

/// An HTML helper that names nothing: the requests only need one to be there.
class NoHrefs : public IXEKHTMLHelper {
 public:
  uint32_t GetTextAttrMask() override { return 0; }
  double GetImageZoom() override { return 1; }
  wchar_t* GetFileHref(long, long, long, __DKFILEINFO*) override { return nullptr; }
  wchar_t* GetTextClassName(const __XEK_DPPIECETEXTATTR*) override { return nullptr; }
  void FreeString(wchar_t* text) override { delete[] text; }
};

void BigEndian32(std::vector<unsigned char>& out, uint32_t v) {
  // Highest byte first, as PNG wants its numbers: 40 becomes 00 00 00 28.
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

/// A PNG chunk: length, kind, data, CRC.
void PngChunk(std::vector<unsigned char>& out, const char* kind,
              const std::vector<unsigned char>& data) {
  // The length counts the data alone, while the CRC further down covers the kind and the data;
  // that is why the two are joined in body first.
  BigEndian32(out, static_cast<uint32_t>(data.size()));
  std::vector<unsigned char> body(kind, kind + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  BigEndian32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

/// A grey RGB PNG of that size.
std::vector<unsigned char> Png(uint32_t width, uint32_t height) {
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  BigEndian32(ihdr, width);
  BigEndian32(ihdr, height);
  // 8 bits a sample and colour type 2, RGB, which is why a row below holds 3 bytes a pixel.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  PngChunk(out, "IHDR", ihdr);
  std::vector<unsigned char> raw;
  for (uint32_t y = 0; y < height; ++y) {
    // Each PNG row starts with a filter byte, 0 for none. A row 40 pixels wide is thus 121 bytes,
    // and 30 rows are 3630.
    raw.push_back(0);
    raw.insert(raw.end(), 3 * width, 0x80);
  }
  // compressBound gives the worst case for the buffer; compress then overwrites packed with the
  // size really used, and the buffer is cut to it so that no padding lands in the chunk.
  uLongf packed = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> idat(packed);
  EXPECT_EQ(Z_OK, compress(idat.data(), &packed, raw.data(), static_cast<uLong>(raw.size())));
  idat.resize(packed);
  PngChunk(out, "IDAT", idat);
  PngChunk(out, "IEND", {});
  return out;
}

class EPubHelper : public ::testing::Test {
 protected:
  // The hooks are added once for the suite, before a test starts the engine; Start and TearDown
  // then run once per test without adding them again.
  static void SetUpTestSuite() {
    XEKAddStartHook(DKOutputSystemStartHook());
    XEKAddStartHook(XPLTextStartHook());
    XEKAddStartHook(XPLFontStartHook());
    XEKAddStartHook(XPLStructureStartHook());
    XEKAddStartHook(XEKEPubHelperStartHook());
  }
  // Not done in SetUp, because the first test needs an engine that has not started. The assertions
  // end only this function, not the test that called it.
  void Start() {
    // The environment variable wins over the folder compiled in.
    const char* bin = getenv("QX_BINARY_DIR");
    const std::string res = std::string(bin ? bin : QX_BINARY_DIR) + "/page-text-resources/";
    ASSERT_EQ(0, XEK_Initialize(ktvf_test::W(res).c_str(), ktvf_test::W(work_.path()).c_str()));
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei", kZenHei));
  }
  // Taken down in the reverse order of making: the helper works on the file's document, and both
  // belong to a running engine.
  void TearDown() override {
    if (helper_) { EXPECT_EQ(0, XEK_DestroyEPubHelper(helper_)); }
    helper_ = nullptr;
    if (file_) XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
    while (XEKStartCount() > 0) XEK_Destroy();
  }
  /// The helper over a book's document.
  CXEKEPubHelper* Open(const std::string& name) {
    // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value;
    // callers test the returned helper for null. The members are overwritten, so an earlier helper
    // and file must be destroyed before the next call.
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    EXPECT_EQ(0, file->Open(ktvf_test::W(Books() + "/" + name).c_str(), 0)) << name;
    file_ = static_cast<CXPLKTVFFile*>(file);
    EXPECT_EQ(0, file_->OpenDoc(doc_, 0));
    EXPECT_EQ(0, XEK_CreateEPubHelperFromDoc(doc_, helper_));
    return helper_;
  }

  qx::test::TempDir work_;
  CXPLKTVFFile* file_ = nullptr;
  IXEKDoc* doc_ = nullptr;
  CXEKEPubHelper* helper_ = nullptr;
};

TEST_F(EPubHelper, RefusedBeforeTheEngineStarts) {
  CXEKEPubHelper* helper = nullptr;
  // The document is null both times: before the start the engine's state is reported first, and
  // only a started engine gets as far as the argument.
  EXPECT_EQ(XEKR_EPUB_NOTSTARTED, XEK_CreateEPubHelperFromDoc(nullptr, helper));
  EXPECT_EQ(nullptr, helper);
  Start();
  EXPECT_EQ(DKR_INVALIDARG, XEK_CreateEPubHelperFromDoc(nullptr, helper));
  EXPECT_EQ(DKR_INVALIDARG, XEK_DestroyEPubHelper(nullptr));
}

/// One chapter request as "<rc>", "ids:a,b" or "text:…" (the text's length past 40).
std::string Chapter(CXEKEPubHelper* helper, int kind, int mode, bool withHelper,
                    uint32_t section = 0, uint32_t first = 0, uint32_t end = 0) {
  NoHrefs html;
  XEK_CHAPTERXHTMLPARAM param;
  param.nRequestType = kind;
  param.nStructureMode = mode;
  param.pHTMLHelper = withHelper ? &html : nullptr;
  param.nSectionIndex = section;
  param.nFirstPara = first;
  param.nEndPara = end;
  XEK_CHAPTERXHTMLRESULT* result = nullptr;
  const long rc = helper->GetChapterXHTMLInfo(param, result);
  // A failed request must leave the result null, so there is nothing to release on this path.
  if (rc != 0) {
    EXPECT_EQ(nullptr, result);
    return "<" + std::to_string(rc) + ">";
  }
  std::string out;
  // A result carries either a text or page ids; a null text marks the second, and an empty text
  // still counts as text.
  if (result->pszText) {
    const std::wstring text(result->pszText);
    out = "text:" + (text.size() > 40 ? std::to_string(text.size()) + " chars"
                                      : std::string(text.begin(), text.end()));
  } else {
    out = "ids:";
    for (uint32_t i = 0; i < result->nPageIDCount; ++i)
      out += (i ? "," : "") + std::to_string(result->pPageIDs[i]);
    // An empty list has to come with a null pointer, not with an empty array.
    if (result->nPageIDCount == 0) { EXPECT_EQ(nullptr, result->pPageIDs); }
  }
  // The result goes back to the helper that made it, once its contents have been copied into out.
  helper->ReleaseChapterXHTMLInfo(result);
  return out;
}

TEST_F(EPubHelper, ChapterRequests) {
  Start();
  struct Case {
    const char* name;
    const char* book;
    int kind, mode;
    bool withHelper;
    uint32_t section, first, end;
    std::string expect;
  };
  const std::string kStructureRange = "<" + std::to_string(XEKR_EPUB_XHTML_NOSECTION) + ">";
  // Kind 4 takes a paragraph range whose end is excluded: 0 to 1 gives the first paragraph's page
  // 7, 2 to 2 gives nothing, and an end of 0xFFFFFFFF reaches the last paragraph. Ids come sorted
  // and without repeats, so pages 7, 3, 7 answer 3,7. Kinds 1 and 3 read the section index
  // instead. Section 9 and the built structure (mode 1) fail with the same code for kind 1.
  const Case kCases[] = {
      {"page ids of paragraphs on pages 7, 3, 7", "pages.ktvf", 4, 0, false, 0, 0, 0xFFFFFFFF,
       "ids:3,7"},
      {"page ids of the first paragraph", "pages.ktvf", 4, 0, false, 0, 0, 1, "ids:7"},
      {"page ids of an empty range", "pages.ktvf", 4, 0, false, 0, 2, 2, "ids:"},
      {"page ids of the section", "pages.ktvf", 3, 0, false, 1, 0, 0, "ids:3,7"},
      {"page ids of no such section", "pages.ktvf", 3, 0, false, 2, 0, 0,
       "<" + std::to_string(XPLR_FLOWTEXT_SECTIONPAGES_INDEX) + ">"},
      {"an unknown kind", "pages.ktvf", 6, 0, true, 0, 0, 0, "<5>"},
      {"CSS of a book without styles", "pages.ktvf", 5, 0, true, 0, 0, 0, "text:"},
      {"CSS without an HTML helper", "pages.ktvf", 5, 0, false, 0, 0, 0,
       "<" + std::to_string(XEKR_EPUB_CSS_NOHELPER) + ">"},
      {"CSS of a book with styles", "text.ktvf", 5, 0, true, 0, 0, 0, "text:"},
      {"section XHTML without an HTML helper", "text.ktvf", 1, 0, false, 1, 0, 0,
       "<" + std::to_string(XEKR_EPUB_XHTML_NOHELPER) + ">"},
      {"section XHTML of no such section", "text.ktvf", 1, 0, true, 9, 0, 0, kStructureRange},
      {"section XHTML of a built structure", "text.ktvf", 1, 1, true, 0, 0, 0, kStructureRange},
      {"section page ids of a built structure", "text.ktvf", 3, 1, false, 0, 0, 0,
       "<" + std::to_string(XPLR_FLOWTEXT_SECTIONPAGES_BUILT) + ">"},
      {"a structure mode that does not exist", "text.ktvf", 4, 7, false, 0, 0, 1,
       "<" + std::to_string(XEKR_EPUB_NOROOT) + ">"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXEKEPubHelper* helper = Open(c.book);
    ASSERT_NE(nullptr, helper);
    const std::string got = Chapter(helper, c.kind, c.mode, c.withHelper, c.section, c.first,
                                    c.end);
    // The style sheet's exact length is not pinned: the row's expected text is ignored, and "
    // chars" appears only for a text longer than 40 characters.
    if (std::string(c.name) == "CSS of a book with styles")
      EXPECT_NE(std::string::npos, got.find(" chars")) << got;
    else
      EXPECT_EQ(c.expect, got);
    // Destroyed for each case, since the next Open overwrites both members; they are set to null
    // so that TearDown does not destroy them again.
    EXPECT_EQ(0, XEK_DestroyEPubHelper(helper_));
    helper_ = nullptr;
    XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
  }
}

TEST_F(EPubHelper, FontsProcessorsAndImages) {
  Start();
  CXEKEPubHelper* helper = Open("text.ktvf");
  ASSERT_NE(nullptr, helper);
  ASSERT_NE(nullptr, helper->GetFontEngine());
  IHTMLBlockProcessor* processor =
      helper->CreateHTMLProcessor(nullptr, [](void*, __MP_CONTENTPIECE&) { return false; });
  EXPECT_NE(nullptr, processor);
  helper->DestroyHTMLProcessor(processor);
  helper->DestroyHTMLProcessor(nullptr);
  helper->ForceDeletePage(nullptr);

  // An installed candidate is answered as given; one that is not installed but stands for an
  // installed face (its name inside the candidate's) answers that face's own name.
  const wchar_t* installed[] = {L"No Such Face", L"DejaVu Sans"};
  // Pointers are compared here, not texts: the answer is the caller's own string, not a copy.
  EXPECT_EQ(installed[1], helper->GetFirstMatchedFont(installed, 2, 0));
  const wchar_t* alike[] = {L"No Such Face", L"WenQuanYi Zen Hei Sharp"};
  const wchar_t* answer = helper->GetFirstMatchedFont(alike, 2, 0);
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(std::wstring(L"WenQuanYi Zen Hei"), answer);
  // A null entry among the candidates is passed over, and with no match left the document's
  // default face is answered, by the same pointer as for an empty list.
  const wchar_t* none[] = {L"No Such Face", nullptr};
  const wchar_t* fallback = helper->GetFirstMatchedFont(none, 2, 0);
  EXPECT_EQ(doc_->GetDefaultFontFaceName(0), fallback);
  EXPECT_EQ(fallback, helper->GetFirstMatchedFont(nullptr, 0, 0));

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    long rc;
    unsigned width, height;
  };
  std::vector<unsigned char> cut = Png(40, 30);
  // 8 bytes of signature, 4 of length and 4 of kind leave 4 for the header's data: the width is
  // there, the height is not, and neither may be reported.
  cut.resize(20);
  const Case kCases[] = {
      {"a PNG", Png(40, 30), DKR_OK, 40, 30},
      {"a PNG cut inside its header", cut, DKR_FAILED, 0, 0},
      {"bytes that are no image", std::vector<unsigned char>(64, 'x'), DKR_FAILED, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The case is const, so the stream gets a writable copy, which lives until the stream is done.
    std::vector<unsigned char> bytes = c.bytes;
    CEosMemoryStream stream(bytes.data(), static_cast<long long>(bytes.size()),
                            static_cast<long long>(bytes.size()));
    ASSERT_EQ(0, stream.Open(DK_OPENMODE_READ));
    unsigned w = 0, h = 0;
    EXPECT_EQ(c.rc, helper->GetImageBounds(&stream, w, h));
    EXPECT_EQ(c.width, w);
    EXPECT_EQ(c.height, h);
  }
  unsigned w = 0, h = 0;
  EXPECT_EQ(DKR_FAILED, helper->GetImageBounds(nullptr, w, h));
}

}  // namespace

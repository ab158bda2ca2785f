// The flow's HTML export and page pictures over the book flow_html_books.py writes, on an
// engine started around each test over the build's fonts: paragraph elements and forced
// breaks, link-target anchors checked by xmllint, paragraphs valid by XHTML's content model,
// the page, section and range forms, region pictures (drawn only for a helper) decoded by
// djpeg, the encoder against cjpeg, and chapters of the EPUB helper wrapped into an EPUB 3
// that epubcheck accepts.
#include "engine/base/DKFile.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLFlowHTML.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "tests/engine/model/ktvf_testutil.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

const std::string& Books() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    const int rc =
        qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                 "/tests/engine/structure/flow_html_books.py " + made->path(),
                             &out);
    EXPECT_EQ(0, rc) << out;
    return made;
  }();
  return dir->path();
}

std::string Utf8(const std::wstring& text) {
  CUnicodeString copy(text.c_str());
  const char* bytes = copy.ToMultiByte(1);
  return bytes ? bytes : "";
}

std::string Utf8(const CUnicodeString& text) {
  return Utf8(std::wstring(text.GetBuffer(), text.Length()));
}

/// Records what the export asked for and hands out the link targets set per paragraph;
/// pictures are stored under folder/images when one is given.
class Helper : public IXEKHTMLHelper {
 public:
  uint32_t GetTextAttrMask() override { return 0; }
  double GetImageZoom() override { return 2; }
  wchar_t* GetFileHref(long id, long, long, __DKFILEINFO* data) override {
    if (folder.empty() || !data || !data->data) return nullptr;
    const std::string name = "img" + std::to_string(id) + "." + Utf8(std::wstring(data->name));
    EXPECT_TRUE(qx::test::WriteFile(
        folder + "/images/" + name,
        std::string(reinterpret_cast<const char*>(data->data), static_cast<size_t>(data->length))));
    return Copy(L"images/" + std::wstring(name.begin(), name.end()));
  }
  wchar_t* GetTextClassName(const __XEK_DPPIECETEXTATTR*) override { return nullptr; }
  void FreeString(wchar_t* text) override { delete[] text; }
  void GetParaLinkTargets(unsigned para, const XEK_LINKTARGETINFO*& out,
                          unsigned& count) override {
    ++asked;
    out = nullptr;
    count = 0;
    if (para < targets.size() && !targets[para].empty()) {
      out = targets[para].data();
      count = static_cast<unsigned>(targets[para].size());
    }
    outstanding += out ? 1 : 0;
  }
  void FreeParaLinkTargets(const XEK_LINKTARGETINFO* given, unsigned) override {
    ++freed;
    outstanding -= given ? 1 : 0;
  }

  std::vector<std::vector<XEK_LINKTARGETINFO>> targets;  // by paragraph
  std::string folder;
  int asked = 0, freed = 0, outstanding = 0;

 private:
  static wchar_t* Copy(const std::wstring& text) {
    auto* out = new wchar_t[text.size() + 1];
    std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
    return out;
  }
};

class FlowHTML : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    XEKAddStartHook(DKOutputSystemStartHook());
    XEKAddStartHook(XPLTextStartHook());
    XEKAddStartHook(XPLFontStartHook());
    XEKAddStartHook(XPLStructureStartHook());
    XEKAddStartHook(XEKEPubHelperStartHook());
  }
  void SetUp() override {
    const char* bin = getenv("QX_BINARY_DIR");
    const std::string res = std::string(bin ? bin : QX_BINARY_DIR) + "/page-text-resources/";
    ASSERT_EQ(0, XEK_Initialize(ktvf_test::W(res).c_str(), ktvf_test::W(work_.path()).c_str()));
    IXEKKTVFFile* file = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(file));
    file_ = static_cast<CXPLKTVFFile*>(file);
    ASSERT_EQ(0, file_->Open(ktvf_test::W(Books() + "/html.ktvf").c_str(), 0));
    ASSERT_EQ(0, file_->OpenDoc(doc_, 0));
    root_ = static_cast<CXPLDocument*>(doc_)->GetStructureRoot(0);
    ASSERT_NE(nullptr, root_);
  }
  void TearDown() override {
    if (file_) XEK_DestroyKTVFFile(file_);
    while (XEKStartCount() > 0) XEK_Destroy();
  }

  /// "<rc>" or the HTML of paragraphs [first, end).
  std::string Range(unsigned first, unsigned end, IXEKHTMLHelper* helper = nullptr) {
    CUnicodeString html;
    const long rc = root_->GetParaRangeHTML(first, end, html, helper);
    return rc ? "<" + std::to_string(rc) + ">" : Utf8(html);
  }

  qx::test::TempDir work_;
  CXPLKTVFFile* file_ = nullptr;
  IXEKDoc* doc_ = nullptr;
  CXPLStructureRoot* root_ = nullptr;
};

// The picture alone on its line stays phrasing content: a paragraph element cannot hold one.
const std::string kPara0 =
    "<p><span>Hello</span></p><p><span>world</span><span><img id=\"image203\"></img></span>"
    "<span><span style=\"display:block;text-align:center\"><img id=\"image204\"></img></span>"
    "</span></p>\n";
const std::string kPara12 =
    "<p><span>Second&#160;&amp;&#160;&lt;chapter&gt;<br/></span></p>\n"
    "<p><span>more&#160;texttail<br/></span></p>\n";
// The element takes the first written piece's style; pieces of that style write bare spans
// after it, and the element opened at the break keeps the class.
const std::string kPara3 =
    "<p class=\"style5\"><span class=\"style5\">five</span></p><p class=\"style5\"><span "
    "class=\"style6\">six<br/></span></p>\n";

TEST_F(FlowHTML, ParagraphsPagesSectionsAndRanges) {
  // A forced line break closes the paragraph element and opens another of the same class.
  EXPECT_EQ(kPara0, Range(0, 1));
  EXPECT_EQ(kPara0 + kPara12, Range(0, 3));
  EXPECT_EQ("", Range(1, 1));
  EXPECT_EQ("", Range(3, 2));
  EXPECT_EQ("", Range(7, 9));  // no such paragraphs: nothing, and no failure

  auto wide = [](long rc, wchar_t* html, void (CXPLStructureRoot::*release)(wchar_t*),
                 CXPLStructureRoot* root) {
    if (rc != 0) {
      EXPECT_EQ(nullptr, html);
      return "<" + std::to_string(rc) + ">";
    }
    EXPECT_NE(nullptr, html);
    const std::string text = Utf8(std::wstring(html));
    (root->*release)(html);
    return text;
  };
  struct Case {
    const char* name;
    int kind;  // 0 page, 1 section, 2 range
    unsigned a;
    __DK_FLOWPOSITION from, to;
    std::string expect;
  };
  const Case kCases[] = {
      {"page 1", 0, 1, {}, {}, kPara0},
      {"page 2: a paragraph running on is exported whole", 0, 2, {}, {}, kPara12},
      {"page 3 holds only a continuation", 0, 3, {}, {},
       "<" + std::to_string(XPLR_FLOWHTML_PAGE_NOPARA) + ">"},
      {"page 0", 0, 0, {}, {}, "<5>"},
      {"page 4: styled pieces", 0, 4, {}, {}, kPara3},
      {"a page past the last", 0, 5, {}, {}, "<5>"},
      {"the story", 1, 0, {}, {}, kPara0 + kPara12 + kPara3},
      {"the second section", 1, 2, {}, {}, kPara12},
      {"no such section", 1, 4, {}, {}, "<" + std::to_string(XPLR_FLOWHTML_SECTION) + ">"},
      {"a range inside one paragraph", 2, 0, {1, 2}, {1, 9}, ""},
      {"a range ending at element 0", 2, 0, {0, 3}, {2, 0},
       kPara0 + kPara12.substr(0, kPara12.find('\n') + 1)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    wchar_t* html = nullptr;
    // The call sets html, so it runs before html is read: argument order is unspecified.
    if (c.kind == 0) {
      const long rc = root_->GetPageAsHTML(c.a, html);
      EXPECT_EQ(c.expect, wide(rc, html, &CXPLStructureRoot::FreePageHTML, root_));
    } else if (c.kind == 1) {
      const long rc = root_->GetSectionAsHTML(c.a, html);
      EXPECT_EQ(c.expect, wide(rc, html, &CXPLStructureRoot::FreeSectionHTML, root_));
    } else {
      const long rc = root_->GetRangeAsHTML(c.from, c.to, html);
      EXPECT_EQ(c.expect, wide(rc, html, &CXPLStructureRoot::FreeRangeHTML, root_));
    }
  }
  root_->FreePageHTML(nullptr);
  root_->FreeSectionHTML(nullptr);
  root_->FreeRangeHTML(nullptr);
}

TEST_F(FlowHTML, LinkTargetsAreEscapedAnchors) {
  Helper helper;
  // Paragraph 0: "Hello" holds elements 0-4, the break 5, "world" 6-10.
  helper.targets = {
      {{L"a\"b<c", 0}, {nullptr, 2}, {L"far'x", 999}, {L"w\x01or\xFFFEld&", 6}},
      {},
      {{L"late", 3}},
  };
  const std::string html = Range(0, 3, &helper);
  EXPECT_EQ(3, helper.asked);  // every paragraph of the range, with or without targets
  EXPECT_EQ(3, helper.freed);
  EXPECT_EQ(0, helper.outstanding);
  EXPECT_EQ(0u, html.find("<p><a id=\"a&quot;b&lt;c\"/><a id=\"far&apos;x\"/><span>Hello</span>"))
      << html;
  EXPECT_NE(std::string::npos, html.find("<p><a id=\"world&amp;\"/><span>world</span>")) << html;
  EXPECT_NE(std::string::npos, html.find("<p><a id=\"late\"/><span>more")) << html;

  // An XML reader sees four anchors, each with its one id, as given less what XML forbids.
  const std::string file = work_.path() + "/anchors.xhtml";
  ASSERT_TRUE(qx::test::WriteFile(file, "<div>" + html + "</div>"));
  std::string out;
  ASSERT_EQ(0, qx::test::RunCommand("xmllint --xpath 'count(//a/@*)' " + file, &out)) << out;
  EXPECT_EQ("4", out.substr(0, out.find_first_of("\n")));
  ASSERT_EQ(0, qx::test::RunCommand("xmllint --xpath 'string(//a[1]/@id)' " + file, &out)) << out;
  EXPECT_EQ("a\"b<c", out.substr(0, out.find_first_of("\n")));

  // A helper that does not deal in link targets has none.
  class NoTargets : public IXEKHTMLHelper {
    uint32_t GetTextAttrMask() override { return 0; }
    double GetImageZoom() override { return 1; }
    wchar_t* GetFileHref(long, long, long, __DKFILEINFO*) override { return nullptr; }
    wchar_t* GetTextClassName(const __XEK_DPPIECETEXTATTR*) override { return nullptr; }
    void FreeString(wchar_t* text) override { delete[] text; }
  } plain;
  EXPECT_EQ(std::string::npos, Range(0, 3, &plain).find("<a "));
}

/// xmllint's complaints about html as the content of a div, judged by the XHTML content model
/// of the elements the export writes (a paragraph and a span hold phrasing content only); ""
/// when it is valid.
std::string ValidityErrors(const std::string& html, const std::string& folder) {
  const std::string dtd = folder + "/export.dtd", file = folder + "/export.xhtml";
  const std::string attrs = "id CDATA #IMPLIED class CDATA #IMPLIED style CDATA #IMPLIED";
  std::string rules =
      "<!ENTITY % phrasing \"#PCDATA|span|a|img|br|sup|sub|ruby\">\n"
      "<!ELEMENT div (p)*>\n<!ELEMENT p (%phrasing;)*>\n<!ELEMENT span (%phrasing;)*>\n"
      "<!ELEMENT a (%phrasing;)*>\n<!ELEMENT sup (%phrasing;)*>\n"
      "<!ELEMENT sub (%phrasing;)*>\n<!ELEMENT br EMPTY>\n"
      "<!ELEMENT ruby (rb|rp|rt)*>\n<!ELEMENT rb (%phrasing;)*>\n<!ELEMENT rt (%phrasing;)*>\n"
      "<!ELEMENT rp (#PCDATA)>\n"
      "<!ELEMENT img EMPTY>\n<!ATTLIST img " + attrs +
      " src CDATA #IMPLIED dynsrc CDATA #IMPLIED start CDATA #IMPLIED loop CDATA #IMPLIED>\n";
  for (const char* element : {"div", "p", "span", "a", "sup", "sub", "br", "ruby", "rb", "rt",
                              "rp"})
    rules += std::string("<!ATTLIST ") + element + " " + attrs + ">\n";
  if (!qx::test::WriteFile(dtd, rules) || !qx::test::WriteFile(file, "<div>" + html + "</div>"))
    return "not written";
  std::string out;
  const int rc =
      qx::test::RunCommand("xmllint --noout --dtdvalid " + dtd + " " + file + " 2>&1", &out);
  return rc == 0 ? "" : out.empty() ? "xmllint failed" : out;
}

TEST_F(FlowHTML, ParagraphsAreValidXHTML) {
  Helper helper;
  for (IXEKHTMLHelper* with : {static_cast<IXEKHTMLHelper*>(nullptr),
                               static_cast<IXEKHTMLHelper*>(&helper)}) {
    SCOPED_TRACE(with ? "with a helper" : "without a helper");
    const std::string html = Range(0, 4, with);
    EXPECT_NE(std::string::npos, html.find("image204")) << html;
    EXPECT_EQ("", ValidityErrors(html, work_.path())) << html;
  }
}

/// Counts the region pictures the pieces ask the export for.
int g_regionPictures = 0;
bool CountedRegionPicture(CXPLPage* page, long id, double docUnit, double zoom,
                          __DKFILEINFO& data) {
  ++g_regionPictures;
  return CXPLStructureRoot::GetDisplayImageFileData(page, id, docUnit, zoom, data) == 0;
}

TEST_F(FlowHTML, RegionsAreDrawnOnlyForAHelper) {
  EXPECT_EQ(kPara0, Range(0, 1));  // the export has installed its own region pictures
  CXPLDispImagePiece::SetRegionImageProcs(CountedRegionPicture,
                                          CXPLStructureRoot::FreeDisplayImageFileData);
  g_regionPictures = 0;
  EXPECT_EQ(kPara0, Range(0, 1));
  wchar_t* html = nullptr;
  ASSERT_EQ(0, root_->GetPageAsHTML(1, html));
  root_->FreePageHTML(html);
  EXPECT_EQ(0, g_regionPictures);  // nobody receives a picture without a helper

  // A helper stores both pictures of paragraph 0 and writes their sources.
  const std::string folder = work_.path() + "/stored";
  ASSERT_EQ(0, qx::test::RunCommand("mkdir -p " + folder + "/images", nullptr));
  Helper helper;
  helper.folder = folder;
  const std::string stored = Range(0, 1, &helper);
  EXPECT_EQ(2, g_regionPictures);
  EXPECT_NE(std::string::npos, stored.find("src=\"images/img204.jpg\"")) << stored;
}

/// A JPEG's pixels through djpeg: width, height and RGB rows; false when it does not decode.
bool DecodeJpeg(const std::string& jpeg, const std::string& folder, int& w, int& h,
                std::string& rgb) {
  const std::string in = folder + "/in.jpg", out = folder + "/out.ppm";
  if (!qx::test::WriteFile(in, jpeg)) return false;
  std::string log;
  if (qx::test::RunCommand("djpeg -pnm -outfile " + out + " " + in, &log) != 0) return false;
  const std::string ppm = qx::test::ReadFile(out);
  int max = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255)
    return false;
  rgb = ppm.substr(static_cast<size_t>(used) + 1);
  return rgb.size() == static_cast<size_t>(w) * h * 3;
}

TEST_F(FlowHTML, RegionPictures) {
  struct Case {
    const char* name;
    unsigned page;
    long id;
    double zoom;
    long rc;
    int w, h;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case kCases[] = {
      {"10 x 5 units of 1 mm at zoom 2", 1, 203, 2.0, 0, 75, 37},
      {"a tiny zoom still gives a pixel each way", 1, 203, 1e-9, 0, 1, 1},
      {"a block that does not flow as one", 1, 10001, 2.0, XPLR_FLOWPICTURE_REGION, 0, 0},
      {"zoom 0", 1, 203, 0.0, XPLR_FLOWPICTURE_REGION, 0, 0},
      {"zoom NaN", 1, 203, nan, XPLR_FLOWPICTURE_REGION, 0, 0},
      {"a zoom past the bitmap ceiling", 1, 203, 1e6, DKR_INVALIDARG, 0, 0},
      {"an infinite zoom", 1, 203, std::numeric_limits<double>::infinity(), DKR_INVALIDARG, 0,
       0},
      {"no such object", 1, 999, 2.0, DKR_FAILED, 0, 0},
      {"no such page", 9, 203, 2.0, DKR_FAILED, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DKFILEINFO info;
    EXPECT_EQ(c.rc, root_->GetImageDataByID(c.page, c.id, c.zoom, info));
    if (c.rc != 0) {
      EXPECT_EQ(nullptr, info.data);
      continue;
    }
    ASSERT_NE(nullptr, info.data);
    EXPECT_EQ(std::wstring(L"jpg"), info.name);
    int w = 0, h = 0;
    std::string rgb;
    ASSERT_TRUE(DecodeJpeg(std::string(reinterpret_cast<char*>(info.data),
                                       static_cast<size_t>(info.length)),
                           work_.path(), w, h, rgb));
    EXPECT_EQ(c.w, w);
    EXPECT_EQ(c.h, h);
    if (w == 75) {
      // The triangle inks the half above its diagonal; below it nothing is drawn: white.
      auto at = [&](int x, int y) { return static_cast<unsigned char>(rgb[(y * w + x) * 3]); };
      EXPECT_LT(at(70, 2), 64);
      for (int y = 20; y < h; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_GE(at(x, y), 240) << x << "," << y;
    }
    CXPLStructureRoot::FreeDisplayImageFileData(info);
    EXPECT_EQ(nullptr, info.data);
    EXPECT_EQ(0, info.length);
    EXPECT_EQ(L'\0', info.name[0]);
  }

  CXPLPageProvider pages(static_cast<CXPLDocument*>(doc_));
  auto* page = static_cast<CXPLPage*>(pages.GetPageByPageNum(1, nullptr));
  ASSERT_NE(nullptr, page);
  __DKFILEINFO info;
  EXPECT_EQ(XPLR_FLOWPICTURE_REGION,
            CXPLStructureRoot::GetDisplayImageFileData(page, 203, 0.0, 2.0, info));
  EXPECT_EQ(DKR_FAILED, CXPLStructureRoot::GetDisplayImageFileData(page, 0, 1.0, 2.0, info));
  EXPECT_EQ(DKR_FAILED, CXPLStructureRoot::GetDisplayImageFileData(nullptr, 203, 1.0, 2.0, info));
}

TEST_F(FlowHTML, EncoderMatchesCjpegAtQuality80) {
  // Opaque 32-bit pixels (blue, green, red, pad) of a seeded pattern; the same picture as a
  // PPM for cjpeg.
  const int w = 37, h = 23;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  uint32_t seed = 135;
  for (int i = 0; i < w * h; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned char r = seed >> 24, g = seed >> 16, b = (i % w) * 6;
    pixels[4 * i] = b;
    pixels[4 * i + 1] = g;
    pixels[4 * i + 2] = r;
    pixels[4 * i + 3] = 0xFF;
    ppm += static_cast<char>(r);
    ppm += static_cast<char>(g);
    ppm += static_cast<char>(b);
  }
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(0, CXPLStructureRoot::ConvertBMPDataToJpeg(pixels.data(), w, h, jpeg, size));
  ASSERT_NE(nullptr, jpeg);
  const std::string ours(reinterpret_cast<char*>(jpeg), size);
  std::free(jpeg);
  const std::string in = work_.path() + "/in.ppm", out = work_.path() + "/cjpeg.jpg";
  ASSERT_TRUE(qx::test::WriteFile(in, ppm));
  std::string log;
  ASSERT_EQ(0, qx::test::RunCommand("cjpeg -quality 80 -baseline -outfile " + out + " " + in,
                                    &log))
      << log;
  EXPECT_TRUE(ours == qx::test::ReadFile(out)) << "the stream differs from cjpeg's";

  EXPECT_EQ(DKR_INVALIDARG, CXPLStructureRoot::ConvertBMPDataToJpeg(nullptr, w, h, jpeg, size));
  EXPECT_EQ(nullptr, jpeg);
  EXPECT_EQ(DKR_INVALIDARG,
            CXPLStructureRoot::ConvertBMPDataToJpeg(pixels.data(), 0, h, jpeg, size));
  EXPECT_EQ(0u, size);
}

TEST_F(FlowHTML, ChaptersMakeAValidEPUB) {
  CXEKEPubHelper* epub = nullptr;
  ASSERT_EQ(0, XEK_CreateEPubHelperFromDoc(doc_, epub));
  const std::string folder = work_.path() + "/book";
  ASSERT_EQ(0, qx::test::RunCommand("mkdir -p " + folder + "/images", nullptr));
  Helper helper;
  helper.folder = folder;
  helper.targets = {{{L"note-1\"<", 6}}};
  auto request = [&](int kind, uint32_t section, uint32_t first, uint32_t end,
                     std::string& text) {
    XEK_CHAPTERXHTMLPARAM param;
    param.nRequestType = kind;
    param.pHTMLHelper = &helper;
    param.nSectionIndex = section;
    param.nFirstPara = first;
    param.nEndPara = end;
    XEK_CHAPTERXHTMLRESULT* result = nullptr;
    const long rc = epub->GetChapterXHTMLInfo(param, result);
    if (rc == 0) {
      text = Utf8(std::wstring(result->pszText));
      epub->ReleaseChapterXHTMLInfo(result);
    }
    return rc;
  };
  // Kind 1 per section of the story, the style sheet of kind 5.
  std::string one, two, three, css, all, none;
  ASSERT_EQ(0, request(1, 1, 0, 0, one));
  ASSERT_EQ(0, request(1, 2, 0, 0, two));
  ASSERT_EQ(0, request(1, 3, 0, 0, three));
  ASSERT_EQ(0, request(5, 0, 0, 0, css));
  EXPECT_NE(std::string::npos, one.find("src=\"images/img203.jpg\"")) << one;
  EXPECT_EQ(kPara12, two);
  EXPECT_EQ(kPara3, three);
  // Kind 2: all ones reach the last paragraph; from the count on, nothing.
  ASSERT_EQ(0, request(2, 0, 0, 0xFFFFFFFFu, all));
  EXPECT_EQ(one + two + three, all);
  ASSERT_EQ(0, request(2, 0, 4, 0xFFFFFFFFu, none));
  EXPECT_EQ("", none);
  EXPECT_EQ(0, helper.outstanding);

  ASSERT_TRUE(qx::test::WriteFile(folder + "/chapter1.html", one));
  ASSERT_TRUE(qx::test::WriteFile(folder + "/chapter2.html", two));
  ASSERT_TRUE(qx::test::WriteFile(folder + "/chapter3.html", three));
  ASSERT_TRUE(qx::test::WriteFile(folder + "/style.css", css));
  const std::string book = work_.path() + "/export.epub";
  std::string out;
  ASSERT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                        "/tests/engine/structure/epub_wrap.py " + folder + " " +
                                        book,
                                    &out))
      << out;
  // Debian installs epubcheck as a jar, run through java.
  const int rc = qx::test::RunCommand(
      "java -jar \"$(readlink -f \"$(command -v epubcheck)\")\" " + book + " 2>&1", &out);
  EXPECT_EQ(0, rc) << out;
  EXPECT_NE(std::string::npos, out.find("No errors or warnings detected")) << out;
  EXPECT_EQ(0, XEK_DestroyEPubHelper(epub));
}

}  // namespace

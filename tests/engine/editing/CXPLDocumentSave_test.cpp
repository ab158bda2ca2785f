// A save as of a 1.1 book whose pages keep fonts, texts and pictures in resource parts of their
// own, opened and saved without loading a page: every page and its resources must come out in
// the target's form (binary XML for 1.2, deflate for the archival subset, 1.2's vocabulary), an
// archival copy must carry the pages' fonts whole, nothing of the pages may stay behind, and every
// page must look as it did. The package is checked by the independent package checker.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/editing/CXPLResourceEditors.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/page/units/imagefixtures.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using image_test::Differing;
using image_test::Painted;

constexpr unsigned kPages = 4;  // of v11_pageres.ktvf

class StoredPageSaveTest : public edit_test::EditingTest {
 protected:
  void SetUp() override {
    XEKAddStartHook(XPLFontStartHook());
    XEKAddStartHook(XPLTextStartHook());
    edit_test::EditingTest::SetUp();
    // The book's faces by name, so that they are drawn and embedded as themselves.
    const char* const kFaces[][2] = {{"DejaVu Sans", "DejaVuSans.ttf"},
                                     {"DejaVu Serif", "DejaVuSerif.ttf"},
                                     {"DejaVu Sans Mono", "DejaVuSansMono.ttf"}};
    for (const auto& face : kFaces) {
      const std::string file = std::string("/usr/share/fonts/truetype/dejavu/") + face[1];
      ASSERT_EQ(0, XEK_RegisterFontFaceName(ktvf_test::W(face[0]).c_str(),
                                            ktvf_test::W(file).c_str()));
    }
  }
  /// Every page of the package drawn, from a file object of its own.
  std::vector<image_test::Canvas> Draw(const std::string& path) {
    std::vector<image_test::Canvas> pages;
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    IXEKDoc* doc = nullptr;
    if (file->Open(ktvf_test::W(path).c_str(), 0) == 0 && file->OpenDoc(doc, 0) == 0) {
      for (unsigned n = 1; n <= doc->GetPageCount(); ++n) {
        pages.emplace_back(800, 1200);
        EXPECT_EQ(0, image_test::RenderPage(*static_cast<CXPLDocument*>(doc), n, pages.back()))
            << "page " << n;
      }
    }
    XEK_DestroyKTVFFile(file);
    return pages;
  }
  /// The stored codes of each live path, as the checker lists them.
  std::map<std::string, std::string> Codes(const std::string& package) {
    std::map<std::string, std::string> codes;
    std::istringstream lines(edit_test::PkgCheck("ls '" + package + "'"));
    for (std::string line; std::getline(lines, line);) {
      const size_t tab = line.find('\t'), at = line.find("codes=");
      if (tab == std::string::npos || at == std::string::npos) continue;
      codes[line.substr(0, tab)] = line.substr(at + 6, line.find('\t', at) - at - 6);
    }
    return codes;
  }
};

TEST_F(StoredPageSaveTest, UnloadedPagesAreWrittenInTheTargetsForm) {
  ASSERT_NE(nullptr, Open("v11_pageres.ktvf"));
  const std::string source = path_;
  const std::vector<image_test::Canvas> before = Draw(source);
  ASSERT_EQ(kPages, before.size());
  for (const image_test::Canvas& page : before) ASSERT_GT(Painted(page), 1000);

  struct Case {
    const char* name;
    KTVF_SUBSET subset;
    const char* code;  // of every XML part: binary XML, or deflate in the archival subset
    bool embedded;     // the pages' fonts travel whole in font clusters
  };
  const Case kCases[] = {
      {"1.2 full", 16, "1", false},
      {"1.2 archival", 1, "2", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    path_ = source;
    ASSERT_NE(nullptr, Reopen());
    ASSERT_EQ(0x101, Context()->Version());
    const std::string target = work_ / (std::string("saved_") + c.code + ".ktvf");
    ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(target).c_str(), 0x102, c.subset));
    // The pages were read only to be written: none stays, nor anything the save changed of
    // them (the font clusters it made) in the source's registry of changed parts.
    for (unsigned n = 1; n <= kPages; ++n) EXPECT_FALSE(doc_->IsPageParsed(n)) << "page " << n;
    EXPECT_TRUE(Context()->ChangedLocs().empty());

    int status = -1;
    const std::string verify = edit_test::PkgCheck("verify --strict '" + target + "'", &status);
    EXPECT_EQ(0, status) << verify;
    const std::map<std::string, std::string> codes = Codes(target);
    for (unsigned n = 1; n <= kPages; ++n) {
      SCOPED_TRACE("page " + std::to_string(n));
      const std::string page = "/Doc_1/Pages/Page_" + std::to_string(n) + ".xml";
      const std::string res = "/Doc_1/Pages/Res_" + std::to_string(n) + ".xml";
      ASSERT_EQ(1u, codes.count(page));
      ASSERT_EQ(1u, codes.count(res));
      EXPECT_EQ(c.code, codes.at(page));
      EXPECT_EQ(c.code, codes.at(res));
      const std::string pageText = edit_test::PartText(target, page, work_.path());
      EXPECT_NE(std::string::npos, pageText.find("Template=\"[50]\"")) << pageText;
      const std::string resText = edit_test::PartText(target, res, work_.path());
      EXPECT_EQ(std::string::npos, resText.find("ImageFileEx")) << resText;
      EXPECT_EQ(c.embedded, resText.find("<FontFileEx") != std::string::npos) << resText;
      // The page's font cluster, under the page's own resource folder.
      const std::string folder = "/Doc_1/Pages/Res_" + std::to_string(n) + "/";
      std::vector<std::string> clusters;
      for (const auto& entry : codes) {
        const std::string& path = entry.first;
        if (path.compare(0, folder.size(), folder) == 0 && path.size() > 4 &&
            path.compare(path.size() - 4, 4, ".efc") == 0)
          clusters.push_back(path);
      }
      ASSERT_EQ(c.embedded ? 1u : 0u, clusters.size());
      if (c.embedded) {
        const std::string file = work_ / "cluster.efc";
        edit_test::Shell(std::string("python3 -B ") + qx::test::SourceDir() +
                             "/tools/pkgcheck/pkgcheck.py cat '" + target + "' '" +
                             clusters.front() + "' > '" + file + "'",
                         &status);
        ASSERT_EQ(0, status);
        const std::string listing = edit_test::PkgCheck("efc '" + file + "'", &status);
        EXPECT_EQ(0, status) << listing;
        EXPECT_NE(std::string::npos, listing.find(" fonts 1 ")) << listing;
        EXPECT_EQ(std::string::npos, listing.find("unusable")) << listing;
      }
    }
    // The picture of page 1's own cluster is a bitmap file of its own in 1.2.
    bool bitmap = false;
    for (const auto& entry : codes)
      bitmap |= entry.first.rfind("/Doc_1/Pages/Res_1/", 0) == 0 &&
                entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".bmp") == 0;
    EXPECT_TRUE(bitmap);

    const std::vector<image_test::Canvas> after = Draw(target);
    ASSERT_EQ(kPages, after.size());
    for (unsigned n = 0; n < kPages; ++n)
      EXPECT_EQ(0, Differing(before[n], after[n])) << "page " << n + 1;
  }
}

// An archival copy embeds the pages' fonts in clusters of the copy. A page loaded through it
// keeps its fonts as they were (not renamed, not embedded, no cluster the source lacks), so a
// later save of the source to its own package names nothing it does not hold and draws as
// before.
TEST_F(StoredPageSaveTest, AnArchivalCopyLeavesTheSourcesFontsAsTheyWere) {
  // The book at 1.2 first, which carries its schema and saves in place.
  ASSERT_NE(nullptr, Open("v11_pageres.ktvf"));
  const std::string source = work_ / "book.ktvf";
  ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(source).c_str(), 0x102, 16));
  path_ = source;
  const std::vector<image_test::Canvas> before = Draw(source);
  ASSERT_EQ(kPages, before.size());
  ASSERT_NE(nullptr, Reopen());
  IXEKPage* loaded = doc_->GetPage(1);
  CXPLPage::BindToDocument(doc_, 1, CXPLPage::FromInterface(loaded));
  auto* page = dynamic_cast<CXPLPage*>(loaded);
  ASSERT_NE(nullptr, page);
  ASSERT_EQ(0, page->Parse(XPL_PAGE_PARSED_RESOURCES));
  CXPLResourceCollection* resources = doc_->GetPageResources(1);
  ASSERT_NE(nullptr, resources);
  ASSERT_EQ(1u, resources->GetResourceCount());
  CXPLSingleResource* part = resources->GetResourceByIndex(0);
  auto* font = dynamic_cast<CXPLFont*>(XPLLocalLookUpBaseUnit(part, 101, XEK_UNIT_FONT));
  ASSERT_NE(nullptr, font);
  const std::wstring name = font->m_strFontName.GetBuffer();
  const size_t units = part->GetUnitRegistry()->AllUnits().size();
  ASSERT_FALSE(font->IsEmbedded());

  // The page's part changes, so the copy writes the page from its object in memory.
  auto* editor = dynamic_cast<CXPLSingleResourceFullEditor*>(part->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  ASSERT_NE(nullptr, editor->AddBaseUnit(XEK_UNIT_DRAWPARAM));
  const std::string target = work_ / "archival.ktvf";
  ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(target).c_str(), 0x102, 1));
  EXPECT_EQ(name, std::wstring(font->m_strFontName.GetBuffer()));
  EXPECT_FALSE(font->IsEmbedded());
  EXPECT_EQ(units + 1, part->GetUnitRegistry()->AllUnits().size());
  int status = -1;
  std::string verify = edit_test::PkgCheck("verify --strict '" + target + "'", &status);
  EXPECT_EQ(0, status) << verify;
  const std::string copied = edit_test::PartText(target, "/Doc_1/Pages/Res_1.xml", work_.path());
  EXPECT_NE(std::string::npos, copied.find("<FontFileEx")) << copied;

  // Then the source is saved into its own package.
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  Close();
  verify = edit_test::PkgCheck("verify --strict '" + source + "'", &status);
  EXPECT_EQ(0, status) << verify;
  const std::string res = edit_test::PartText(source, "/Doc_1/Pages/Res_1.xml", work_.path());
  EXPECT_EQ(std::string::npos, res.find("FontFileEx")) << res;
  EXPECT_EQ(std::string::npos, res.find("EmbeddedFontCluster")) << res;
  const std::vector<image_test::Canvas> after = Draw(source);
  ASSERT_EQ(kPages, after.size());
  for (unsigned n = 0; n < kPages; ++n)
    EXPECT_EQ(0, Differing(before[n], after[n])) << "page " << n + 1;
}

}  // namespace

// The font downloader over a package: two system fonts become subsets in one new cluster
// that fontTools reads; a font served by a default face stays as it was; no temporary file.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontDownloader.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/resource/CXPLResourceEditor.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/model/font/font_engine_testutil.h"

#include <dirent.h>

#include <cstdlib>
#include <memory>

using namespace fontengine_test;

namespace {

// Runs the font downloader end to end over a test package. SetUp builds a parser context with its
// road map and font engine, plus a resource part tied to that context, and AddFont fills the
// part's font list. The tests then open a cluster, register fonts to it, ask for characters and
// flush. The first test reads the written cluster back from the package and checks each subset
// with an outside parser; the second covers refused and empty input.
class DownloaderTest : public FontPackageTest {
 protected:
  void SetUp() override {
    FontPackageTest::SetUp();
    context_.reset(new CXPLParserContext(W(res_.path()).c_str()));
    ASSERT_EQ(0, XPLInitRoadMap(*context_, container_.get()));
    context_->InitBase(100);
    ASSERT_EQ(0, context_->InitFontEngine());
    resource_.reset(new CXPLResourcePart());  // a part as the parser makes it, with its editor
    resource_->m_strLocation = L"/Doc/Res/res.xml";
    resource_->SetParserContext(context_.get());
  }
  // googletest runs this even when an ASSERT in SetUp failed, so context_ may be null here. The
  // resource holds a raw pointer to the context and its fonts unregister from the engine, so it
  // goes first, then the engine, then the context.
  void TearDown() override {
    if (context_) {
      resource_.reset();  // its units unregister from the engine
      context_->UnInitFontEngine();
      context_.reset();
    }
    container_.reset();
    FontPackageTest::TearDown();
  }
  /// A font in the resource's font list.
  CXPLFont* AddFont(long id, const wchar_t* name, int weight = 0) {
    if (resource_->m_pCollections.empty()) {
      auto* list = new CXPLBaseUnitCollection();
      list->SetResource(resource_.get());
      resource_->m_pCollections.emplace_back(list);
    }
    CXPLBaseUnitCollection* list = resource_->m_pCollections.front().get();
    auto* font = new CXPLFont();
    font->SetID(id);
    font->SetParserContext(context_.get());
    font->m_strFontName = name;
    font->m_nWeight = weight;
    list->m_pUnits.emplace_back(font);
    // PostParse comes last, once id, context, name and weight are set. EXPECT is used because
    // ASSERT returns without a value, which does not compile in a function returning a pointer.
    EXPECT_EQ(0, font->PostParse(list));
    return font;
  }

  std::unique_ptr<CXPLParserContext> context_;
  std::unique_ptr<CXPLSingleResource> resource_;
};

}  // namespace

TEST_F(DownloaderTest, TwoSystemFontsBecomeOneCluster) {
  const int before = TempFontFiles();
  CXPLFont* latin = AddFont(1, L"Arial");
  CXPLFont* mono = AddFont(2, L"WenQuanYi Zen Hei Mono");
  CXPLFont* missing = AddFont(3, L"No Such Face");
  CXPLFont* bold = AddFont(4, L"DejaVu Sans", -1);

  CXPLFontDownloader downloader(context_.get());
  const long clusterId = downloader.CreateNewEFC(resource_.get());
  ASSERT_GT(clusterId, 100);
  // The list holds latin twice and one face the system lacks. Neither may take a place in the
  // cluster, so latin, mono and bold end up as fonts 1, 2 and 3.
  for (CXPLFont* f : {latin, mono, missing, bold, latin}) downloader.RegisterFont(clusterId, f);
  EXPECT_TRUE(downloader.HasFont(1));
  EXPECT_TRUE(downloader.HasFont(2));
  EXPECT_FALSE(downloader.HasFont(3));  // a default face would stand in for its glyphs
  EXPECT_FALSE(missing->IsEmbedded());
  EXPECT_TRUE(downloader.HasFont(4));
  // Asked for as DejaVu Sans with weight -1, the font takes the bold face's own name and drops its
  // weight, so bold is not requested a second time.
  EXPECT_EQ(std::wstring(L"DejaVu Sans Bold"), std::wstring(bold->GetFontName()));
  EXPECT_EQ(0, bold->GetWeight());
  ASSERT_TRUE(latin->IsEmbeddedFontCluster());
  EXPECT_EQ(1, latin->m_pEmbeddedFont->m_fileEx.m_nIndex);
  EXPECT_EQ(2, mono->m_pEmbeddedFont->m_fileEx.m_nIndex);
  EXPECT_EQ(clusterId, mono->m_pEmbeddedFont->m_fileEx.m_nBaseRef);

  for (unsigned long c : {0x51UL, 0x75UL, 0x61UL, 0x72UL}) downloader.DownloadChar(1, c);
  for (unsigned long c : {0x4E2DUL, 0x6587UL, 0x41UL}) downloader.DownloadChar(2, c);
  downloader.DownloadChar(3, 'Z');  // not registered: ignored
  downloader.DownloadChar(4, 'B');
  // Cleared only after registration: with the flag off earlier, RegisterFont would have turned
  // these fonts away, as the next test shows.
  downloader.m_bEmbedAll = false;  // taken without asking, written as subsets of what was used
  ASSERT_EQ(0, downloader.FlushData());
  EXPECT_EQ(before, TempFontFiles());

  // The cluster file holds three fonts; each subset passes fontTools.
  const CUnicodeString location = latin->m_pEmbeddedFont->m_pCluster->m_strBaseLoc;
  unsigned char* bytes = nullptr;
  long long length = 0;
  ASSERT_EQ(0, context_->ExtractFileToMemory(location, bytes, length, false));
  // The extracted buffer belongs to the caller; holding it here frees it even when a later ASSERT
  // leaves the test.
  std::unique_ptr<unsigned char[]> hold(bytes);
  CEosDynamicMemoryStream* stream = new CEosDynamicMemoryStream();
  ASSERT_EQ(0, stream->Open(DK_OPENMODE_RECREATE));
  ASSERT_EQ(0, stream->WriteData(bytes, length));
  stream->Close();
  CXSLEmbeddedFontCluster reader;
  ASSERT_EQ(0, reader.Load(stream));
  stream->Destroy();
  ASSERT_EQ(3u, reader.GetFontCount());
  // Distinct characters requested per font, in cluster order: four for latin, three for mono, one
  // for bold.
  const size_t wanted[] = {4, 3, 1};
  for (uint32_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    DK_EFCFONT font;
    ASSERT_EQ(0, reader.GetFont(n, font));
    EXPECT_EQ(wanted[n - 1], font.pairCount);
    // Character glyphs start at index 3, after three leading ones, so the subsets hold 3 + 4 = 7,
    // 6 and 4 glyphs, the counts fontTools must print below.
    EXPECT_EQ(3u, font.pairs[0].glyph);
    const std::string path = work_ / ("subset" + std::to_string(n) + ".ttf");
    ASSERT_TRUE(qx::test::WriteFile(path, std::string(reinterpret_cast<const char*>(font.data),
                                                      font.length)));
    std::string out;
    // Reading the coordinates of every glyph makes fontTools parse each outline, so a damaged one
    // ends the script with an error. Stderr is merged into the output to show the reason on
    // failure.
    const int rc = qx::test::RunCommand(
        "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
        "f = TTFont(sys.argv[1]); g = f['glyf']; "
        "[g[n].getCoordinates(g) for n in f.getGlyphOrder()]; print(f['maxp'].numGlyphs)\" " +
            path + " 2>&1",
        &out);
    EXPECT_EQ(0, rc) << out;
    EXPECT_EQ(std::to_string(3 + wanted[n - 1]) + "\n", out);
  }
}

TEST_F(DownloaderTest, NothingToEmbedAndUnknownClusters) {
  CXPLFont* latin = AddFont(1, L"Arial");
  CXPLFontDownloader downloader(context_.get());
  downloader.RegisterFont(999, latin);  // no such cluster of this downloader
  EXPECT_FALSE(downloader.HasFont(1));
  EXPECT_EQ(0, downloader.FlushData());
  downloader.m_bEmbedAll = false;  // only fonts asking for it
  const long id = downloader.CreateNewEFC(resource_.get());
  downloader.RegisterFont(id, latin);
  EXPECT_FALSE(downloader.HasFont(1));
  // The earlier refusal must not stick: the same font is accepted once it asks to be embedded.
  latin->m_bForceEmbedded = true;
  downloader.RegisterFont(id, latin);
  EXPECT_TRUE(downloader.HasFont(1));
  // A registered font without characters gives its cluster no data.
  unsigned char* data = nullptr;
  // Starts at -1 so that the zero expected below must have been written by the call.
  long long size = -1;
  CXPLFontDownloader::EFCFontInfo empty;
  EXPECT_EQ(0, downloader.GenerateFontData(&empty, data, size));
  EXPECT_EQ(nullptr, data);
  EXPECT_EQ(0, size);
  EXPECT_EQ(0, downloader.CreateNewEFC(nullptr));
}

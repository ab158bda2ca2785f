// Embedded font clusters in a real package: subset fonts of DejaVu written by the cluster
// writer, one of them damaged; fonts drawing from the cluster; standalone font data checked
// by FreeType and fontTools; pair lookups and renaming.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/font/OpenTypeFile.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/model/font/font_engine_testutil.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <dirent.h>
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
// The address sanitizer replaces the allocator, so the C library's own figures would not show
// these allocations.
#define QX_HEAP_IN_USE() static_cast<long long>(__sanitizer_get_current_allocated_bytes())
#endif
#endif
#ifndef QX_HEAP_IN_USE
// uordblks leaves out blocks that the allocator maps directly from the system, as it does for
// large requests; hblkhd adds them.
#define QX_HEAP_IN_USE() static_cast<long long>(mallinfo2().uordblks + mallinfo2().hblkhd)
#endif

using namespace fontengine_test;

namespace {

// Each row becomes one font of the cluster. Cluster fonts are numbered from 1, so the first row is
// font 1 and the last is font 3.
const std::vector<std::vector<unsigned long>> kFontCodes = {
    {'A', 'B', 'C'}, {'D', 'E'}, {'H', 'I', 0xE9}};

// Cuts the full font down to the given codes and returns the new font file. A failed step is
// reported but does not stop the function, so the result can be empty.
std::vector<unsigned char> Subset(const std::vector<unsigned long>& codes) {
  OpenTypeFile subsetter;
  EXPECT_EQ(0, subsetter.LoadOpenTypeFile(W(kDejaVu).c_str()));
  subsetter.AddDownloadUnicodes(codes.data(), static_cast<unsigned long>(codes.size()));
  std::vector<unsigned char> out;
  EXPECT_EQ(0, subsetter.GenerateNewFontData(out));
  return out;
}

/// The cluster file; with damageSecond the second font's record points past the file.
std::vector<unsigned char> ClusterBytes(bool damageSecond) {
  CXSLEmbeddedFontCluster writer;
  std::vector<std::vector<DK_EFCGLYPHPAIR>> maps;
  // All blocks and pair lists are finished before the second loop hands out pointers into them,
  // and they live until after Save, so those pointers stay valid throughout.
  std::vector<std::vector<unsigned char>> blocks;
  for (const auto& codes : kFontCodes) {
    blocks.push_back(Subset(codes));
    std::vector<DK_EFCGLYPHPAIR> pairs;
    for (size_t k = 0; k < codes.size(); ++k) {
      DK_EFCGLYPHPAIR p;
      p.code = static_cast<uint32_t>(codes[k]);
      // Glyphs are numbered from 3 in the order of the codes, so 'A', 'B' and 'C' get 3, 4 and 5.
      // This must agree with the numbering inside the subset font, or a code would draw the wrong
      // glyph.
      p.glyph = static_cast<uint32_t>(3 + k);
      pairs.push_back(p);
    }
    maps.push_back(pairs);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    DK_EFCFONTDATA data;
    data.data = blocks[i].data();
    data.length = static_cast<uint32_t>(blocks[i].size());
    DK_EFCCMAP map;
    map.pairs = maps[i].data();
    map.count = static_cast<uint32_t>(maps[i].size());
    map.kind = 1;
    map.width = 4;
    uint32_t block = 0, cmap = 0, number = 0;
    EXPECT_EQ(0, writer.AddFontData(data, block));
    EXPECT_EQ(0, writer.AddCMap(map, cmap));
    // The numbers returned for the data block and the map tie this font to both, so it has to be
    // added after them.
    EXPECT_EQ(0, writer.AddFont(block, cmap, number));
  }
  CEosDynamicMemoryStream* stream = new CEosDynamicMemoryStream();
  EXPECT_EQ(0, writer.Save(stream));
  std::vector<unsigned char> bytes;
  if (stream->Open(DK_OPENMODE_READ) == 0) {
    bytes.resize(static_cast<size_t>(stream->GetLength()));
    long long got = 0;
    stream->GetData(bytes.data(), static_cast<long long>(bytes.size()), got);
    stream->Close();
  }
  stream->Destroy();
  // The size check keeps the read of bytes 10 to 13 inside the file.
  if (damageSecond && bytes.size() > 14) {
    // The four bytes are put together lowest first and give the offset of the index.
    const uint32_t index = bytes[10] | bytes[11] << 8 | bytes[12] << 16 | bytes[13] << 24;
    // Skips 4 bytes ahead of the records, the first record of 12 bytes, and 8 bytes into the
    // second. With an index at 100 the field is at 124.
    const size_t size = index + 4 + 12 + 8;  // record 2's block size
    if (size + 4 <= bytes.size())
      for (int k = 0; k < 4; ++k) bytes[size + k] = 0xF0;
  }
  return bytes;
}

class ClusterTest : public FontPackageTest {
 protected:
  // The cluster file must be in the container, and the context and font engine ready, before the
  // cluster is parsed. Every test gets the damaged file, so font 2 is unusable in all of them.
  void SetUp() override {
    FontPackageTest::SetUp();
    const std::vector<unsigned char> bytes = ClusterBytes(true);
    ASSERT_EQ(0, container_->InsertFile(L"/Doc/Res/fonts.efc", bytes.data(),
                                        static_cast<long long>(bytes.size()), nullptr, 0, false));
    context_.reset(new CXPLParserContext(W(res_.path()).c_str()));
    ASSERT_EQ(0, XPLInitRoadMap(*context_, container_.get()));
    // Logging is switched on before any parsing, so that the message about the damaged font is
    // recorded.
    context_->Logger().SetEnabled(true);
    ASSERT_EQ(0, context_->InitFontEngine());
    // Locations are resolved against the folder of this resource: fonts.efc becomes
    // /Doc/Res/fonts.efc, where it was inserted above.
    resource_.m_strLocation = L"/Doc/Res/res.xml";
    collection_.SetResource(&resource_);
    cluster_ = new CXPLEmbeddedFontCluster();
    // ClusterFont refers to the cluster by this id, so the two values must stay equal.
    cluster_->SetID(50);
    cluster_->m_strBaseLoc = L"fonts.efc";
    Add(cluster_);
    ASSERT_EQ(0, cluster_->PostParse(&collection_));
  }
  void TearDown() override {
    // SetUp can stop at a failed assertion before the context exists. The steps below need a
    // context, so only the base class cleans up then.
    if (!context_) return FontPackageTest::TearDown();
    for (CXPLBaseUnit* unit : owned_) delete unit;  // first: fonts unregister from the engine
    owned_.clear();
    context_->UnInitFontEngine();
    // The road map was given a plain pointer to the container, so the context goes before the
    // container does.
    context_.reset();
    container_.reset();
    FontPackageTest::TearDown();
  }
  // Takes ownership: the unit is deleted in TearDown, so tests must not delete it. It also sets
  // the context, which is why it is called before PostParse.
  void Add(CXPLBaseUnit* unit) {
    unit->SetParserContext(context_.get());
    owned_.push_back(unit);
  }
  // The index counts from 1. PostParse succeeds even for the damaged font and for indexes 0 and 4;
  // such a font only shows itself later, when the engine loads it.
  CXPLFont* ClusterFont(long id, int index) {
    auto* font = new CXPLFont();
    font->SetID(id);
    font->m_strFontName = L"Embedded Sans";
    font->m_pEmbeddedFont = std::make_unique<__XPL_EMBEDDEDFONTINFO>();
    font->m_pEmbeddedFont->m_fileEx.m_nBaseRef = 50;
    font->m_pEmbeddedFont->m_fileEx.m_nIndex = index;
    Add(font);
    EXPECT_EQ(0, font->PostParse(&collection_));
    return font;
  }
  /// The messages logged with a code.
  std::vector<std::wstring> Logged(long code) {
    std::vector<std::wstring> messages;
    for (unsigned i = 0; i < context_->Logger().GetLogCount(); ++i) {
      __XEK_VERIFYRESULT r;
      context_->Logger().GetLog(i, r);
      // The text is copied before FreeResult releases the entry, and a null message becomes an
      // empty string.
      if (r.code == code) messages.push_back(r.message ? r.message : L"");
      CXPLParserLogger::FreeResult(r);
    }
    return messages;
  }

  std::unique_ptr<CXPLParserContext> context_;
  CXPLSingleResource resource_;
  CXPLBaseUnitCollection collection_;
  CXPLEmbeddedFontCluster* cluster_ = nullptr;
  std::vector<CXPLBaseUnit*> owned_;
};

}  // namespace

TEST_F(ClusterTest, DamagedFontIsLoggedAndTheOthersDraw) {
  CXPLFont* fonts[] = {ClusterFont(51, 1), ClusterFont(52, 2), ClusterFont(53, 3),
                       ClusterFont(54, 0), ClusterFont(55, 4)};
  CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(context_.get());
  ASSERT_NE(nullptr, engine);
  // The count includes the damaged font, so callers must expect a null from GetFont even for an
  // index within the count.
  EXPECT_EQ(3, cluster_->FontCount());
  EXPECT_EQ(nullptr, cluster_->GetFont(2));
  // The whole list is compared, so the message must appear exactly once although font 2 was asked
  // for more than once, and the bad indexes 0 and 4 add none.
  EXPECT_EQ(std::vector<std::wstring>{L"Error when parsing font 2 in Embedded Font Cluster."},
            Logged(XPL_LOG_EFCFONT));

  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&lib));
  ASSERT_EQ(0, FT_New_Face(lib, kDejaVu, 0, &face));
  // Takes the expected width from the complete font. FT_LOAD_NO_SCALE gives font units, scaled
  // here to size 10: an advance of 1024 in an em of 2048 units gives 5.
  auto dejavu = [&](unsigned long code) {
    FT_Fixed a = 0;
    FT_Get_Advance(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_SCALE, &a);
    return a * 10.0 / face->units_per_EM;
  };
  struct Case {
    const char* name;
    int font;
    unsigned long code;
    bool missing;
  };
  const Case kCases[] = {
      {"font 1 draws from its subset", 0, 'B', false},
      {"font 2 is damaged: a default face serves it", 1, 'D', true},
      {"font 3 draws from its subset", 2, 0xE9, false},
      {"index 0 names no font", 3, 'A', true},
      {"index past the cluster", 4, 'A', true},
  };
  // Held over the whole loop, so each font is loaded, measured and drawn under the same lock.
  CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_FONT dk;
    fonts[c.font]->GetDKFont(dk);
    // Must equal the factor 10.0 in the dejavu function, or the widths would not match.
    dk.m_dSize = 10;
    ASSERT_EQ(0, engine->LoadFont(dk));
    EXPECT_EQ(c.missing, engine->IsMissing(dk.m_nID));
    double width = 0;
    // A missing font still gives a width, from the default face. Its value is not compared because
    // it depends on that face.
    ASSERT_EQ(0, engine->GetCharWidth(dk, c.code, width));
    if (!c.missing) {
      EXPECT_DOUBLE_EQ(dejavu(c.code), width);
      __DK_BITMAPGRAY8 b;
      int left = 0, top = 0;
      ASSERT_EQ(0, engine->GetCharBitmap(dk, c.code, __DK_MATRIX(), true, false, 0, b, left, top));
      EXPECT_GT(b.width, 0);
      engine->ReleaseBitmap(b);
      // A code outside the subset is not in the cluster font: the default face answers.
      ASSERT_EQ(0, engine->GetCharWidth(dk, 'Z', width));
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

TEST_F(ClusterTest, StandaloneDataOpensInFreeTypeAndFontTools) {
  // Counted before the font is created, so a temporary file left by loading it or by building the
  // standalone data would show.
  const int before = TempFontFiles();
  CXPLFont* font = ClusterFont(51, 1);
  __DKFILEINFO file;
  ASSERT_EQ(0, font->GetEmbeddedFontData(file));
  ASSERT_NE(nullptr, file.data);
  EXPECT_EQ(std::wstring(L"ttf"), std::wstring(file.name));
  EXPECT_EQ(before, TempFontFiles());
  const std::string path = work_ / "standalone.ttf";
  ASSERT_TRUE(qx::test::WriteFile(path, std::string(reinterpret_cast<char*>(file.data),
                                                    static_cast<size_t>(file.length))));
  // Clears the pointer and the length as well as freeing the data, so the bytes are written to
  // disk first.
  CXPLFont::FreeEmbeddedFontData(file);
  EXPECT_EQ(nullptr, file.data);
  EXPECT_EQ(0, file.length);

  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&lib));
  ASSERT_EQ(0, FT_New_Face(lib, path.c_str(), 0, &face));
  // FreeType returns glyph 0 for a code that the font does not map.
  for (unsigned long code : kFontCodes[0]) EXPECT_NE(0u, FT_Get_Char_Index(face, code)) << code;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  std::string out;
  // A second, independent reader checks the same file. fontTools loads tables on demand, so
  // f['glyf'] is there to force that table to be read. The printed 65, 66, 67 are 'A', 'B', 'C'
  // and nothing more. Errors are sent to the same output to appear in the failure message.
  const int rc = qx::test::RunCommand(
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
      "m = f.getBestCmap(); f['glyf']; print(sorted(m))\" " + path + " 2>&1",
      &out);
  EXPECT_EQ(0, rc) << out;
  EXPECT_EQ("[65, 66, 67]\n", out);

  __DKFILEINFO none;
  CXPLFont plain;
  EXPECT_EQ(XPLR_FONT_NOTEMBEDDED, plain.GetEmbeddedFontData(none));
}

TEST_F(ClusterTest, CharCodesAndRenaming) {
  CXPLFont* font = ClusterFont(53, 3);
  unsigned count = 0;
  // Without an array the call only reports how many codes there are.
  ASSERT_EQ(0, font->GetCharCode(nullptr, count));
  EXPECT_EQ(3u, count);
  unsigned long codes[3] = {0, 0, 0};
  // On entry the count is the room in the array, on return the number written. With room for 2 of
  // the 3 codes, the third element must stay 0.
  count = 2;
  ASSERT_EQ(0, font->GetCharCode(codes, count));
  EXPECT_EQ(2u, count);
  EXPECT_EQ('H', codes[0]);
  EXPECT_EQ('I', codes[1]);
  EXPECT_EQ(0u, codes[2]);

  CXPLEFCFont* efc = cluster_->GetFont(3);
  ASSERT_NE(nullptr, efc);
  EXPECT_EQ(4u, efc->GetGlyphIndex('I'));
  EXPECT_TRUE(efc->ReplaceCharCode('H', 'I'));  // 'I' had glyph 4: both now map 'I' to it
  EXPECT_EQ(0u, efc->GetGlyphIndex('H'));
  EXPECT_EQ(4u, efc->GetGlyphIndex('I'));
  // The pairs are changed in place and not merged: entry 0 went from 'H' with glyph 3 to 'I' with
  // glyph 4, and entry 1 was already that. 'H' is gone and now gives 0.
  EXPECT_EQ('I', efc->GetCharCode(0));
  EXPECT_EQ('I', efc->GetCharCode(1));
  EXPECT_FALSE(efc->ReplaceCharCode('Q', 'R'));

  CXPLFont plain;
  unsigned n = 0;
  EXPECT_EQ(XPLR_FONT_NOTCLUSTER, plain.GetCharCode(nullptr, n));
}

// Fonts of one cluster that name one map look it up in the cluster's pairs: a cluster naming
// its one map of 5,000 pairs from 1,000 index records keeps those pairs once, not once per
// font. A font whose codes are renamed gets its own copy; the others keep the cluster's.
TEST_F(ClusterTest, FontsNamingOneMapShareItsPairs) {
  CXSLEmbeddedFontCluster writer;
  const std::vector<unsigned char> block = Subset(kFontCodes[0]);
  std::vector<DK_EFCGLYPHPAIR> pairs(5000);
  for (size_t i = 0; i < pairs.size(); ++i) {
    pairs[i].code = static_cast<uint32_t>(0x4E00 + i);
    // The glyphs repeat 1, 2, 3, so code 0x4E01 has glyph 2, the value checked below. No code is
    // near 0x41, which therefore stays unmapped until the renaming.
    pairs[i].glyph = static_cast<uint32_t>(1 + i % 3);
  }
  DK_EFCFONTDATA data;
  data.data = block.data();
  data.length = static_cast<uint32_t>(block.size());
  DK_EFCCMAP map;
  map.pairs = pairs.data();
  map.count = static_cast<uint32_t>(pairs.size());
  uint32_t b = 0, m = 0, number = 0;
  ASSERT_EQ(0, writer.AddFontData(data, b));
  ASSERT_EQ(0, writer.AddCMap(map, m));
  // Every font names the same block and map, so the file holds each of them once beside 1,000
  // index records.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(0, writer.AddFont(b, m, number));
  CEosDynamicMemoryStream* stream = new CEosDynamicMemoryStream();
  ASSERT_EQ(0, writer.Save(stream));
  std::vector<unsigned char> bytes;
  ASSERT_EQ(0, stream->Open(DK_OPENMODE_READ));
  bytes.resize(static_cast<size_t>(stream->GetLength()));
  long long got = 0;
  stream->GetData(bytes.data(), static_cast<long long>(bytes.size()), got);
  stream->Close();
  stream->Destroy();
  ASSERT_EQ(0, container_->InsertFile(L"/Doc/Res/shared.efc", bytes.data(),
                                      static_cast<long long>(bytes.size()), nullptr, 0, false));
  auto* cluster = new CXPLEmbeddedFontCluster();
  cluster->SetID(51);
  cluster->m_strBaseLoc = L"shared.efc";
  Add(cluster);
  ASSERT_EQ(0, cluster->PostParse(&collection_));
  // Taken after PostParse and right before FontCount, so the growth measured is that of the
  // FontCount call alone.
  const long long before = QX_HEAP_IN_USE();
  ASSERT_EQ(1000, cluster->FontCount());
  // One copy of the map is 5,000 pairs of two 32-bit numbers, 40,000 bytes. A copy for each of
  // 1,000 fonts would take about 40 MB, far over this limit.
  EXPECT_LT(QX_HEAP_IN_USE() - before, 4 * static_cast<long long>(bytes.size()) + 200000);
  CXPLEFCFont* first = cluster->GetFont(1);
  CXPLEFCFont* last = cluster->GetFont(1000);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, last);
  EXPECT_EQ(5000u, last->GetCharCodeCount());
  EXPECT_EQ(2u, last->GetGlyphIndex(0x4E01));
  // No pair had 0x41 before, so the renamed pair keeps its own glyph 2. The last font must still
  // see the old code and not the new one.
  EXPECT_TRUE(first->ReplaceCharCode(0x4E01, 0x41));
  EXPECT_EQ(0u, first->GetGlyphIndex(0x4E01));
  EXPECT_EQ(2u, first->GetGlyphIndex(0x41));
  EXPECT_EQ(2u, last->GetGlyphIndex(0x4E01));
  EXPECT_EQ(0u, last->GetGlyphIndex(0x41));
}

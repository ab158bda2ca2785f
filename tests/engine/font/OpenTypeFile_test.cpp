// Loading fonts into OpenTypeFile: system fonts against FreeType and fontTools, collections,
// each cmap format against fontTools's reading of the fixture, and the kept tables.
#include "engine/font/OpenTypeFile.h"

#include "engine/base/DKResult.h"
#include "tests/engine/font/font_testutil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace font_test;

namespace {

// The object is returned even when loading failed, so a test can look at the state a failure
// leaves. A caller that wants the result code passes rc.
std::unique_ptr<OpenTypeFile> Load(const std::string& path, unsigned face = 0, long* rc = nullptr) {
  auto f = std::make_unique<OpenTypeFile>(0);
  f->SetTTCSubFontID(face);
  long r = f->LoadOpenTypeFile(W(path).c_str());
  if (rc) *rc = r;
  return f;
}

/// expect.txt: label -> (code -> glyph) as fontTools reads the fixtures.
std::map<std::string, std::map<unsigned long, unsigned long>> Expectations() {
  std::map<std::string, std::map<unsigned long, unsigned long>> m;
  std::ifstream in(Fixture("expect.txt"));
  std::string label;
  unsigned long code, glyph;
  while (in >> label >> code >> glyph) m[label][code] = glyph;
  return m;
}

}  // namespace

TEST(OpenTypeFileLoad, SystemFontsFindWhatFreeTypeAndFontToolsFind) {
  struct Case { const char* name; const char* path; unsigned face; int kind; };
  const Case kCases[] = {
      {"DejaVu Sans", kDejaVu, 0, OTF_KIND_TRUETYPE},
      {"WenQuanYi collection font 1", kZenHei, 1, OTF_KIND_COLLECTION},
  };
  const std::vector<unsigned long> codes = {0x41, 0xE9, 0x4E2D};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long rc = -1;
    auto f = Load(c.path, c.face, &rc);
    ASSERT_EQ(DKR_OK, rc);
    EXPECT_EQ(c.kind, f->FontKind());
    std::vector<unsigned long> tools = FontToolsLookup(c.path, c.face, codes);
    ASSERT_EQ(codes.size(), tools.size());
    for (size_t i = 0; i < codes.size(); ++i) {
      SCOPED_TRACE(codes[i]);
      // The result is signed so that -1, a face FreeType cannot open, stays apart from 0, a
      // character without a glyph.
      long ft = FreeTypeLookup(c.path, c.face, codes[i]);
      EXPECT_EQ(ft, long(tools[i]));
      // The first lookup asks the parsed cmap alone; the second goes through the font object,
      // which can fall back on FreeType. For these codes both must agree with fontTools.
      EXPECT_EQ(tools[i], f->Cmap()->GetOneGlyphIndex(codes[i]));
      EXPECT_EQ(tools[i], f->FindGlyphIndex(codes[i]));
    }
  }
}

TEST(OpenTypeFileLoad, CollectionFontsAreChosenByIndex) {
  auto expect = Expectations();
  struct Case { const char* name; std::string path; unsigned face; long rc; uint32_t version; };
  const Case kCases[] = {
      {"WenQuanYi font 0", kZenHei, 0, DKR_OK, 0x00010000},
      {"WenQuanYi font 2", kZenHei, 2, DKR_OK, 0x00010000},
      {"WenQuanYi font 3 (three fonts)", kZenHei, 3, DKR_FAILED, 0},
      {"WenQuanYi font 4000000", kZenHei, 4000000, DKR_FAILED, 0},
      {"fixture font 0", Fixture("collection.ttc"), 0, DKR_OK, 0x00020000},
      {"fixture font 2", Fixture("collection.ttc"), 2, DKR_OK, 0x00020000},
      {"fixture font 3", Fixture("collection.ttc"), 3, DKR_FAILED, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long rc = -1;
    auto f = Load(c.path, c.face, &rc);
    ASSERT_EQ(c.rc, rc);
    // A refused index must leave the object unloaded, and there is nothing further to inspect in
    // it.
    if (rc != DKR_OK) {
      EXPECT_FALSE(f->Loaded());
      continue;
    }
    EXPECT_EQ(OTF_KIND_COLLECTION, f->FontKind());
    EXPECT_EQ(c.version, f->FileHead().sfntVersion);
  }
  // Each fixture font's own directory: its own glyph order through its own cmap.
  for (unsigned face : {0u, 2u}) {
    SCOPED_TRACE(face);
    auto f = Load(Fixture("collection.ttc"), face);
    for (auto [code, glyph] : expect["collection.ttc/" + std::to_string(face)])
      EXPECT_EQ(glyph, f->Cmap()->GetOneGlyphIndex(code)) << code;
  }
  // Font 1 maps characters only on the Unicode platform: no subtable is kept.
  auto f1 = Load(Fixture("collection.ttc"), 1);
  // The Cmap object exists even when it holds no subtable, and a lookup in it gives 0.
  ASSERT_TRUE(f1->Cmap());
  EXPECT_TRUE(f1->Cmap()->heads.empty());
  EXPECT_EQ(0ul, f1->Cmap()->GetOneGlyphIndex('A'));
}

TEST(OpenTypeFileLoad, EachCmapFormatMatchesFontTools) {
  auto expect = Expectations();
  auto f = Load(Fixture("cmaps.ttf"));
  ASSERT_TRUE(f->Loaded());
  CTT_Cmap2* cmap = f->Cmap();
  ASSERT_EQ(5u, cmap->heads.size());  // (0,3) is not kept
  struct Case { const char* name; uint16_t encoding; const char* label; uint16_t format; };
  const Case kCases[] = {
      {"format 4 with glyphIdArray", 1, "cmaps.ttf/31", 4},
      {"format 2 (GBK codes)", 3, "cmaps.ttf/33", 2},
      {"format 12", 10, "cmaps.ttf/310", 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CMapSubtableFomat* sub = nullptr;
    // heads and subtables run in parallel: heads[i] describes subtables[i].
    for (size_t i = 0; i < cmap->heads.size(); ++i)
      if (cmap->heads[i].encodingID == c.encoding) sub = cmap->subtables[i].get();
    ASSERT_TRUE(sub);
    EXPECT_EQ(c.format, sub->format());
    const auto& codes = expect[c.label];
    // An absent label would leave an empty map, and the loop below would then expect 0 for every
    // code.
    ASSERT_FALSE(codes.empty());
    // Covers the BMP and the plane after it, 131,072 codes, so codes the font does not map are
    // checked to give 0 as well.
    for (unsigned long code = 0; code < 0x20000; ++code) {
      auto it = codes.find(code);
      unsigned long want = it == codes.end() ? 0 : it->second;
      if (sub->GetOneGlyphIndex(code, 1) != want) {
        ADD_FAILURE() << "code " << code << " gives " << sub->GetOneGlyphIndex(code, 1) << ", fontTools " << want;
        // One mismatch is enough; without the break a broken format could report thousands of
        // failures.
        break;
      }
    }
  }
  // Formats 10 and 14 (encodings the lookup by character does not ask), by construction.
  struct Direct { const char* name; uint16_t encoding, format; unsigned long code, glyph; };
  // The format 10 table starts at 0x20000 and holds three entries, 11, 0 and 13. The codes around
  // it test the range check: 0x1FFFF is below the start, where an unsigned subtraction would wrap,
  // and 0xFFFFFFFF is far beyond the end.
  const Direct kDirect[] = {
      {"format 10, first", 0, 10, 0x20000, 11}, {"format 10, zero entry", 0, 10, 0x20001, 0},
      {"format 10, last", 0, 10, 0x20002, 13},  {"format 10, past the end", 0, 10, 0x20003, 0},
      {"format 10, before", 0, 10, 0x1FFFF, 0}, {"format 10, far past", 0, 10, 0xFFFFFFFF, 0},
      {"format 14 maps no single code", 5, 14, 0x41, 0},
  };
  for (const Direct& d : kDirect) {
    SCOPED_TRACE(d.name);
    CMapSubtableFomat* sub = nullptr;
    for (size_t i = 0; i < cmap->heads.size(); ++i)
      if (cmap->heads[i].encodingID == d.encoding) sub = cmap->subtables[i].get();
    ASSERT_TRUE(sub);
    EXPECT_EQ(d.format, sub->format());
    EXPECT_EQ(d.glyph, sub->GetOneGlyphIndex(d.code, 1));
  }
  // cmap is what the parsed table answers and withFallback what FindGlyphIndex answers. They
  // differ only where the table gives 0 and FreeType knows better.
  struct Lookup { const char* name; unsigned long code; unsigned long cmap, withFallback; };
  const Lookup kLookups[] = {
      {"format 4 direct", 0x42, 2, 2},
      {"through glyphIdArray", 0x63, 9, 9},
      {"zero entry in glyphIdArray", 0x62, 0, 0},
      {"U+4E2D", 0x4E2D, 5, 5},
      {"0xFFFF (sentinel never searched)", 0xFFFF, 0, 0},
      // Encoding 10 is not read here; FreeType's face finds it.
      {"beyond the BMP", 0x1F601, 0, 16},
  };
  for (const Lookup& l : kLookups) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(l.cmap, cmap->GetOneGlyphIndex(l.code));
    EXPECT_EQ(l.withFallback, f->FindGlyphIndex(l.code));
  }
}

TEST(OpenTypeFileLoad, KeptTables) {
  auto f = Load(Fixture("composite.ttf"));
  ASSERT_TRUE(f->Loaded());
  // Only Windows-platform names are kept; the PostScript name begins with U+4E2D twice.
  const CTT_NAMETABLE& name = f->Name();
  ASSERT_GT(name.count, 0);
  EXPECT_EQ(name.records.size(), name.count);
  bool sawPostScript = false;
  for (size_t i = 0; i < name.records.size(); ++i) {
    // Platform 3 is Windows.
    EXPECT_EQ(3, name.records[i].platformID);
    EXPECT_EQ(name.records[i].length, name.strings[i].size());
    if (name.records[i].nameID == 6) {
      sawPostScript = true;
      // Stops the test before begin() + 4 could run past a shorter string.
      ASSERT_GE(name.strings[i].size(), 4u);
      // Windows names are stored as big-endian UTF-16, so U+4E2D is the byte 4E followed by 2D.
      EXPECT_EQ(std::string("\x4E\x2D\x4E\x2D"), std::string(name.strings[i].begin(), name.strings[i].begin() + 4));
    }
  }
  EXPECT_TRUE(sawPostScript);
  EXPECT_EQ(0x00010000u, f->Maxp().version);
  EXPECT_EQ(9, f->Maxp().numGlyphs());

  auto odd = Load(Fixture("short_odd.ttf"));
  ASSERT_EQ(0, odd->Loca()->format());
  // Both start at 7, so a successful call must be seen to overwrite them and a refused one to
  // leave them.
  unsigned long start = 7, end = 7;
  // This call answers 1 for success and 0 for failure, unlike the DKR codes.
  ASSERT_EQ(1, odd->Loca()->GetOneGlyfDataOffsetThrGlyfIndex(start, end, 1));
  // A short loca stores half of each offset, so glyph data can only begin and end on even bytes.
  EXPECT_EQ(0u, (end - start) % 2);
  EXPECT_GT(end, start);
  start = end = 7;
  // Seven glyphs have the ids 0 to 6, so 7 is the first id out of range.
  EXPECT_EQ(0, odd->Loca()->GetOneGlyfDataOffsetThrGlyfIndex(start, end, 7));  // 7 glyphs
  EXPECT_EQ(7u, start);
  EXPECT_EQ(uint32_t(int32_t(-12.5 * 65536)), odd->Post().italicAngle);

  // Fewer metric pairs than glyphs: the last pair's advance, the glyph's own bearing.
  auto g = Load(Fixture("gsub_cov1.ttf"));
  __TT_LONGHORMETRIC2 m;
  // Glyph 40 is the last one: it takes the advance 900 from the last full pair and has the bearing
  // 120 of its own.
  ASSERT_EQ(0, g->Hmtx()->GetAdvancedWidth(40, m));
  EXPECT_EQ(900, m.advanceWidth);
  EXPECT_EQ(120, m.lsb);
  // A marker value: the refused lookup of glyph 41 must leave the record unchanged.
  m.advanceWidth = 7;
  EXPECT_EQ(OTF_GLYPH_OUTOFRANGE, g->Hmtx()->GetAdvancedWidth(41, m));
  EXPECT_EQ(7, m.advanceWidth);
}

TEST(OpenTypeFileLoad, FailuresAndCffFonts) {
  qx::test::TempDir dir;
  qx::test::WriteFile(dir / "empty.ttf", "");
  qx::test::WriteFile(dir / "text.ttf", "not a font at all, only words");
  struct Case { const char* name; std::string path; long rc; };
  const Case kCases[] = {
      {"missing file", dir / "none.ttf", DKR_FAILED},
      {"empty file", dir / "empty.ttf", DKR_FAILED},
      {"not a font", dir / "text.ttf", DKR_FAILED},
      {"a folder", dir.path(), DKR_FAILED},
      {"CFF outlines", Fixture("cff.otf"), DKR_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long rc = -1;
    auto f = Load(c.path, 0, &rc);
    EXPECT_EQ(c.rc, rc);
  }
  OpenTypeFile f(0);
  EXPECT_EQ(DKR_FAILED, f.LoadOpenTypeFile(nullptr));
  // A CFF font loads and is recognised, but it has no loca, so Loca() is null and callers must
  // test it before use.
  auto cff = Load(Fixture("cff.otf"));
  EXPECT_EQ(OTF_KIND_CFF, cff->FontKind());
  EXPECT_EQ(nullptr, cff->Loca());
}

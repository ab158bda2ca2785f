// The GSUB reader: the "vert" lookups a feature names, both single-substitution formats,
// table versions, and damaged tables (which give no forms at all, never a wild read).
#include "engine/layout/core/CMercOTFeature.h"

#include "tests/engine/layout/core/layout_testutil.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <gtest/gtest.h>

#include <string>
#include <vector>

using layout_test::Font;

namespace {

// Returns the raw GSUB table of a font, or an empty vector when the library, the face or the table
// cannot be opened. Callers assert that it is not empty.
std::vector<uint8_t> GsubOf(const std::string& path) {
  std::vector<uint8_t> out;
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return out;
  FT_Face face;
  if (FT_New_Face(lib, path.c_str(), 0, &face) == 0) {
    FT_ULong len = 0;
    // A first call without a buffer only reports the table's length; the second fills the buffer
    // made to that size.
    if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &len) == 0) {
      out.resize(len);
      FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, out.data(), &len);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

// One expected answer. A glyph without a form is expected back as its own substitute.
struct Probe {
  uint32_t glyph;
  bool found;
  uint32_t substitute;
};

void ExpectProbes(const CMercOTFeature& reader, const std::vector<Probe>& probes) {
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.glyph);
    // Starts as the opposite of the expected value, so a call that never writes it fails.
    bool found = !p.found;
    EXPECT_EQ(p.substitute, reader.Substitute(p.glyph, &found));
    EXPECT_EQ(p.found, found);
  }
}

// Format 1 adds a fixed difference to the glyph, while format 2 takes the substitute from a list
// by the glyph's place in the coverage. Glyphs 3 to 5 lie between 2 and 6 yet belong to the other
// lookup, so only true membership may decide.
TEST(CMercOTFeature, ReadsTheLookupsTheFeatureNames) {
  std::vector<uint8_t> table = GsubOf(Font("vert.ttf"));
  ASSERT_FALSE(table.empty());
  CMercOTFeature reader;
  ASSERT_TRUE(reader.LoadGSUBTable(table.data(), table.size()));
  EXPECT_EQ(0, reader.ParseLookUpTable("kana", "JAN", "vert"));
  // The feature sits under "hani"/"CHN ": script and language never narrow the search.
  EXPECT_EQ((std::vector<uint16_t>{3, 7}), reader.LookupIndices());
  EXPECT_EQ(2u, reader.SubtableCount());
  ExpectProbes(reader, {
                           {2, true, 32},   // format 1: glyph + 30
                           {6, true, 36},
                           {3, true, 23},   // format 2 over a range coverage, not the decoys' 40
                           {4, true, 24},
                           {5, true, 25},
                           {1, false, 1},
                           {7, false, 7},
                       });
}

// In each case the table loads but yields no subtables, and glyphs 2 and 3, which do have "vert"
// forms in vert.ttf, come back unchanged.
TEST(CMercOTFeature, VersionsAndFeaturesWithoutForms) {
  struct Case {
    const char* name;
    std::string font;
    const char* feature;
  };
  const Case kCases[] = {
      {"GSUB 1.1", "vert11.ttf", "vert"},
      {"feature absent", "vert.ttf", "vrt2"},
      {"short feature tag", "vert.ttf", "ve"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> table = GsubOf(Font(c.font));
    ASSERT_FALSE(table.empty());
    CMercOTFeature reader;
    ASSERT_TRUE(reader.LoadGSUBTable(table.data(), table.size()));
    // The return value is left unchecked; the subtable count and the probes decide.
    reader.ParseLookUpTable("kana", "JAN", c.feature);
    EXPECT_EQ(0u, reader.SubtableCount());
    ExpectProbes(reader, {{2, false, 2}, {3, false, 3}});
  }
}

// Each case damages a copy of a good table in one place. Loading still succeeds, and parsing must
// then drop every form, even those of lookups the damage did not touch.
TEST(CMercOTFeature, DamagedTablesGiveNoForms) {
  std::vector<uint8_t> good = GsubOf(Font("vert.ttf"));
  // Keeps the cuts and the header reads below inside the table.
  ASSERT_GT(good.size(), 40u);
  // OpenType stores numbers with the high byte first.
  auto put16 = [](std::vector<uint8_t>& t, size_t at, uint16_t v) {
    t[at] = v >> 8;
    t[at + 1] = v & 0xFF;
  };
  auto get16 = [](const std::vector<uint8_t>& t, size_t at) {
    return static_cast<uint16_t>(t[at] << 8 | t[at + 1]);
  };
  // The version 1.0 header holds the feature list's offset at byte 6 and the lookup list's at byte
  // 8, both counted from the table's start.
  uint16_t lookupList = get16(good, 8), featureList = get16(good, 6);
  struct Case {
    const char* name;
    std::vector<uint8_t> table;
  };
  std::vector<Case> cases;
  // The 10-byte header survives, but the lists it points to are cut off.
  cases.push_back({"cut after the header", {good.begin(), good.begin() + 12}});
  cases.push_back({"cut in the last subtable", {good.begin(), good.end() - 3}});
  {
    auto t = good;
    put16(t, 8, 0xFFF0);
    cases.push_back({"lookup list outside", t});
  }
  {
    auto t = good;
    // The feature list begins with its count, so this claims 65535 records.
    put16(t, featureList, 0xFFFF);
    cases.push_back({"feature count past the end", t});
  }
  {
    auto t = good;
    put16(t, lookupList, 2);  // the feature names lookups 3 and 7
    cases.push_back({"lookup index past the count", t});
  }
  {
    auto t = good;
    // The list is a 2-byte count followed by 2-byte offsets, so the entry for lookup 7 sits at 2 +
    // 14 = 16. Its value counts from the start of the lookup list.
    uint16_t last = get16(t, lookupList + 2 + 2 * 7);
    size_t lookup = lookupList + last;
    // Type, flag and subtable count fill the first 6 bytes of a lookup; the first subtable offset
    // follows, counted from the lookup itself.
    uint16_t sub = get16(t, lookup + 6);
    // In format 2 the count follows the format and the coverage offset. 0x7FFF substitutes would
    // need 65534 bytes.
    put16(t, lookup + sub + 4, 0x7FFF);  // substitute count
    cases.push_back({"substitute count past the end", t});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMercOTFeature reader;
    ASSERT_TRUE(reader.LoadGSUBTable(c.table.data(), c.table.size()));
    reader.ParseLookUpTable("kana", "JAN", "vert");
    EXPECT_EQ(0u, reader.SubtableCount());
    ExpectProbes(reader, {{2, false, 2}, {3, false, 3}});
  }
}

// Both readers get the same bytes and must agree on every glyph from 0 to 40, with or without a
// form.
TEST(CMercOTFeature, PageEngineReaderAgrees) {
  std::vector<uint8_t> table = GsubOf(Font("vert.ttf"));
  COTFeature page;
  CMercOTFeature layout;
  ASSERT_TRUE(page.LoadGSUBTable(table.data(), table.size()));
  ASSERT_TRUE(layout.LoadGSUBTable(table.data(), table.size()));
  page.ParseLookUpTable("kana", "JAN", "vert");
  layout.ParseLookUpTable("kana", "JAN", "vert");
  for (uint32_t g = 0; g < 41; ++g) {
    bool a = false, b = false;
    EXPECT_EQ(layout.Substitute(g, &a), page.Substitute(g, &b));
    EXPECT_EQ(a, b);
  }
  // Unloading must clear the parsed subtables as well as the table.
  page.UnLoadGSUBTable();
  EXPECT_FALSE(page.HasTable());
  EXPECT_EQ(0u, page.SubtableCount());
}

}  // namespace

// The GSUB feature reader over hand-built tables: what a real table lists comes out once, and a
// small table whose offsets all point at one large coverage cannot make it list millions.
#include "engine/font/COTFeature.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

void Put16(std::vector<unsigned char>& t, uint16_t v) {
  t.push_back(static_cast<unsigned char>(v >> 8));
  t.push_back(static_cast<unsigned char>(v & 0xFF));
}

void PutTag(std::vector<unsigned char>& t, const char* tag) { t.insert(t.end(), tag, tag + 4); }

// A GSUB table: script "kana" whose default language system lists feature 0 `featureRefs`
// times; feature 0 ("vert") lists lookup 0 `lookupRefs` times; lookup 0 is a single
// substitution with `subtables` offsets, all to one format-2 sub-table whose coverage is the
// glyph range [first, last].
std::vector<unsigned char> Table(int featureRefs, int lookupRefs, int subtables, uint16_t first,
                                 uint16_t last) {
  std::vector<unsigned char> t;
  const uint16_t scriptList = 10;
  const uint16_t langSys = scriptList + 2 + 6 + 4;  // after the script list and the script table
  const uint16_t featureList = langSys + 6 + 2 * featureRefs;
  const uint16_t feature = 2 + 6;
  const uint16_t lookupList = featureList + feature + 4 + 2 * lookupRefs;
  Put16(t, 1), Put16(t, 0), Put16(t, scriptList), Put16(t, featureList), Put16(t, lookupList);
  Put16(t, 1), PutTag(t, "kana"), Put16(t, 8);                         // script list
  Put16(t, 4), Put16(t, 0);                                            // script: default only
  Put16(t, 0), Put16(t, 0xFFFF), Put16(t, static_cast<uint16_t>(featureRefs));  // language system
  for (int i = 0; i < featureRefs; ++i) Put16(t, 0);
  Put16(t, 1), PutTag(t, "vert"), Put16(t, feature);                   // feature list
  Put16(t, 0), Put16(t, static_cast<uint16_t>(lookupRefs));            // feature
  for (int i = 0; i < lookupRefs; ++i) Put16(t, 0);
  Put16(t, 1), Put16(t, 4);                                            // lookup list
  const uint16_t sub = static_cast<uint16_t>(6 + 2 * subtables);
  Put16(t, 1), Put16(t, 0), Put16(t, static_cast<uint16_t>(subtables));  // lookup
  for (int i = 0; i < subtables; ++i) Put16(t, sub);  // all to the one after the list
  Put16(t, 1), Put16(t, 6), Put16(t, 100);                             // format 1, delta 100
  Put16(t, 2), Put16(t, 1), Put16(t, first), Put16(t, last), Put16(t, 0);  // coverage
  return t;
}

size_t GlyphsListed(const COTFeature& f) {
  size_t n = 0;
  for (const auto& s : f.SubTables()) n += s->coverage.size();
  return n;
}

TEST(COTFeatureTest, ReadsEachLookupOnceAndBoundsTheGlyphsListed) {
  struct Case {
    const char* name;
    int featureRefs, lookupRefs, subtables;
    uint16_t first, last;
    size_t subTables;  // expected
    size_t glyphs;     // expected
  } cases[] = {
      {"one range", 1, 1, 1, 0x3001, 0x3002, 1, 2},
      {"a lookup named twice by the feature", 1, 2, 1, 0x3001, 0x3002, 1, 2},
      {"a feature named twice by the language system", 2, 1, 1, 0x3001, 0x3002, 1, 2},
      {"full ranges repeated past the bound", 2, 2, 40, 0, 0xFFFE, 4, 4 * 0xFFFF},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> t = Table(c.featureRefs, c.lookupRefs, c.subtables, c.first, c.last);
    COTFeature f;
    ASSERT_EQ(f.LoadGSUBTable(t.data(), t.size()), DKR_OK) << c.name;
    ASSERT_EQ(f.ParseLookUpTable("kana", nullptr, "vert"), DKR_OK) << c.name;
    EXPECT_EQ(f.SubTables().size(), c.subTables) << c.name;
    EXPECT_EQ(GlyphsListed(f), c.glyphs) << c.name;
    for (const auto& s : f.SubTables()) {
      ASSERT_EQ(s->coverage.size(), s->substitutes.size()) << c.name;
      EXPECT_EQ(s->substitutes.front(), static_cast<uint16_t>(c.first + 100)) << c.name;
    }
  }
}

}  // namespace

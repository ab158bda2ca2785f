// Vertical forms through GSUB and the FreeType fallback, on fixture fonts.
#include "engine/font/COT_GSUB.h"

#include "engine/base/DKResult.h"
#include "engine/font/COTFontManager.h"
#include "engine/font/OpenTypeFile.h"
#include "tests/engine/font/font_testutil.h"

#include <gtest/gtest.h>

using namespace font_test;

// Each row is checked along two routes: the glyph that AddDownloadUnicodes collects for the
// character, and a direct GSUB lookup from the cmap's glyph. The return code separates two kinds
// of unchanged glyph: DKR_OK when the lookups are usable but do not cover it, OTGSUB_NONE when the
// font offers none that can be used.
TEST(COT_GSUB, VerticalForms) {
  // Character 0x4E00 + i maps to glyph i in every gsub fixture.
  struct Case { const char* name; const char* font; long vertical; unsigned long code, glyph; long rc; };
  // Since 0x4E03 is glyph 3, an expected 3 means no substitution, and 23 or 33 shows which lookup
  // answered. In the format 1 row, glyph 6 plus a delta of 30 gives 36.
  const Case kCases[] = {
      {"format 2, coverage format 1", "gsub_cov1.ttf", 1, 0x4E03, 23, DKR_OK},
      {"format 2, coverage index 1", "gsub_cov1.ttf", 1, 0x4E05, 25, DKR_OK},
      {"format 2, not covered", "gsub_cov1.ttf", 1, 0x4E04, 4, DKR_OK},
      {"vertical forms off", "gsub_cov1.ttf", 0, 0x4E03, 3, DKR_OK},
      {"coverage format 2 covers nothing", "gsub_cov2.ttf", 1, 0x4E03, 3, DKR_OK},
      {"format 1 adds its delta", "gsub_fmt1.ttf", 1, 0x4E06, 36, DKR_OK},
      {"format 1, not covered", "gsub_fmt1.ttf", 1, 0x4E03, 3, DKR_OK},
      {"of two lookups the later wins", "gsub_two.ttf", 1, 0x4E03, 33, DKR_OK},
      {"a format-3 subtable after the covering one", "gsub_fmt3.ttf", 1, 0x4E03, 3, OTGSUB_NONE},
      {"hani with JAN and KOR only", "gsub_jan.ttf", 1, 0x4E03, 3, OTGSUB_NONE},
      {"hani with only a default language system", "gsub_default.ttf", 1, 0x4E03, 23, DKR_OK},
      {"no hani script", "gsub_kana.ttf", 1, 0x4E03, 3, OTGSUB_NONE},
      {"no vert feature", "gsub_vrt2.ttf", 1, 0x4E03, 3, OTGSUB_NONE},
      {"a lookup that is no single substitution", "gsub_liga.ttf", 1, 0x4E03, 3, OTGSUB_NONE},
      {"no GSUB table", "short_odd.ttf", 1, 'A', 1, OTGSUB_NONE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenTypeFile f(c.vertical);
    ASSERT_EQ(DKR_OK, f.LoadOpenTypeFile(W(Fixture(c.font)).c_str()));
    unsigned long code = c.code;
    f.AddDownloadUnicodes(&code, 1);
    ASSERT_EQ(1u, f.WantedGlyphs().size());
    EXPECT_EQ(c.glyph, f.WantedGlyphs()[0]);
    if (c.vertical) {
      // The odd start value shows that the output is written even with OTGSUB_NONE, when it must
      // equal the source glyph.
      unsigned long source = f.Cmap()->GetOneGlyphIndex(c.code), out = 12345;
      EXPECT_EQ(c.rc, f.GSUB().GetOneSubtitutionGlyphIndex(source, out));
      EXPECT_EQ(c.glyph, out);
    }
  }
}

TEST(COTFontManager, FallbackUsesTheRequestedCollectionFont) {
  // Font 1 of the fixture collection maps characters only on the Unicode platform, and each
  // font orders its glyphs differently: only its own face gives these ids.
  std::string ttc = Fixture("collection.ttc");
  for (unsigned face : {1u, 2u}) {
    SCOPED_TRACE(face);
    OpenTypeFile f(0);
    // The font number is set before loading, which is when the face is chosen.
    f.SetTTCSubFontID(face);
    ASSERT_EQ(DKR_OK, f.LoadOpenTypeFile(W(ttc).c_str()));
    EXPECT_TRUE(f.HasFallbackFace());
    const unsigned long codes[] = {'A', 'B', 'C', 'D'};
    f.AddDownloadUnicodes(codes, 4);
    std::vector<unsigned long> expect = FontToolsLookup(ttc, face, {'A', 'B', 'C', 'D'});
    EXPECT_EQ(expect, f.WantedGlyphs());
  }
  qx::test::TempDir dir;
  std::string out = dir / "face1.ttf";
  OpenTypeFile f(0);
  f.SetTTCSubFontID(1);
  ASSERT_EQ(DKR_OK, f.LoadOpenTypeFile(W(ttc).c_str()));
  // Given in reverse order; the written font is then checked against the glyph list the object
  // itself collected, not against a fixed order.
  const unsigned long codes[] = {'D', 'A'};
  f.AddDownloadUnicodes(codes, 2);
  f.SetNewFontFilePath(W(out).c_str());
  ASSERT_EQ(DKR_OK, f.GenerateNewFont());
  std::string verdict = Check(out, ttc, 1, f.WantedGlyphs(), nullptr);
  // rfind with position 0 can match only at the start, so the verdict must begin with "ok";
  // anything else is printed.
  EXPECT_EQ(0u, verdict.rfind("ok", 0)) << verdict;
}

TEST(COTFontManager, ReportsFreeTypeFailuresAndTriesLegacyByteOrders) {
  struct Case { const char* name; std::string path; long face, rc; };
  // Font numbers start at 0, so 3 is one past the end of a collection of three, while 1 loads. The
  // empty path is passed on as a null pointer.
  const Case kCases[] = {
      {"missing file", Fixture("nothing.ttf"), 0, 1},
      {"collection font 3 of 3", Fixture("collection.ttc"), 3, 1},
      {"collection font 1", Fixture("collection.ttc"), 1, 0},
      {"no path", "", 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    COTFontManager m;
    ASSERT_EQ(0, m.InitFreeTypeLib());
    EXPECT_EQ(c.rc, m.LoadFileFont(c.path.empty() ? nullptr : c.path.c_str(), c.face));
    EXPECT_EQ(c.rc == 0, m.HasFace());
    if (c.rc) {
      // Without a face every character maps to glyph 0, so callers can ask after a failed load.
      EXPECT_EQ(0ul, m.CalcGlyphIndex('A', 'A'));
    }
    m.DoneFreeType();
  }
  // The GBK subtable holds 0xD6D0; asked for 0xD0D6 the legacy charmap is tried with the
  // bytes exchanged. A Unicode charmap is never asked with exchanged bytes.
  COTFontManager m;
  ASSERT_EQ(0, m.InitFreeTypeLib());
  ASSERT_EQ(0, m.LoadFileFont(Fixture("cmaps.ttf").c_str(), 0));
  EXPECT_EQ(5ul, m.CalcGlyphIndex(0xD0D6, 0xD0D6));
  EXPECT_EQ(16ul, m.CalcGlyphIndex(0x1F601, 0x1F601));
  m.DoneFreeType();
  COTFontManager dejavu;
  ASSERT_EQ(0, dejavu.InitFreeTypeLib());
  ASSERT_EQ(0, dejavu.LoadFileFont(kDejaVu, 0));
  // 0x2D4E is 0x4E2D with its bytes exchanged. Showing first that the font has this letter gives
  // the next check its meaning: a 0 there can only mean that the exchanged code was not tried.
  EXPECT_NE(0ul, dejavu.CalcGlyphIndex(0x2D4E, 0x2D4E));  // a Tifinagh letter DejaVu has
  EXPECT_EQ(0ul, dejavu.CalcGlyphIndex(0x4E2D, 0x4E2D));  // not that letter for U+4E2D
  dejavu.DoneFreeType();
}

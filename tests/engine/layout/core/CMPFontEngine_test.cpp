// The FreeType layout engine against FreeType's own answers and fontTools's reading of the
// fixture fonts; the decorator's vertical metrics and tall-font flag.
#include "engine/layout/core/CMPFontEngine.h"

#include "engine/layout/core/CMPFontEngineDecorator.h"
#include "tests/engine/layout/core/layout_testutil.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>

using layout_test::Font;
using layout_test::W;

namespace {

// Points become pixels as size * dpi / 72, so 12 pt at 144 dpi is 24. Inches multiply by dpi and
// millimetres divide by 25.4 first, so 25.4 mm at 100 dpi is 100. Pixel sizes ignore dpi.
TEST(CMPFontEngine, SizesByDpiAndOpensAFileOnce) {
  struct Case {
    const char* name;
    MP_MEASURE_TYPE unit;
    int dpi;
    double size;
    double pixels;
  };
  const Case kCases[] = {
      {"12 pt at 72 dpi", MP_MEASURE_POINT, 72, 12, 12},
      {"12 pt at 144 dpi", MP_MEASURE_POINT, 144, 12, 24},
      {"12 pt at dpi 0 (72)", MP_MEASURE_POINT, 0, 12, 12},
      {"20 px", MP_MEASURE_PIXEL, 96, 20, 20},
      {"1 inch at 96 dpi", MP_MEASURE_INCH, 96, 1, 96},
      {"25.4 mm at 100 dpi", MP_MEASURE_MM, 100, 25.4, 100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CMPFontEngine engine(c.unit, c.dpi);
    ASSERT_EQ(1, engine.Init());
    ASSERT_NE(0, engine.LoadFontFile(W(layout_test::kDejaVu).c_str(), c.size, 1, 1));
    EXPECT_NEAR(c.pixels, engine.PixelSize(), 1e-9);
    // Loading the same path again must reuse the face already open, so the count below stays at 1.
    ASSERT_NE(0, engine.LoadFontFile(W(layout_test::kDejaVu).c_str(), c.size, 1, 1));
    EXPECT_EQ(1u, engine.OpenFaceCount());
  }
}

// A refused size returns 0 and leaves the engine at the 20 px it had. The unit is pixels, so each
// number reaches the engine's size check without scaling.
TEST(CMPFontEngine, SizesFreeTypeCannotTakeKeepThePreviousOne) {
  CMPFontEngine engine(MP_MEASURE_PIXEL, 72);
  ASSERT_EQ(1, engine.Init());
  ASSERT_NE(0, engine.LoadFontFile(W(Font("plain.ttf")).c_str(), 20, 1, 1));
  // The first two exceed even a 64-bit integer, 70000 lies above the 65535 accepted below, and NaN
  // compares false with everything, so a plain "too large" test would let it through.
  for (double size : {1.5e22, -1e22, 70000.0, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(0, engine.SetFontSize(size));
    EXPECT_NEAR(20, engine.PixelSize(), 1e-9);
  }
  // The refusals must not leave the engine stuck: a valid size, even one this large, is still
  // taken afterwards.
  EXPECT_EQ(1, engine.SetFontSize(65535));
}

// Each failed load returns 0 and must leave the earlier face and size active, which the metrics of
// plain.ttf then show.
TEST(CMPFontEngine, AMissingFileKeepsThePreviousFont) {
  CMPFontEngine engine(MP_MEASURE_PIXEL, 72);
  ASSERT_EQ(1, engine.Init());
  ASSERT_NE(0, engine.LoadFontFile(W(Font("plain.ttf")).c_str(), 20, 1, 1));
  EXPECT_EQ(0, engine.LoadFontFile(L"/nonexistent/font.ttf", 20, 1, 1));
  EXPECT_EQ(0, engine.LoadFontFile(L"", 20, 1, 1));
  EXPECT_EQ(0, engine.LoadFontFile(nullptr, 20, 1, 1));
  EXPECT_NEAR(16, engine.GetMaxAscent(), 1e-9);  // 800 of 1000 units at 20 px
  // Descent is negative below the baseline: -200 of 1000 units at 20 px. The height is the
  // distance between the two, 16 + 4 = 20.
  EXPECT_NEAR(-4, engine.GetMaxDescent(), 1e-9);
  EXPECT_NEAR(20, engine.GetMaxHeight(), 1e-9);
  // Loading by family name or from a null handle also reports 0; the tests give this engine its
  // fonts by file path.
  EXPECT_EQ(0, engine.LoadFont(L"DejaVu Sans", 20, 1, 1));
  EXPECT_EQ(0, engine.LoadFontHandle(nullptr, 20, 1, 1));
}

// FreeType is opened a second time beside the engine, as an independent reference for widths and
// for one kerning pair.
TEST(CMPFontEngine, AdvancesMatchFreeType) {
  FT_Library lib;
  ASSERT_EQ(0, FT_Init_FreeType(&lib));
  FT_Face face;
  ASSERT_EQ(0, FT_New_Face(lib, layout_test::kDejaVu, 0, &face));
  const wchar_t kText[] = L"Hamburgefonstiv AVW 0123 \u00E9\u00DF";
  for (int points : {12, 17}) {
    SCOPED_TRACE(points);
    CMPFontEngine engine(MP_MEASURE_POINT, 72);
    ASSERT_EQ(1, engine.Init());
    ASSERT_NE(0, engine.LoadFontFile(W(layout_test::kDejaVu).c_str(), points, 1, 1));
    // At 72 dpi one point is one pixel, so the point size can be handed over as pixels. A width of
    // 0 means the same as the height.
    ASSERT_EQ(0, FT_Set_Pixel_Sizes(face, 0, points));
    for (const wchar_t* p = kText; *p; ++p) {
      FT_Fixed advance = 0;
      // Without hinting the advance keeps its fraction instead of being rounded to whole pixels.
      // FreeType returns it as 16.16 fixed point, hence the division by 65536.
      ASSERT_EQ(0, FT_Get_Advance(face, FT_Get_Char_Index(face, *p), FT_LOAD_NO_HINTING, &advance));
      EXPECT_NEAR(advance / 65536.0, engine.GetCharWidth(*p), 1e-3) << static_cast<int>(*p);
    }
    double kx = 0, ky = 0;
    // The pair is compared only when the engine reports kerning and finds A-V; otherwise this step
    // is skipped.
    if (engine.HasKerning() && engine.GetKerning(L'A', L'V', &kx, &ky)) {
      FT_Vector v;
      // Unscaled kerning comes in font units, so it is scaled by hand: -100 units in an em of 1000
      // would be -1.2 at 12 px.
      FT_Get_Kerning(face, FT_Get_Char_Index(face, 'A'), FT_Get_Char_Index(face, 'V'),
                     FT_KERNING_UNSCALED, &v);
      EXPECT_NEAR(v.x * points / static_cast<double>(face->units_per_EM), kx, 1e-9);
    }
  }
  // The face goes before its library, because FT_Done_FreeType also frees the faces still open and
  // a later FT_Done_Face would touch freed memory.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// A script prints three numbers for each character: its code, its plain glyph and its vertical
// glyph. The engine must give the same vertical glyph, and report a form as found exactly when the
// two glyphs differ.
TEST(CMPFontEngine, VerticalFormsAsFontToolsReadsThem) {
  struct Case {
    const char* name;
    std::string font;
    std::vector<unsigned> codes;
  };
  const Case kCases[] = {
      {"fixture, both formats", Font("vert.ttf"), {0x4E01, 0x4E02, 0x4E03, 0x4E04, 0x4E05, 0x4E06, 0x4E07, 0x41}},
      {"fixture, GSUB 1.1", Font("vert11.ttf"), {0x4E02, 0x4E03}},
      {"no GSUB", Font("plain.ttf"), {0x4E02, 0x4E03}},
      {"DejaVu", layout_test::kDejaVu, {0x41, 0x3002}},
      {"AR PL UMing", layout_test::kUMing, {0x3001, 0x3002, 0xFF08, 0xFF09, 0x3010, 0x300C, 0x2014, 0x4E00}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The font path is quoted for the shell, and the character codes follow as decimal numbers.
    std::string cmd = layout_test::FontScript() + " vert " + qx::test::ShellQuote(c.font) + " 0";
    for (unsigned code : c.codes) cmd += " " + std::to_string(code);
    std::string out;
    // The script's error output is merged into the captured text, so a failed run shows its reason
    // in the assertion message.
    ASSERT_EQ(0, layout_test::Run(cmd + " 2>&1", &out)) << out;
    bool version11 = c.font.find("vert11") != std::string::npos;
    CMPFontEngine engine(MP_MEASURE_PIXEL, 72);
    ASSERT_EQ(1, engine.Init());
    ASSERT_NE(0, engine.LoadFontFile(W(c.font).c_str(), 20, 1, 1));
    std::istringstream lines(out);
    unsigned code, glyph, substitute;
    size_t seen = 0;
    // Reading stops at the first text that is not a number, so stray output would end the loop
    // early; the count after the loop catches that.
    while (lines >> code >> glyph >> substitute) {
      SCOPED_TRACE(code);
      ++seen;
      bool found = false;
      unsigned got = engine.GetVerticalGlyphIndex(static_cast<wchar_t>(code), &found);
      if (version11) {  // fontTools reads any version; we read only 1.0
        EXPECT_FALSE(found);
        EXPECT_EQ(glyph, got);
      } else {
        EXPECT_EQ(substitute, got);
        // A character without a vertical form, whose substitute is its own glyph, must come back
        // with found set to false.
        EXPECT_EQ(substitute != glyph, found);
      }
    }
    // Without this check, empty or shortened output would pass with few or no comparisons made.
    EXPECT_EQ(c.codes.size(), seen) << out;
  }
}

// In vert.ttf the advances depend on the glyph number: glyph 3 is 903 units high and 530 wide. At
// 20 px that gives 18.06 and 10.6, so a mix-up of glyphs or axes shows.
TEST(CMPFontEngine, MetricsAndBoxes) {
  CMPFontEngine engine(MP_MEASURE_PIXEL, 72);
  ASSERT_EQ(1, engine.Init());
  ASSERT_NE(0, engine.LoadFontFile(W(Font("vert.ttf")).c_str(), 20, 1, 1));
  EXPECT_TRUE(engine.HasVertical());
  __MP_GLYPHMETRICS m;
  ASSERT_EQ(1, engine.GetGlyphMetrics(3, m));
  EXPECT_NEAR((900 + 3) * 20 / 1000.0, m.dVertAdvance, 1e-9);
  EXPECT_NEAR((500 + 30) * 20 / 1000.0, m.dHoriAdvance, 1e-9);
  __MP_BOX box;
  EXPECT_EQ(1, engine.GetGlyphBBox(box, 0x4E01, false));
  EXPECT_GT(box.dX1, box.dX0);
  // The return value 0 does not mean an untouched box. The box still holds the previous
  // character's values here, so the default numbers below must have been written by this call.
  EXPECT_EQ(0, engine.GetGlyphBBox(box, 0x0E01, false));  // no glyph: the default box
  EXPECT_NEAR(-0.3, box.dY0, 1e-12);
  EXPECT_NEAR(0.95, box.dY1, 1e-12);

  // The same engine now takes a face without vertical data, so nothing of the previous face's
  // vertical state may remain.
  ASSERT_NE(0, engine.LoadFontFile(W(Font("plain.ttf")).c_str(), 20, 1, 1));
  EXPECT_FALSE(engine.HasVertical());
  // It starts as true so that the check below proves the call writes false, and not merely that it
  // left the variable alone.
  bool found = true;
  EXPECT_EQ(2u, engine.GetVerticalGlyphIndex(0x4E02, &found));
  EXPECT_FALSE(found);
}

// A caller's engine with fixed metrics, as the document engine hands one in.
class FixedEngine : public IMPFontEngine {
 public:
  int Init() override { return 1; }
  int Destroy() override { return 1; }
  // An unusual success value, so that a decorator passing it straight through can be told from one
  // that turns it into 1.
  int LoadFont(const wchar_t*, double, MP_FONTSTYLE_TYPE, MP_FONTWEIGHT_TYPE) override { return 7; }
  // The one load that fails, used to check that a failure comes back as 0.
  int LoadFontFile(const wchar_t*, double, MP_FONTSTYLE_TYPE, MP_FONTWEIGHT_TYPE) override { return 0; }
  int LoadFontHandle(const void*, double, MP_FONTSTYLE_TYPE, MP_FONTWEIGHT_TYPE) override { return 1; }
  int SetActiveFont(const wchar_t*) override { return 1; }
  int SetActiveFontHandle(const void*) override { return 1; }
  int SetSupportedCharset(MP_FONTCHARSET_TYPE) override { return 1; }
  int SetFontSize(double) override { return 1; }
  int SetFontStyle(MP_FONTSTYLE_TYPE) override { return 1; }
  int SetFontWeight(MP_FONTWEIGHT_TYPE) override { return 1; }
  double GetCharAscent(wchar_t) override { return 15; }
  double GetCharDescent(wchar_t) override { return 3; }
  double GetMaxAscent() override { return 16; }
  double GetMaxDescent() override { return -4; }
  double GetMaxHeight() override { return 20; }
  // Smaller than the height of 20, so the maximum of the two in a vertical layout is the height.
  double GetMaxWidth() override { return 18; }
  double GetCharWidth(wchar_t) override { return 9; }
  bool HasKerning() override { return true; }
  int GetKerning(wchar_t, wchar_t, double*, double*) override { return 0; }
  bool HasVertical() override { return vertical; }
  // Goes through the glyph version, so asking by character or by glyph gives the same numbers.
  int GetCharMetrics(wchar_t, __MP_GLYPHMETRICS& m) override { return GetGlyphMetrics(0, m); }
  // Ignores the glyph number. The metrics are cleared first, so fields not set here read as zero.
  // The unequal ink sizes 12 and 14 halve to 6 and 7, which shows which of them the decorator
  // used.
  int GetGlyphMetrics(unsigned, __MP_GLYPHMETRICS& m) override {
    m = __MP_GLYPHMETRICS();
    m.dWidth = 12;
    m.dHeight = 14;
    m.dVertAdvance = vertAdvance;
    return 1;
  }
  // Reports no vertical form for any character and names glyph 1 for all of them.
  unsigned GetVerticalGlyphIndex(wchar_t, bool* found) override {
    *found = false;
    return 1;
  }
  int GetGlyphBBox(__MP_BOX&, wchar_t, bool) override { return 0; }
  long GetActiveFontID() override { return 42; }
  bool vertical = false;
  // Zero stands for a face that gives no usable vertical advance.
  double vertAdvance = 0;
  // Optional flag owned by the test. It must outlive the engine, since the destructor writes
  // through it.
  bool* deleted = nullptr;
  ~FixedEngine() override {
    if (deleted) *deleted = true;
  }
};

TEST(CMPFontEngineDecorator, TallFontFlagFollowsHorizontalLoads) {
  FixedEngine fixed;
  CMPFontEngineDecorator d;
  d.SetCustomFontEngine(&fixed);
  struct Step {
    const char* name;
    bool vertical;
    double size;
    bool tall;
  };
  const Step kSteps[] = {
      {"20 / 12 is tall", false, 12, true},
      {"20 / 14 is not", false, 14, false},
      {"a vertical load keeps it (not tall)", true, 12, false},
      {"tall again", false, 12, true},
      {"a vertical load keeps it (tall)", true, 14, true},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    // The direction is set before the load, since the load decides by it whether to work out the
    // flag again.
    d.SetVertical(s.vertical);
    EXPECT_EQ(1, d.LoadFont(L"Any", s.size, 1, 1));  // the inner 7 reads as success
    EXPECT_EQ(s.tall, d.IsTallFont());
  }
  // A failed inner load stays 0.
  EXPECT_EQ(0, d.LoadFontFile(L"x", 12, 1, 1));
}

// In a column the line is centred: half the height of 20 lies on each side, 10 and -10. The engine
// is then changed underneath without a new load, so the decorator must follow its current answers.
TEST(CMPFontEngineDecorator, VerticalColumns) {
  FixedEngine fixed;
  CMPFontEngineDecorator d;
  d.SetCustomFontEngine(&fixed);
  d.SetVertical(true);
  EXPECT_NEAR(10, d.GetMaxAscent(), 1e-12);
  EXPECT_NEAR(-10, d.GetMaxDescent(), 1e-12);
  // The horizontal metrics stay available unchanged while the layout is vertical.
  EXPECT_NEAR(16, d.GetHoriLayoutMaxAscent(), 1e-12);
  EXPECT_NEAR(-4, d.GetHoriLayoutMaxDescent(), 1e-12);
  EXPECT_TRUE(d.HasKerning());  // no vertical metrics: the inner answer
  // Upright without vertical metrics: the line height; turned: the inner advance.
  EXPECT_NEAR(20, d.GetCharWidth(0x4E00), 1e-12);
  // A Latin letter lies on its side, so it moves down the column by its ordinary width.
  EXPECT_NEAR(9, d.GetCharWidth(L'A'), 1e-12);
  EXPECT_NEAR(6, d.GetCharAscent(0x4E00), 1e-12);   // half the ink width
  EXPECT_NEAR(-6, d.GetCharDescent(0x4E00), 1e-12);
  // Turned, the letter's height of 14 lies across the column, so it reaches 7 to each side of the
  // centre.
  EXPECT_NEAR(7, d.GetCharAscent(L'A'), 1e-12);     // half the ink height
  fixed.vertical = true;
  fixed.vertAdvance = 17;
  // Once the face has vertical metrics, kerning is reported off in a column, although the engine
  // itself still says yes.
  EXPECT_FALSE(d.HasKerning());
  EXPECT_NEAR(20, d.GetMaxHeight(), 1e-12);  // max(20, 18)
  EXPECT_NEAR(17, d.GetCharWidth(0x4E00), 1e-12);
  fixed.vertAdvance = 0;  // a zero vertical advance falls back to the height
  EXPECT_NEAR(20, d.GetCharWidth(0x4E00), 1e-12);
  // Back in horizontal layout the engine's own ascent and width come through unchanged.
  d.SetVertical(false);
  EXPECT_NEAR(16, d.GetMaxAscent(), 1e-12);
  EXPECT_NEAR(9, d.GetCharWidth(0x4E00), 1e-12);
}

TEST(CMPFontEngineDecorator, RealFontColumnsAndOwnership) {
  // Handed to the constructor and not deleted by the test, unlike the engine installed with
  // SetCustomFontEngine further down, which stays with its caller.
  auto* engine = new CMPFontEngine(MP_MEASURE_PIXEL, 72);
  CMPFontEngineDecorator d(engine);
  ASSERT_EQ(1, d.Init());
  ASSERT_EQ(1, d.LoadFontFile(W(Font("vert.ttf")).c_str(), 20, 1, 1));
  EXPECT_FALSE(d.IsTallFont());
  d.SetVertical(true);
  EXPECT_NEAR(10, d.GetMaxAscent(), 1e-9);
  EXPECT_NEAR(-10, d.GetMaxDescent(), 1e-9);
  // 0x4E02 is glyph 2, whose vertical form is glyph 32: its vertical advance is 932 units.
  EXPECT_NEAR(932 * 20 / 1000.0, d.GetCharWidth(0x4E02), 1e-9);
  // Back to horizontal before the next loads, because a vertical load would leave the tall-font
  // flag as it was.
  d.SetVertical(false);
  ASSERT_EQ(1, d.LoadFontFile(W(Font("tall.ttf")).c_str(), 20, 1, 1));
  EXPECT_TRUE(d.IsTallFont());
  ASSERT_EQ(1, d.LoadFontFile(W(layout_test::kZenHei).c_str(), 20, 1, 1));
  EXPECT_FALSE(d.IsTallFont());
  d.Destroy();

  // An installed engine stays the caller's.
  bool deleted = false;
  {
    // The engine lives on the stack in the outer block and the decorator in the inner one. The
    // flag must still be false when the decorator is gone, and turn true only when the engine's
    // own scope ends.
    FixedEngine fixed;
    fixed.deleted = &deleted;
    {
      CMPFontEngineDecorator custom;
      custom.SetCustomFontEngine(&fixed);
      EXPECT_TRUE(custom.IsCustom());
      EXPECT_EQ(42, custom.GetActiveFontID());
    }
    EXPECT_FALSE(deleted);
  }
  EXPECT_TRUE(deleted);
}

// PlaceInColumn returns whether the character lies turned. It replaces the glyph and metrics only
// for a wide character that has a vertical form, so the caller's values must survive in the other
// cases.
TEST(CMPFontEngineDecorator, PlacesCharactersInAColumn) {
  // Negative, so it cannot be mistaken for a glyph number.
  constexpr int kUntouched = -7;
  struct Case {
    const char* name;
    const char* font;
    wchar_t ch;
    bool wide;
    bool turned;
    int glyph;  // kUntouched: glyph and metrics stay as they were
  };
  const Case kCases[] = {
      {"wide with a vertical form", "vert.ttf", 0x4E02, true, false, 32},
      {"narrow keeps its glyph", "vert.ttf", 0x4E02, false, false, kUntouched},
      {"face without vertical forms", "plain.ttf", 0x4E02, true, false, kUntouched},
      {"Latin lies turned", "vert.ttf", L'A', false, true, kUntouched},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CMPFontEngineDecorator d(new CMPFontEngine(MP_MEASURE_PIXEL, 72));
    ASSERT_EQ(1, d.Init());
    ASSERT_EQ(1, d.LoadFontFile(W(Font(c.font)).c_str(), 20, 1, 1));
    d.SetVertical(true);
    int glyph = kUntouched;
    __MP_GLYPHMETRICS metrics;
    // A marker no advance in the fixture equals, to show whether the metrics were replaced.
    metrics.dVertAdvance = -1;
    EXPECT_EQ(c.turned, d.PlaceInColumn(c.ch, c.wide, glyph, metrics));
    EXPECT_EQ(c.glyph, glyph);
    // Glyph 32's vertical advance is 932 units.
    EXPECT_NEAR(c.glyph == kUntouched ? -1 : 932 * 20 / 1000.0, metrics.dVertAdvance, 1e-9);
  }
}

// No font is loaded: these answers depend on the character alone.
TEST(CMPFontEngineDecorator, SouthGravityOverride) {
  CMPFontEngineDecorator d;
  EXPECT_TRUE(d.IsSouthGravityChar(0xFF1A));
  d.SetCharSouthGravityOrNot(0xFF1A, false);
  EXPECT_FALSE(d.IsSouthGravityChar(0xFF1A));
  // Asked twice, because a repeated question must not use up the override; only asking about a
  // different character ends it.
  EXPECT_FALSE(d.IsSouthGravityChar(0xFF1A));
  EXPECT_TRUE(d.IsSouthGravityChar(0x4E00));
  EXPECT_TRUE(d.IsSouthGravityChar(0xFF1A));  // another character was asked in between
  EXPECT_TRUE(d.IsWideChar(0x3002));
  EXPECT_FALSE(d.IsWideChar(L'a'));
}

}  // namespace

// The font engine against Debian's fonts and generated ones: default faces by key, face
// selection in a collection, widths against FreeType's own advances, vertical metrics and
// forms, per-document default faces, bitmaps and outlines.
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/font/XPLFontEngineState.h"
#include "tests/engine/model/font/font_engine_testutil.h"
#include "tests/support/ttfchain.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <memory>
#include <vector>

using namespace fontengine_test;

namespace {

/// FreeType's own unscaled advance of a character, and the face's units per em.
struct Advance {
  long advance = -1;
  long unitsPerEm = 0;
};
Advance FreeTypeAdvance(const char* path, int face, unsigned long code) {
  Advance out;
  FT_Library lib = nullptr;
  FT_Face f = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return out;
  if (FT_New_Face(lib, path, face, &f) == 0) {
    FT_Fixed a = 0;
    FT_UInt g = FT_Get_Char_Index(f, code);
    if (g && FT_Get_Advance(f, g, FT_LOAD_NO_SCALE, &a) == 0) out.advance = a;
    out.unitsPerEm = f->units_per_EM;
    FT_Done_Face(f);
  }
  FT_Done_FreeType(lib);
  return out;
}

std::string ReadAll(const std::string& path) { return qx::test::ReadFile(path); }

/// A document font as the resource parser leaves it.
std::unique_ptr<CXPLFont> MakeFont(long id, const wchar_t* name, int weight = 0, int italic = 0) {
  auto font = std::make_unique<CXPLFont>();
  font->SetID(id);
  font->m_strFontName = name;
  font->m_nWeight = weight;
  font->m_nItalic = italic;
  return font;
}

/// A font carrying its own file bytes (as read from the package).
std::unique_ptr<CXPLFont> MakeEmbedded(long id, const wchar_t* name, const std::string& bytes) {
  auto font = MakeFont(id, name);
  font->m_pEmbeddedFont = std::make_unique<__XPL_EMBEDDEDFONTINFO>();
  font->m_pEmbeddedFont->m_strFontFile = L"/Res/font.ttf";
  font->m_pEmbeddedFont->m_pData.reset(new unsigned char[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), font->m_pEmbeddedFont->m_pData.get());
  font->m_pEmbeddedFont->m_nDataSize = static_cast<unsigned>(bytes.size());
  font->m_pEmbeddedFont->m_pFont = font.get();
  return font;
}

class Engine {
 public:
  Engine() { EXPECT_EQ(0, engine.InitFreeType()); }
  // The tests' fonts may go first: the engine never touches a registered font after its
  // last load.
  ~Engine() { engine.DoneFreeType(); }
  __DK_FONT Load(CXPLFont* font, double size) {
    engine.RegisterFont(font);
    __DK_FONT dk;
    font->GetDKFont(dk);
    dk.m_dSize = size;
    EXPECT_EQ(0, engine.LoadFont(dk));
    return dk;
  }
  CXPLFontEngineImpl engine;
};

class CountingPath : public IXPLGlyphPathSink {
 public:
  void MoveTo(double x, double y) override { ++moves, Note(x, y); }
  void Line(double x, double y) override { ++lines, Note(x, y); }
  void QuadraticBezier(const __DK_POS& c, const __DK_POS& e) override {
    ++curves, Note(c.x, c.y), Note(e.x, e.y);
  }
  void Bezier(const __DK_POS& a, const __DK_POS& b, const __DK_POS& e) override {
    ++curves, Note(a.x, a.y), Note(b.x, b.y), Note(e.x, e.y);
  }
  void CloseSubPath() override { ++closes; }
  void Note(double x, double y) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  int moves = 0, lines = 0, curves = 0, closes = 0;
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
};

}  // namespace

TEST_F(FontEngineTest, UnknownFaceIsServedByTheDefaultFaces) {
  Engine e;
  auto font = MakeFont(7, L"No Such Face");
  __DK_FONT dk = e.Load(font.get(), 12);
  EXPECT_TRUE(e.engine.IsMissing(7));

  struct Case {
    const char* name;
    unsigned long code;
    const char* file;
    int face;
  };
  const Case kCases[] = {
      {"Latin letter from the Latin default", 'A', kDejaVu, 0},
      {"accented Latin above 0x7F from the GB default", 0xE9, kZenHei, 0},
      {"Chinese from the GB default", 0x4E2D, kZenHei, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    double width = 0;
    ASSERT_EQ(0, e.engine.GetCharWidth(dk, c.code, width));
    Advance ft = FreeTypeAdvance(c.file, c.face, c.code);
    ASSERT_GT(ft.advance, 0);
    EXPECT_DOUBLE_EQ(ft.advance * 12.0 / ft.unitsPerEm, width);
    CUnicodeString path;
    int index = -1;
    ASSERT_EQ(0, e.engine.GetFontFilePath(dk, path, index));
  }
  // A control character without a glyph reports the glyph error and does not fall back.
  double width = 0;
  EXPECT_EQ(XPLR_FE_WIDTH_GLYPH, e.engine.GetCharWidth(dk, 0x01, width));
}

TEST_F(FontEngineTest, CharWidthMatchesFreeTypeAdvance) {
  Engine e;
  auto font = MakeFont(3, L"Arial");
  __DK_FONT dk = e.Load(font.get(), 12);
  EXPECT_FALSE(e.engine.IsMissing(3));
  const Advance ft = FreeTypeAdvance(kDejaVu, 0, 'A');
  double width = 0;
  ASSERT_EQ(0, e.engine.GetCharWidth(dk, 'A', width));
  EXPECT_DOUBLE_EQ(ft.advance * 12.0 / ft.unitsPerEm, width);

  __DK_MATRIX scale;
  scale.a = 2;
  scale.d = 3;
  __XPL_GLYPHMETRICS m;
  ASSERT_EQ(0, e.engine.GetCharWidth(dk, 'A', scale, false, m));
  EXPECT_NEAR(ft.advance * 24.0 / ft.unitsPerEm, m.horiAdvance, 1e-9);
  // DejaVu has no vertical metrics: a vertical glyph stands on its horizontal advance.
  __XPL_GLYPHMETRICS v;
  ASSERT_EQ(0, e.engine.GetCharWidth(dk, 'A', __DK_MATRIX(), true, v));
  EXPECT_NEAR(ft.advance * 12.0 / ft.unitsPerEm, v.vertAdvance, 1e-9);
  EXPECT_FALSE(e.engine.HasVertical(dk));
}

TEST_F(FontEngineTest, CollectionFaceIsPickedByFamily) {
  Engine e;
  auto mono = MakeFont(4, L"WenQuanYi Zen Hei Mono");
  __DK_FONT dk = e.Load(mono.get(), 10);
  CUnicodeString path;
  int index = -1;
  ASSERT_EQ(0, e.engine.GetFontFilePath(dk, path, index));
  EXPECT_EQ(W(kZenHei), std::wstring(path.GetBuffer()));
  EXPECT_EQ(1, index);

  auto plain = MakeFont(5, L"SimSun");
  __DK_FONT dk2 = e.Load(plain.get(), 10);
  ASSERT_EQ(0, e.engine.GetFontFilePath(dk2, path, index));
  EXPECT_EQ(0, index);
}

TEST_F(FontEngineTest, BoldFamilyFaceProvidesTheBoldStyle) {
  Engine e;
  auto bold = MakeFont(6, L"DejaVu Sans", -1);
  __DK_FONT dk = e.Load(bold.get(), 10);
  EXPECT_EQ(0, dk.m_nStyle);  // the bold file provides it
  CUnicodeString path;
  int index = -1;
  ASSERT_EQ(0, e.engine.GetFontFilePath(dk, path, index));
  EXPECT_EQ(W(kDejaVuBold), std::wstring(path.GetBuffer()));
  __DK_FONT again;
  bold->GetDKFont(again);
  again.m_dSize = 10;
  EXPECT_EQ(DK_FONT_STYLE_BOLD, again.m_nStyle);
  ASSERT_EQ(0, e.engine.LoadFont(again));
  EXPECT_EQ(0, again.m_nStyle);
}

TEST_F(FontEngineTest, SystemFontsShareIdsByNameAndFile) {
  Engine e;
  DK_FONT_STYLE style = 0;
  long a = 0, b = 0, c = 0;
  ASSERT_EQ(0, e.engine.LoadSystemFont(L"Liberation Sans", 0, style, a));
  ASSERT_EQ(0, e.engine.LoadSystemFont(L"liberation sans", 0, style, b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(CXPLFontEngineImpl::kFirstSystemId, a);
  ASSERT_EQ(0, e.engine.LoadSystemFont(L"Nothing Like It", 0, style, c));
  EXPECT_NE(a, c);
  EXPECT_TRUE(e.engine.IsMissing(c));
}

TEST_F(FontEngineTest, DefaultFacesBelongToEachEngine) {
  Engine one, two;
  auto f1 = MakeFont(9, L"No Such Face");
  auto f2 = MakeFont(9, L"No Such Face");
  __DK_FONT d1 = one.Load(f1.get(), 20);
  __DK_FONT d2 = two.Load(f2.get(), 20);
  one.engine.SetDefaultFont(L"Liberation Sans", DK_CHARSET_ANSI);
  one.engine.SetDefaultFont(L"Liberation Sans", 2);  // not a default charset: ignored
  EXPECT_EQ(std::wstring(L"Liberation Sans"), one.engine.DefaultFaceName(0));
  EXPECT_EQ(std::wstring(L"Arial"), two.engine.DefaultFaceName(0));
  EXPECT_EQ(std::wstring(L"Arial"), CXPLFontEngineImpl::GetDefaultFontFaceName(0));

  double w1 = 0, w2 = 0;
  ASSERT_EQ(0, one.engine.GetCharWidth(d1, 'W', w1));
  ASSERT_EQ(0, two.engine.GetCharWidth(d2, 'W', w2));
  const Advance lib = FreeTypeAdvance(kLiberation, 0, 'W');
  const Advance dej = FreeTypeAdvance(kDejaVu, 0, 'W');
  EXPECT_DOUBLE_EQ(lib.advance * 20.0 / lib.unitsPerEm, w1);
  EXPECT_DOUBLE_EQ(dej.advance * 20.0 / dej.unitsPerEm, w2);
}

TEST_F(FontEngineTest, GeneratedFontGivesVerticalMetricsAndForms) {
  const Generated& g = Fonts();
  const std::string bytes = ReadAll(g.folder + "/qxvert.ttf");
  ASSERT_FALSE(bytes.empty());
  Engine e;
  auto font = MakeEmbedded(11, L"Qx Vert", bytes);
  __DK_FONT dk = e.Load(font.get(), 12);
  ASSERT_FALSE(e.engine.IsMissing(11));
  EXPECT_TRUE(e.engine.HasVertical(dk));

  struct Case {
    const char* name;
    unsigned long code;
    const char* glyph;
    const char* vertGlyph;
    bool substituted;
  };
  const Case kCases[] = {
      {"letter without a vertical form", 'A', "A", "A", false},
      {"comma with its vertical form", 0x3001, "uni3001", "uni3001.vert", true},
      {"ideograph without one", 0x4E00, "uni4E00", "uni4E00", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool substituted = !c.substituted;
    EXPECT_EQ(g.values.at(std::string("glyph ") + c.vertGlyph),
              static_cast<long>(e.engine.GetVerticalGlyphIndex(dk, c.code, substituted)));
    EXPECT_EQ(c.substituted, substituted);
    __XPL_GLYPHMETRICS h, v;
    ASSERT_EQ(0, e.engine.GetCharWidth(dk, c.code, __DK_MATRIX(), false, h));
    ASSERT_EQ(0, e.engine.GetCharWidth(dk, c.code, __DK_MATRIX(), true, v));
    EXPECT_DOUBLE_EQ(g.values.at(std::string("hadv ") + c.glyph) * 12.0 / 1000, h.horiAdvance);
    EXPECT_DOUBLE_EQ(g.values.at(std::string("vadv ") + c.vertGlyph) * 12.0 / 1000, v.vertAdvance);
  }
  // A character the font lacks comes from a default face, vertical or not.
  __XPL_GLYPHMETRICS m;
  EXPECT_EQ(0, e.engine.GetCharWidth(dk, 0x4E2D, __DK_MATRIX(), true, m));
}

TEST_F(FontEngineTest, BitmapsAndOutlines) {
  Engine e;
  auto plain = MakeFont(20, L"Arial");
  auto bold = MakeFont(21, L"Arial", 700);
  auto slanted = MakeFont(22, L"Arial", 0, 20);
  __DK_FONT dp = e.Load(plain.get(), 40);
  __DK_FONT db = e.Load(bold.get(), 40);
  __DK_FONT ds = e.Load(slanted.get(), 40);
  EXPECT_EQ(DK_FONT_STYLE_EXPLICIT, db.m_nStyle);

  struct Shape {
    int width = 0, height = 0;
    long ink = 0;
  };
  auto draw = [&](const __DK_FONT& f, const __DK_MATRIX& matrix, Shape& out) {
    __DK_BITMAPGRAY8 b;
    int left = 0, top = 0;
    long rc = e.engine.GetCharBitmap(f, 'H', matrix, true, false, 0, b, left, top);
    if (rc == 0) {
      out.width = b.width;
      out.height = b.height;
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) out.ink += b.buffer[y * b.pitch + x];
    }
    e.engine.ReleaseBitmap(b);
    return rc;
  };
  __DK_MATRIX upright;
  __DK_MATRIX turned;
  const double a = 30 * M_PI / 180;
  turned.a = static_cast<float>(std::cos(a));
  turned.b = static_cast<float>(std::sin(a));
  turned.c = static_cast<float>(-std::sin(a));
  turned.d = static_cast<float>(std::cos(a));
  __DK_MATRIX mirrored;
  mirrored.a = -1;
  Shape p, b, s, t, mir;
  ASSERT_EQ(0, draw(dp, upright, p));
  ASSERT_EQ(0, draw(db, upright, b));
  ASSERT_EQ(0, draw(ds, upright, s));
  ASSERT_EQ(0, draw(dp, turned, t));
  ASSERT_EQ(0, draw(dp, mirrored, mir));
  EXPECT_GT(p.ink, 0);
  EXPECT_GT(b.ink, p.ink * 11 / 10);   // emboldened strokes carry more ink
  EXPECT_GT(s.width, p.width);         // the shear widens the box
  EXPECT_GT(t.width, p.width);         // a turned H is wider than an upright one
  EXPECT_NEAR(static_cast<double>(mir.ink), static_cast<double>(p.ink), p.ink * 0.05);

  // A glyph past the bitmap limit is refused; its outline still comes.
  __DK_FONT huge = dp;
  huge.m_dSize = CXPLFontEngineImpl::kMaxBitmapPixels + 100;
  __DK_BITMAPGRAY8 bm;
  int left = 0, top = 0;
  EXPECT_EQ(XPLR_FE_BITMAP_TOOLARGE,
            e.engine.GetCharBitmap(huge, 'H', upright, true, false, 0, bm, left, top));
  e.engine.ReleaseBitmap(bm);
  CountingPath path;
  ASSERT_EQ(0, e.engine.GetCharStrokePath(huge, 'H', &path, upright, true, false));
  EXPECT_EQ(1, path.moves);
  EXPECT_EQ(1, path.closes);
  EXPECT_GT(path.maxX - path.minX, huge.m_dSize * 0.4);
  EXPECT_LT(path.maxY, 1);  // the y axis points down: the letter stands above the baseline
}

TEST_F(FontEngineTest, FontWideValuesOfAMissingFontComeFromBothDefaults) {
  Engine e;
  auto font = MakeFont(30, L"No Such Face");
  __DK_FONT dk = e.Load(font.get(), 100);
  e.engine.SetSupportedCharset(XPL_FONTCHARSET_LATIN | XPL_FONTCHARSET_GB);
  double descent = 0, ascent = 0;
  ASSERT_EQ(0, e.engine.GetMaxDescent(dk, descent));
  ASSERT_EQ(0, e.engine.GetMaxAscent(dk, ascent));
  FT_Library lib = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&lib));
  FT_Face latin = nullptr, gb = nullptr;
  ASSERT_EQ(0, FT_New_Face(lib, kDejaVu, 0, &latin));
  ASSERT_EQ(0, FT_New_Face(lib, kZenHei, 0, &gb));
  const double dl = latin->descender * 100.0 / latin->units_per_EM;
  const double dg = gb->descender * 100.0 / gb->units_per_EM;
  const double al = latin->ascender * 100.0 / latin->units_per_EM;
  const double ag = gb->ascender * 100.0 / gb->units_per_EM;
  FT_Done_Face(latin);
  FT_Done_Face(gb);
  FT_Done_FreeType(lib);
  EXPECT_DOUBLE_EQ(std::min(dl, dg), descent);
  EXPECT_DOUBLE_EQ(std::max(al, ag), ascent);

  __DK_BOX box;
  EXPECT_FALSE(e.engine.GetGlyphBBox(box, 0x10FFFD, false));  // in neither face
  EXPECT_DOUBLE_EQ(-0.3, box.y0);
  EXPECT_DOUBLE_EQ(0.95, box.y1);
}

TEST_F(FontEngineTest, RegistrationKeepsTheFirstFontOfAnId) {
  Engine e;
  auto first = MakeFont(40, L"Arial");
  auto second = MakeFont(40, L"Liberation Sans");
  e.engine.RegisterFont(first.get());
  e.engine.RegisterFont(second.get());
  e.engine.UnRegisterFont(second.get());  // not the registered one: nothing happens
  __DK_FONT dk;
  first->GetDKFont(dk);
  dk.m_dSize = 10;
  ASSERT_EQ(0, e.engine.LoadFont(dk));
  EXPECT_FALSE(e.engine.IsMissing(40));
  e.engine.UnRegisterFont(first.get());
}

TEST_F(FontEngineTest, QVFacesLookUpThroughTheCodeTable) {
  // The table puts the GB form of "A" (A3C1) under QV code D2BB, which GBK reads as U+4E00:
  // a QV face then draws "A" with the font's ideograph.
  const std::string folder = res_.path() + "/Resource/CodeConvert";
  ASSERT_EQ(0, qx::test::RunCommand("mkdir -p '" + folder + "'", nullptr));
  ASSERT_TRUE(qx::test::WriteFile(folder + "/QVtoGBK.dat", "D2BB\tA3C1\t\r\n"));
  const std::string bytes = qx::test::ReadFile(Fonts().folder + "/qxvert.ttf");
  Engine e;
  e.engine.InitCodeConverter(W(res_.path()).c_str());
  auto font = MakeEmbedded(60, L"qv-st", bytes);
  e.Load(font.get(), 10);
  ASSERT_FALSE(e.engine.IsMissing(60));
  ASSERT_TRUE(e.engine.SetCurrentFont(60));
  EXPECT_EQ(static_cast<unsigned long>(Fonts().values.at("glyph uni4E00")),
            e.engine.GetCharIndex('A', false, nullptr));
  // The same font under a plain name maps "A" to its own glyph.
  auto plain = MakeEmbedded(61, L"Qx Vert", bytes);
  e.Load(plain.get(), 10);
  ASSERT_TRUE(e.engine.SetCurrentFont(61));
  EXPECT_EQ(static_cast<unsigned long>(Fonts().values.at("glyph A")),
            e.engine.GetCharIndex('A', false, nullptr));
}

TEST_F(FontEngineTest, ABookFontWhoseCompositesNestTooDeeplyIsNotUsed) {
  // FreeType loads a composite's components recursively, checking each level against those
  // above it: a chain of 5,000 took seconds a glyph, 20,000 ran out of the stack.
  struct Case {
    const char* name;
    unsigned levels;
    bool shared;
    bool used;
  };
  const Case kCases[] = {
      {"a few levels, as real fonts nest", 4, false, true},
      {"as deep as the bound allows", kMaxCompositeDepth + 1, false, true},
      {"one level past it", kMaxCompositeDepth + 2, false, false},
      {"twenty thousand levels", 20000, false, false},
      {"shared parts that load two thousand squares", 12, true, false},
      {"shared parts within the loads allowed", 9, true, true},
  };
  long id = 100;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Engine e;
    auto font = MakeEmbedded(++id, L"Chain", qx::test::ChainedCompositeFont(c.levels, c.shared));
    __DK_FONT dk = e.Load(font.get(), 12);
    EXPECT_EQ(!c.used, e.engine.IsMissing(id));
    // Measured either way: by the book's face, or by a default one.
    double width = 0;
    EXPECT_EQ(0, e.engine.GetCharWidth(dk, 'A', width));
    EXPECT_GT(width, 0);
    CountingPath path;
    EXPECT_EQ(0, e.engine.GetCharStrokePath(dk, 'A', &path, __DK_MATRIX(), true, false));
    if (c.used) EXPECT_EQ(1 << (c.shared ? c.levels - 1 : 0), path.closes) << "every square drawn";
  }
}

namespace {
int g_supplied = 0;
bool CountSupply(const wchar_t*) {
  ++g_supplied;
  return false;
}
}  // namespace

// Every book's open names its defaults; its first page measures with the Latin one only. The
// defaults' files open when a glyph or a metric first needs them, and the Latin default's one
// face is not looked up in the catalogue (a name the catalogue lacks would list every face of
// the system). A default whose file no longer opens leaves the one it replaced.
TEST_F(FontEngineTest, DefaultFacesOpenWhenFirstUsed) {
  struct Unsupply {
    ~Unsupply() { IFontManager::SetFaceSupplier(nullptr); }
  } unsupply;
  const std::string serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
  const std::string copy = work_.path() + "/kit-serif.ttf";
  ASSERT_TRUE(qx::test::WriteFile(copy, ReadAll(serif)));
  ASSERT_EQ(0, XEK_RegisterFontFaceName(L"Kit Serif", W(serif).c_str()));
  ASSERT_EQ(0, XEK_RegisterFontFaceName(L"Kit Copy", W(copy).c_str()));
  ASSERT_EQ(0, XEK_RegisterFontFaceName(L"Kit Ming", W(kZenHei).c_str()));
  IFontManager::SetFaceSupplier(CountSupply);

  Engine e;
  auto font = MakeFont(11, L"No Such Face");
  __DK_FONT dk = e.Load(font.get(), 20);
  g_supplied = 0;
  e.engine.SetDefaultFont(L"Kit Serif", DK_CHARSET_ANSI);
  e.engine.SetDefaultFont(L"Kit Ming", DK_CHARSET_BIG5);
  double width = 0;
  ASSERT_EQ(0, e.engine.GetCharWidth(dk, 'W', width));
  const Advance lib = FreeTypeAdvance(serif.c_str(), 0, 'W');
  EXPECT_DOUBLE_EQ(lib.advance * 20.0 / lib.unitsPerEm, width);
  EXPECT_EQ(0, g_supplied) << "the system's faces were listed for the defaults";

  // The Big5 default opens when a font of its id is first used.
  __DK_FONT big5 = dk;
  big5.m_nID = CXPLFontEngineImpl::kDefaultBig5Id;
  CUnicodeString path;
  int index = -1;
  ASSERT_EQ(0, e.engine.GetFontFilePath(big5, path, index));
  EXPECT_EQ(W(kZenHei), std::wstring(path.GetBuffer()));
  EXPECT_EQ(std::wstring(L"Kit Ming"), e.engine.DefaultFaceName(2));

  // A default whose file went bad before its first use: the one before it stands.
  e.engine.SetDefaultFont(L"Kit Copy", DK_CHARSET_ANSI);
  ASSERT_TRUE(qx::test::WriteFile(copy, "not a font"));
  ASSERT_EQ(0, e.engine.GetCharWidth(dk, 'W', width));
  EXPECT_DOUBLE_EQ(lib.advance * 20.0 / lib.unitsPerEm, width);
  EXPECT_EQ(std::wstring(L"Kit Serif"), e.engine.DefaultFaceName(0));
}

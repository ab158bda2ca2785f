// Font units: the descriptor's style rules, the post-parse checks with their log entries,
// and the 24-bit character bitmap.
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/model/font/font_engine_testutil.h"

#include <memory>

using namespace fontengine_test;

TEST(CXPLFont, DescriptorStyles) {
  struct Case {
    const char* name;
    int italic, weight;
    int style, slant, outWeight;
  };
  // Italic -1 means a slant of 12, and angles are reduced by full turns, so 370 becomes 10. Weight
  // -1 is 700 and -2 is 900; a positive weight drops to the hundred below and is held between 100
  // and 900, so 650 gives 600 and 50 gives 100. A numeric slant or weight sets the explicit style
  // in place of the named flags.
  const Case kCases[] = {
      {"upright normal", 0, 0, 0, 0, 400},
      {"italic at the default slant", -1, 0, DK_FONT_STYLE_ITALIC, 12, 400},
      {"slant angle wraps", 370, 0, DK_FONT_STYLE_EXPLICIT, 10, 400},
      {"other negative italic is upright", -5, 0, 0, 0, 400},
      {"bold", 0, -1, DK_FONT_STYLE_BOLD, 0, 700},
      {"heavy", 0, -2, DK_FONT_STYLE_HEAVY, 0, 900},
      {"numeric weight rounds down", 0, 650, DK_FONT_STYLE_EXPLICIT, 0, 600},
      {"weight above 900", 0, 1200, DK_FONT_STYLE_EXPLICIT, 0, 900},
      {"weight below 100", 0, 50, DK_FONT_STYLE_EXPLICIT, 0, 100},
      {"italic with numeric weight drops the italic flag", -1, 650, DK_FONT_STYLE_EXPLICIT, 12, 600},
      {"italic and bold", -1, -1, DK_FONT_STYLE_ITALIC | DK_FONT_STYLE_BOLD, 12, 700},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The font has neither a parser context nor a collection: the descriptor comes from its own
    // members.
    CXPLFont font;
    font.SetID(3);
    font.m_strFontName = L"Face";
    font.m_nItalic = c.italic;
    font.m_nWeight = c.weight;
    __DK_FONT dk;
    // Set beforehand to show that GetDKFont does not overwrite the caller's size.
    dk.m_dSize = 9;
    font.GetDKFont(dk);
    EXPECT_EQ(c.style, dk.m_nStyle);
    EXPECT_EQ(c.slant, dk.m_nSlant);
    EXPECT_EQ(c.outWeight, dk.m_nWeight);
    EXPECT_EQ(9, dk.m_dSize);
    EXPECT_EQ(3, dk.m_nID);
    EXPECT_FALSE(dk.m_bEmbedded);
  }
}

namespace {

/// A resource part with one font collection, read through a context that logs.
struct Part {
  Part() : context(L"/nonexistent/") {
    // Switched on before any unit is added, so that entries from the first PostParse are kept.
    context.Logger().SetEnabled(true);
    // Relative file names in the units resolve against the folder of this location, /Doc/Res/.
    resource.m_strLocation = L"/Doc/Res/res.xml";
    collection.SetResource(&resource);
  }
  // Puts a unit made with new into the collection and runs its checks, returning their code. The
  // context is set first because the checks log through it. A unit that is not a font is taken to
  // be a cluster without a test, so pass no other type.
  long Add(CXPLBaseUnit* unit) {
    unit->SetParserContext(&context);
    collection.m_pUnits.emplace_back(unit);
    if (auto* font = dynamic_cast<CXPLFont*>(unit)) return font->PostParse(&collection);
    return static_cast<CXPLEmbeddedFontCluster*>(unit)->PostParse(&collection);
  }
  std::vector<long> Logged() {
    std::vector<long> codes;
    for (unsigned i = 0; i < context.Logger().GetLogCount(); ++i) {
      __XEK_VERIFYRESULT r;
      context.Logger().GetLog(i, r);
      codes.push_back(r.code);
      // Each record filled by GetLog is released once its code has been copied out.
      CXPLParserLogger::FreeResult(r);
    }
    return codes;
  }
  // Declared first and therefore destroyed last: the units in the collection point at the context,
  // and the collection points at the resource.
  CXPLParserContext context;
  CXPLSingleResource resource;
  CXPLBaseUnitCollection collection;
};

}  // namespace

TEST(CXPLFont, PostParseChecks) {
  struct Case {
    const char* name;
    const wchar_t* fontName;
    int embedded;  // 0 none, 1 file, 2 cluster 77, 3 cluster 99 (absent), 4 neither
    long expect;
  };
  const Case kCases[] = {
      {"plain font", L"Face", 0, 0},
      {"no FontName", L"", 0, XPL_LOG_FONTNAME},
      {"embedded file", L"Face", 1, 0},
      {"cluster present", L"Face", 2, 0},
      {"cluster absent", L"Face", 3, XPL_LOG_FONTCLUSTER},
      {"neither file nor cluster", L"Face", 4, XPL_LOG_FONTCLUSTER},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new part for every case keeps the log empty at the start, which the exact comparison of
    // logged codes relies on.
    Part part;
    auto* cluster = new CXPLEmbeddedFontCluster();
    cluster->SetID(77);
    cluster->m_strBaseLoc = L"fonts.efc";
    // The cluster goes in before the font, whose PostParse looks it up by ID in the same
    // collection.
    ASSERT_EQ(0, part.Add(cluster));
    EXPECT_EQ(std::wstring(L"/Doc/Res/fonts.efc"), std::wstring(cluster->m_strBaseLoc.GetBuffer()));
    auto* font = new CXPLFont();
    font->SetID(5);
    font->m_strFontName = c.fontName;
    // Case 4 creates the embedded info and sets nothing in it, which differs from having no
    // embedded font at all: the first is an error, the second is fine.
    if (c.embedded) {
      font->m_pEmbeddedFont = std::make_unique<__XPL_EMBEDDEDFONTINFO>();
      if (c.embedded == 1) font->m_pEmbeddedFont->m_strFontFile = L"f.ttf";
      if (c.embedded == 2) font->m_pEmbeddedFont->m_fileEx.m_nBaseRef = 77;
      if (c.embedded == 3) font->m_pEmbeddedFont->m_fileEx.m_nBaseRef = 99;
    }
    EXPECT_EQ(c.expect, part.Add(font));
    if (c.expect != 0) {
      // Exactly one entry, with the same code that PostParse returned.
      EXPECT_EQ(std::vector<long>{c.expect}, part.Logged());
    } else if (c.embedded == 1) {
      EXPECT_EQ(std::wstring(L"/Doc/Res/f.ttf"),
                std::wstring(font->m_pEmbeddedFont->m_strFontFile.GetBuffer()));
      std::vector<CUnicodeString> locs;
      font->GetReferendedLocs(locs);
      ASSERT_EQ(1u, locs.size());
    } else if (c.embedded == 2) {
      EXPECT_TRUE(font->IsEmbeddedFontCluster());
      // The base reference 77 is resolved to the very unit in the collection, not to an equal one.
      EXPECT_EQ(cluster, font->m_pEmbeddedFont->m_pCluster);
    }
  }
}

TEST_F(FontEngineTest, CharBitmapIsBottomUpAndPadded) {
  CXPLParserContext context(W(res_.path()).c_str());
  // Has to succeed before Of is asked for the engine below.
  ASSERT_EQ(0, context.InitFontEngine());
  CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(&context);
  ASSERT_NE(nullptr, engine);
  {
    // The inner block destroys the font before UnInitFontEngine runs, while the engine it was
    // registered with still exists.
    CXPLFont font;
    font.SetParserContext(&context);
    font.SetID(8);
    font.m_strFontName = L"Arial";
    engine->RegisterFont(&font);

    __DK_RGBCOLOR red;
    red.red = 255;
    unsigned char* info = nullptr;
    unsigned char* bits = nullptr;
    // A space leaves no ink, which has its own return code, and no header is handed out.
    EXPECT_EQ(XPLR_FONT_EMPTYBITMAP, font.GetCharBitmap(20, red, L' ', true, info, bits));
    EXPECT_EQ(nullptr, info);
    EXPECT_EQ(DKR_INVALIDARG, font.GetCharBitmap(0, red, L'L', true, info, bits));
    ASSERT_EQ(0, font.GetCharBitmap(20, red, L'L', true, info, bits));
    ASSERT_NE(nullptr, info);
    // Assembles a little-endian 32-bit value from bytes, as the header fields are stored, with no
    // need for aligned access.
    auto u32 = [&](int at) {
      return info[at] | info[at + 1] << 8 | info[at + 2] << 16 | info[at + 3] << 24;
    };
    const int width = u32(4), height = u32(8);
    // The offsets are those of a Windows BITMAPINFOHEADER: its size at 0, width at 4, height at 8,
    // planes at 12 and bits per pixel at 14. A positive height there means the bottom row comes
    // first.
    EXPECT_EQ(40, u32(0));
    EXPECT_EQ(1, info[12]);
    EXPECT_EQ(24, info[14]);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const int row = (3 * width + 3) / 4 * 4;

    // The same glyph straight from the engine, top row first.
    __DK_FONT dk;
    font.GetDKFont(dk);
    dk.m_dSize = 20;
    __DK_BITMAPGRAY8 gray;
    int left = 0, top = 0;
    ASSERT_EQ(0, engine->LoadFont(dk));
    ASSERT_EQ(0, engine->GetCharBitmap(dk, L'L', __DK_MATRIX(), true, false, 0, gray, left, top));
    ASSERT_EQ(width, gray.width);
    ASSERT_EQ(height, gray.height);
    for (int y = 0; y < height; ++y) {
      // Flips the row: y = 0 in the bitmap is compared with row height - 1 of the engine's image.
      // Its rows are stepped by pitch, which need not equal the width.
      const unsigned char* src = gray.buffer + (height - 1 - y) * gray.pitch;
      for (int x = 0; x < width; ++x) {
        const unsigned char* px = bits + y * row + 3 * x;
        EXPECT_EQ(255, px[2]) << x << "," << y;                  // red: text and white alike
        // Pixels are stored blue, green, red. Red text on white leaves red at 255, while blue
        // drops with coverage: 0 gives 255, 100 gives 155 and 255 gives 0.
        EXPECT_EQ(255 * (255 - src[x]) / 255, px[0]) << x << "," << y;  // blue fades with ink
      }
    }
    // The L's foot is its bottom row: the first row written carries the most ink.
    long first = 0, last = 0;
    // Ink is measured in the blue channel, as 255 minus its value, because red is the same in text
    // and background.
    for (int x = 0; x < width; ++x) {
      first += 255 - bits[3 * x];
      last += 255 - bits[(height - 1) * row + 3 * x];
    }
    EXPECT_GT(first, last);
    // Each buffer goes back to its maker: the gray image to the engine, the header and pixels to
    // the font.
    engine->ReleaseBitmap(gray);
    font.FreeCharBitmap(info, bits);
  }
  context.UnInitFontEngine();
}

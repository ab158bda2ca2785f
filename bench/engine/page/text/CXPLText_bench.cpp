// A page of 3,000 Latin (DejaVu Sans) and CJK (WenQuanYi Zen Hei) glyphs drawn at 150 dpi by
// text units on the engine's device, against cairo_show_glyphs drawing the same glyphs at the
// same positions through cairo-ft faces of the same files and size. Both pictures must carry
// about the same ink.
#include "bench/support/ratio.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/CCPKSkiaOutputSystem.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/parse/CXPLParserTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1240, kHeight = 1754;  // A4 at 150 dpi
constexpr double kDpi = 150;
// Must stay equal to the Size='10' written by Xml(), or the two sides would draw at different
// sizes.
constexpr double kPoints = 10;
constexpr int kLines = 60, kPerLine = 50;  // 3,000 glyphs
const char* const kLatinFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kCJKFile = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// The loaded page and what it needs to be drawn. Members are destroyed in reverse order, so the
// resource goes before the context it points to. The entries of texts are borrowed from the
// resource's collections and must not be deleted.
struct Page {
  CXPLParserContext context{L"/nonexistent"};
  CXPLSingleResource resource;
  std::vector<CXPLText*> texts;
  __DK_MATRIX matrix;
  bool ok = false;
};

// Builds a resource document with 60 text units of 50 characters, Latin on even lines and CJK on
// odd ones, so each script gets 1500 glyphs. Font IDs 2 and 3 matter beyond this function:
// Positions tells the scripts apart by testing for 2.
std::string Xml() {
  std::string xml = "<Res BaseLoc='Res'><Fonts><Font ID='2' FontName='DejaVu Sans'/>"
                    "<Font ID='3' FontName='WenQuanYi Zen Hei'/></Fonts><Texts>";
  const char* latin = "The quick brown fox jumps over the lazy dog again";  // 49 + 1
  const char* cjk = "\xe6\xb1\x89\xe5\xad\x97\xe6\x8e\x92\xe7\x89\x88";  // four ideographs
  for (int line = 0; line < kLines; ++line) {
    const bool isLatin = line % 2 == 0;
    std::string text;
    if (isLatin) {
      text = std::string(latin) + "s";
    } else {
      // 50 / 4 rounds down to 12 repeats, or 48 ideographs, and the two added below make 50.
      for (int i = 0; i < kPerLine / 4; ++i) text += cjk;
      text += "\xe6\xb1\x89\xe5\xad\x97";  // 48 + 2
    }
    // Lines are 45 units apart, so the last one is at 60 + 59 * 45 = 2715, still on an A4 page
    // 2970 units high.
    const double y = 60 + line * 45;
    xml += "<Text ID='" + std::to_string(10 + line) + "' Font='" + (isLatin ? "2" : "3") +
           "' Size='10'><TextCode x='50' y='" + std::to_string(y) + "'>" + text +
           "</TextCode></Text>";
  }
  return xml + "</Texts></Res>";
}

Page* g_page = nullptr;  // deleted by main, before the engine's thread state goes

// Loads the page on the first call and returns the same one afterwards. A failed load isn't
// retried: made stays false, so callers must check ok before they draw.
Page& ThePage() {
  static Page& page = *(g_page = new Page());
  static bool made = [] {
    XEKAddStartHook(DKOutputSystemStartHook());
    XEKAddStartHook(XPLTextStartHook());
    XEKAddStartHook(XPLFontStartHook());
    const std::string res = std::string(QX_BINARY_DIR) + "/page-text-resources/";
    const std::wstring wres(res.begin(), res.end());
    if (XEK_Initialize(wres.c_str(), L"/tmp/") != 0) return false;
    XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei", L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
    page.context.SetKTVFVersionSpec(KTVF_VERSION_12, KTVF_SUBSET_FULL);
    if (page.context.InitFontEngine() != 0) return false;
    // The resource gets its context before parsing, because the parser fills this very object
    // through the handler.
    page.resource.SetParserContext(&page.context);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
    CXPLParserSAXHandler handler(trees->GetResourceParserTree(), &page.resource,
                                 &page.context.Logger());
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    const std::string xml = Xml();
    if (reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                     static_cast<unsigned>(xml.size())) != 0)
      return false;
    // The collections also hold units that are not text, such as the fonts; the cast filters them
    // out. Text units keep their line order.
    for (const auto& c : page.resource.m_pCollections)
      for (size_t i = 0; i < c->GetUnitCount(); ++i)
        if (auto* t = dynamic_cast<CXPLText*>(c->GetUnitByIndex(i))) page.texts.push_back(t);
    // Pixels per document unit: 150 dpi over the document unit's share of a point.
    const double scale = kDpi / 72 / page.context.FontSize2DocUnit(1);
    // Only the diagonal is set, with the same scale on both axes. If a point is 254 / 72 units,
    // the scale is about 0.59 and a page 2100 units wide covers 1240 pixels.
    page.matrix.a = page.matrix.d = static_cast<float>(scale);
    // A parse that succeeds but yields fewer or more than 60 text units also counts as a failed
    // load, as the amount of work would no longer match the anchor's description.
    return page.texts.size() == kLines;
  }();
  page.ok = made;
  return page;
}

std::vector<uint32_t> g_ours, g_anchor;

// Draws all the text units on a fresh white page. Starting from white each time keeps the final
// picture independent of the number of iterations.
void DrawOurs(std::vector<uint32_t>& words) {
  Page& page = ThePage();
  words.assign(static_cast<size_t>(kWidth) * kHeight, 0xFFFFFFFF);
  __DK_OUTPUTBITMAP bmp;
  bmp.width = kWidth;
  bmp.height = kHeight;
  bmp.format = DK_BITMAP_OPAQUE;
  // Rows are tightly packed at 4 bytes per pixel, matching the vector of 32-bit words and the
  // stride given to cairo.
  bmp.rowBytes = 4 * kWidth;
  bmp.resolution = static_cast<int>(kDpi);
  bmp.pixels = words.data();
  CCPKSkiaOutputSystem dev;
  dev.BeginPage(DK_OUTPUTDEV_BITMAP, &bmp, false, nullptr, nullptr);
  for (CXPLText* text : page.texts) text->DoDraw(&dev, page.matrix, nullptr);
  dev.EndPage();
}

struct Glyphs {
  std::vector<cairo_glyph_t> latin, cjk;
};

/// The glyph indices of the files and the units' own glyph positions, mapped to pixels.
Glyphs Positions(FT_Face latin, FT_Face cjk) {
  Page& page = ThePage();
  Glyphs out;
  for (CXPLText* text : page.texts) {
    // Glyph indices mean something only within their own font file, so each unit is looked up in
    // its matching face and the two scripts are collected in separate lists.
    const bool isLatin = text->m_nFont == 2;
    FT_Face face = isLatin ? latin : cjk;
    XPLTextRun* run = text->GetTextCodeByIndex(0);
    __DK_POS* pos = nullptr;
    int count = 0;
    if (text->GetTextCodeGlyphPositions(0, page.matrix, pos, count) != 0) continue;
    // Character i is paired with position i, and the loop stops at the shorter of the two so that
    // neither array is read past its end.
    for (int i = 0; i < count && i < static_cast<int>(run->text.size()); ++i) {
      // The position is copied because TransformPos changes it in place.
      __DK_POS p = pos[i];
      TransformPos(page.matrix, p);
      cairo_glyph_t g{FT_Get_Char_Index(face, static_cast<FT_ULong>(run->text[i])), p.x, p.y};
      (isLatin ? out.latin : out.cjk).push_back(g);
    }
    CXPLText::FreeTextCodeGlyphPositions(pos);
  }
  return out;
}

// Takes glyph positions that are already worked out, so the timed loop measures cairo's drawing
// and not the engine's layout or the index lookup.
void DrawAnchor(std::vector<uint32_t>& words, FT_Face latin, FT_Face cjk, const Glyphs& glyphs) {
  words.assign(static_cast<size_t>(kWidth) * kHeight, 0xFFFFFFFF);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(words.data()), CAIRO_FORMAT_RGB24, kWidth, kHeight,
      4 * kWidth);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // 10 points at 150 dpi are 10 * 150 / 72, about 20.8 pixels.
  const double px = kPoints * kDpi / 72;
  for (int f = 0; f < 2; ++f) {
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(f ? cjk : latin, 0);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, px);
    const std::vector<cairo_glyph_t>& g = f ? glyphs.cjk : glyphs.latin;
    cairo_show_glyphs(cr, g.data(), static_cast<int>(g.size()));
    // The context gives up its reference to the face before the loop drops its own. The FreeType
    // face underneath stays open for the next iteration.
    cairo_set_font_face(cr, nullptr);
    cairo_font_face_destroy(face);
  }
  cairo_destroy(cr);
  // The pixels are read straight from words later, so cairo has to finish any pending drawing
  // first.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

void BM_TextUnits(benchmark::State& state) {
  // This check also triggers the load, which keeps the engine start and the parsing out of the
  // timed loop.
  if (!ThePage().ok) {
    state.SkipWithError("the page did not load");
    return;
  }
  for (auto _ : state) DrawOurs(g_ours);
}
BENCHMARK(BM_TextUnits)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opened by main before the benchmarks run. A face that can't be loaded stays null, and
// BM_CairoShowGlyphs skips with an error.
FT_Library g_library = nullptr;
FT_Face g_latin = nullptr, g_cjk = nullptr;

void BM_CairoShowGlyphs(benchmark::State& state) {
  if (!ThePage().ok || !g_latin || !g_cjk) {
    state.SkipWithError("the page or the faces did not load");
    return;
  }
  // Positions come from the engine once, before timing starts, so both sides place the glyphs at
  // the same spots.
  const Glyphs glyphs = Positions(g_latin, g_cjk);
  for (auto _ : state) DrawAnchor(g_anchor, g_latin, g_cjk, glyphs);
}
BENCHMARK(BM_CairoShowGlyphs)->Unit(benchmark::kMillisecond)->Iterations(5);

// Counts pixels whose green byte is below 128. One channel is enough for black text on white: 0x40
// counts as ink, 0x90 as a pale edge.
long Ink(const std::vector<uint32_t>& words) {
  long n = 0;
  for (uint32_t w : words) n += ((w >> 8) & 0xFF) < 128;  // dark: antialiasing spreads apart
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FT_Init_FreeType(&g_library);
  FT_New_Face(g_library, kLatinFile, 0, &g_latin);
  FT_New_Face(g_library, kCJKFile, 0, &g_cjk);
  const bool ran = qx::bench::RunWithRatios(
      {{"BM_TextUnits/iterations:5", "BM_CairoShowGlyphs/iterations:5"}});
  // Without a page there is nothing to compare, so the run fails here, still deleting g_page
  // before leaving.
  if (!ThePage().ok) {
    delete g_page;
    return 1;
  }
  // A filter may have skipped either benchmark, so a missing picture is drawn now.
  if (g_ours.empty()) DrawOurs(g_ours);
  if (g_anchor.empty()) DrawAnchor(g_anchor, g_latin, g_cjk, Positions(g_latin, g_cjk));
  if (const char* dir = getenv("QX_BENCH_PNG")) {  // to look at both pictures
    for (int k = 0; k < 2; ++k) {
      std::vector<uint32_t>& w = k ? g_anchor : g_ours;
      cairo_surface_t* s = cairo_image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(w.data()), CAIRO_FORMAT_RGB24, kWidth, kHeight,
          4 * kWidth);
      cairo_surface_write_to_png(s, (std::string(dir) + (k ? "/cairo.png" : "/ours.png")).c_str());
      cairo_surface_destroy(s);
    }
  }
  // The anchor needs more than 20,000 dark pixels, so two blank pages can't pass as alike. Ours
  // must then lie strictly between 70 and 130 percent of it: for 100,000 that is 70,001 to
  // 129,999.
  const long ours = Ink(g_ours), anchor = Ink(g_anchor);
  std::printf("dark pixels: text units %ld, cairo %ld\n", ours, anchor);
  // Hinting and gamma differ; the same glyphs at the same places ink about as much.
  const bool alike = anchor > 20000 && ours > anchor * 7 / 10 && ours < anchor * 13 / 10;
  // ThePage() keeps a reference to this object, so it must not be called after the delete.
  delete g_page;
  return ran && alike ? 0 : 1;
}

// Glyph bitmaps per second from the font engine (cached upright, synthetic bold, rotated
// 30 degrees) next to FreeType's own ftbench rendering the same glyphs of the same font at
// the same size. The upright bitmaps are checked against FreeType rendering each glyph
// directly (their total coverage must match) so a fast wrong answer fails.
#include "bench/support/ratio.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/font/XPLFontStartHook.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kSize = 24;
constexpr unsigned long kFirstGlyph = 36, kLastGlyph = 130;  // ftbench's -i range
// Both ends are included: 130 - 36 + 1 = 95 glyphs. These are glyph indices in the font, not
// character codes.
constexpr long kGlyphs = kLastGlyph - kFirstGlyph + 1;

// The engine is handed raw pointers to the fonts this struct owns, so the fonts have to stay alive
// while the engine is in use.
struct Setup {
  CXPLFontEngineImpl engine;
  std::unique_ptr<CXPLFont> plain, bold;
  __DK_FONT dkPlain, dkBold;
  bool ok = false;
};

// Setup runs once and the object is never deleted, so references to it hold until the process
// ends. Every early return leaves ok false, and since the failure is kept, callers must check ok
// before using the engine.
Setup& Get() {
  static Setup* s = [] {
    auto* setup = new Setup();
    // The hook is added first so that it is in place when XEK_Initialize runs.
    XEKAddStartHook(XPLFontStartHook());
    if (XEK_Initialize(L"/tmp/", L"/tmp/") != 0) return setup;
    std::wstring path(kFont, kFont + std::char_traits<char>::length(kFont));
    // This name is mapped to the DejaVu file, and both fonts below use it. That way the engine
    // draws from the same file as FreeType and ftbench; the coverage check depends on it.
    if (XEK_RegisterFontFaceName(L"Arial", path.c_str()) != 0) return setup;
    if (setup->engine.InitFreeType() != 0) return setup;
    setup->plain.reset(new CXPLFont());
    setup->plain->SetID(1);
    setup->plain->m_strFontName = L"Arial";
    setup->bold.reset(new CXPLFont());
    setup->bold->SetID(2);
    setup->bold->m_strFontName = L"Arial";
    // No separate bold file is registered, so the heavier weight works on the same outlines.
    setup->bold->m_nWeight = 700;
    setup->engine.RegisterFont(setup->plain.get());
    setup->engine.RegisterFont(setup->bold.get());
    setup->plain->GetDKFont(setup->dkPlain);
    setup->bold->GetDKFont(setup->dkBold);
    // The size is set after GetDKFont has filled the structures, and before LoadFont receives
    // them.
    setup->dkPlain.m_dSize = setup->dkBold.m_dSize = kSize;
    setup->ok = setup->engine.LoadFont(setup->dkPlain) == 0 && setup->engine.LoadFont(setup->dkBold) == 0;
    return setup;
  }();
  return *s;
}

/// Total coverage of every glyph in the range, rendered by FreeType directly.
long long FreeTypeCoverage() {
  // Returns -1 on failure. Run() compares the result only with a positive sum, so a failure here
  // can never pass as a match.
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  long long sum = -1;
  if (FT_Init_FreeType(&lib) != 0) return sum;
  if (FT_New_Face(lib, kFont, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, kSize, kSize) == 0) {
    sum = 0;
    for (unsigned long g = kFirstGlyph; g <= kLastGlyph; ++g) {
      // Hinting and embedded bitmaps are off because either would change the pixels, and the
      // comparison in Run() is exact.
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(g),
                        FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH) ||
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
        sum = -1;
        break;
      }
      // Normal render mode gives one coverage byte per pixel. Rows are stepped by pitch, as they
      // may be wider in memory than the visible width; a glyph without pixels adds nothing.
      const FT_Bitmap& b = face->glyph->bitmap;
      for (unsigned r = 0; r < b.rows; ++r)
        for (unsigned c = 0; c < b.width; ++c) sum += b.buffer[r * b.pitch + c];
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return sum;
}

// Sums the coverage of the whole glyph range, or returns -1 at the first glyph that fails. Each
// bitmap obtained is given back before the next one is requested. Reading the pixels is part of
// the measured time.
long long RenderAll(Setup& s, const __DK_FONT& font, const __DK_MATRIX& matrix) {
  long long sum = 0;
  for (unsigned long g = kFirstGlyph; g <= kLastGlyph; ++g) {
    __DK_BITMAPGRAY8 b;
    int left = 0, top = 0;
    if (s.engine.GetGlyphBitmap(font, g, matrix, true, false, 0, b, left, top) != 0) return -1;
    for (int r = 0; r < b.height; ++r)
      for (int c = 0; c < b.width; ++c) sum += b.buffer[r * b.pitch + c];
    s.engine.ReleaseBitmap(b);
  }
  return sum;
}

void Run(benchmark::State& state, bool bold, double degrees) {
  Setup& s = Get();
  if (!s.ok) {
    state.SkipWithError("the font engine did not start");
    return;
  }
  __DK_MATRIX matrix;
  // The matrix is a plain rotation: 30 degrees give a = d = 0.866, b = 0.5 and c = -0.5, while 0
  // degrees give the identity, which the upright check needs.
  const double a = degrees * M_PI / 180;
  matrix.a = static_cast<float>(std::cos(a));
  matrix.b = static_cast<float>(std::sin(a));
  matrix.c = static_cast<float>(-std::sin(a));
  matrix.d = static_cast<float>(std::cos(a));
  const __DK_FONT& font = bold ? s.dkBold : s.dkPlain;
  // This untimed pass supplies the sum to check and requests every glyph once before timing
  // starts, so the loop measures repeated requests.
  const long long first = RenderAll(s, font, matrix);
  if (first <= 0) {
    state.SkipWithError("a glyph did not render");
    return;
  }
  // The sums must be equal to the last unit. Only the upright regular case is compared, because
  // FreeTypeCoverage() applies neither weight nor rotation.
  if (!bold && degrees == 0 && first != FreeTypeCoverage()) {
    state.SkipWithError("upright bitmaps differ from FreeType's own rendering");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(RenderAll(s, font, matrix));
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void BM_EngineUpright(benchmark::State& state) { Run(state, false, 0); }
void BM_EngineBold(benchmark::State& state) { Run(state, true, 0); }
void BM_EngineRotated30(benchmark::State& state) { Run(state, false, 30); }

/// ftbench's time per glyph for one of its tests ("c" render, "h" embolden), times the glyph
/// count, as the manual time of each iteration.
void Ftbench(benchmark::State& state, const char* test) {
  // Standard error is merged into the output so that a failure message from the shell or from
  // ftbench shows up in the skip text.
  const std::string command = std::string("ftbench -b ") + test + " -s " + std::to_string(kSize) +
                              " -i " + std::to_string(kFirstGlyph) + "-" +
                              std::to_string(kLastGlyph) + " -c 400 " + kFont + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // If popen fails, the read loop is skipped and the status becomes -1, which the check below
  // rejects.
  const int status = p ? pclose(p) : -1;
  const size_t at = out.find(" us/op");
  if (status != 0 || at == std::string::npos) {
    state.SkipWithError(("ftbench did not run: " + out).c_str());
    return;
  }
  // The number lies between the blank before it and the blank that starts " us/op". In "x 2.50
  // us/op" at is 6 and start is 1, so four characters from index 2 give "2.50".
  size_t start = out.rfind(' ', at - 1);
  const double usPerGlyph = std::atof(out.substr(start + 1, at - start - 1).c_str());
  // atof returns 0 for text that is no number; written this way the test also rejects NaN.
  if (!(usPerGlyph > 0)) {
    state.SkipWithError("ftbench gave no time");
    return;
  }
  // Nothing is measured in this loop: each iteration reports the same figure. At 2 us per glyph
  // that is 2e-6 * 95, or 190 us.
  for (auto _ : state) state.SetIterationTime(usPerGlyph * 1e-6 * kGlyphs);
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void BM_FtbenchRender(benchmark::State& state) { Ftbench(state, "c"); }
void BM_FtbenchEmbolden(benchmark::State& state) { Ftbench(state, "h"); }

}  // namespace

BENCHMARK(BM_EngineUpright);
BENCHMARK(BM_EngineBold);
BENCHMARK(BM_EngineRotated30);
// The iteration count is fixed because the loop body takes almost no real time. Both settings
// become part of the benchmark's name, so the names in main() must change with them.
BENCHMARK(BM_FtbenchRender)->UseManualTime()->Iterations(50);
BENCHMARK(BM_FtbenchEmbolden)->UseManualTime()->Iterations(50);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The anchors run ftbench once and report its time per glyph: their names carry the
  // iteration count and manual time.
  const char* const render = "BM_FtbenchRender/iterations:50/manual_time";
  const char* const embolden = "BM_FtbenchEmbolden/iterations:50/manual_time";
  // Rotation is set against the plain render test too, so its ratio includes the cost of turning
  // the glyphs.
  const bool ok = qx::bench::RunWithRatios({{"BM_EngineUpright", render},
                                            {"BM_EngineBold", embolden},
                                            {"BM_EngineRotated30", render}});
  return ok ? 0 : 1;
}

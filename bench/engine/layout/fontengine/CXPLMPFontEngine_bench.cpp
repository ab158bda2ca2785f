// Character widths through the layout's font interface over a CJK book's text (generated,
// fixed seed), as a layout asks for them: face and size switches between body text and
// headings, the width cache serving repeats; the cache hit rate is reported. Next to it
// FreeType's own ftbench getting advances ("-b b") of the same font at the same size. The
// widths are checked against FreeType's unhinted advances so a fast wrong answer fails.
#include "bench/support/ratio.h"
#include "engine/layout/fontengine/CXPLMPFontEngine.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/font/XPLFontStartHook.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

const char* const kFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr int kSize = 24;
constexpr int kHeadingSize = 36;
constexpr size_t kChars = 20000;

/// A chapter's worth of text drawn from a few hundred common characters (a real book's
/// distribution is as skewed), with full-width punctuation.
std::wstring BookText() {
  std::mt19937 rng(131);
  std::wstring pool;
  for (wchar_t c = 0x4E00; c < 0x4E00 + 600; c += 2) pool += c;
  pool += L"，。、；：？！“”";
  std::geometric_distribution<int> skew(0.02);
  std::wstring text;
  while (text.size() < kChars) text += pool[static_cast<size_t>(skew(rng)) % pool.size()];
  return text;
}

struct Setup {
  CXPLFontEngineImpl engine;
  std::wstring text = BookText();
  bool ok = false;
};

Setup& Get() {
  static Setup* s = [] {
    auto* setup = new Setup();
    XEKAddStartHook(XPLFontStartHook());
    if (XEK_Initialize(L"/tmp/", L"/tmp/") != 0) return setup;
    std::wstring path(kFont, kFont + std::char_traits<char>::length(kFont));
    if (XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei", path.c_str()) != 0) return setup;
    setup->ok = setup->engine.InitFreeType() == 0;
    return setup;
  }();
  return *s;
}

/// Sum of FreeType's unhinted advances of the text at the body size, in pixels.
double FreeTypeAdvances(const std::wstring& text) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  double sum = -1;
  if (FT_Init_FreeType(&lib) != 0) return sum;
  if (FT_New_Face(lib, kFont, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, kSize, kSize) == 0) {
    sum = 0;
    for (wchar_t ch : text) {
      if (FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
        sum = -1;
        break;
      }
      sum += face->glyph->advance.x / 64.0;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return sum;
}

/// One pass as a layout makes it: a heading line every 400 characters switches the size.
double MeasureAll(CXPLMPFontEngine& e, const std::wstring& text, double* body) {
  double total = 0, bodyTotal = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool heading = i % 400 < 20;
    e.SetFontSize(heading ? kHeadingSize : kSize);
    const double w = e.GetCharWidth(text[i]);
    total += w;
    if (!heading) bodyTotal += w;
  }
  if (body) *body = bodyTotal;
  return total;
}

void BM_MPFontEngineWidths(benchmark::State& state) {
  Setup& s = Get();
  if (!s.ok) {
    state.SkipWithError("the font engine did not start");
    return;
  }
  CXPLMPFontEngine e(&s.engine);
  if (!e.LoadFont(L"WenQuanYi Zen Hei", kSize, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL)) {
    state.SkipWithError("the face did not load");
    return;
  }
  std::wstring body;
  for (size_t i = 0; i < s.text.size(); ++i)
    if (i % 400 >= 20) body += s.text[i];
  double bodyWidth = 0;
  MeasureAll(e, s.text, &bodyWidth);
  const double expected = FreeTypeAdvances(body);
  if (!(expected > 0) || std::fabs(bodyWidth - expected) > expected * 0.005) {
    state.SkipWithError("widths differ from FreeType's advances");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(MeasureAll(e, s.text, nullptr));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.text.size()));
  const CXPLMPFontEngine::Stats& st = e.GetStats();
  state.counters["hit_rate"] =
      st.m_nWidthLookups ? 1.0 - double(st.m_nWidthMeasures) / double(st.m_nWidthLookups) : 0;
}

/// ftbench's time per advance (test "b"), times the character count, as the manual time of
/// each iteration.
void BM_FtbenchAdvances(benchmark::State& state) {
  const std::string command = std::string("ftbench -b b -s ") + std::to_string(kSize) +
                              " -c 400 " + kFont + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = p ? pclose(p) : -1;
  const size_t at = out.find(" us/op");
  if (status != 0 || at == std::string::npos) {
    state.SkipWithError(("ftbench did not run: " + out).c_str());
    return;
  }
  const size_t start = out.rfind(' ', at - 1);
  const double usPerGlyph = std::atof(out.substr(start + 1, at - start - 1).c_str());
  if (!(usPerGlyph > 0)) {
    state.SkipWithError("ftbench gave no time");
    return;
  }
  for (auto _ : state) state.SetIterationTime(usPerGlyph * 1e-6 * kChars);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kChars));
}

}  // namespace

BENCHMARK(BM_MPFontEngineWidths);
BENCHMARK(BM_FtbenchAdvances)->UseManualTime()->Iterations(50);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_MPFontEngineWidths", "BM_FtbenchAdvances/iterations:50/manual_time"}});
  return ok ? 0 : 1;
}

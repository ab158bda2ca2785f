// Plain-text pagination speed against its two libraries: 1 MB of generated Chinese and 1 MB
// of generated English paged by the simple block processor into 600 x 800 blocks (DejaVu
// Sans and WenQuanYi Zen Hei), next to libunibreak's set_linebreaks_utf32 plus FT_Get_Advance
// over the same text and face (the bare work the layout builds on). Both sides must account
// for every character, and no page may be empty, or the run fails.
#include "bench/support/ratio.h"
#include "engine/layout/core/MPInitialize.h"
#include "engine/layout/simple/CSimpleBlockProcessor.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <linebreak.h>

#include <random>
#include <string>

namespace {

const wchar_t kLatinFace[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kCjkFace[] = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
// Indexed by the same 0 or 1 as Book(): 0 is the Latin face, 1 the CJK face. The files must stay
// the ones the processor loads, or the two sides measure different glyphs.
const char* const kFaces[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"};
constexpr size_t kLength = 1 << 20;
// Upper bound on the characters offered for one page. A page able to hold more would end at the
// window instead of at its own bottom.
constexpr size_t kWindow = 16384;

// The argument is an array index, so it must be 0 or 1. Each text is built on first use and kept,
// so both benchmarks read the same characters; the fixed seeds repeat them from run to run.
const std::wstring& Book(int chinese) {
  static std::wstring books[2];
  std::wstring& b = books[chinese];
  if (!b.empty()) return b;
  std::mt19937 rng(20261214 + chinese);
  while (b.size() < kLength) {
    if (chinese) {
      // A clause is 4 to 33 ideographs, closed by a comma two times in three and otherwise by a
      // full stop.
      for (int i = 0, n = 4 + static_cast<int>(rng() % 30); i < n; ++i)
        b += static_cast<wchar_t>(0x4E00 + rng() % 3000);
      b += (rng() % 3) ? L'\uFF0C' : L'\u3002';
    } else {
      for (int i = 0, n = 1 + static_cast<int>(rng() % 10); i < n; ++i)
        b += static_cast<wchar_t>('a' + rng() % 26);
      b += L' ';
    }
    if (rng() % 40 == 0) b += L'\n';
  }
  // The loop adds whole clauses or words and can overshoot, so the tail is cut to give both
  // languages exactly kLength characters.
  b.resize(kLength);
  return b;
}

// The static initializer runs MP_Initialize once and remembers the result, so a failed start is
// not retried.
bool Start() {
  static bool ok = [] {
    std::string dir = QX_SOURCE_DIR "/engine/resources";
    return MP_Initialize(std::wstring(dir.begin(), dir.end()).c_str()) == 1;
  }();
  return ok;
}

void BM_SimplePaginate(benchmark::State& state) {
  const int chinese = static_cast<int>(state.range(0));
  const std::wstring& book = Book(chinese);
  if (!Start()) {
    state.SkipWithError("layout library did not start");
    return;
  }
  ISimpleBlockProcessor* p =
      CreateSimpleBlockProcessor(__MP_BOX{0, 0, 600, 800}, MP_MEASURE_PIXEL, 96, nullptr);
  p->LoadFontFile(MP_CHARSET_WIDE, kCjkFace, 18);
  p->LoadFontFile(MP_CHARSET_NARROW, kLatinFace, -1);
  p->SetCJKLayoutEnvironment(MP_CJK_COMPRESS_PUNC | MP_CJK_LATIN_GAP | MP_CJK_HANGING_PUNC);
  p->SetAlignType(MP_ALIGN_JUSTIFY);
  p->SetFirstLineIndent(2);
  long pages = 0;
  for (auto _ : state) {
    size_t pos = 0;
    pages = 0;
    while (pos < book.size()) {
      // ProcessText gets no length, so the copy's terminator marks where the window ends. Near the
      // end of the book substr returns a shorter window. The copying is part of the measured time.
      std::wstring window = book.substr(pos, kWindow);
      p->ProcessText(window.c_str(), false);
      CSimpleBlockLayoutEnumerator* en = static_cast<CSimpleBlockProcessor*>(p)->Enumerator();
      long n = en->GetCharCount();
      en->EndEnum();
      // A page that takes nothing would leave pos unchanged and the loop would never end.
      if (n <= 0) {
        state.SkipWithError("empty page");
        DestroySimpleBlockProcessor(p);
        return;
      }
      pos += static_cast<size_t>(n);
      ++pages;
    }
    if (pos != book.size()) {
      state.SkipWithError("characters lost");
      break;
    }
  }
  // An iteration-invariant rate is multiplied by the iteration count before the division by time,
  // so both counters take the amount of a single pass.
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(book.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
  DestroySimpleBlockProcessor(p);
}
BENCHMARK(BM_SimplePaginate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_UnibreakAndAdvances(benchmark::State& state) {
  const int chinese = static_cast<int>(state.range(0));
  const std::wstring& book = Book(chinese);
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFaces[chinese], 0, &face)) {
    state.SkipWithError("font missing");
    return;
  }
  // The size is in 26.6 fixed point: 18 points at 96 dpi give 18 * 96 / 72 = 24 pixels per em.
  FT_Set_Char_Size(face, 0, 18 * 64, 96, 96);
  init_linebreak();
  // The conversion to utf32_t and the result buffer, one entry per character, are made once
  // outside the timed loop.
  std::vector<utf32_t> text(book.begin(), book.end());
  std::vector<char> breaks(text.size());
  for (auto _ : state) {
    set_linebreaks_utf32(text.data(), text.size(), chinese ? "zh" : "en", breaks.data());
    double width = 0;
    size_t total = 0;
    for (utf32_t c : text) {
      FT_Fixed adv = 0;
      FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING, &adv);
      // Scaled advances come in 16.16 fixed point, so 1572864 is 24 pixels.
      width += adv / 65536.0;
      ++total;
    }
    if (total != book.size()) {
      state.SkipWithError("characters lost");
      break;
    }
    benchmark::DoNotOptimize(width);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_UnibreakAndAdvances)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The suffix is the Arg value: /1 pairs the Chinese runs, /0 the English ones.
  bool ok = qx::bench::RunWithRatios({{"BM_SimplePaginate/1", "BM_UnibreakAndAdvances/1"},
                                      {"BM_SimplePaginate/0", "BM_UnibreakAndAdvances/0"}});
  return ok ? 0 : 1;
}

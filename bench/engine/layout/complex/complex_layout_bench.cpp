// Styled-run layout speed against its two libraries: 200 generated chapters of runs in two
// faces (DejaVu Sans, WenQuanYi Zen Hei) and three sizes, CJK and Latin mixed, laid out by
// CComplexBlockProcessor into a 400-unit column, next to libunibreak's set_linebreaks_utf32
// plus FT_Get_Advance over the same text and faces (the bare work our layout builds on).
// Both sides must account for every character, or the run fails.
#include "bench/support/layoutanchor.h"
#include "bench/support/ratio.h"
#include "engine/layout/complex/CComplexBlockProcessor.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

const wchar_t kLatinFace[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kCjkFace[] = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const double kSizes[] = {10, 12, 16};
const int kChapters = 200;

struct Run {
  std::wstring text;
  int face;  // 0 Latin, 1 CJK
  double size;
};
using Chapter = std::vector<Run>;

// Generates the text once from a fixed seed and hands both benchmarks the same chapters. 200
// chapters of 40 runs with 10 to 49 characters come to roughly 236,000 characters.
const std::vector<Chapter>& Chapters() {
  static std::vector<Chapter> chapters;
  if (!chapters.empty()) return chapters;
  std::mt19937 rng(20261214);
  for (int c = 0; c < kChapters; ++c) {
    Chapter ch;
    for (int r = 0; r < 40; ++r) {
      Run run;
      run.face = static_cast<int>(rng() % 2);
      run.size = kSizes[rng() % 3];
      int len = 10 + static_cast<int>(rng() % 40);
      for (int k = 0; k < len; ++k) {
        if (run.face == 1) {
          // One character in 20 is an ideographic full stop and one in 20 a fullwidth comma, which
          // gives the punctuation options set below something to act on. The rest are ideographs
          // from U+4E00 to U+59B7.
          int pick = static_cast<int>(rng() % 20);
          run.text.push_back(pick == 0 ? L'\u3002' : pick == 1 ? L'\uFF0C'
                                                               : static_cast<wchar_t>(0x4E00 + rng() % 3000));
        } else {
          run.text.push_back(rng() % 6 == 0 ? L' ' : static_cast<wchar_t>('a' + rng() % 26));
        }
      }
      // About one run in eight ends its paragraph. The other runs flow on into the next, so lines
      // mix faces and sizes.
      if (rng() % 8 == 0) run.text.push_back(L'\n');
      ch.push_back(run);
    }
    chapters.push_back(ch);
  }
  return chapters;
}

void BM_ComplexLayout(benchmark::State& state) {
  const std::vector<Chapter>& chapters = Chapters();
  // The box is 1e9 units high so that a chapter runs out of text long before it runs out of
  // column.
  CComplexBlockProcessor proc(__MP_BOX{0, 0, 400, 1e9});
  proc.InitFontEngine(MP_MEASURE_PIXEL, 72);
  CComplexBlockProcessor::InitLineBreak();
  proc.SetCJKLayoutEnvironment(MP_CJK_COMPRESS_PUNC | MP_CJK_LATIN_GAP | MP_CJK_HANGING_PUNC);
  for (auto _ : state) {
    long total = 0, expect = 0;
    for (const Chapter& ch : chapters) {
      // The elements point into the chapters' strings without copying them, which holds because
      // Chapters() keeps its data in a static. Filling them is part of the measured time.
      std::vector<__MP_COMPLEXINFO> els(ch.size());
      for (size_t i = 0; i < ch.size(); ++i) {
        els[i].pszText = ch[i].text.c_str();
        els[i].nTextLen = static_cast<int>(ch[i].text.size());
        els[i].font.nFontType = 1;
        // The font is named by its file path, and these are the two faces the runs' face index
        // selects: 0 Latin, 1 CJK.
        els[i].font.pszFontName = ch[i].face ? kCjkFace : kLatinFace;
        els[i].font.dFontSize = ch[i].size;
        els[i].nAlign = MP_ALIGN_JUSTIFY;
        expect += els[i].nTextLen;
      }
      __MP_CBLOCK_INPUTINFO in{els.data(), static_cast<int>(els.size())};
      // Anything but MP_COMPLEX_DONE stops the benchmark, so a chapter laid out in part can't
      // count as a fast one.
      if (proc.ProcessText(in, false, false) != MP_COMPLEX_DONE) {
        state.SkipWithError("layout failed");
        return;
      }
      total += proc.Enumerator()->GetCharCount();
    }
    // The count includes spaces and the newlines ending paragraphs, so a layout that drops either
    // at a line end fails here.
    if (total != expect) {
      state.SkipWithError("characters lost");
      return;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ComplexLayout)->Unit(benchmark::kMillisecond);

void BM_UnibreakAndAdvances(benchmark::State& state) {
  const std::vector<Chapter>& chapters = Chapters();
  const qx::bench::AnchorFaces faces;
  if (!faces.ok()) {
    state.SkipWithError("fonts missing");
    return;
  }
  std::vector<utf32_t> text;
  std::vector<char> breaks;
  for (auto _ : state) {
    long total = 0, expect = 0;
    double width = 0;
    for (const Chapter& ch : chapters) {
      text.clear();
      // The runs are joined first because a break opportunity depends on the characters on both
      // sides, which may belong to different runs. clear() keeps the capacity, so later chapters
      // seldom allocate.
      for (const Run& r : ch) text.insert(text.end(), r.text.begin(), r.text.end());
      qx::bench::ChineseBreaks(text, breaks);
      for (const Run& r : ch) {
        // Advances are taken run by run, as face and size change there. The returned count goes
        // into the same check as in the layout benchmark, and width gathers the sum.
        total += faces.Advance(r.face, r.size, r.text.data(), r.text.size(), &width);
        expect += static_cast<long>(r.text.size());
      }
    }
    if (total != expect) {
      state.SkipWithError("characters lost");
      return;
    }
    // Using the sum keeps the compiler from dropping the advance calls as unused work.
    benchmark::DoNotOptimize(width);
  }
}
BENCHMARK(BM_UnibreakAndAdvances)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios({{"BM_ComplexLayout", "BM_UnibreakAndAdvances"}});
  return ok ? 0 : 1;
}

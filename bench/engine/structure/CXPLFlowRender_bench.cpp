// Reflowed pages of generated books of some 2,000 pages at 480x800 (flow_render_books.py, Latin
// and CJK): the time to the first page (opening the book, starting its structure, drawing the
// page from (0, 0)), and the median and 95th-percentile times of next pages (a forward walk)
// and previous pages (a backward walk from where it ended), at 480x800 and 1536x2048. The
// anchor is `mutool draw -W -H -S` drawing the first page of an XHTML file of the same text at
// the same page and font size (opening the book from the document's structure, which the
// document starts). Our side checks that each page shows rows and that the walks
// join up; the anchor must write its picture.
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLFlowRender.h"
#include "engine/structure/XPLStructureStartHook.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qx::bench;

constexpr int kWalk = 100;  // pages timed in each direction

struct Fixture {
  std::string dir, error;
};

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_flowrender_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    if (!RunFixtureScript("engine/structure/flow_render_books.py", "'" + f.dir + "'")) {
      f.error = "fixture script failed";
      return f;
    }
    XEKAddStartHook(XPLStructureStartHook());
    XEKAddStartHook(DKOutputSystemStartHook());
    XEKAddStartHook(MPEngineStartHook());
    XEKAddStartHook(XPLTextStartHook());
    XEKAddStartHook(XPLFontStartHook());
    // The build's font folder: the faces the books name.
    if (XEK_Initialize(W(QX_BINARY_DIR "/page-text-resources/").c_str(), W(f.dir).c_str()) != 0 ||
        XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei",
                                 L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc") != 0)
      f.error = "engine did not start";
    return f;
  }();
  return fx;
}

/// One open book and a bitmap of the page size.
struct Book {
  Book(const std::string& path, int w, int h) : pixels(static_cast<size_t>(w) * h, 0xFFFFFFFFu) {
    bitmap.width = w;
    bitmap.height = h;
    bitmap.format = DK_BITMAP_OPAQUE;
    bitmap.rowBytes = 4 * w;
    bitmap.resolution = 96;
    bitmap.pixels = pixels.data();
    IXEKDoc* doc = nullptr;
    if (XEK_CreateKTVFFile(file) != 0 || file->Open(W(path).c_str(), 0) != 0 ||
        file->OpenDoc(doc, 0) != 0 || !doc)
      return;
    root = static_cast<CXPLStructureRoot*>(static_cast<CXPLDocument*>(doc)->GetStructureDoc());
  }
  ~Book() {
    if (file) XEK_DestroyKTVFFile(file);
  }
  /// A page as the reader kit asks for one: 0 forwards from `at`, 1 the page before `at`.
  bool Page(int mode, const __DK_FLOWPOSITION& at, __DK_FLOWRENDERRESULT& result) {
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    __DK_FLOWRENDEROPTION2 option;
    option.pDevice = &bitmap;
    option.rcPaint =
        __DK_BOX{0, 0, static_cast<double>(bitmap.width), static_cast<double>(bitmap.height)};
    option.posStart = at;
    option.nRenderMode = mode;
    option.dPartialRowFraction = 1.0;
    option.nSmoothFlag = DK_SMOOTH_IMAGE | DK_SMOOTH_FIGURE | DK_SMOOTH_TEXT;
    option.gamma.dTextGamma = 1.5;
    return root && root->Render(option, result) == 0 && result.nRowCount > 0;
  }

  IXEKKTVFFile* file = nullptr;
  CXPLStructureRoot* root = nullptr;
  std::vector<uint32_t> pixels;
  __DK_OUTPUTBITMAP bitmap;
};

std::string BookPath(bool cjk) { return Fix().dir + (cjk ? "/long_cjk.ktvf" : "/long.ktvf"); }

void BM_FirstPage(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const bool cjk = state.range(0) != 0;
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  for (auto _ : state) {
    auto book = std::make_unique<Book>(BookPath(cjk), w, h);
    __DK_FLOWRENDERRESULT result;
    if (!book->Page(0, __DK_FLOWPOSITION(), result))
      return state.SkipWithError("the first page did not render");
    state.PauseTiming();  // closing the book is no part of the figure
    book.reset();
    state.ResumeTiming();
  }
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

/// Forward then backward walks; the benchmark's time is the median page, with the median and
/// 95th percentile of each direction as counters.
void BM_Walk(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const bool cjk = state.range(0) != 0;
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  Book book(BookPath(cjk), w, h);
  __DK_FLOWRENDERRESULT result;
  if (!book.Page(0, __DK_FLOWPOSITION(), result))
    return state.SkipWithError("the book did not open");
  std::vector<double> next, previous;
  for (auto _ : state) {
    next.clear();
    previous.clear();
    __DK_FLOWPOSITION at = result.posEnd;
    for (int i = 0; i < kWalk; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      __DK_FLOWRENDERRESULT page;
      const bool ok = book.Page(0, at, page);
      next.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      if (!ok ||
          !(page.posStart.nParaIndex == at.nParaIndex && page.posStart.nElemIndex == at.nElemIndex))
        return state.SkipWithError("the forward walk broke");
      at = page.posEnd;
    }
    for (int i = 0; i < kWalk; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      __DK_FLOWRENDERRESULT page;
      const bool ok = book.Page(1, at, page);
      previous.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      if (!ok ||
          !(page.posEnd.nParaIndex == at.nParaIndex && page.posEnd.nElemIndex == at.nElemIndex))
        return state.SkipWithError("the backward walk broke");
      at = page.posStart;
    }
    state.SetIterationTime(Percentile(next, 0.5));
  }
  state.counters["next_median_ms"] = 1000 * Percentile(next, 0.5);
  state.counters["next_p95_ms"] = 1000 * Percentile(next, 0.95);
  state.counters["previous_median_ms"] = 1000 * Percentile(previous, 0.5);
  state.counters["previous_p95_ms"] = 1000 * Percentile(previous, 0.95);
}

/// mutool drawing the first page of the same text at the same page size (points at 72 per
/// inch, drawn at 96) and font size.
void BM_Mutool(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const bool cjk = state.range(0) != 0;
  const long w = state.range(1) * 3 / 4, h = state.range(2) * 3 / 4;
  const std::string command = "(mutool draw -q -r 96 -W " + std::to_string(w) + " -H " +
                              std::to_string(h) + " -S 20 -o '" + fx.dir + "/page.png' '" + fx.dir +
                              (cjk ? "/long_cjk.xhtml" : "/long.xhtml") +
                              "' 1 2>/dev/null)";  // it warns of colour management it lacks
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(command, &error))
      return state.SkipWithError(("mutool failed: " + error).c_str());
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int cjk : {0, 1})
    for (const auto& size : {std::pair<int, int>{480, 800}, std::pair<int, int>{1536, 2048}})
      b->Args({cjk, size.first, size.second});
}

BENCHMARK(BM_FirstPage)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Walk)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Mutool)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qx::bench::RatioPairs pairs;
  static std::vector<std::string> names;
  for (const char* args : {"0/480/800", "0/1536/2048", "1/480/800", "1/1536/2048"}) {
    names.push_back(std::string("BM_FirstPage/") + args + "/iterations:3/real_time");
    names.push_back(std::string("BM_Walk/") + args + "/iterations:1/manual_time");
    names.push_back(std::string("BM_Mutool/") + args + "/iterations:3/real_time");
  }
  for (size_t i = 0; i < names.size(); i += 3) {
    pairs.push_back({names[i].c_str(), names[i + 2].c_str()});
    pairs.push_back({names[i + 1].c_str(), names[i + 2].c_str()});
  }
  const bool ok = qx::bench::RunWithRatios(pairs);
  XEK_Destroy();
  const std::string& dir = Fix().dir;
  if (!dir.empty()) {
    const std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  }
  return ok ? 0 : 1;
}

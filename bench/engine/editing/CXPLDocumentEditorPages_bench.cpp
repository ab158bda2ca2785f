// The EPUB converter's road without the layout: 1,000 blank pages appended to a new in-memory
// document and the file saved as a package, next to `mutool create` writing a 1,000-page PDF
// from the same empty page streams. Ours fails when the median insert of its last 100 pages
// took more than three times that of its first 100 (a walk over every page per insert would
// make them about nineteen times slower; a median, unlike a sum over 100 inserts of a few
// microseconds, is not moved by one preemption on a shared host), and both sides check the
// written page count.
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLKTVFFileEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qx::bench;

constexpr unsigned kPages = 1000;
constexpr unsigned kWindow = 100;
constexpr double kMaxGrowth = 3.0;
// Rounds of one run each, ours and the anchor back to back; each side stands by its median, so
// a stall of the disk or of a neighbour in one round moves neither.
constexpr int kRounds = 11;

struct Fixture {
  std::string dir, error;
};

double MedianSeconds(std::vector<std::chrono::steady_clock::duration> times) {
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return std::chrono::duration<double>(times[times.size() / 2]).count();
}

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_pages_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    // An empty A4 page for mutool: its box and no drawing.
    if (!Shell("mkdir -p '" + f.dir + "/pages'")) {
      f.error = "cannot make the page folder";
      return f;
    }
    for (unsigned n = 1; n <= kPages; ++n) {
      std::ofstream(f.dir + "/pages/p" + std::to_string(10000 + n) + ".txt")
          << "%%MediaBox 0 0 595 842\n";
    }
    if (!PlaceSchema(f.dir + "/res")) {
      f.error = "cannot place the schema";
      return f;
    }
    XEKAddStartHook(XPLEditingStartHook());
    if (XEK_Initialize(W(f.dir + "/res").c_str(), W(f.dir).c_str()) != 0)
      f.error = "engine did not start";
    return f;
  }();
  return fx;
}

void BM_InsertPagesSaveAs(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string out = fx.dir + "/pages.ktvf";
  double growth = 0, insertTime = 0, saveTime = 0;
  for (auto _ : state) {
    IXEKKTVFFile* made = nullptr;
    if (XEK_CreateKTVFFile(made) != 0) {
      state.SkipWithError("no file object");
      return;
    }
    FilePtr file(made);
    auto* fileEditor =
        dynamic_cast<CXPLKTVFFileEditor*>(static_cast<CXPLKTVFFile*>(made)->GetEditorObj());
    IXEKDoc* doc = nullptr;
    if (!fileEditor || fileEditor->InsertDoc(0, doc) != 0) {
      state.SkipWithError("no document");
      return;
    }
    auto* editor =
        dynamic_cast<CXPLDocumentEditor*>(static_cast<CXPLDocument*>(doc)->GetEditorObj());
    if (!editor) {
      state.SkipWithError("no document editor");
      return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> first, last;
    const Clock::time_point insertStart = Clock::now();
    for (unsigned n = 1; n <= kPages; ++n) {
      const Clock::time_point start = Clock::now();
      IXEKPage* page = nullptr;
      if (editor->InsertPage(n, nullptr, page) != 0) {
        state.SkipWithError("a page was refused");
        return;
      }
      const Clock::duration took = Clock::now() - start;
      if (n <= kWindow) first.push_back(took);
      if (n > kPages - kWindow) last.push_back(took);
    }
    insertTime = std::chrono::duration<double, std::milli>(Clock::now() - insertStart).count();
    const Clock::time_point saveStart = Clock::now();
    if (fileEditor->SaveAs(W(out).c_str(), 0x102, 16) != 0) {
      state.SkipWithError("the save failed");
      return;
    }
    saveTime = std::chrono::duration<double, std::milli>(Clock::now() - saveStart).count();
    state.PauseTiming();
    growth = MedianSeconds(last) / MedianSeconds(first);
    const bool ok = SavedPages(out) == kPages;
    Shell("rm -f '" + out + "'");
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the saved package does not hold every page");
      return;
    }
    if (growth > kMaxGrowth) {
      state.SkipWithError("the last pages took far longer than the first");
      return;
    }
  }
  state.counters["last_over_first"] = growth;
  state.counters["insert_ms"] = insertTime;
  state.counters["save_ms"] = saveTime;
}

void BM_MutoolCreate(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string out = fx.dir + "/pages.pdf";
  std::string error;
  for (auto _ : state) {
    if (!qx::bench::RunSilentCommand("mutool create -o '" + out + "' '" + fx.dir + "'/pages/*.txt",
                                     &error)) {
      state.SkipWithError(("mutool create failed: " + error).c_str());
      return;
    }
    state.PauseTiming();
    const bool ok = Shell("test \"$(mutool show '" + out + "' trailer/Root/Pages/Count)\" = " +
                          std::to_string(kPages));
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the PDF does not hold every page");
      return;
    }
  }
}

BENCHMARK(BM_InsertPagesSaveAs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MutoolCreate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_InsertPagesSaveAs/iterations:1/real_time", "BM_MutoolCreate/iterations:1/real_time"}},
      kRounds, qx::bench::RatioOf::kMedian);
  Shell("rm -rf '" + Fix().dir + "'");
  return ok ? 0 : 1;
}

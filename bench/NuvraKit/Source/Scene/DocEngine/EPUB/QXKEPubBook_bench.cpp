// A real book paginated whole, per page laid out: the reader's background pagination pass
// (QXKEPubEngine::getPagesBreak, as `tools/reader pages BOOK --size 600x800` runs it) over
// pride-and-prejudice.epub (a Standard Ebooks EPUB 3 with its own CSS) at 600 x 800 pixels, next
// to `mutool run` of a script that lays the same book out at 600 x 800 with the font size that
// gives it about as many pages (doc.layout, then doc.countPages). Each side's time is divided by
// the pages it laid out, so the ratio is per page.
//
// Ours checks its record against the page-start golden of the EPUB tests (the same counts, chapter
// by chapter); mutool's count must lie within a tenth of ours. The book lies outside the tree:
// QX_BOOKS_DIR names its folder, else the shared books folder beside the work tree is used.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubEngine.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "bench/NuvraKit/Source/Scene/DocEngine/EPUB/epubbookbench.h"
#include "bench/support/ratio.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"

namespace {

constexpr double kWidth = 600, kHeight = 800, kScale = 1;
using epubbookbench::GoldenRecord;
constexpr int kRounds = 7;  // a median steady on a shared machine

struct Fixture {
  std::string dir, book, script, error;
  std::vector<long long> expected;  // the golden's record
};

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    if (std::string dir = epubbookbench::FindBooks({"pride-and-prejudice.epub"}); !dir.empty())
      f.book = dir + "/pride-and-prejudice.epub";
    if (f.book.empty()) {
      f.error = "pride-and-prejudice.epub not found (QX_BOOKS_DIR names its folder)";
      return f;
    }
    f.expected = GoldenRecord();
    if (f.expected.empty()) {
      f.error = "no record in the page-start golden";
      return f;
    }
    std::string pattern = "/tmp/qx_epub_book_bench_XXXXXX";
    if (!mkdtemp(&pattern[0])) {
      f.error = "mkdtemp failed";
      return f;
    }
    f.dir = pattern;
    f.script = f.dir + "/layout.js";
    epubbookbench::WriteMutoolLayoutScript(f.script, kWidth, kHeight);
    qx::SetDataRoot(f.dir);
    setenv("QX_KIT_RESOURCE_DIR", QX_BINARY_DIR "/NuvraKitResources.bundle", 1);
    // As the reader tool: the screen is the view, the device's defaults, the view the page.
    qx::ui::Screen::set({kWidth, kHeight}, kScale);
    QXKSettingData::destroy();
    if (!NuvraKit::initialize()) {
      f.error = "the kit did not start";
      return f;
    }
    QXKSettingData::change(
        [](QXKSettingValues& v) { v.setBoundryRect(qx::ui::Rect(0, 0, kWidth, kHeight)); });
    return f;
  }();
  return fx;
}

class Record : public QXKDocEngineDelegate {
 public:
  void savePagesBreakInfo(const std::vector<long long>& info) override { saved = info; }
  std::vector<long long> saved;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ReaderPaginatesBookPerPage(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  QXKEPubEngine engine;
  if (engine.openBookfromPath(fx.book) != QXKOpenOK) return state.SkipWithError("no open");
  Record record;
  engine.setDelegate(&record);
  for (auto _ : state) {
    QXKSettingData::change([](QXKSettingValues& v) {
      v.bEnablePagesBreak = true;
      v.pagesBreakInfo.clear();
    });
    record.saved.clear();
    const auto start = std::chrono::steady_clock::now();
    engine.getPagesBreak(nullptr);
    const double seconds = Seconds(start);
    if (record.saved != fx.expected) return state.SkipWithError("the record is not the golden's");
    state.SetIterationTime(seconds / static_cast<double>(record.saved.back()));
    state.counters["pages"] = static_cast<double>(record.saved.back());
  }
  engine.setDelegate(nullptr);
  engine.closeBook();
}

void BM_MutoolLaysOutBookPerPage(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const std::string command = "mutool run '" + fx.script + "' '" + fx.book + "' 2>/dev/null";
  const double ours = static_cast<double>(fx.expected.back());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    FILE* p = popen(command.c_str(), "r");
    long pages = 0;
    const bool read = p && std::fscanf(p, "%ld", &pages) == 1;
    const bool exited = p && pclose(p) == 0;
    const double seconds = Seconds(start);
    if (!read || !exited) return state.SkipWithError("mutool run failed");
    if (std::fabs(static_cast<double>(pages) - ours) > ours / 10)
      return state.SkipWithError("mutool's page count is not near ours");
    state.SetIterationTime(seconds / static_cast<double>(pages));
    state.counters["pages"] = static_cast<double>(pages);
  }
}

BENCHMARK(BM_ReaderPaginatesBookPerPage)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_MutoolLaysOutBookPerPage)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_ReaderPaginatesBookPerPage/iterations:1/manual_time",
        "BM_MutoolLaysOutBookPerPage/iterations:1/manual_time"}},
      kRounds, qx::bench::RatioOf::kMedian);
  const Fixture& fx = Fix();
  if (!fx.dir.empty()) std::system(("rm -rf '" + fx.dir + "'").c_str());
  return ok ? 0 : 1;
}

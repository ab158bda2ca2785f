// The whole-book search the results list waits for: every step of the scene over a generated
// 500-page PDF, for a rare word (two pages) and a frequent one (every page), next to its anchor
// `mutool draw -F txt | grep -c` on the same book. Both must find the expected count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "bench/support/ratio.h"
#include "iphone/Nuvra/Classes/BookViewer/SearchTableViewController.h"
#include "platform/pdf/dpk.h"
#include "platform/ui/screen.h"
#include "tests/platform/pdf/testpdf.h"

namespace {

// Writes one generated PDF into a temporary directory, then times the same word lookup over it in
// two ways: through an opened scene and through a shell pipeline. main builds the book before the
// benchmarks run, and both paths find it through g_dir, where an empty string means there is no
// book. The hits are compared with the numbers the generator planted, so a wrong count marks the
// benchmark as failed. main pairs the timings into ratios and cleans up afterwards.
constexpr int kPages = 500;
std::string g_dir;

bool MakeBook() {
  char tmpl[] = "/tmp/qx_book_search_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  qx::testpdf::Doc d;
  for (int n = 1; n <= kPages; ++n) {
    qx::testpdf::Page p;
    p.words.push_back({"Chapter " + std::to_string(n), 72, 120, 24});
    p.words.push_back({"plain words fill this page", 72, 300, 14});
    // Only pages 17 and 400 carry this word, which is where the expected 2 of the rare search
    // comes from. "Chapter" stands once on each page, so the frequent search expects kPages.
    if (n == 17 || n == 400) p.words.push_back({"zebra", 72, 500, 14});
    d.pages.push_back(p);
  }
  return qx::testpdf::Write(g_dir + "/book.pdf", d);
}

void Search(benchmark::State& state, const char* word, size_t expect) {
  if (g_dir.empty()) return state.SkipWithError("the book was not written");
  auto scene = NuvraKitScene::create();
  if (scene->open(g_dir + "/book.pdf", QXKDocPDF) != QXKOpenOK) return state.SkipWithError("the book did not open");
  size_t found = 0;
  // Opening the scene stays outside the timed loop. Each pass overwrites found, so the check below
  // sees the last one.
  for (auto _ : state) found = SearchTableViewController::searchBook(*scene, word).size();
  scene->close();
  if (found != expect) state.SkipWithError("wrong number of hits");
}

void Anchor(benchmark::State& state, const char* word, int expect) {
  if (g_dir.empty()) return state.SkipWithError("the book was not written");
  const std::string out = g_dir + "/count.txt";
  // grep -c counts matching lines, not occurrences. The two agree here because a planted word
  // appears at most once on a page.
  const std::string command = "mutool draw -q -F txt -o - " + g_dir + "/book.pdf 2>/dev/null | grep -c " +
                              word + " > " + out;
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(command, &error)) return state.SkipWithError("mutool draw failed");
  }
  std::ifstream f(out);
  // A missing or empty output file leaves -1 in place, which matches neither expected count.
  int count = -1;
  f >> count;
  if (count != expect) state.SkipWithError("mutool counted another number");
}

void BM_SearchRare(benchmark::State& s) { Search(s, "zebra", 2); }
void BM_MutoolRare(benchmark::State& s) { Anchor(s, "zebra", 2); }
void BM_SearchFrequent(benchmark::State& s) { Search(s, "Chapter", kPages); }
void BM_MutoolFrequent(benchmark::State& s) { Anchor(s, "Chapter", kPages); }

// Real time is needed because the mutool side works in child processes, whose CPU time is not this
// process's own. Iterations and UseRealTime both extend the reported name, so main must spell it
// with "/iterations:3/real_time".
BENCHMARK(BM_SearchRare)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutoolRare)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFrequent)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutoolFrequent)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const bool inputs = MakeBook();
  // Clearing the path makes each benchmark skip with an error instead of opening a half-written
  // book; inputs still forces exit status 1.
  if (!inputs) g_dir.clear();
  qx::ui::Screen::usePhone();
  if (DPK_Initialize(L"/bench/") != 0) return 1;
  QXKPDFEngine::registerMaker();
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_SearchRare/iterations:3/real_time", "BM_MutoolRare/iterations:3/real_time"},
       {"BM_SearchFrequent/iterations:3/real_time", "BM_MutoolFrequent/iterations:3/real_time"}});
  QXKDirector::releaseSharedDirector();
  QXKSettingData::destroy();
  DPK_Destroy();
  if (!g_dir.empty()) std::system(("rm -rf " + g_dir).c_str());
  return ok && inputs ? 0 : 1;
}

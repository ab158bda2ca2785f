// Annotating a large book: open a generated 500-page PDF, add 100 highlights with their
// appearances across its pages and save them as an incremental update (a copy and an
// append), next to its anchor `mutool clean`, which rewrites the same book whole. Both
// outputs must pass `qpdf --check`; ours must start with the book's bytes and hold the 100
// highlights when opened again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/support/ratio.h"
#include "platform/pdf/dpkannot.h"
#include "tests/platform/pdf/rawannots.h"

namespace {

constexpr int kPages = 500;
constexpr int kAnnots = 100;
// Empty means there are no inputs; both benchmarks test this before touching any file.
std::string g_dir;

std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool MakeInputs() {
  char tmpl[] = "/tmp/qx_annot_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  return qx::testpdf::WriteWithForeignAnnots(g_dir + "/book.pdf", kPages, {1, 250});
}

// Widens byte by byte, which is right for the ASCII paths built here but would not decode UTF-8.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Opens the book, adds the highlights and saves it in place. ok carries the first failure forward:
// it ends the loop and skips the save, while the page and the document are still released.
bool Annotate(const std::string& path) {
  IDPKDoc* doc = nullptr;
  if (DPK_CreateDoc(&doc) != 0) return false;
  std::wstring w = Wide(path);
  bool ok = doc->OpenDoc(w.c_str(), "", 0) == DPKR_OK;
  for (int i = 0; ok && i < kAnnots; ++i) {
    // Page numbers start at 1 and the step is 500 / 100 = 5, so the highlights go on pages 1, 6,
    // 11 and so on up to 496.
    IDPKPage* page = doc->GetPage(1 + i * (kPages / kAnnots));
    IDPKAnnotList* list = page ? page->CreateAnnotList() : nullptr;
    IDPKAnnotation* a = list ? list->Add(DPK_ANNOT_HIGHLIGHT) : nullptr;
    // The quad lists its corners in rows: top left, top right, bottom left, bottom right. The
    // appearance path below goes round the edge instead; the quad's order used there would draw a
    // crossed shape.
    ok = a && a->SetQuadArray({72, 625, 260, 625, 72, 595, 260, 595}) == DPKR_OK &&
         a->SetBoundingBox({72, 625, 260, 595}) == DPKR_OK;
    if (ok) {
      IDPKAppearanceStream* ap = a->CreateAppearanceStream();
      // Multiply lets dark text under the highlight stay readable; a normal opaque fill would
      // cover it.
      ap->SetBlendMode(DPK_BLEND_MULTIPLY);
      ap->SetFillColor(1, 0.9, 0.4);
      ap->MoveTo({72, 625});
      ap->AddLineTo({260, 625});
      ap->AddLineTo({260, 595});
      ap->AddLineTo({72, 595});
      ap->ClosePath();
      ap->FillPath(true);
    }
    if (page) doc->ReleasePage(page, false);
  }
  ok = ok && doc->SaveChange(true) == DPKR_OK;
  DPK_DestroyDoc(&doc);
  return ok;
}

// Gives -1 when no document can be created and 0 when the file does not open. Neither can equal
// the expected 102, so the caller needs no separate error check.
int CountHighlights(const std::string& path) {
  IDPKDoc* doc = nullptr;
  if (DPK_CreateDoc(&doc) != 0) return -1;
  std::wstring w = Wide(path);
  int count = 0;
  if (doc->OpenDoc(w.c_str(), "", 0) == DPKR_OK) {
    for (int n = 1; n <= doc->GetPageCount(); ++n) {
      IDPKPage* page = doc->GetPage(n);
      IDPKAnnotList* list = page ? page->GetAnnotList() : nullptr;
      for (int i = 0; list && i < list->GetAnnotCount(); ++i)
        count += list->GetAnnotByIndex(i)->GetKey() > 0 &&
                 list->GetAnnotByIndex(i)->GetType() == DPK_ANNOT_HIGHLIGHT;
      if (page) doc->ReleasePage(page, false);
    }
  }
  DPK_DestroyDoc(&doc);
  return count;
}

bool QpdfChecks(const std::string& path) {
  // qpdf exits with 0 only when it has neither errors nor warnings, so a file it merely warns
  // about is refused too.
  return std::system(("qpdf --check " + path + " >/dev/null 2>&1").c_str()) == 0;
}

void BM_AnnotateAndAppend(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the inputs were not written");
  const std::string book = g_dir + "/book.pdf", work = g_dir + "/ours.pdf";
  const std::string original = Bytes(book);
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration starts from the untouched book, copied outside the timing. Without this the
    // highlights would pile up, 202 after the second iteration, and the count below would fail.
    // The temporary stream closes at the end of the statement, so the copy is flushed before
    // Annotate opens it.
    std::ofstream(work, std::ios::binary) << original;
    state.ResumeTiming();
    if (!Annotate(work)) return state.SkipWithError("adding or saving failed");
  }
  std::string saved = Bytes(work);
  // A saved file shorter than the original also compares unequal, so truncation is caught here as
  // well.
  if (saved.compare(0, original.size(), original) != 0)
    return state.SkipWithError("the saved book does not start with the old bytes");
  if (!QpdfChecks(work)) return state.SkipWithError("qpdf --check refused the saved book");
  // 100 of ours plus the foreign highlight on each of pages 1 and 250.
  if (CountHighlights(work) != kAnnots + 2) return state.SkipWithError("wrong highlight count");
  // The counter is multiplied by the number of iterations and divided by the elapsed time, giving
  // highlights per second over the whole run.
  state.counters["annots/s"] =
      benchmark::Counter(kAnnots, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MutoolCleanAnchor(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the inputs were not written");
  const std::string out = g_dir + "/mutool.pdf";
  const std::string command = "mutool clean " + g_dir + "/book.pdf " + out;
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(command, &error))
      return state.SkipWithError("mutool clean failed");
  }
  if (!QpdfChecks(out)) state.SkipWithError("qpdf --check refused mutool's book");
}

// The iteration count and the real-time setting become part of the registered name. Changing them
// here means changing the names in main's ratio pair as well.
BENCHMARK(BM_AnnotateAndAppend)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutoolCleanAnchor)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bool inputs = MakeInputs();
  // Clearing the folder name makes both benchmarks report an error instead of running on missing
  // files; inputs also forces a failing exit code at the end.
  if (!inputs) g_dir.clear();
  if (DPK_Initialize(L"/bench/") != 0) return 1;
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios({{"BM_AnnotateAndAppend/iterations:5/real_time",
                                             "BM_MutoolCleanAnchor/iterations:5/real_time"}});
  DPK_Destroy();
  if (!g_dir.empty()) std::system(("rm -rf " + g_dir).c_str());
  return ok && inputs ? 0 : 1;
}

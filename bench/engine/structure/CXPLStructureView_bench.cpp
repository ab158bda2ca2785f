// Pagination of generated books of some 2,000 pages at 480x800 (flow_render_books.py, Latin and
// CJK): the whole flow counted into pages on the view's thread, with the pages counted and the
// process's peak memory as counters. The anchor is `mutool draw -F txt -W -H -S` laying out
// every page of an XHTML file of the same text at the same page and font size. Our side checks
// that the pages join up from (0, 0) to the end of the flow; the anchor must write its text.
// Beside them, building paragraphs from the fixed pages of autobuild_fixtures.py's book, in
// pages a second.
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/CXPLStructureView.h"
#include "engine/structure/XPLStructureStartHook.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qx::bench;

constexpr int kAutoPages = 300;  // fixed pages of the book built from its pages

struct Fixture {
  std::string dir, error;
};

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_pagination_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    if (!RunFixtureScript("engine/structure/flow_render_books.py", "'" + f.dir + "'") ||
        !RunFixtureScript("engine/structure/autobuild_fixtures.py",
                          "'" + f.dir + "' " + std::to_string(kAutoPages))) {
      f.error = "fixture script failed";
      return f;
    }
    XEKAddStartHook(XPLStructureStartHook());
    XEKAddStartHook(DKOutputSystemStartHook());
    XEKAddStartHook(MPEngineStartHook());
    XEKAddStartHook(XPLTextStartHook());
    XEKAddStartHook(XPLFontStartHook());
    if (XEK_Initialize(W(QX_BINARY_DIR "/page-text-resources/").c_str(), W(f.dir).c_str()) != 0 ||
        XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei",
                                 L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc") != 0)
      f.error = "engine did not start";
    return f;
  }();
  return fx;
}

/// One open book's structure root, stored or built from the pages.
struct Book {
  Book(const std::string& path, bool built) {
    IXEKDoc* doc = nullptr;
    if (XEK_CreateKTVFFile(file) != 0 || file->Open(W(path).c_str(), 0) != 0 ||
        file->OpenDoc(doc, 0) != 0 || !doc)
      return;
    auto* document = static_cast<CXPLDocument*>(doc);
    root = static_cast<CXPLStructureRoot*>(built ? document->GetAutoBuildStructureDoc()
                                                 : document->GetStructureDoc());
  }
  ~Book() {
    if (file) XEK_DestroyKTVFFile(file);
  }
  IXEKKTVFFile* file = nullptr;
  CXPLStructureRoot* root = nullptr;
};

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

/// Pages from (0, 0) to (paragraph count, 0), each ending where the next starts.
bool Joined(CXPLStructureRoot* root, CXPLStructureView& view, unsigned& pages) {
  pages = 0;
  __DK_FLOWPOSITION at;
  for (unsigned c = 0; c < view.GetChapterCount(); ++c) {
    for (unsigned p = 1; p <= view.GetPageCount(c); ++p) {
      __DK_FLOWPOSITION start, end;
      if (view.GetPageFlowRange(c, p, start, end) != 0 || start.nParaIndex != at.nParaIndex ||
          start.nElemIndex != at.nElemIndex)
        return false;
      at = end;
      ++pages;
    }
  }
  root->ParseToEnd();
  return at.nParaIndex == root->GetParagraphSource()->GetParaCount() && at.nElemIndex == 0;
}

void BM_Paginate(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const bool cjk = state.range(0) != 0;
  unsigned pages = 0;
  for (auto _ : state) {
    state.PauseTiming();  // opening the book is no part of the figure
    auto book = std::make_unique<Book>(fx.dir + (cjk ? "/long_cjk.ktvf" : "/long.ktvf"), false);
    CXPLStructureView* view = book->root ? book->root->GetOrCreateStructureView() : nullptr;
    if (!view) return state.SkipWithError("the book did not open");
    view->SetPageArea(480, 800);
    state.ResumeTiming();
    view->StartPagination();
    const long finished = view->WaitForPaginationEnd();
    state.PauseTiming();
    if (finished != 1 || !Joined(book->root, *view, pages) || pages < 1000)
      return state.SkipWithError("the pages do not cover the flow");
    book.reset();
    state.ResumeTiming();
  }
  state.counters["pages"] = pages;
  state.counters["peak_mb"] = PeakMegabytes();
}

/// mutool laying out every page of the same text at the same page size (points at 72 per
/// inch, the same pixels at 96) and font size, writing it as text.
void BM_MutoolText(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const bool cjk = state.range(0) != 0;
  const std::string out = fx.dir + "/pages.txt";
  const std::string command = "(mutool draw -q -F txt -W 360 -H 600 -S 20 -o '" + out + "' '" +
                              fx.dir + (cjk ? "/long_cjk.xhtml" : "/long.xhtml") +
                              "' 2>/dev/null)";  // it warns of colour management it lacks
  for (auto _ : state) {
    std::remove(out.c_str());
    std::string error;
    if (!qx::bench::RunSilentCommand(command, &error))
      return state.SkipWithError(("mutool failed: " + error).c_str());
    std::ifstream written(out, std::ios::ate);
    if (!written || written.tellg() < 100000) return state.SkipWithError("mutool wrote no text");
  }
}

/// Every paragraph of a book without a stored structure built from its pages.
void BM_AutoBuild(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  for (auto _ : state) {
    state.PauseTiming();
    auto book = std::make_unique<Book>(fx.dir + "/autobuild.ktvf", true);
    if (!book->root || !book->root->GetParagraphSource())
      return state.SkipWithError("the book did not open");
    state.ResumeTiming();
    long rc;
    {
      CXPLPageProvider pages(book->root->GetDocument());  // releases its pages before the book
      rc = book->root->GetParagraphSource()->ParseToEnd(&pages);
    }
    state.PauseTiming();
    // Some six paragraphs a page: far fewer means pages were skipped.
    if (rc != 0 || book->root->GetParagraphSource()->GetParaCount() < 4u * kAutoPages)
      return state.SkipWithError("the pages were not built");
    book.reset();
    state.ResumeTiming();
  }
  state.counters["pages_per_s"] = benchmark::Counter(
      static_cast<double>(kAutoPages + 1) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Paginate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_MutoolText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_AutoBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const qx::bench::RatioPairs pairs = {
      {"BM_Paginate/0/iterations:2/real_time", "BM_MutoolText/0/iterations:2/real_time"},
      {"BM_Paginate/1/iterations:2/real_time", "BM_MutoolText/1/iterations:2/real_time"},
  };
  const bool ok = qx::bench::RunWithRatios(pairs);
  XEK_Destroy();
  const std::string& dir = Fix().dir;
  if (!dir.empty()) {
    const std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  }
  return ok ? 0 : 1;
}

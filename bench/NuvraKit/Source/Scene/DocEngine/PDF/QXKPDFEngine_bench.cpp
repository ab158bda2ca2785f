// Every page of a generated 200-page book rendered by the PDF adapter for a 768 x 1024 view at
// scale 2 (pages of 768 x 1024 points, so 1536 x 2048 pixels each), next to its anchor,
// `mutool draw -r 144` over the same file: one library under both, so the ratio is our
// overhead. Page 1's pixels are hashed before and after the timed loop and must match and show
// ink; mutool's run must succeed silently.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "bench/support/ratio.h"
#include "platform/pdf/dpk.h"
#include "platform/ui/screen.h"
#include "tests/platform/pdf/testpdf.h"

namespace {

constexpr int kPages = 200;

const std::string& Book() {
  static const std::string path = [] {
    char dir[] = "/tmp/qx_pdf_bench_XXXXXX";
    std::string book = std::string(mkdtemp(dir)) + "/book.pdf";
    qx::testpdf::Doc doc;
    for (int i = 1; i <= kPages; ++i) {
      qx::testpdf::Page p;
      p.width = 768;
      p.height = 1024;
      for (int line = 0; line < 30; ++line)
        p.words.push_back({"Page " + std::to_string(i) + " line " + std::to_string(line) +
                               " of the benchmark book, words words words.",
                           60, 80.0 + line * 30, 16, false});
      doc.pages.push_back(p);
    }
    if (!qx::testpdf::Write(book, doc)) return std::string();
    return book;
  }();
  return path;
}

uint64_t Hash(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Page 1's hash, or 0 when it is not the expected size or shows no ink.
uint64_t PageOne(QXKPDFEngine& engine) {
  QXKDocPageData page;
  page.rcPage = {0, 0, 768, 1024};
  int w, h;
  std::unique_ptr<uint8_t[]> px = engine.getPageImageBytes(page, &w, &h);
  if (!px || w != 1536 || h != 2048) return 0;
  size_t n = static_cast<size_t>(w) * h * 4;
  int dark = 0;
  for (size_t i = 0; i < n; i += 4) dark += px[i] < 64;
  return dark > 1000 ? Hash(px.get(), n) : 0;
}

void BM_PDFEngineRenderBook(benchmark::State& state) {
  if (Book().empty()) return state.SkipWithError("the book was not written");
  qx::ui::Screen::set({768, 1024}, 2);
  QXKPDFEngine engine;
  if (engine.openBookfromPath(Book()) != QXKOpenOK)
    return state.SkipWithError("the book did not open");
  uint64_t before = PageOne(engine);
  if (!before) return state.SkipWithError("page 1 is wrong");
  for (auto _ : state) {
    for (int n = 1; n <= kPages; ++n) {
      QXKDocPageData page;
      page.nPageNumber = n;
      page.rcPage = {0, 0, 768, 1024};
      int w, h;
      std::unique_ptr<uint8_t[]> px = engine.getPageImageBytes(page, &w, &h);
      if (!px) return state.SkipWithError("a page gave no pixels");
      benchmark::DoNotOptimize(px.get());
    }
  }
  if (PageOne(engine) != before) state.SkipWithError("page 1 drew differently");
  engine.closeBook();
}

void BM_MutoolDrawAnchor(benchmark::State& state) {
  if (Book().empty()) return state.SkipWithError("the book was not written");
  // mutool warns that this build has no ICC support; only its failure should count.
  const std::string command =
      "{ mutool draw -q -r 144 -F pam -o /dev/null " + Book() + " 2>/dev/null; }";
  std::string error;
  for (auto _ : state) {
    if (!qx::bench::RunSilentCommand(command, &error)) return state.SkipWithError(error.c_str());
  }
}

BENCHMARK(BM_PDFEngineRenderBook)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MutoolDrawAnchor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (DPK_Initialize(L"/bench/") != 0) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok =
      qx::bench::RunWithRatios({{"BM_PDFEngineRenderBook", "BM_MutoolDrawAnchor"}});
  benchmark::Shutdown();
  DPK_Destroy();
  if (!Book().empty()) {
    std::string dir = Book().substr(0, Book().rfind('/'));
    unlink(Book().c_str());
    rmdir(dir.c_str());
  }
  return ok ? 0 : 1;
}

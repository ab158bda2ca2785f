// Opening a generated 10 MB GBK novel and drawing its first page (kit started, 320 x 480 at
// scale 2), against iconv's full scan of the same file. The engine never reads the book
// whole: the run fails when more than two blocks were read before the page showed, or when
// the page came out blank.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "bench/support/ratio.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"

namespace {

std::string& Dir() {
  static std::string dir = [] {
    char pattern[] = "/tmp/qx_txt_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

std::string Book() { return Dir() + "/big-gbk.txt"; }

void BM_TXTOpenToFirstPage(benchmark::State& state) {
  for (auto _ : state) {
    QXKTXTEngine engine;
    if (engine.openBookfromPath(Book()) != 1) {
      state.SkipWithError("the book did not open");
      return;
    }
    engine.updateBookSettings();
    QXKTXTDocPageData page;
    page.rcPage = qx::ui::Rect(0, 0, 320, 480);
    int w = 0, h = 0;
    std::unique_ptr<uint8_t[]> px = engine.getPageImageBytes(page, &w, &h);
    if (!px || w != 640 || h != 960) {
      state.SkipWithError("no first page");
      return;
    }
    long long ink = 0;
    for (int i = 0; i < w * h; ++i) ink += px[i * 4] < 128;
    if (ink < 1000) {
      state.SkipWithError("the first page is blank");
      return;
    }
    if (engine.blockReads() > 2) {
      state.SkipWithError("more than two blocks read before the first page");
      return;
    }
    engine.closeBook();
  }
}

void BM_IconvScanAnchor(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand("iconv -f GBK -t UTF-32LE " + Book() + " >/dev/null",
                                     &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

BENCHMARK(BM_TXTOpenToFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvScanAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qx::SetDataRoot(Dir());
  setenv("QX_KIT_RESOURCE_DIR", QX_KIT_BUNDLE, 1);
  const std::string make = "python3 -B " QX_SOURCE_TREE
                           "/tests/NuvraKit/Source/Scene/DocEngine/TXT/txt_books.py " +
                           Dir() + " --novel-mb 10";
  if (std::system(make.c_str()) != 0) return 1;
  qx::ui::Screen::usePhone(false, 2);
  if (!NuvraKit::initialize()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok = qx::bench::RunWithRatios({{"BM_TXTOpenToFirstPage", "BM_IconvScanAnchor"}});
  benchmark::Shutdown();
  NuvraKit::destroy();
  std::string cleanup = "rm -rf " + Dir();
  if (std::system(cleanup.c_str()) != 0) return 1;
  return ok ? 0 : 1;
}

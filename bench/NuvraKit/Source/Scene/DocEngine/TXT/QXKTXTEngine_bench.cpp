// Opening a generated 10 MB GBK novel and drawing its first page (kit started, 320 x 480 at
// scale 2), against iconv's full scan of the same file. The engine never reads the book
// whole: the run fails when more than two blocks were read before the page showed, or when
// the page came out blank.
//
// Chapter detection over a generated 20 MB GB 18030 novel, against iconv piped into grep over
// the same file; the run fails unless it finds as many headings as grep counts short heading
// lines. The page-break pass over the 10 MB GBK novel reports pages per second; it fails
// unless its pages run back to back from the start to the end of the book.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTCatalog.h"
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
std::string ChapterBook() { return Dir() + "/big-gb18030.txt"; }

/// Short lines that are a heading and nothing else, as grep counts them in iconv's output.
long long& ExpectedHeadings() {
  static long long n = -1;
  return n;
}

long long CountHeadingLines() {
  const std::string cmd = "iconv -f GB18030 -t UTF-8 " + ChapterBook() +
                          " | grep -c '^第[0-9]*章 风起.\\?$'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long long n = -1;
  if (std::fscanf(p, "%lld", &n) != 1) n = -1;
  pclose(p);
  return n;
}

/// Opens the 10 MB novel with the settings applied as the controller applies them.
bool OpenNovel(QXKTXTEngine* engine, benchmark::State& state) {
  if (engine->openBookfromPath(Book()) != QXKOpenOK) {
    state.SkipWithError("the book did not open");
    return false;
  }
  engine->updateBookSettings();
  return true;
}

void BM_TXTOpenToFirstPage(benchmark::State& state) {
  for (auto _ : state) {
    QXKTXTEngine engine;
    if (!OpenNovel(&engine, state)) return;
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

void BM_TXTChapterDetection(benchmark::State& state) {
  for (auto _ : state) {
    // No catalogue folder: every run reads the book, none finds a cache.
    QXKTXTCatalog catalog(ChapterBook(), QXKTXTStringGB18030, QXKTXTCodingGB18030, "/nonexistent");
    catalog.analyseCatalogFromFile(ChapterBook());
    const long long found = static_cast<long long>(catalog.arrayOfCatalog().size());
    if (found != ExpectedHeadings() || found < 100) {
      state.SkipWithError("the headings differ from grep's count");
      return;
    }
  }
}

void BM_IconvGrepAnchor(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand("iconv -f GB18030 -t UTF-8 " + ChapterBook() +
                                         " | grep -c '第.*章' >/dev/null",
                                     &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

/// Hears the pass's list.
class PassListener : public QXKDocEngineDelegate {
 public:
  void savePagesBreakInfo(const std::vector<long long>& info) override { saved = info; }
  std::vector<long long> saved;
};

void BM_TXTPageBreakPass(benchmark::State& state) {
  long long pages = 0;
  for (auto _ : state) {
    QXKTXTEngine engine;
    if (!OpenNovel(&engine, state)) return;
    PassListener listener;
    engine.setDelegate(&listener);
    QXKSettingData::change([](QXKSettingValues& v) { v.bEnablePagesBreak = true; });
    QXKTXTDocPageData first;
    first.rcPage = qx::ui::Rect(0, 0, 320, 480);
    engine.getPagesBreak(&first);
    const std::vector<long long>& starts = listener.saved;
    bool tiled = starts.size() > 1000 && starts.front() == 0 &&
                 first.currentOffset == engine.totalFileLength();
    for (size_t i = 1; tiled && i < starts.size(); ++i) tiled = starts[i] > starts[i - 1];
    if (!tiled) {
      state.SkipWithError("the pass's pages do not run from the start to the end");
      return;
    }
    pages += static_cast<long long>(starts.size());
    engine.closeBook();
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TXTOpenToFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvScanAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TXTChapterDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvGrepAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TXTPageBreakPass)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qx::SetDataRoot(Dir());
  setenv("QX_KIT_RESOURCE_DIR", QX_KIT_BUNDLE, 1);
  const std::string make = "python3 -B " QX_SOURCE_TREE
                           "/tests/NuvraKit/Source/Scene/DocEngine/TXT/txt_books.py " +
                           Dir() + " --novel-mb 10 --gb18030-mb 20";
  if (std::system(make.c_str()) != 0) return 1;
  ExpectedHeadings() = CountHeadingLines();
  qx::ui::Screen::usePhone(false, 2);
  if (!NuvraKit::initialize()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok = qx::bench::RunWithRatios({{"BM_TXTOpenToFirstPage", "BM_IconvScanAnchor"},
                                            {"BM_TXTChapterDetection", "BM_IconvGrepAnchor"}});
  benchmark::Shutdown();
  NuvraKit::destroy();
  std::string cleanup = "rm -rf " + Dir();
  if (std::system(cleanup.c_str()) != 0) return 1;
  return ok ? 0 : 1;
}

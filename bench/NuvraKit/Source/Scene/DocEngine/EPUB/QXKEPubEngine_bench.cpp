// The reader's EPUB engine on the EPUB kit's generated book of about 5 MB (Chinese and Latin
// paragraphs, tables, pictures; make_chapter_fixtures.py --big, fixed seed), pages of 600 x 800
// pixels (300 x 400 points at scale 2), next to mutool with the same page size:
//   - opening through the kit's public document (NuvraKitDoc: the factory's engine for type 3)
//     to the first page drawn, against `mutool draw` drawing page 1;
//   - the background pagination (getPagesBreak, on its own book) against
//     `mutool draw -a -F txt -o /dev/null` over every page;
//   - paging: the next page turned to and drawn with its neighbour drawn ahead, reported in
//     pages per second.
// Ours checks its answers: a drawn page of the requested size, a record of one rising count per
// chapter with enough pages for the text, and turns that move forward through the book.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubPage.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "bench/support/ratio.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"

namespace {

using namespace qx::bench;

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string MakeBenchFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  return mkdtemp(&pattern[0]) ? pattern : std::string();
}

bool RunFixtureScript(const std::string& script, const std::string& args) {
  return Shell("python3 -B '" QX_SOURCE_DIR "/tests/" + script + "' " + args + " > /dev/null");
}

constexpr long kBookBytes = 5L << 20;
constexpr double kWidthPt = 300, kHeightPt = 400, kScale = 2;
// A page holds fewer characters than this: fewer pages mean text went missing.
constexpr double kMaxCharsPerPage = 4000;
constexpr int kPagesTurned = 40;

struct Fixture {
  std::string dir, book, error;
  size_t characters = 0;
  int dpi = 0;
};

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_epub_engine_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    f.book = f.dir + "/big.epub";
    const std::string text = f.dir + "/big.txt";
    if (!RunFixtureScript("engine/epub/make_chapter_fixtures.py",
                          "--big '" + f.book + "' '" + text + "' " + std::to_string(kBookBytes))) {
      f.error = "the book was not written";
      return f;
    }
    std::ifstream in(text, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (unsigned char c : bytes)
      if ((c & 0xC0) != 0x80 && !std::isspace(c)) ++f.characters;
    qx::SetDataRoot(f.dir);
    setenv("QX_KIT_RESOURCE_DIR", QX_BINARY_DIR "/NuvraKitResources.bundle", 1);
    qx::ui::Screen::usePhone(false, kScale);
    QXKSettingData::destroy();
    if (!NuvraKit::initialize()) {
      f.error = "the kit did not start";
      return f;
    }
    QXKSettingData::change([](QXKSettingValues& v) {
      v.setBoundryRect(qx::ui::Rect(0, 0, kWidthPt, kHeightPt));
      v.nMarginX = 0;
      v.nMarginY = 0;
    });
    f.dpi = QXKSettingData::sharedSetting()->appDPI;
    return f;
  }();
  return fx;
}

std::string MutoolSize(const Fixture& fx) {
  char size[96];
  const double w = kWidthPt * kScale, h = kHeightPt * kScale;
  std::snprintf(size, sizeof size, "-W %.2f -H %.2f -r %d", w * 72 / fx.dpi, h * 72 / fx.dpi,
                fx.dpi);
  return size;
}

void BM_KitFirstPage(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  for (auto _ : state) {
    std::unique_ptr<NuvraKitDoc> doc = NuvraKitDoc::create();
    if (doc->open(fx.book, QXKDocEPUB) != QXKOpenOK) return state.SkipWithError("no open");
    qx::ui::ImagePtr page = doc->getCover(true, qx::ui::Size(kWidthPt, kHeightPt));
    if (!page || page->pixelWidth() != kWidthPt * kScale)
      return state.SkipWithError("page 1 was not drawn");
    doc->close();
  }
}

void BM_MutoolFirstPage(benchmark::State& state) {
  const Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const std::string command = "{ mutool draw -q -a -F png -o /dev/null " + MutoolSize(fx) +
                              " '" + fx.book + "' 1 2>/dev/null; }";
  for (auto _ : state) {
    std::string error;
    if (!RunSilentCommand(command, &error)) return state.SkipWithError(error.c_str());
  }
}

/// Keeps the pagination's record.
class Record : public QXKDocEngineDelegate {
 public:
  void savePagesBreakInfo(const std::vector<long long>& info) override { saved = info; }
  std::vector<long long> saved;
};

void BM_EnginePagination(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  QXKEPubEngine engine;
  if (engine.openBookfromPath(fx.book) != QXKOpenOK) return state.SkipWithError("no open");
  Record record;
  engine.setDelegate(&record);
  for (auto _ : state) {
    QXKSettingData::change([](QXKSettingValues& v) { v.bEnablePagesBreak = true; });
    engine.getPagesBreak(nullptr);
    const std::vector<long long>& r = record.saved;
    bool rising = r.size() == static_cast<size_t>(engine.chapterCount());
    for (size_t i = 1; rising && i < r.size(); ++i) rising = r[i] >= r[i - 1];
    if (!rising || r.back() < static_cast<long long>(fx.characters / kMaxCharsPerPage))
      return state.SkipWithError("the record is wrong");
    state.counters["pages"] = static_cast<double>(r.back());
  }
  engine.setDelegate(nullptr);
  engine.closeBook();
}

void BM_MutoolPagination(benchmark::State& state) {
  const Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const std::string command = "{ mutool draw -q -a -F txt -o /dev/null " + MutoolSize(fx) +
                              " '" + fx.book + "' 2>/dev/null; }";
  for (auto _ : state) {
    std::string error;
    if (!RunSilentCommand(command, &error)) return state.SkipWithError(error.c_str());
  }
}

void BM_EnginePaging(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  QXKEPubEngine engine;
  if (engine.openBookfromPath(fx.book) != QXKOpenOK) return state.SkipWithError("no open");
  long turned = 0;
  for (auto _ : state) {
    engine.cleanCacheData();
    auto page = std::make_unique<QXKEPubDocPageData>();
    page->rcPage = qx::ui::Rect(0, 0, kWidthPt, kHeightPt);
    for (int i = 0; i < kPagesTurned; ++i) {
      std::unique_ptr<QXKDocPageData> next = engine.getDocPageDatafrom(*page, QXKEPubPageNext);
      auto* shown = dynamic_cast<QXKEPubDocPageData*>(next.get());
      if (!shown || (shown->nPageNumber == page->nPageNumber &&
                     shown->nPageNumberOfChapter != page->nPageNumberOfChapter + 1))
        return state.SkipWithError("a turn did not move forward");
      int w = 0, h = 0;
      if (!engine.getPageImageBytes(*shown, &w, &h)) return state.SkipWithError("not drawn");
      // The neighbour drawn ahead, as the loading queue does.
      if (std::unique_ptr<QXKDocPageData> ahead = engine.getDocPageDatafrom(*shown, 1))
        engine.getPageImageBytes(*ahead, &w, &h);
      page.reset(static_cast<QXKEPubDocPageData*>(next.release()));
      ++turned;
    }
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(turned),
                                                 benchmark::Counter::kIsRate);
  engine.closeBook();
}

BENCHMARK(BM_KitFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MutoolFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EnginePagination)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MutoolPagination)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_EnginePaging)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = RunWithRatios(
      {{"BM_KitFirstPage/iterations:3/real_time", "BM_MutoolFirstPage/iterations:3/real_time"},
       {"BM_EnginePagination/iterations:2/real_time",
        "BM_MutoolPagination/iterations:2/real_time"}});
  const Fixture& fx = Fix();
  if (!fx.dir.empty()) Shell("rm -rf '" + fx.dir + "'");
  return ok ? 0 : 1;
}

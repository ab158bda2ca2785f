// Reading a generated 101-page PDF through the public scene in a 768 x 1004 view at scale 2:
// 100 taps on the right edge, each showing the next page with its neighbours rendered ahead,
// next to its anchor, `mutool draw` rendering the same 100 pages at the same pixel width. The
// turned-to page must be the last one and its picture must show ink.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "NuvraKit/Source/Scene/QXKScene.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "bench/support/ratio.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/runloop.h"
#include "platform/pdf/dpk.h"
#include "platform/ui/screen.h"
#include "tests/platform/pdf/testpdf.h"

namespace {

// The book is written with one page more than this, so from page 1 the 100th tap lands on page
// 101, its last. The anchor's page range is built from the same number.
constexpr int kTurns = 100;
constexpr int kPixelWidth = 1536;  // 768 points at scale 2: the page fits the view's width

// The folder is made on the first call and stays the same for the whole run. It holds the book and
// is also the data root set in main.
const std::string& Dir() {
  static const std::string dir = [] {
    char t[] = "/tmp/qx_doccontroller_bench_XXXXXX";
    return std::string(mkdtemp(t));
  }();
  return dir;
}

// Written once, on first use. An empty path records a failed write, and both benchmarks test for
// it before they do anything else.
const std::string& Book() {
  static const std::string path = [] {
    std::string book = Dir() + "/book.pdf";
    return qx::testpdf::Write(book, qx::testpdf::Plain(kTurns + 1)) ? book : std::string();
  }();
  return path;
}

// Completes one turn before the next tap: the page-loading operations finish first, then the main
// loop runs what is pending. In the other order, anything those operations post to the main loop
// would still be waiting.
void Settle(QXKScene* scene) {
  auto* view = static_cast<QXKReadingFixedDocView*>(scene->getActiveDocView());
  view->getPageLoadingQueue()->waitUntilAllOperationsAreFinished();
  qx::RunLoop::Main().RunPending();
}

// Dark pixels of the current left page image, or -1 when it has none.
int Ink(QXKScene* scene) {
  QXKDocPageView* page = scene->getActiveDocView()->getImageViewFirst();
  qx::ui::ImagePtr img = page ? page->image() : nullptr;
  if (!img || img->pixelWidth() != kPixelWidth) return -1;
  int dark = 0;
  // Steps of two in both directions sample about a quarter of the pixels. A pixel is dark when its
  // channels sum to less than 1.0: 0.3 each gives 0.9 and counts, 0.5 each gives 1.5 and does not.
  for (int y = 0; y < img->pixelHeight(); y += 2) {
    for (int x = 0; x < img->pixelWidth(); x += 2) {
      qx::ui::Color c = img->pixelAt(x, y);
      dark += c.r() + c.g() + c.b() < 1.0;
    }
  }
  return dark;
}

void BM_ControllerTurnBook(benchmark::State& state) {
  if (Book().empty()) return state.SkipWithError("the book was not written");
  for (auto _ : state) {
    // Creating and opening the scene stay off the clock; the first layout and the settled taps are
    // on it.
    state.PauseTiming();
    auto scene = NuvraKitScene::create();
    if (scene->open(Book(), QXKDocPDF) != 0) return state.SkipWithError("the book did not open");
    state.ResumeTiming();
    scene->setNuvraKitViewFrame({0, 0, 768, 1004});
    scene->updateView();
    QXKScene* inner = scene->internalScene();
    Settle(inner);
    for (int i = 0; i < kTurns; ++i) {
      inner->singleTapped({760, 500});
      Settle(inner);
    }
    state.PauseTiming();
    auto* controller = static_cast<QXKDocController*>(inner->docController());
    const QXKDocPageData* current = controller->currentDocPageData();
    // Ink's -1, for a missing picture or one of another width, is also below 100 and so counts as
    // no ink. Neither failure returns here, so the scene is still closed.
    if (!current || current->nPageNumber != kTurns + 1)
      state.SkipWithError("not on the last page");
    else if (Ink(inner) < 100)
      state.SkipWithError("the last page shows no ink");
    scene->close();
    state.ResumeTiming();
  }
}

void BM_MutoolDrawAnchor(benchmark::State& state) {
  if (Book().empty()) return state.SkipWithError("the book was not written");
  // Pages 2-101 are the ones the taps turn to; page 1 is left out because our side shows it before
  // the first tap.
  const std::string command = "{ mutool draw -q -w " + std::to_string(kPixelWidth) +
                              " -F pam -o /dev/null " + Book() + " 2-" +
                              std::to_string(kTurns + 1) + " 2>/dev/null; }";
  std::string error;
  for (auto _ : state) {
    if (!qx::bench::RunSilentCommand(command, &error)) return state.SkipWithError(error.c_str());
  }
}

BENCHMARK(BM_ControllerTurnBook)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MutoolDrawAnchor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (DPK_Initialize(L"/bench/") != 0) return 1;
  qx::SetDataRoot(Dir());
  // The scale of 2 is what turns the 768-point view into the 1536 pixels that Ink insists on.
  qx::ui::Screen::set({768, 1024}, 2);
  QXKPDFEngine::registerMaker();
  QXKSettingData::change([](QXKSettingValues& v) {
    v.bEnableHorizontalPage = true;
    v.bEnableVerticalPage = false;
    v.animationType = 0;
    v.viewLayoutType = 0;
  });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok = qx::bench::RunWithRatios({{"BM_ControllerTurnBook", "BM_MutoolDrawAnchor"}});
  benchmark::Shutdown();
  // The director is released while the PDF library is still up; DPK_Destroy comes after it.
  QXKDirector::releaseSharedDirector();
  DPK_Destroy();
  if (!Book().empty()) unlink(Book().c_str());
  std::string cleanup = "rm -rf " + Dir();
  if (std::system(cleanup.c_str()) != 0) return 1;
  return ok ? 0 : 1;
}

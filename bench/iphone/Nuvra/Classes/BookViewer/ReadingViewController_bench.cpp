// Opening a generated 500-page PDF through the reading screen until its first page is drawn
// (scene made, book opened, position looked up, page 1 rendered for a 320 x 568 phone at scale
// 2), next to its anchor, `mutool draw` of page 1 at the same pixel width: one library under
// both, so the ratio is what the screen and the kit add. The screen must show page 1 with ink
// after every open; mutool's run must succeed silently.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "NuvraKit/Source/Scene/QXKScene.h"
#include "bench/support/ratio.h"
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/runloop.h"
#include "platform/pdf/dpk.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/renderer.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "tests/platform/pdf/testpdf.h"

namespace {

constexpr int kPages = 500;

const std::string& Folder() {
  static const std::string dir = [] {
    char name[] = "/tmp/qx_reader_bench_XXXXXX";
    return std::string(mkdtemp(name));
  }();
  return dir;
}

const std::string& Book() {
  static const std::string path = [] {
    std::string book = Folder() + "/book.pdf";
    qx::testpdf::Doc doc;
    for (int i = 1; i <= kPages; ++i) {
      qx::testpdf::Page p;
      for (int line = 0; line < 25; ++line)
        p.words.push_back({"Page " + std::to_string(i) + " line " + std::to_string(line) +
                               " of the benchmark book.",
                           60, 80.0 + line * 26, 14, false});
      doc.pages.push_back(p);
    }
    return qx::testpdf::Write(book, doc) ? book : std::string();
  }();
  return path;
}

// Lets the kit's render queues finish and their results land on the main loop.
void Settle(ReadingViewController& reader) {
  for (int i = 0; i < 3; ++i) {
    if (NuvraKitScene* s = reader.scene()) {
      QXKScene* scene = s->internalScene();
      if (auto* c = dynamic_cast<QXKDocController*>(scene->docController()))
        c->drawPartPageQueue()->waitUntilAllOperationsAreFinished();
      if (auto* fixed = dynamic_cast<QXKReadingFixedDocView*>(scene->getActiveDocView()))
        if (QXKOperationQueue* q = fixed->getPageLoadingQueue()) q->waitUntilAllOperationsAreFinished();
    }
    qx::RunLoop::Main().RunPending();
  }
}

// Page 1 is current and the screen shows ink.
bool ShowsPageOne(ReadingViewController& reader) {
  if (!reader.scene()) return false;
  QXKDictionary position;
  reader.scene()->getCurrentPosition(&position);
  if (position["page"].integer() != 1) return false;
  qx::ui::ImagePtr img = qx::ui::RenderView(*reader.view(), 1);
  if (!img) return false;
  int dark = 0;
  for (int y = 0; y < img->pixelHeight(); y += 2)
    for (int x = 0; x < img->pixelWidth(); x += 2) {
      qx::ui::Color c = img->pixelAt(x, y);
      dark += c.a() > 0.5 && c.r() + c.g() + c.b() < 1.0;
    }
  return dark > 100;
}

void BM_ReadingScreenOpenToFirstPage(benchmark::State& state) {
  if (Book().empty()) return state.SkipWithError("the book was not written");
  qx::ui::Screen::usePhone();
  auto window = qx::ui::View::make<qx::ui::Window>();
  window->makeKeyAndVisible();
  auto nav = std::make_shared<qx::ui::NavigationController>(std::make_shared<qx::ui::ViewController>());
  window->setRootViewController(nav);
  for (auto _ : state) {
    state.PauseTiming();
    auto reader = std::make_shared<ReadingViewController>("ReadingViewController", "");
    reader->setFileID(1);
    reader->setBookPath(Book());
    nav->pushViewController(reader, false);
    reader->view();
    state.ResumeTiming();
    reader->openBook();
    qx::RunLoop::Main().RunPending();
    state.PauseTiming();
    // Page 1 is drawn before the open returns; its neighbours follow on the loading queue.
    if (!ShowsPageOne(*reader)) return state.SkipWithError("page 1 is not shown");
    Settle(*reader);
    reader->backToBookMgr();
    nav->popViewController(false);
    qx::RunLoop::Main().RunPending();
    state.ResumeTiming();
  }
  window->setRootViewController(nullptr);
}

void BM_MutoolDrawFirstPageAnchor(benchmark::State& state) {
  if (Book().empty()) return state.SkipWithError("the book was not written");
  // mutool warns that this build has no ICC support; only its failure should count.
  const std::string command =
      "{ mutool draw -q -w 640 -F pam -o /dev/null " + Book() + " 1 2>/dev/null; }";
  std::string error;
  for (auto _ : state) {
    if (!qx::bench::RunSilentCommand(command, &error)) return state.SkipWithError(error.c_str());
  }
}

BENCHMARK(BM_ReadingScreenOpenToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MutoolDrawFirstPageAnchor)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  qx::SetDataRoot(Folder());
  qx::RunLoop::Main().BindToCurrentThread();
  if (DPK_Initialize(L"/bench/") != 0) return 1;
  QXKPDFEngine::registerMaker();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_ReadingScreenOpenToFirstPage/iterations:10",
        "BM_MutoolDrawFirstPageAnchor/iterations:10"}});
  benchmark::Shutdown();
  QXKDirector::releaseSharedDirector();
  DPK_Destroy();
  std::system(("rm -rf '" + Folder() + "'").c_str());
  return ok ? 0 : 1;
}

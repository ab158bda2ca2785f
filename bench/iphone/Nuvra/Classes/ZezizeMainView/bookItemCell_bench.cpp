// Scrolling a table of 500 book rows whose covers are not cached yet, against curl fetching
// the same 500 covers in one command, both from the loopback test server. Each cover must be
// fetched once, by a bounded number of threads, and every stored cover must equal its source.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookItemCell.h"
#include "libs/network/qxnetconnmgr.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/image.h"
#include "platform/ui/window.h"
#include "tools/testserver/testserver.h"

namespace {

// Two ways of fetching the same covers are timed and compared. The main function writes one PNG
// per book to a temporary directory, keeps the same bytes in memory, and starts the loopback
// server over that directory. The scroll benchmark then drives a table until the loader has
// answered for all 500 covers, while the other runs a single curl command. Both compare their
// stored files with the bytes in memory and raise a shared failure flag, which ends up in the exit
// code. The globals must be filled before the benchmarks run, because the row source and both
// loops read them.
constexpr int kBooks = 500;

bool g_failed = false;
std::string g_dir;
std::vector<std::string> g_sources;  // cover bytes by book
// Points at the server that lives on main's stack, and is set once that server has started.
// Nothing may build a cover address before then.
qx::test::TestServer* g_server = nullptr;

// A file that cannot be opened reads as an empty string, so a missing cover fails the comparison
// with its PNG bytes and needs no check of its own.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Id(int i) { return "B" + std::to_string(i); }

// A small PNG per book: a colour band that differs from book to book.
std::string CoverBytes(int i) {
  // The three channels repeat after 256 books, so colour alone would not tell book 44 from book
  // 300: both give (44, 52, 60). The width separates them, 62 against 66, because 256 is not a
  // multiple of 7. A cover stored under another book's name therefore shows up as a mismatch.
  qx::ui::Color c = qx::ui::Color::rgb255(i % 256, (i * 7) % 256, (i * 13) % 256);
  return qx::ui::Image::withColor(c, qx::ui::Size(60 + i % 7, 80))->pngData();
}

class Rows : public qx::ui::TableViewDataSource, public qx::ui::TableViewDelegate {
 public:
  int numberOfRowsInSection(qx::ui::TableView&, int) override { return kBooks; }
  double heightForRowAtIndexPath(qx::ui::TableView&, const qx::ui::IndexPath&) override { return 100; }
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override {
    // The cast gives null both when the queue has no cell to offer and when the cell is of another
    // type, so the next line covers both cases.
    auto cell = std::dynamic_pointer_cast<bookItemCell>(tv.dequeueReusableCellWithIdentifier("row"));
    if (!cell) cell = std::make_shared<bookItemCell>(qx::ui::TableViewCellStyle::Default, "row");
    cell->setIdentifier(Id(ip.row));
    cell->setTitle("书名 " + std::to_string(ip.row));
    cell->setCoverImageFile(g_server->FileUrl("c" + std::to_string(ip.row) + ".png"));
    return cell;
  }
};

bool CoversStored(const std::string& folder, const std::string& suffix) {
  for (int i = 0; i < kBooks; ++i) {
    // An empty suffix selects the app's naming and any other suffix curl's: book 12 is B12.jpg in
    // the first case and c12.png in the second. The bytes must match the PNG source even under the
    // .jpg name, so a cover that was re-encoded on the way would fail.
    if (ReadAll(folder + "/" + (suffix.empty() ? Id(i) + ".jpg" : "c" + std::to_string(i) + suffix)) != g_sources[size_t(i)])
      return false;
  }
  return true;
}

void BM_ScrollRows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Without this the second and third passes would find the covers of the first on disk and
    // would no longer measure fetching.
    PLOV_CommonStuff::removeDir(BookCoverFolder());
    g_server->ClearRequests();
    Rows rows;
    auto window = std::make_shared<qx::ui::Window>(qx::ui::Rect(0, 0, 320, 568));
    auto table = std::make_shared<qx::ui::TableView>(window->bounds());
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window->addSubview(table);
    window->makeKeyAndVisible();
    // The loader is shared by all passes and its counters keep growing, so a pass is judged by the
    // difference from these starting values.
    const size_t fetchedBefore = BookCoverLoader::Shared().fetchCount();
    const size_t answeredBefore = BookCoverLoader::Shared().answeredCount();
    state.ResumeTiming();
    table->reloadData();
    table->layoutIfNeeded();
    // The offsets run from 0 to 49984 in 177 steps. A step is shorter than the 568-point window,
    // so neighbouring positions overlap and no row is jumped over.
    for (double y = 0; y < kBooks * 100.0; y += 284) {  // half a screen per step
      table->setContentOffset(qx::ui::Point(0, y));
      table->layoutIfNeeded();
      qx::RunLoop::Main().RunPending();
    }
    // Scrolling ends before the last covers have arrived, so the loop keeps running until 500 more
    // answers are counted. If the limit passes first, arrived is false and the run fails.
    const bool arrived = qx::RunLoop::Main().RunUntil(
        [&] { return BookCoverLoader::Shared().answeredCount() - answeredBefore >= size_t(kBooks); }, 600);
    qx::dispatch::WaitIdle();  // the shown rows' covers decode before the clock stops
    qx::RunLoop::Main().RunPending();
    state.PauseTiming();
    const size_t fetched = BookCoverLoader::Shared().fetchCount() - fetchedBefore;
    // Requests are counted at the server and fetches at the loader, so a repeated download shows
    // as 501 on at least one side. The files are read back only when both counts agree.
    const bool ok = arrived && g_server->RequestCount() == size_t(kBooks) && fetched == size_t(kBooks) &&
                    CoversStored(BookCoverFolder(), "") && qx::dispatch::PeakWorkerCount() <= qx::dispatch::kMaxWorkers;
    // The rows object goes out of scope with this pass, so the table must not keep pointers to it.
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
    window->setHidden(true);
    // The library stops the timer itself when the loop ends, so it has to be running again by
    // then.
    state.ResumeTiming();
    if (!ok) {
      g_failed = true;
      state.SkipWithError("a cover was fetched twice, missed or stored wrong");
      break;
    }
  }
  state.counters["peak_workers"] = double(qx::dispatch::PeakWorkerCount());
}

void BM_CurlCovers(benchmark::State& state) {
  const std::string out = g_dir + "/curl";
  std::string config;
  for (int i = 0; i < kBooks; ++i) {
    config += "url = \"" + g_server->FileUrl("c" + std::to_string(i) + ".png") + "\"\noutput = \"" + out +
              "/c" + std::to_string(i) + ".png\"\n";
  }
  std::ofstream(g_dir + "/curl.cfg") << config;
  // The config file names all 500 transfers, so one process fetches them without a huge command
  // line. The noproxy option keeps a proxy from the environment out of the loopback traffic.
  const std::string cmd = "curl -s --noproxy '*' -K '" + g_dir + "/curl.cfg'";
  for (auto _ : state) {
    state.PauseTiming();
    PLOV_CommonStuff::removeDir(out);
    PLOV_CommonStuff::createDir(out);
    state.ResumeTiming();
    int rc = system(cmd.c_str());
    state.PauseTiming();
    // Curl's exit status reflects the last transfer, and an HTTP error page still counts as
    // success without the fail option. Comparing the files catches both.
    bool ok = rc == 0 && CoversStored(out, ".png");
    state.ResumeTiming();
    if (!ok) {
      g_failed = true;
      state.SkipWithError("curl's covers differ from the sources");
      break;
    }
  }
}

// Real time is needed because the work happens on other threads or in a child process, which the
// calling thread's CPU time would miss.
BENCHMARK(BM_ScrollRows)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlCovers)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/qxcoverbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  qx::SetDataRoot(g_dir + "/root");
  qx::RunLoop::Main().BindToCurrentThread();
  qx::NetworkProxy::SetProxy(qx::ProxyConfig{});
  qx::UserDefaults::Standard().SetString("viewBundle", "redStyle.bundle");
  PLOV_CommonStuff::createDir(g_dir + "/files");
  for (int i = 0; i < kBooks; ++i) {
    g_sources.push_back(CoverBytes(i));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // server can be asked for it.
    std::ofstream(g_dir + "/files/c" + std::to_string(i) + ".png", std::ios::binary) << g_sources.back();
  }
  qx::test::TestServer server;
  server.SetFilesDir(g_dir + "/files");
  if (!server.Start()) return 1;
  g_server = &server;

  // These names must equal the registered ones, including the suffixes that Iterations(3) and
  // UseRealTime add.
  const bool ok = qx::bench::RunWithRatios({
      {"BM_ScrollRows/iterations:3/real_time", "BM_CurlCovers/iterations:3/real_time"},
  });
  server.Stop();
  std::string rm = "rm -rf '" + g_dir + "'";
  if (system(rm.c_str()) != 0) g_failed = true;
  benchmark::Shutdown();
  return g_failed || !ok ? 1 : 0;
}

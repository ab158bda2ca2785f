// A 100 MB courseware through the download queue while the download manager screen is shown
// and rebuilds its rows on every report, next to the curl command fetching the same file from
// the same loopback server: the screen's reports must not slow the transfer. Both copies are
// checked against the source's MD5.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/support/bigfile.h"
#include "bench/support/learnserver.h"
#include "bench/support/ratio.h"
#include "iphone/Classes/QXDownLoadControl.h"
#include "libs/business_model/content/qxcoursedownload.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"
#include "tools/testserver/testserver.h"

namespace {

using namespace qx::ui;

// Each benchmark fetches one 100 MB file three times from a server in this process. main creates
// the file and its MD5, starts the server, loads the queue and puts the screen in a window before
// the run. The queue side then empties the queue, appends the course and runs the main loop until
// the status is complete, so what the screen does on that loop falls within the timed wait.
// g_server must be set before Course is called, which asks it for the URL.
constexpr long long kBigFile = 100LL * 1024 * 1024;

bool g_failed = false;
std::string g_dir;
std::string g_bigMd5;
qx::test::TestServer* g_server = nullptr;
std::shared_ptr<QXDownLoadControl> g_screen;

QXCourseInfo Course() {
  TClassItem course;
  std::strcpy(course.id, "bench-course");
  std::strcpy(course.flag, "course");
  std::strcpy(course.title, "Bench course");
  QXCourseInfo entry;
  entry = course;
  TCoursewareItem ware;
  std::strcpy(ware.id, "bench-ware");
  std::strcpy(ware.title, "A big video");
  // setid and flag repeat the course's id and flag, tying the courseware to its course.
  std::strcpy(ware.setid, "bench-course");
  std::strcpy(ware.flag, "course");
  std::strcpy(ware.type, "video/3mv");  // nothing to unpack
  std::snprintf(ware.downloadurl, sizeof ware.downloadurl, "%s", g_server->FileUrl("big.bin").c_str());
  ware.model = 1;
  ware.checkstatus = QXCourseDownload::MARK_CHOSEN;
  ware.decompressed = true;
  entry.AddCourseware(ware);
  return entry;
}

void BM_QueueWithManagerScreen100MB(benchmark::State& state) {
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  for (auto _ : state) {
    state.PauseTiming();
    while (d->GetItemCount() > 0) d->Delete(0);
    // A copy left by the pass before is deleted, so the next download has to write the whole file
    // anew.
    const std::string old = d->GetLocalFilePath("bench-ware");
    if (!old.empty()) unlink(old.c_str());
    // Rereading once the queue is empty drops the old rows; otherwise the itemArray test below
    // could pass on rows from the pass before.
    g_screen->readPlistToArray();
    state.ResumeTiming();
    d->Append(Course());
    // The result of the wait is not needed, since a timeout shows up below as a status other than
    // complete.
    qx::RunLoop::Main().RunUntil([&] { return d->Status(0) == QXCourseDownload::STATUS_COMPLETE; }, 300);
    // Hashing 100 MB is kept out of the measured time.
    state.PauseTiming();
    const bool shown = !g_screen->itemArray.empty();
    const bool ok = d->Status(0) == QXCourseDownload::STATUS_COMPLETE &&
                    qx::bench::FileMd5(d->GetLocalFilePath("bench-ware")) == g_bigMd5;
    // The timer must be running when a pass ends, because the library itself stops it after the
    // last one.
    state.ResumeTiming();
    if (!ok || !shown) {
      g_failed = true;
      state.SkipWithError(!shown ? "the screen did not follow the queue" : "download differs from the source");
      break;
    }
  }
  // Lets the library report a rate: three passes are 3 x 104857600 = 314572800 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBigFile);
}

void BM_CurlCommand100MB(benchmark::State& state) {
  qx::bench::RunCurlDownloads(state, g_server->FileUrl("big.bin"), g_dir + "/curl.out", g_bigMd5);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBigFile);
}

// Iterations(3) and UseRealTime both become part of the name, so a change here must be repeated in
// the pair that main passes to RunWithRatios.
BENCHMARK(BM_QueueWithManagerScreen100MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlCommand100MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_dir = qx::bench::PrepareTransferBench("qxdownloadsbench", kBigFile * 2);
  if (g_dir.empty()) return 1;
  if (!qx::bench::MakeSeededFile(g_dir + "/big.bin", kBigFile, 4242u)) return 1;
  g_bigMd5 = qx::bench::FileMd5(g_dir + "/big.bin");
  qx::test::TestServer server;
  server.SetFilesDir(g_dir);
  if (!server.Start()) return 1;
  g_server = &server;
  qx::bench::UseLearningServer(server);
  if (!QXCourseDownload::GetInstance()->LoadFromFile()) return 1;

  // The screen on a window, as the user sees it while the course downloads.
  Screen::usePhone(true, 2);
  auto window = View::make<Window>();
  window->makeKeyAndVisible();
  g_screen = ViewController::make<QXDownLoadControl>();
  g_screen->setTitle("downloads");
  auto nav = std::make_shared<NavigationController>(g_screen);
  window->setRootViewController(nav);
  qx::RunLoop::Main().RunPending();

  const bool ok = qx::bench::RunWithRatios({
      {"BM_QueueWithManagerScreen100MB/iterations:3/real_time", "BM_CurlCommand100MB/iterations:3/real_time"},
  });
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  // The queue is stopped and emptied while the screen and the server still exist; only then are
  // those taken down.
  d->Stop();
  while (d->GetItemCount() > 0) d->Delete(0);
  window->setRootViewController(nullptr);
  nav.reset();
  // g_screen is a global, so without this reset it would hold the screen until static destruction,
  // after main has returned.
  g_screen.reset();
  server.Stop();
  std::string rm = "rm -rf '" + g_dir + "'";
  if (system(rm.c_str()) != 0) g_failed = true;
  benchmark::Shutdown();
  return g_failed || !ok ? 1 : 0;
}

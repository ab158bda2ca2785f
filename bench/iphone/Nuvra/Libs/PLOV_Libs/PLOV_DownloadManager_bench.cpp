// The book download queue against curl on the loopback test server: a 200 MB file whole (next
// to `curl -o`) and resumed from its first half (next to `curl -C -`). Every result is checked
// against the source's MD5; the queue's item-file writes and reports a second are counted.
// The bare downloader over the same files is a second anchor: the queue's own cost.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/bigfile.h"
#include "bench/support/ratio.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "libs/network/qxdownloader.h"
#include "libs/network/qxnetconnmgr.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/runloop.h"
#include "tools/testserver/testserver.h"

namespace {

constexpr size_t kBigFile = 200u * 1024 * 1024;

bool g_failed = false;
std::string g_dir;
std::string g_md5;
std::string g_url;

bool CopyHalf(const std::string& from, const std::string& to) {
  const std::string cmd = "head -c " + std::to_string(kBigFile / 2) + " '" + from + "' > '" + to + "'";
  return system(cmd.c_str()) == 0;
}

// Leaves the first half at `partial` when resuming, then writes back every dirty page: each
// run starts from the same disk state, not behind the writeback of the set-up or of the
// run before.
void PrepareRun(bool resume, const std::string& partial) {
  if (resume && !CopyHalf(g_dir + "/big.bin", partial)) g_failed = true;
  sync();
}

struct Counter : downloadManagerDelegate {
  void requestChangeStatus(const PLOV_File&, int status) override {
    ++reports;
    if (status == PLOV_File::kDone || status == PLOV_File::kStopped || status == PLOV_File::kTimedOut)
      ended = status;
  }
  long reports = 0;
  int ended = 0;
};

void RunQueue(benchmark::State& state, bool resume) {
  const std::string caches = PLOV_CommonStuff::getAppLibCaches();
  const std::string name = PLOV_File::fileNameForUrl(g_url);
  const std::string target = caches + "/books/" + name;
  long reports = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PLOV_CommonStuff::removeDir(caches);
    PLOV_CommonStuff::createDir(caches + "/dmtmp");
    PrepareRun(resume, caches + "/dmtmp/" + name);
    Counter c;
    PLOV_DownloadManager queue;
    queue.setDelegate(&c);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    queue.addFileUrlToQueue(g_url, "books");
    qx::RunLoop::Main().RunUntil([&] { return c.ended != 0; }, 600);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    reports += c.reports;
    const bool ok = c.ended == PLOV_File::kDone && qx::bench::FileMd5(target) == g_md5;
    state.ResumeTiming();
    if (!ok) {
      g_failed = true;
      state.SkipWithError("download differs from the source");
      break;
    }
  }
  state.counters["writes_per_s"] = seconds > 0 ? reports / seconds : 0;
}

void RunCurl(benchmark::State& state, bool resume) {
  const std::string out = g_dir + "/curl.out";
  const std::string cmd = std::string("curl -s --noproxy '*' ") + (resume ? "-C - " : "") + "-o '" +
                          out + "' '" + g_url + "'";
  for (auto _ : state) {
    state.PauseTiming();
    unlink(out.c_str());
    PrepareRun(resume, out);
    state.ResumeTiming();
    int rc = system(cmd.c_str());
    state.PauseTiming();
    bool ok = rc == 0 && qx::bench::FileMd5(out) == g_md5;
    state.ResumeTiming();
    if (!ok) {
      g_failed = true;
      state.SkipWithError("curl's file differs from the source");
      break;
    }
  }
}

// The bare downloader over the same files: what the queue adds is the difference.
void RunDownloader(benchmark::State& state, bool resume) {
  const std::string caches = PLOV_CommonStuff::getAppLibCaches();
  const std::string name = PLOV_File::fileNameForUrl(g_url);
  const std::string target = caches + "/books/" + name;
  for (auto _ : state) {
    state.PauseTiming();
    PLOV_CommonStuff::removeDir(caches);
    PLOV_CommonStuff::createDir(caches + "/dmtmp");
    PLOV_CommonStuff::createDir(caches + "/books");
    PrepareRun(resume, caches + "/dmtmp/" + name);
    qx::bench::DownloadDone d;
    QXDownloader dl(&d);
    state.ResumeTiming();
    dl.Download(QXString(g_url.c_str()), QXString(target.c_str()),
                QXString((caches + "/dmtmp/" + name).c_str()));
    qx::RunLoop::Main().RunUntil([&] { return d.done; }, 600);
    state.PauseTiming();
    const bool ok = d.code == 0 && qx::bench::FileMd5(target) == g_md5;
    state.ResumeTiming();
    if (!ok) {
      g_failed = true;
      state.SkipWithError("download differs from the source");
      break;
    }
  }
}

// One untimed transfer first: the first in the process pays for warming the loopback server,
// the transfer threads and the page cache, which would otherwise be charged to whichever
// benchmark happens to come first.
bool WarmUp() {
  const std::string out = g_dir + "/warm.out";
  qx::bench::DownloadDone d;
  QXDownloader dl(&d);
  dl.Download(QXString(g_url.c_str()), QXString(out.c_str()));
  qx::RunLoop::Main().RunUntil([&] { return d.done; }, 600);
  const bool ok = d.code == 0 && qx::bench::FileMd5(out) == g_md5;
  unlink(out.c_str());
  sync();
  return ok;
}

void BM_Queue200MB(benchmark::State& s) { RunQueue(s, false); }
void BM_Downloader200MB(benchmark::State& s) { RunDownloader(s, false); }
void BM_DownloaderResumeHalf(benchmark::State& s) { RunDownloader(s, true); }
void BM_Curl200MB(benchmark::State& s) { RunCurl(s, false); }
void BM_QueueResumeHalf(benchmark::State& s) { RunQueue(s, true); }
void BM_CurlResumeHalf(benchmark::State& s) { RunCurl(s, true); }

BENCHMARK(BM_Queue200MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Downloader200MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloaderResumeHalf)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl200MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueResumeHalf)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlResumeHalf)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_dir = qx::bench::PrepareTransferBench("qxdlqbench", kBigFile * 2);
  if (g_dir.empty()) return 1;
  if (!qx::bench::MakeSeededFile(g_dir + "/big.bin", kBigFile, 4242u)) return 1;
  g_md5 = qx::bench::FileMd5(g_dir + "/big.bin");
  sync();
  qx::test::TestServer server;
  server.SetFilesDir(g_dir);
  if (!server.Start()) return 1;
  g_url = server.FileUrl("big.bin");
  if (!WarmUp()) return 1;

  const bool ok = qx::bench::RunWithRatios({
      {"BM_Queue200MB/iterations:3/real_time", "BM_Curl200MB/iterations:3/real_time"},
      {"BM_QueueResumeHalf/iterations:3/real_time", "BM_CurlResumeHalf/iterations:3/real_time"},
      {"BM_Queue200MB/iterations:3/real_time", "BM_Downloader200MB/iterations:3/real_time"},
      {"BM_QueueResumeHalf/iterations:3/real_time", "BM_DownloaderResumeHalf/iterations:3/real_time"},
  });
  server.Stop();
  std::string rm = "rm -rf '" + g_dir + "'";
  if (system(rm.c_str()) != 0) g_failed = true;
  benchmark::Shutdown();
  return g_failed || !ok ? 1 : 0;
}

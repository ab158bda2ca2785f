// QXHttpC and QXDownloader against their anchors on the loopback test server: commands per
// second next to libcurl's easy interface making the same requests (a new handle per command,
// and one handle kept), and a 100 MB download next to the curl command. Every answer is checked (reply bytes, file MD5).
// Each side of a ratio is its fastest of three rounds, ours and the anchor's run back to back.
// Then the processor a body costs while it trickles in (1,460-byte pieces every 150, 200 and
// 300 µs, as a course video over a real network; 2 MiB): the HTTP worker threads' own CPU time per
// second of transfer next to a curl easy handle's thread fetching the same trickle; the run
// fails when ours passes twice the anchor's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dirent.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/bigfile.h"
#include "bench/support/curlbody.h"
#include "bench/support/ratio.h"
#include "libs/network/qxdownloader.h"
#include "libs/network/qxhttpc.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxfile.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/runloop.h"
#include "tools/testserver/testserver.h"

namespace {

constexpr size_t kBigFile = 100u * 1024 * 1024;
const char kReply[] = "<root no=\"5\" errno=\"0\"><item id=\"1\" title=\"a\"/></root>";

bool g_failed = false;
std::string g_dir;
std::string g_bigMd5;
qx::test::TestServer* g_server = nullptr;

// One command: header, then exactly the announced body, as the session reads it.
class Command : public IMNotifyHttpC {
 public:
  Command() : client(this, 1) {}
  void Start(const std::string& url) {
    done = false;
    body.clear();
    QXHTTPReqHeader req;
    req.CreateDefault();
    req.SetUrl(QXString(url.c_str()));
    client.Request(req);
  }
  void OnResponse(unsigned int code, const QXHTTPRspHeader* h) override {
    QXString len;
    if (code != 0 || !h || h->GetHttpReturn() != 200 || !h->GetValue(HH_CLENGTH, len)) {
      done = true;
      return;
    }
    buf.resize(static_cast<size_t>(_mwtoi(len)));
    client.Read(buf.data(), static_cast<int>(buf.size()));
  }
  void OnRead(unsigned int code, int len) override {
    if (code == 0) body.assign(buf.data(), static_cast<size_t>(len));
    done = true;
  }
  QXHttpC client;
  std::vector<char> buf;
  std::string body;
  bool done = false;
};

void BM_QXHttpCCommand(benchmark::State& state) {
  Command c;
  const std::string url = g_server->Url("/s?no=5");
  const size_t connections = g_server->ConnectionCount();
  for (auto _ : state) {
    c.Start(url);
    qx::RunLoop::Main().RunUntil([&] { return c.done; }, 30);
    if (c.body != kReply) {
      g_failed = true;
      state.SkipWithError("wrong reply");
      break;
    }
  }
  // Commands keep their connection (a client that cancels just before libcurl's end may
  // still cost one now and then): the figure is read as the reused handle's peer.
  const size_t opened = g_server->ConnectionCount() - connections;
  if (state.iterations() >= 100 && opened * 20 > static_cast<size_t>(state.iterations())) {
    g_failed = true;
    state.SkipWithError("connections are not kept");
  }
  state.SetItemsProcessed(state.iterations());
}

// The anchor that pays for a connection per command, as the client did before it shared them.
void BM_CurlEasyCommand(benchmark::State& state) {
  const std::string url = g_server->Url("/s?no=5");
  std::string body;
  for (auto _ : state) {
    CURL* e = qx::bench::CreateEasyFetch(url, &body);
    body.clear();
    CURLcode rc = curl_easy_perform(e);
    curl_easy_cleanup(e);
    if (rc != CURLE_OK || body != kReply) {
      g_failed = true;
      state.SkipWithError("wrong reply");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The anchor at its best: one easy handle keeps its connection, no thread, no run loop.
void BM_CurlReusedEasyCommand(benchmark::State& state) {
  const std::string url = g_server->Url("/s?no=5");
  std::string body;
  CURL* e = qx::bench::CreateEasyFetch(url, &body);
  for (auto _ : state) {
    body.clear();
    CURLcode rc = curl_easy_perform(e);
    if (rc != CURLE_OK || body != kReply) {
      g_failed = true;
      state.SkipWithError("wrong reply");
      break;
    }
  }
  curl_easy_cleanup(e);
  state.SetItemsProcessed(state.iterations());
}

void BM_QXDownloader100MB(benchmark::State& state) {
  const std::string out = g_dir + "/qx.out";
  for (auto _ : state) {
    unlink(out.c_str());
    qx::bench::DownloadDone l;
    QXDownloader d(&l);
    d.Download(QXString(g_server->FileUrl("big.bin").c_str()), QXString(out.c_str()));
    qx::RunLoop::Main().RunUntil([&] { return l.done; }, 300);
    state.PauseTiming();
    bool ok = l.code == 0 && qx::bench::FileMd5(out) == g_bigMd5;
    state.ResumeTiming();
    if (!ok) {
      g_failed = true;
      state.SkipWithError("download differs from the source");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBigFile));
}

// CPU seconds of every HTTP worker thread of this process, by thread id (the thread's own
// clock, read from outside through its id).
std::map<long, double> WorkerCpu() {
  std::map<long, double> out;
  DIR* d = opendir("/proc/self/task");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string comm;
    FILE* f = fopen(("/proc/self/task/" + std::string(e->d_name) + "/comm").c_str(), "r");
    if (!f) continue;
    char name[32] = {};
    if (fgets(name, sizeof name, f)) comm = name;
    fclose(f);
    if (comm.compare(0, 7, "qxhttpc") != 0) continue;
    const long tid = std::atol(e->d_name);
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned long>(tid) << 3) | 6);  // per-thread, scheduler
    timespec ts;
    if (clock_gettime(clock, &ts) == 0) out[tid] = static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
  }
  closedir(d);
  return out;
}

double ThreadCpu() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double CpuSince(const std::map<long, double>& before) {
  double spent = 0;
  for (const auto& t : WorkerCpu()) {
    auto b = before.find(t.first);
    spent += t.second - (b == before.end() ? 0 : b->second);
  }
  return spent;
}

constexpr int kTricklePiece = 1460;
constexpr long long kTrickleBytes = 2 << 20;  // about 1,400 pieces
const char kTrickleFile[] = "trickle.bin";
std::string g_trickleMd5;
// The lowest CPU share each side showed per piece interval, over every round.
std::map<int, double> g_oursShare, g_curlShare;
void Keep(std::map<int, double>* lowest, int interval, double share) {
  auto it = lowest->find(interval);
  if (it == lowest->end() || share < it->second) (*lowest)[interval] = share;
}

// One download of the trickled file; the worker's CPU share of the transfer's wall time.
void BM_QXDownloaderTrickledBody(benchmark::State& state) {
  const int interval = static_cast<int>(state.range(0));
  const std::string out = g_dir + "/trickle.out";
  double cpu = 0, wall = 0, mainCpu = 0;
  for (auto _ : state) {
    unlink(out.c_str());
    g_server->FailPath(std::string("/files/") + kTrickleFile, qx::test::Fault::Trickle(kTricklePiece, interval));
    qx::bench::DownloadDone l;
    QXDownloader d(&l);
    const std::map<long, double> before = WorkerCpu();
    const double main0 = ThreadCpu();
    const auto began = std::chrono::steady_clock::now();
    d.Download(QXString(g_server->FileUrl(kTrickleFile).c_str()), QXString(out.c_str()));
    qx::RunLoop::Main().RunUntil([&] { return l.done; }, 60);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    cpu += CpuSince(before);
    mainCpu += ThreadCpu() - main0;
    state.PauseTiming();
    const bool ok = l.code == 0 && qx::bench::FileMd5(out) == g_trickleMd5;
    state.ResumeTiming();
    if (!ok) {
      g_failed = true;
      state.SkipWithError("download differs from the source");
      break;
    }
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
  state.counters["main_share"] = wall > 0 ? mainCpu / wall : 0;  // the run loop's thread, for the record
  if (wall > 0) Keep(&g_oursShare, interval, cpu / wall);
  state.SetIterationTime(cpu / static_cast<double>(std::max<int64_t>(1, state.iterations())));
}

// The anchor: a curl easy handle on the benchmark's own thread, blocking in its poll between
// pieces; its thread's CPU share of the same transfer.
void BM_CurlTrickledBody(benchmark::State& state) {
  const int interval = static_cast<int>(state.range(0));
  std::string body;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    g_server->FailPath(std::string("/files/") + kTrickleFile, qx::test::Fault::Trickle(kTricklePiece, interval));
    CURL* e = qx::bench::CreateEasyFetch(g_server->FileUrl(kTrickleFile), &body);
    body.clear();
    const double c0 = ThreadCpu();
    const auto began = std::chrono::steady_clock::now();
    const CURLcode rc = curl_easy_perform(e);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    cpu += ThreadCpu() - c0;
    curl_easy_cleanup(e);
    if (rc != CURLE_OK || body.size() != static_cast<size_t>(kTrickleBytes)) {
      g_failed = true;
      state.SkipWithError("wrong body");
      break;
    }
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
  if (wall > 0) Keep(&g_curlShare, interval, cpu / wall);
  state.SetIterationTime(cpu / static_cast<double>(std::max<int64_t>(1, state.iterations())));
}

void BM_CurlCommand100MB(benchmark::State& state) {
  qx::bench::RunCurlDownloads(state, g_server->FileUrl("big.bin"), g_dir + "/curl.out", g_bigMd5);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBigFile));
}

BENCHMARK(BM_QXHttpCCommand)->MinTime(2)->UseRealTime();
BENCHMARK(BM_CurlEasyCommand)->MinTime(2)->UseRealTime();
BENCHMARK(BM_CurlReusedEasyCommand)->MinTime(2)->UseRealTime();
BENCHMARK(BM_QXDownloader100MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlCommand100MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
// Timed by processor seconds, not wall time: the trickle takes its own wall time whoever reads.
BENCHMARK(BM_QXDownloaderTrickledBody)->Arg(150)->Arg(200)->Arg(300)->Iterations(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlTrickledBody)->Arg(150)->Arg(200)->Arg(300)->Iterations(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_dir = qx::bench::PrepareTransferBench("qxnetbench", kBigFile * 2);
  if (g_dir.empty()) return 1;
  if (!qx::bench::MakeSeededFile(g_dir + "/big.bin", kBigFile, 12345u)) return 1;
  g_bigMd5 = qx::bench::FileMd5(g_dir + "/big.bin");
  if (!qx::bench::MakeSeededFile(g_dir + "/" + kTrickleFile, kTrickleBytes, 777u))
    return 1;
  g_trickleMd5 = qx::bench::FileMd5(g_dir + "/" + kTrickleFile);
  qx::test::TestServer server;
  server.SetFilesDir(g_dir);
  server.SetReply("5", kReply);
  if (!server.Start()) return 1;
  g_server = &server;

  const bool ok = qx::bench::RunWithRatios({
      {"BM_QXHttpCCommand/min_time:2.000/real_time", "BM_CurlEasyCommand/min_time:2.000/real_time"},
      {"BM_QXHttpCCommand/min_time:2.000/real_time", "BM_CurlReusedEasyCommand/min_time:2.000/real_time"},
      {"BM_QXDownloader100MB/iterations:3/real_time", "BM_CurlCommand100MB/iterations:3/real_time"},
      {"BM_QXDownloaderTrickledBody/150/iterations:3/manual_time", "BM_CurlTrickledBody/150/iterations:3/manual_time"},
      {"BM_QXDownloaderTrickledBody/200/iterations:3/manual_time", "BM_CurlTrickledBody/200/iterations:3/manual_time"},
      {"BM_QXDownloaderTrickledBody/300/iterations:3/manual_time", "BM_CurlTrickledBody/300/iterations:3/manual_time"},
  }, 3);
  server.Stop();
  for (const auto& ours : g_oursShare) {
    auto curl = g_curlShare.find(ours.first);
    if (curl == g_curlShare.end()) continue;
    std::printf("trickle every %d us: worker CPU %.1f%% of the transfer, curl's thread %.1f%%\n", ours.first,
                100 * ours.second, 100 * curl->second);
    if (ours.second > 2 * curl->second) {
      std::printf("FAILED: the worker spins through a trickled body\n");
      g_failed = true;
    }
  }
  std::string rm = "rm -rf '" + g_dir + "'";
  if (system(rm.c_str()) != 0) g_failed = true;
  benchmark::Shutdown();
  return g_failed || !ok ? 1 : 0;
}

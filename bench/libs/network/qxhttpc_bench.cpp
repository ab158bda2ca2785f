// QXHttpC and QXDownloader against their anchors on the loopback test server: commands per
// second next to libcurl's easy interface making the same requests (a new handle per command,
// and one handle kept), and a 100 MB download next to the curl command. Every answer is checked (reply bytes, file MD5).
// Each side of a ratio is its fastest of three rounds, ours and the anchor's run back to back.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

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

void BM_CurlCommand100MB(benchmark::State& state) {
  qx::bench::RunCurlDownloads(state, g_server->FileUrl("big.bin"), g_dir + "/curl.out", g_bigMd5);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBigFile));
}

BENCHMARK(BM_QXHttpCCommand)->MinTime(2)->UseRealTime();
BENCHMARK(BM_CurlEasyCommand)->MinTime(2)->UseRealTime();
BENCHMARK(BM_CurlReusedEasyCommand)->MinTime(2)->UseRealTime();
BENCHMARK(BM_QXDownloader100MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlCommand100MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_dir = qx::bench::PrepareTransferBench("qxnetbench", kBigFile * 2);
  if (g_dir.empty()) return 1;
  if (!qx::bench::MakeSeededFile(g_dir + "/big.bin", kBigFile, 12345u)) return 1;
  g_bigMd5 = qx::bench::FileMd5(g_dir + "/big.bin");
  qx::test::TestServer server;
  server.SetFilesDir(g_dir);
  server.SetReply("5", kReply);
  if (!server.Start()) return 1;
  g_server = &server;

  const bool ok = qx::bench::RunWithRatios({
      {"BM_QXHttpCCommand/min_time:2.000/real_time", "BM_CurlEasyCommand/min_time:2.000/real_time"},
      {"BM_QXHttpCCommand/min_time:2.000/real_time", "BM_CurlReusedEasyCommand/min_time:2.000/real_time"},
      {"BM_QXDownloader100MB/iterations:3/real_time", "BM_CurlCommand100MB/iterations:3/real_time"},
  }, 3);
  server.Stop();
  std::string rm = "rm -rf '" + g_dir + "'";
  if (system(rm.c_str()) != 0) g_failed = true;
  benchmark::Shutdown();
  return g_failed || !ok ? 1 : 0;
}

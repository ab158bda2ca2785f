// QXHttpC and QXDownloader against their anchors on the loopback test server: commands per
// second next to libcurl's easy interface making the same requests (a new handle per command,
// and one handle kept), and a 100 MB download next to the curl command. Every answer is checked (reply bytes, file MD5).
// Each side of a ratio is its fastest of three rounds, ours and the anchor's run back to back.
// Then the processor a body costs while it trickles in (1,460-byte pieces every 150, 200 and
// 300 µs, as a course video over a real network; 2 MiB): the HTTP worker threads' own CPU time per
// second of transfer next to a curl easy handle's thread fetching the same trickle; the run
// fails when ours passes twice the anchor's. The same for a request body sent to a peer that
// reads it slowly (a slow uplink): the worker's CPU while the body goes out, next to curl's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dirent.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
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

// A peer that takes a request's body slowly: one piece per interval through a receive buffer
// held small, so the sender waits on the window as over a slow uplink; then a short answer
// and the connection closed. One connection at a time.
class SlowReader {
 public:
  bool Start() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    int one = 1, small = 4096;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);  // accepted sockets inherit it
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return false;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
    return true;
  }
  void Stop() {
    if (fd_ < 0) return;
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
    fd_ = -1;
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
  void SetInterval(int us) { interval_.store(us); }
  /// Body bytes the last request brought.
  long long Received() const { return received_.load(); }

 private:
  void Loop() {
    for (;;) {
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      Serve(c);
      close(c);
    }
  }
  void Serve(int c) {
    std::string head;
    char buf[kTricklePiece];
    size_t end;
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<size_t>(n));
    }
    long long want = 0;
    std::string lower = head.substr(0, end);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const size_t at = lower.find("content-length:");
    if (at != std::string::npos) want = std::atoll(lower.c_str() + at + 15);
    long long got = static_cast<long long>(head.size() - end - 4);
    const std::chrono::microseconds every(interval_.load());
    auto next = std::chrono::steady_clock::now();
    while (got < want) {
      next += every;
      std::this_thread::sleep_until(next);
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      got += n;
    }
    received_.store(got);
    static const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    if (send(c, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL) < 0) received_.store(-1);
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> interval_{200};
  std::atomic<long long> received_{0};
};

SlowReader* g_slow = nullptr;
constexpr long long kUploadBytes = 4 << 20;  // past the socket's send buffer: the sender waits
std::map<int, double> g_oursUpShare, g_curlUpShare;

// One command whose request body goes to the slow reader: the answer once it is all taken.
class Upload : public IMNotifyHttpC {
 public:
  Upload() : client(this, 1) {}
  void Start(const std::string& url, const std::string& body) {
    done = false;
    ok = false;
    QXHTTPReqHeader req;
    req.CreateDefault();
    req.SetUrl(QXString(url.c_str()));
    req.SetType(QXHTTPReqHeader::HTTP_POST);
    req.SetPostData(body.data(), static_cast<int>(body.size()));
    client.Request(req);
  }
  void OnResponse(unsigned int code, const QXHTTPRspHeader* h) override {
    if (code != 0 || !h || h->GetHttpReturn() != 200) {
      done = true;
      return;
    }
    client.Read(buf, 2);
  }
  void OnRead(unsigned int code, int len) override {
    ok = code == 0 && len == 2 && buf[0] == 'o' && buf[1] == 'k';
    done = true;
  }
  QXHttpC client;
  char buf[2];
  bool done = false;
  bool ok = false;
};

// The worker's CPU share while a 4 MiB request body is taken a piece per interval.
void BM_QXHttpCSlowUpload(benchmark::State& state) {
  const int interval = static_cast<int>(state.range(0));
  const std::string body(static_cast<size_t>(kUploadBytes), 'u');
  g_slow->SetInterval(interval);
  Upload u;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const std::map<long, double> before = WorkerCpu();
    const auto began = std::chrono::steady_clock::now();
    u.Start(g_slow->Url(), body);
    qx::RunLoop::Main().RunUntil([&] { return u.done; }, 60);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    cpu += CpuSince(before);
    if (!u.ok || g_slow->Received() != kUploadBytes) {
      g_failed = true;
      state.SkipWithError("the body did not arrive whole");
      break;
    }
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
  if (wall > 0) Keep(&g_oursUpShare, interval, cpu / wall);
  state.SetIterationTime(cpu / static_cast<double>(std::max<int64_t>(1, state.iterations())));
}

// The anchor: a curl easy handle posting the same body from the benchmark's own thread.
void BM_CurlSlowUpload(benchmark::State& state) {
  const int interval = static_cast<int>(state.range(0));
  const std::string body(static_cast<size_t>(kUploadBytes), 'u');
  g_slow->SetInterval(interval);
  std::string answer;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    CURL* e = qx::bench::CreateEasyFetch(g_slow->Url(), &answer);
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");  // as ours: no 100-continue wait
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    answer.clear();
    const double c0 = ThreadCpu();
    const auto began = std::chrono::steady_clock::now();
    const CURLcode rc = curl_easy_perform(e);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    cpu += ThreadCpu() - c0;
    curl_easy_cleanup(e);
    curl_slist_free_all(headers);
    if (rc != CURLE_OK || answer != "ok" || g_slow->Received() != kUploadBytes) {
      g_failed = true;
      state.SkipWithError("the body did not arrive whole");
      break;
    }
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
  if (wall > 0) Keep(&g_curlUpShare, interval, cpu / wall);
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
BENCHMARK(BM_QXHttpCSlowUpload)->Arg(150)->Arg(300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlSlowUpload)->Arg(150)->Arg(300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
  SlowReader slow;
  if (!slow.Start()) return 1;
  g_slow = &slow;

  const bool ok = qx::bench::RunWithRatios({
      {"BM_QXHttpCCommand/min_time:2.000/real_time", "BM_CurlEasyCommand/min_time:2.000/real_time"},
      {"BM_QXHttpCCommand/min_time:2.000/real_time", "BM_CurlReusedEasyCommand/min_time:2.000/real_time"},
      {"BM_QXDownloader100MB/iterations:3/real_time", "BM_CurlCommand100MB/iterations:3/real_time"},
      {"BM_QXDownloaderTrickledBody/150/iterations:3/manual_time", "BM_CurlTrickledBody/150/iterations:3/manual_time"},
      {"BM_QXDownloaderTrickledBody/200/iterations:3/manual_time", "BM_CurlTrickledBody/200/iterations:3/manual_time"},
      {"BM_QXDownloaderTrickledBody/300/iterations:3/manual_time", "BM_CurlTrickledBody/300/iterations:3/manual_time"},
      {"BM_QXHttpCSlowUpload/150/iterations:3/manual_time", "BM_CurlSlowUpload/150/iterations:3/manual_time"},
      {"BM_QXHttpCSlowUpload/300/iterations:3/manual_time", "BM_CurlSlowUpload/300/iterations:3/manual_time"},
  }, 3);
  server.Stop();
  slow.Stop();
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
  for (const auto& ours : g_oursUpShare) {
    auto curl = g_curlUpShare.find(ours.first);
    if (curl == g_curlUpShare.end()) continue;
    std::printf("body taken every %d us: worker CPU %.1f%% of the upload, curl's thread %.1f%%\n", ours.first,
                100 * ours.second, 100 * curl->second);
    if (ours.second > 2 * curl->second) {
      std::printf("FAILED: the worker spins through a slow upload\n");
      g_failed = true;
    }
  }
  std::string rm = "rm -rf '" + g_dir + "'";
  if (system(rm.c_str()) != 0) g_failed = true;
  benchmark::Shutdown();
  return g_failed || !ok ? 1 : 0;
}

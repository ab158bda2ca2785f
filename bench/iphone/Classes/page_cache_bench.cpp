// The offline page cache on the loopback test server: pages of 10 KB, 1 MB and 10 MB answered
// from the user's cache folder (a hit), looked up and missed, and loaded online through the
// cache protocol (fetched and stored) next to libcurl fetching the same address. Every answer
// is checked against the page's bytes.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/support/bigfile.h"
#include "bench/support/curlbody.h"
#include "bench/support/ratio.h"
#include "iphone/Classes/VWCachingURLProtocol.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/network/urlload/urlloader.h"
#include "libs/network/urlload/urlprotocol.h"
#include "platform/foundation/runloop.h"
#include "tools/testserver/testserver.h"

namespace {

// SkipWithError marks only the one benchmark as failed; this flag carries the failure to main,
// which turns it into exit code 1.
bool g_failed = false;
qx::test::TestServer* g_server = nullptr;
std::map<long long, std::string> g_pages;  // size -> bytes

// The same name serves for the file main writes and the address the benchmarks ask for: 10240
// gives "page10240" in both places.
std::string PageName(long long size) { return "page" + std::to_string(size); }

/// One whole load through the URL loading layer; false when it did not end well.
bool LoadPage(const std::string& url, qx::url::URLLoadResult* out) {
  // The callback writes through references into this frame and the caller's result, so the
  // function stays in the run loop until the callback has run or the 120 limit is up. The result
  // is moved out before done is set, so a true return means *out is filled.
  bool done = false;
  auto load = qx::url::URLLoader::Load(url, [&](qx::url::URLLoadResult&& r) {
    *out = std::move(r);
    done = true;
  });
  return qx::RunLoop::Main().RunUntil([&] { return done; }, 120);
}

// Sets the online state itself instead of counting on what ran before. Each iteration asks for the
// same address again, and the load must still end with error code 0 and the exact bytes of the
// page.
void BM_OnlineThroughProtocol(benchmark::State& state) {
  const long long size = state.range(0);
  QXGlobal::TheOne()->SetOffline(0);
  const std::string url = g_server->FileUrl(PageName(size)) + "?sid=B1";
  for (auto _ : state) {
    qx::url::URLLoadResult r;
    // The byte comparison sits inside the timed loop, here and in each benchmark that expects a
    // page, so its cost falls on both sides of a ratio.
    if (!LoadPage(url, &r) || r.error.code != 0 || r.body != g_pages[size]) {
      g_failed = true;
      state.SkipWithError("wrong page online");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * size);
}

// The layer alone, no protocol registered: what the cache adds to an online load.
void BM_OnlineLayerOnly(benchmark::State& state) {
  const long long size = state.range(0);
  // The registry is shared by the whole process, so the protocol has to come out here and go back
  // in after the loop. A wrong answer leaves the loop by break, not return, so that the
  // registration below is still reached.
  qx::url::URLProtocolRegistry::unregisterClass(VWCachingURLProtocol::Class());
  const std::string url = g_server->FileUrl(PageName(size)) + "?sid=B1";
  for (auto _ : state) {
    qx::url::URLLoadResult r;
    if (!LoadPage(url, &r) || r.error.code != 0 || r.body != g_pages[size]) {
      g_failed = true;
      state.SkipWithError("wrong page through the layer");
      break;
    }
  }
  qx::url::URLProtocolRegistry::registerClass(VWCachingURLProtocol::Class());
  state.SetBytesProcessed(state.iterations() * size);
}

// One easy handle serves all iterations, so libcurl can keep its connection open between fetches.
// The body string is the handle's target and is emptied before each transfer; otherwise the second
// page would be added to the first and the comparison would fail.
void BM_CurlSamePage(benchmark::State& state) {
  const long long size = state.range(0);
  const std::string url = g_server->FileUrl(PageName(size)) + "?sid=B1";
  std::string body;
  CURL* e = qx::bench::CreateEasyFetch(url, &body);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(e) != CURLE_OK || body != g_pages[size]) {
      g_failed = true;
      state.SkipWithError("wrong page from curl");
      break;
    }
  }
  curl_easy_cleanup(e);
  state.SetBytesProcessed(state.iterations() * size);
}

// Works only on pages that BM_OnlineThroughProtocol has already loaded. The sid here is B2 while
// the stored load used B1, so a hit also shows that a changed session id still finds the same
// page.
void BM_CacheHit(benchmark::State& state) {
  const long long size = state.range(0);
  QXGlobal::TheOne()->SetOffline(1);
  const std::string url = g_server->FileUrl(PageName(size)) + "?sid=B2";
  // The server's request count is taken before the loop and must be unchanged after it. Right
  // bytes alone would not prove a hit, since the server is still running and could have supplied
  // them.
  const size_t before = g_server->RequestCount();
  for (auto _ : state) {
    qx::url::URLLoadResult r;
    if (!LoadPage(url, &r) || r.error.code != 0 || r.body != g_pages[size]) {
      g_failed = true;
      state.SkipWithError("wrong page from the cache");
      break;
    }
  }
  if (g_server->RequestCount() != before) {
    g_failed = true;
    state.SkipWithError("the cache went to the network");
  }
  // Back to online, so the offline state does not leak into whatever runs next.
  QXGlobal::TheOne()->SetOffline(0);
  state.SetBytesProcessed(state.iterations() * size);
}

// The file exists on the server and its page is stored under another query, but no other benchmark
// asks for it with this one. Offline, the load must therefore end with the cannot-connect error; a
// page or a different error counts as a failure. No bytes are reported because no body is
// delivered.
void BM_CacheMiss(benchmark::State& state) {
  const long long size = state.range(0);
  QXGlobal::TheOne()->SetOffline(1);
  const std::string url = g_server->FileUrl(PageName(size)) + "?never=stored";
  for (auto _ : state) {
    qx::url::URLLoadResult r;
    if (!LoadPage(url, &r) || r.error.code != qx::url::kURLErrorCannotConnectToHost) {
      g_failed = true;
      state.SkipWithError("a page never stored was answered");
      break;
    }
  }
  QXGlobal::TheOne()->SetOffline(0);
}

// These values are at once the benchmark arguments, the keys of g_pages, part of the file names
// and part of the benchmark names that main builds.
constexpr long long kSizes[] = {10 * 1024, 1024 * 1024, 10 * 1024 * 1024};

// UseRealTime measures wall-clock time, so waiting for the server counts, and it adds the
// "/real_time" ending that main's names must carry.
void Sizes(benchmark::internal::Benchmark* b) {
  for (long long s : kSizes) b->Arg(s);
  b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

// Online first: the hits read what it stored.
BENCHMARK(BM_OnlineThroughProtocol)->Apply(Sizes);
BENCHMARK(BM_OnlineLayerOnly)->Apply(Sizes);
BENCHMARK(BM_CurlSamePage)->Apply(Sizes);
// Has to stay below the online benchmark: moved above it, the first lookup on an empty cache would
// find nothing.
BENCHMARK(BM_CacheHit)->Apply(Sizes);
BENCHMARK(BM_CacheMiss)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string dir = qx::bench::PrepareTransferBench("qxpagecache", 64ll * 1024 * 1024);
  if (dir.empty()) return 1;
  for (long long s : kSizes) {
    // Page bytes from a fixed-seed generator: HTML-safe letters, the same every run.
    std::string bytes(static_cast<size_t>(s), 'a');
    // Seeded with the size, so each page has its own content. The unsigned arithmetic wraps at 32
    // bits, and the letter comes from the top eight bits, which vary better than the low ones in
    // this kind of generator: a top byte of 200 gives 200 % 26 = 18, the letter 's'.
    uint32_t x = static_cast<uint32_t>(s);
    for (char& c : bytes) {
      x = x * 1664525u + 1013904223u;
      c = static_cast<char>('a' + (x >> 24) % 26);
    }
    FILE* f = std::fopen((dir + "/" + PageName(s)).c_str(), "wb");
    if (!f) return 1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition, so the file is closed even after a short write, and its
    // result counts because buffered bytes may only fail to reach the disk at that point.
    if (std::fclose(f) != 0 || !written) return 1;
    g_pages[s] = bytes;
  }
  qx::test::TestServer server;
  server.SetFilesDir(dir);
  if (!server.Start()) return 1;
  // Points at a local of main, so benchmarks may use it only until the server is stopped below.
  g_server = &server;
  QXSettings* settings = QXSettings::GetInstance();
  settings->SetCustomer("bench");
  settings->SetUserName("reader");
  QXNetConnMgr::Instance()->SetLearningServer(server.BaseUrl());
  QXGlobal::TheOne()->SetSessionID(QXString("B0"));
  // Customer, user, server address and session are set before the protocol goes in, so no load
  // passes through it without them.
  qx::url::URLProtocolRegistry::registerClass(VWCachingURLProtocol::Class());

  qx::bench::RatioPairs pairs;
  std::vector<std::string> names;
  for (long long s : kSizes) {
    // The names must match the registered ones exactly, for example "BM_CacheHit/10240/real_time".
    // Each size adds four, in the fixed order online, curl, hit, layer, and the pairing loop below
    // relies on those positions.
    const std::string n = "/" + std::to_string(s) + "/real_time";
    names.push_back("BM_OnlineThroughProtocol" + n);
    names.push_back("BM_CurlSamePage" + n);
    names.push_back("BM_CacheHit" + n);
    names.push_back("BM_OnlineLayerOnly" + n);
  }
  // Online against curl and against the layer alone (what storing the page adds); a hit
  // against curl fetching the same page.
  for (size_t i = 0; i < names.size(); i += 4) {
    // With i = 0 the pairs are 0 against 1, 0 against 3 and 2 against 1, which makes nine pairs
    // for three sizes. The c_str pointers are taken only once names is complete, as a later
    // push_back could move the strings. BM_CacheMiss has no counterpart and is in no pair.
    pairs.emplace_back(names[i].c_str(), names[i + 1].c_str());
    pairs.emplace_back(names[i].c_str(), names[i + 3].c_str());
    pairs.emplace_back(names[i + 2].c_str(), names[i + 1].c_str());
  }
  const bool ok = qx::bench::RunWithRatios(pairs);
  qx::url::URLProtocolRegistry::unregisterClass(VWCachingURLProtocol::Class());
  server.Stop();
  const std::string rm = "rm -rf '" + dir + "'";
  // A folder that cannot be removed also fails the run.
  if (std::system(rm.c_str()) != 0) g_failed = true;
  benchmark::Shutdown();
  return g_failed || !ok ? 1 : 0;
}

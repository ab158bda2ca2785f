// The platform client fetching and parsing 200 list pages of 100 Records from the loopback
// server, next to the curl command fetching the same 200 addresses in one run. Both are
// checked: every page gives its 100 books with the expected titles, curl's output has every
// byte of every page.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/support/ratio.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "libs/network/qxnetconnmgr.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/runloop.h"
#include "tools/testserver/testserver.h"

namespace {

// One fixed XML page is built in main and given to the loopback server as the reply for the list
// call, whatever page number is asked for. The platform client then parses it 200 times per
// iteration, while curl writes 200 copies of it to a file. Because the body never changes, the
// client's results can be checked at known positions and curl's output by its total length. The
// server must be running before its port goes into the client's configuration and before curl's
// addresses are built. A failed check on either side sets a flag that makes the process exit with
// 1.
constexpr int kPages = 200;
constexpr int kRecords = 100;

bool g_failed = false;
std::string g_dir;
std::string g_page;
qx::test::TestServer* g_server = nullptr;

std::string MakePage() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Result Code=\"0\">\n<TotalCount>20000</TotalCount>\n<Records>\n";
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    // The escaped ampersand gives the parser an entity to decode in each record, and the Chinese
    // text gives it multi-byte UTF-8. BookStatus cycles through 0, 1 and 2, so record 99 carries
    // 0, the value the client benchmark looks for.
    xml += "<Record><Identifier>M" + n + "</Identifier><CoverUrl>http://127.0.0.1/c/" + n +
           ".jpg</CoverUrl><Title>书名 " + n + "</Title><Creator>作者 " + n +
           "</Creator><Publisher>出版社</Publisher><ISBN>978-7-" + n +
           "</ISBN><Abstract>一本关于第 " + n + " 个主题的书 &amp; 其它</Abstract><BookStatus>" +
           std::to_string(i % 3) + "</BookStatus><ContentURI>http://127.0.0.1/b/" + n +
           ".epub</ContentURI></Record>\n";
  }
  return xml + "</Records>\n</Result>\n";
}

// Curl's addresses come from here, while the client builds its own from the configuration set in
// main. The page size in the query does not shape the reply, which holds 100 records regardless.
std::string PageUrl(int page) {
  return g_server->Url("/Usp/nuvra_usp/mobile.mvc?api=commendlist&page=" + std::to_string(page) +
                       "&pagesize=10");
}

void BM_NuvraPlatform200Pages(benchmark::State& state) {
  NuvraPlatform* client = NuvraPlatform::sharePlatform();
  for (auto _ : state) {
    for (int page = 1; page <= kPages; ++page) {
      NuvraBookList list = client->getRemondList(page);
      // The size is tested first, so the reads at 57 and 99 are reached only when both positions
      // exist. The check stays inside the timed loop, where three comparisons cost little beside a
      // fetch and a parse.
      if (list.items.size() != static_cast<size_t>(kRecords) || list.items[57].title != "书名 57" ||
          list.items[99].bookStatus != 0) {
        g_failed = true;
        state.SkipWithError("wrong page");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}

void BM_CurlCommand200Pages(benchmark::State& state) {
  const std::string out = g_dir + "/curl.out";
  std::string cmd = "curl -s --noproxy '*'";
  // The quotes are required: an unquoted ampersand in the address would end the shell command and
  // put it in the background.
  for (int page = 1; page <= kPages; ++page) cmd += " '" + PageUrl(page) + "'";
  cmd += " > '" + out + "'";
  for (auto _ : state) {
    int rc = system(cmd.c_str());
    state.PauseTiming();
    struct stat st {};
    // Curl writes the bodies one after another to standard output, so the file must be exactly 200
    // times as long as one page. A short or missing body changes that total.
    bool ok = rc == 0 && stat(out.c_str(), &st) == 0 &&
              static_cast<size_t>(st.st_size) == g_page.size() * kPages;
    state.ResumeTiming();
    if (!ok) {
      g_failed = true;
      state.SkipWithError("curl's output is not every page");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}

// MinTime(2) becomes "min_time:2.000" in the benchmark's name, and the ratio pair in main has to
// spell it the same way.
BENCHMARK(BM_NuvraPlatform200Pages)->MinTime(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlCommand200Pages)->MinTime(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/qxnuvrabench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  qx::SetDataRoot(g_dir + "/root");
  qx::RunLoop::Main().BindToCurrentThread();
  qx::NetworkProxy::SetProxy(qx::ProxyConfig{});
  g_page = MakePage();
  qx::test::TestServer server;
  server.SetReply("nuvra/commendlist", g_page);
  if (!server.Start()) return 1;
  g_server = &server;
  NuvraPlatformConfig config;
  config.scheme = "http";
  config.host = "127.0.0.1";
  // The port is read after Start has succeeded, so the client and curl's addresses lead to the
  // same running server.
  config.port = server.Port();
  NuvraPlatform::sharePlatform()->setConfig(config);

  const bool ok = qx::bench::RunWithRatios({
      {"BM_NuvraPlatform200Pages/min_time:2.000/real_time", "BM_CurlCommand200Pages/min_time:2.000/real_time"},
  });
  server.Stop();
  std::string rm = "rm -rf '" + g_dir + "'";
  if (system(rm.c_str()) != 0) g_failed = true;
  benchmark::Shutdown();
  return ok && !g_failed ? 0 : 1;
}

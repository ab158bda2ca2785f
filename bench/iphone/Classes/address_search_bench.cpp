// Ten keystrokes into the staff directory's search field against the loopback server, each
// reply held back 100 ms, timed until the last query's result is on screen; next to libcurl
// fetching that last query alone with the same delay. The ratio shows what the nine searches
// cancelled on the way cost; the thread count must not grow from one round to the next.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/support/bigfile.h"
#include "bench/support/curlbody.h"
#include "bench/support/learnserver.h"
#include "bench/support/ratio.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXAddressControl.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/testdriver.h"
#include "platform/ui/ui.h"
#include "tools/testserver/testserver.h"

namespace {

using namespace qx::ui;

constexpr const char* kKeys = "qwertyuiop";
constexpr int kDelayMs = 100;

bool g_failed = false;
qx::test::TestServer* g_server = nullptr;
std::shared_ptr<QXAddressControl> g_screen;
qx::test::RecordedRequest g_last;  // the ten-character query as the screen sent it

int ThreadCount() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

bool LastQueryShown() {
  if (g_screen->isShowingRecent()) return false;
  View* indicator = tool::smallIndicator();
  if (indicator && indicator->superview()) return false;
  if (g_screen->numberOfRowsInSection(*g_screen->tableView, 0) != 1) return false;
  for (const auto& r : g_server->Requests())
    if (r.Command() == "410" && r.Param("key") == kKeys) {
      g_last = r;
      return true;
    }
  return false;
}

void BM_TenKeystrokes(benchmark::State& state) {
  int threadsAfterFirst = -1;
  for (auto _ : state) {
    g_server->ClearRequests();
    for (const char* k = kKeys; *k; ++k) UITestDriver::type(std::string(1, *k));
    if (!UITestDriver::waitUntil(LastQueryShown, 10)) {
      g_failed = true;
      state.SkipWithError("the last query's result never showed");
      break;
    }
    state.PauseTiming();
    UITestDriver::backspace(10);  // back to the recent contacts, asking nobody
    UITestDriver::advance(0);
    if (threadsAfterFirst < 0) threadsAfterFirst = ThreadCount();
    state.ResumeTiming();
  }
  // Cancelled transfers wind down in their own time on a busy machine, and the loopback
  // server's pool keeps a thread it adds when requests overlap more than before. Threads kept
  // per search would add nine a round: growth beyond one a round fails.
  const int allowed = static_cast<int>(state.iterations());
  if (threadsAfterFirst >= 0 &&
      !UITestDriver::waitUntil([&] { return ThreadCount() <= threadsAfterFirst + allowed; }, 5)) {
    g_failed = true;
    state.SkipWithError("threads grew while searching");
  }
}

void BM_CurlLastQueryAlone(benchmark::State& state) {
  if (g_last.url.empty()) {
    state.SkipWithError("no query recorded to fetch");
    return;
  }
  std::string body;
  CURL* e = qx::bench::CreateEasyFetch(g_last.url, &body);
  if (g_last.method == "POST") curl_easy_setopt(e, CURLOPT_POSTFIELDS, g_last.body.c_str());
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(e) != CURLE_OK || body.find("13900000009") == std::string::npos) {
      g_failed = true;
      state.SkipWithError("wrong reply to curl");
      break;
    }
  }
  curl_easy_cleanup(e);
}

BENCHMARK(BM_TenKeystrokes)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_CurlLastQueryAlone)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string dir = qx::bench::PrepareTransferBench("qxaddresssearchbench", 0);
  if (dir.empty()) return 1;
  int rc = 1;
  {
    qx::test::TestServer server;
    if (!server.Start()) return 1;
    g_server = &server;
    server.SetReply("410",
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"410\" errno=\"0\">"
                    "<item id=\"u9\" name=\"张三\" mobilenumber=\"13900000009\" organization=\"总部\" "
                    "department=\"研发部\" jid=\"u9@example.com\"/></root>");
    server.FailCommand("410", qx::test::Fault::Delay(kDelayMs), qx::test::TestServer::kForever);
    qx::bench::UseLearningServer(server);

    Screen::usePhone(true, 2);
    auto window = View::make<Window>();
    window->makeKeyAndVisible();
    g_screen = ViewController::make<QXAddressControl>();
    g_screen->setTitle("通讯录");
    auto nav = std::make_shared<NavigationController>(g_screen);
    window->setRootViewController(nav);
    UITestDriver::settle();
    g_screen->searchField->becomeFirstResponder();
    UITestDriver::settle();

    const bool ok = qx::bench::RunWithRatios({
        {"BM_TenKeystrokes/min_time:1.000/real_time", "BM_CurlLastQueryAlone/min_time:1.000/real_time"},
    });
    rc = g_failed || !ok ? 1 : 0;
    window->setRootViewController(nullptr);
    nav.reset();
    g_screen.reset();
    UITestDriver::advance(0.2);
    server.Stop();
  }
  std::string rm = "rm -rf '" + dir + "'";
  if (system(rm.c_str()) != 0) rc = 1;
  benchmark::Shutdown();
  return rc;
}

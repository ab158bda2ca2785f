// One answer with a picture through the upload queue to the loopback server, timed until its
// result, next to curl posting the same form; the server's copy of the picture is checked.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/support/bigfile.h"
#include "bench/support/learnserver.h"
#include "bench/support/ratio.h"
#include "libs/business_model/account/qxfileinfo.h"
#include "libs/business_model/account/qxfileupload.h"
#include "platform/foundation/runloop.h"
#include "tools/testserver/testserver.h"

namespace {

// Both benchmarks send the same answer form and time one complete upload per pass. main makes the
// picture, notes its size and starts the server before the run, because the benchmarks read all of
// these from globals. Each pass clears the server's log, sends, waits for the end and then has
// ServerGotPicture look at the last recorded request.
bool g_failed = false;
qx::test::TestServer* g_server = nullptr;
std::string g_picture;
size_t g_pictureSize = 0;

// -100 means no result yet, and BM_QueueUpload waits for it to change; 0 is success.
struct Result : IMSimpleResultListener {
  int result = -100;
  void OnRequestFinish(void*, int r) override { result = r; }
};

// `reqs` is kept in a local because `pic` is looked up in it. The picture is compared by length,
// not by content.
bool ServerGotPicture() {
  const auto reqs = g_server->Requests();
  if (reqs.empty()) return false;
  const qx::test::RecordedPart* pic = reqs.back().FindPart("pic");
  return reqs.back().Command() == "941" && pic && pic->content.size() == g_pictureSize;
}

void Fail(benchmark::State& state, const char* why) {
  g_failed = true;
  state.SkipWithError(why);
}

void BM_QueueUpload(benchmark::State& state) {
  for (auto _ : state) {
    // Without this, a request left from an earlier pass could satisfy the check.
    g_server->ClearRequests();
    Result r;
    QXFileInfo job;
    job.AnswerQuestion("Q1", 1, "带图片的回答", g_picture.c_str());
    job.SetListener(&r);
    QXFileUpload::GetInstance()->Append(job);
    // The result is awaited by running the main loop on this thread, up to a limit of 10. A
    // timeout and a result other than 0 both count as failure.
    if (!qx::RunLoop::Main().RunUntil([&] { return r.result != -100; }, 10) || r.result != 0)
      return Fail(state, "the upload did not succeed");
    if (!ServerGotPicture()) return Fail(state, "the server's picture has the wrong size");
  }
}

void BM_CurlUpload(benchmark::State& state) {
  const std::string url = g_server->Url("/learn") + "?no=941&questionid=Q1&anonymous=1";
  // --noproxy '*' sends the request straight to the loopback server even when the environment sets
  // a proxy. -F makes it a multipart form with the `pic` part that ServerGotPicture looks for.
  const std::string cmd = "curl -s -o /dev/null --noproxy '*' -F 'pic=@" + g_picture +
                          ";type=image/jpeg' -F 'content=带图片的回答' '" + url + "'";
  for (auto _ : state) {
    g_server->ClearRequests();
    std::string error;
    if (!qx::bench::RunSilentCommand(cmd, &error)) return Fail(state, "curl failed");
    if (!ServerGotPicture()) return Fail(state, "the server's picture has the wrong size");
  }
}

BENCHMARK(BM_QueueUpload)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlUpload)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string dir = qx::bench::PrepareTransferBench("qxanswerupload", 0);
  if (dir.empty()) return 1;
  int rc = 1;
  {
    std::string error;
    g_picture = dir + "/answer.jpg";
    if (!qx::bench::RunSilentCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1200x900 -frames:v 1 "
                                     "-q:v 3 '" + g_picture + "'",
                                     &error))
      return 1;
    {
      FILE* f = fopen(g_picture.c_str(), "rb");
      if (!f) return 1;
      fseek(f, 0, SEEK_END);
      // The position at the end of the file is its length in bytes, which both benchmarks are
      // checked against.
      g_pictureSize = static_cast<size_t>(ftell(f));
      fclose(f);
    }
    qx::test::TestServer server;
    if (!server.Start()) return 1;
    g_server = &server;
    qx::bench::UseLearningServer(server);
    const bool ok = qx::bench::RunWithRatios({{"BM_QueueUpload/real_time", "BM_CurlUpload/real_time"}});
    rc = g_failed || !ok ? 1 : 0;
    // The queue goes while the server is still running, and both are done before the directory
    // with the picture is removed.
    delete QXFileUpload::GetInstance();
    server.Stop();
  }
  std::string rm = "rm -rf '" + dir + "'";
  if (system(rm.c_str()) != 0) rc = 1;
  benchmark::Shutdown();
  return rc;
}

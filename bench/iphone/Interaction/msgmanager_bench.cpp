// Sending chat messages: a 4000 x 3000 picture prepared for sending (fitted, written as PNG)
// next to ffmpeg scaling the same picture; and 1,000 texts sent one after another through the
// builders and the message manager (stored, sent, acknowledged, state stored) next to a raw
// gloox client sending the same stanzas and waiting for each acknowledgement. Each run checks
// its result: the file's size, every state 1, every acknowledgement.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <gloox/client.h>
#include <gloox/message.h>
#include <gloox/presence.h>
#include <gloox/tag.h>

#include <cstdio>
#include <random>
#include <string>

#include "bench/support/chatbench.h"
#include "bench/support/ratio.h"
#include "bench/support/rawxmpp.h"
#include "iphone/Interaction/QXFileUtils.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/QXMsgManager.h"
#include "iphone/Interaction/QXMsgPackageUtils.h"
#include "platform/foundation/runloop.h"
#include "tools/prosody/prosody.h"

namespace {

// Times two parts of sending, preparing a picture and delivering texts, each against an outside
// tool doing comparable work. main draws the picture, writes it out as in.png for ffmpeg, starts a
// local Prosody server with three accounts and connects the handler before any benchmark runs.
// Both picture benchmarks read their output back through SizeIs. Both text benchmarks send one
// message at a time to the sink account and count those confirmed. A wrong result sets g_failed,
// which main turns into the exit code.
constexpr int kTexts = 1000;
// Borrowed from the unique_ptr in main, and must be set before a Raw is constructed, because its
// constructor asks for the port and the CA file.
qx::test::Prosody* g_server = nullptr;
bool g_failed = false;
std::string g_dir;
qx::ui::ImagePtr g_picture;

qx::ui::ImagePtr Drawn(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  // The fixed seed makes repeated runs of one build draw the same 200 discs, with radii of up to
  // an eighth of the width, 500 pixels at 4000.
  std::mt19937 gen(42);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 200; ++i) {
    cairo_set_source_rgb(cr, u(gen), u(gen), u(gen));
    cairo_arc(cr, u(gen) * w, u(gen) * h, u(gen) * w / 8, 0, 6.3);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  // cairo_destroy dropped the context's own reference to the surface. The one from its creation is
  // still held and goes to the image here.
  return qx::ui::Image::adoptSurface(s, 1);
}

bool SizeIs(const std::string& path, int w, int h) {
  qx::ui::ImagePtr back = qx::ui::Image::fromFile(path, 1);
  return back && back->pixelWidth() == w && back->pixelHeight() == h;
}

void BM_OursPreparePicture(benchmark::State& state) {
  for (auto _ : state) {
    std::string path;
    // Starts as true so that a callback that is not called fails the check below, just as a
    // picture taken for vertical does.
    bool vertical = true;
    bool ok = QXFileUtils::makeAndFetchOriginalWithImage(*g_picture, [&](const std::string& p, bool v) {
      path = p;
      vertical = v;
    });
    // 4000 x 3000 scaled by 0.09 gives 360 x 270. Reading the file back falls inside the timed
    // loop, here and in the ffmpeg run alike.
    if (!ok || vertical || !SizeIs(path, 360, 270)) {
      g_failed = true;
      state.SkipWithError("the prepared picture is not 360 x 270");
    }
    std::remove(path.c_str());
  }
}

void BM_FfmpegScalePicture(benchmark::State& state) {
  const std::string out = g_dir + "/ffmpeg.png";
  for (auto _ : state) {
    std::string error;
    // Unlike ours, which starts from the picture in memory, this run includes starting a process
    // and decoding in.png. The -y flag lets each iteration overwrite the last output.
    bool ok = qx::bench::RunSilentCommand("ffmpeg -nostdin -v error -y -i '" + g_dir + "/in.png' -vf scale=360:270 '" +
                                              out + "'",
                                          &error);
    if (!ok || !SizeIs(out, 360, 270)) {
      g_failed = true;
      state.SkipWithError(("ffmpeg: " + error).c_str());
    }
  }
}

void BM_OursSendTexts(benchmark::State& state) {
  for (auto _ : state) {
    int sent = 0;
    for (int i = 0; i < kTexts; ++i) {
      QXBaseItem* m = QXMsgPackageUtils::packageMessageWithContent("hello " + std::to_string(i), 0, "Sink",
                                                                   "sink@localhost");
      // 99 stands for "no answer yet". The run loop turns until the callback replaces it, so the
      // next text is not built while this one is pending, and a text left unanswered is not
      // counted.
      int result = 99;
      QXMsgManager::manager()->sendMessage(m, [&result](int s) { result = s; });
      qx::RunLoop::Main().RunUntil([&] { return result != 99; }, 30);
      // Both the reported result and the state read back from the store must be 1.
      if (result == 1 && QXMsgBlock::sharedInstance()->sent(m) == 1) ++sent;
    }
    if (sent != kTexts) {
      g_failed = true;
      state.SkipWithError("not every text was stored as sent");
    }
  }
}

// ---- raw gloox, on this thread

class Raw : public qx::bench::RawXmppClient {
 public:
  // Logs in with an account of its own, bench2, which main has to add to the server first.
  Raw() : RawXmppClient("bench2@localhost", "bench-pw", g_server->port(), g_server->caFile()) {}
};

// The same user element ours carries, as an extension so the stanza joins the queue.
class UserInfo : public gloox::StanzaExtension {
 public:
  UserInfo() : gloox::StanzaExtension(gloox::ExtUser + 77) {}
  const std::string& filterString() const override {
    static const std::string f;
    return f;
  }
  gloox::StanzaExtension* newInstance(const gloox::Tag*) const override { return new UserInfo; }
  gloox::StanzaExtension* clone() const override { return new UserInfo; }
  // Builds a new tag on each call, which gloox expects the caller to free. The content is fixed,
  // so newInstance and clone can simply create another object.
  gloox::Tag* tag() const override {
    auto* t = new gloox::Tag("userinfo", "xmlns", "xmpp:tolvane");
    t->addAttribute("id", "u-bench");
    t->addAttribute("name", "Bench");
    t->addAttribute("icon", "http://h/b.png");
    return t;
  }
};

void BM_GlooxSendTexts(benchmark::State& state) {
  for (auto _ : state) {
    Raw r;
    int acked = 0;
    // Connecting and disconnecting happen inside the timed loop, so they count towards this
    // result.
    if (r.Up()) {
      for (int i = 0; i < kTexts; ++i) {
        gloox::Message m(gloox::Message::Chat, gloox::JID("sink@localhost"), "hello " + std::to_string(i));
        m.setID("raw" + std::to_string(i));
        m.addExtension(new UserInfo);
        r.send(m);
        // An empty queue straight after sending means the stanza is not being tracked for
        // acknowledgement. Stopping here leaves acked short, so the run is reported as failed.
        if (r.QueueEmpty()) break;
        r.reqStreamManagement();
        // Asks for an acknowledgement after each text and reads until the queue drains. The
        // timeout is in microseconds, so each recv waits up to one second. A connection error
        // leaves this loop with the text uncounted.
        while (!r.QueueEmpty() && !r.down)
          if (r.recv(1000 * 1000) != gloox::ConnNoError) break;
        if (r.QueueEmpty() && !r.down) ++acked;
      }
    }
    r.disconnect();
    if (acked != kTexts) {
      g_failed = true;
      state.SkipWithError("gloox: not every text was acknowledged");
    }
  }
}

// A fixed iteration count becomes part of the benchmark's name, so the pairs in main must contain
// iterations:10 here and iterations:1 for the texts.
BENCHMARK(BM_OursPreparePicture)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegScalePicture)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursSendTexts)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlooxSendTexts)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qx::RunLoop::Main().BindToCurrentThread();
  g_dir = qx::bench::NewChatRoot("qxmsgbench", true);
  if (g_dir.empty()) return 1;
  g_picture = Drawn(4000, 3000);
  if (!g_picture->writePng(g_dir + "/in.png")) return 1;

  std::string error;
  std::unique_ptr<qx::test::Prosody> server = qx::test::Prosody::Start(&error);
  if (!server || !server->AddUser("bench", "bench-pw") || !server->AddUser("bench2", "bench-pw") ||
      !server->AddUser("sink", "sink-pw")) {
    fprintf(stderr, "prosody: %s\n", error.c_str());
    return 1;
  }
  g_server = server.get();
  std::unique_ptr<QXXmppHandler> handler = qx::bench::ConnectBenchHandler(*server);
  if (!handler) return 1;
  const bool ok = qx::bench::RunWithRatios({
      {"BM_OursPreparePicture/iterations:10/real_time", "BM_FfmpegScalePicture/iterations:10/real_time"},
      {"BM_OursSendTexts/iterations:1/real_time", "BM_GlooxSendTexts/iterations:1/real_time"},
  });
  benchmark::Shutdown();
  // The server is still running at this point, since its unique_ptr lasts until main returns.
  qx::bench::EndChatBench(handler, g_dir);
  return g_failed || !ok ? 1 : 0;
}

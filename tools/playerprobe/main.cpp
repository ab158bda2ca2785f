// player-probe [--ca FILE] [--pause-at MS] [--seek-at MS:TARGET] FILE|URL...
// Plays each input in turn through QXPlayerUtility::OpenUrl (the next starts once the previous
// one ended or failed) and prints, in the order they happen:
//   state NEW/OLD                      each state reported
//   error CODE                         each OnError
//   frame POSITION_MS WxH HASH         each picture shown (FNV-1a 64 of its RGB565 bytes)
// Exit status 0 when every input played to its end, 1 otherwise. QX_PLAYER_LOG=N prints the
// player's diagnostics up to logger level N (4: debug) on standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "libs/network/qxnetconnmgr.h"
#include "libs/player/avplayer.h"
#include "libs/player/qxplayerutility.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/runloop.h"

namespace {

std::mutex g_out;

uint64_t Fnv1a(const unsigned char* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

class Probe : public IMPlayerUtilityObserver {
 public:
  int last_state = 0;
  int errors = 0;
  void StateChange(void*, int n, int o) override {
    std::lock_guard<std::mutex> lock(g_out);
    printf("state %d/%d\n", n, o);
    fflush(stdout);
    last_state = n;
  }
  void ProgressChange(void*, int, int) override {}
  void OnAllCompleted(void*) override {}
  void OnError(void*, int code) override {
    std::lock_guard<std::mutex> lock(g_out);
    printf("error %d\n", code);
    fflush(stdout);
    errors++;
  }
  void VideoDraw(unsigned char* pixels, int w, int h) override {
    int pos = av_getposition();
    uint64_t hash = Fnv1a(pixels, size_t(w) * h * 2);
    std::lock_guard<std::mutex> lock(g_out);
    printf("frame %d %dx%d %016llx\n", pos, w, h, static_cast<unsigned long long>(hash));
    fflush(stdout);
  }
  void NotifyStop() override {}
};

}  // namespace

int main(int argc, char** argv) {
  qx::RunLoop& loop = qx::RunLoop::Main();
  if (const char* level = getenv("QX_PLAYER_LOG")) {  // the player's diagnostics on stderr
    QXLogger::GetLogger()->SetType(LOG_TYPE_CONSOLE);
    QXLogger::GetLogger()->SetLevel(static_cast<_LOG_LVL>(atoi(level)));
  }
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--ca") && i + 1 < argc) {
      QXNetConnMgr::Instance()->SetCaFile(argv[++i]);
    } else {
      inputs.push_back(argv[i]);
    }
  }
  if (inputs.empty()) {
    fprintf(stderr, "usage: player-probe [--ca FILE] FILE|URL...\n");
    return 2;
  }
  if (!PlayerLoopStart()) {
    fprintf(stderr, "player-probe: the player loop cannot start\n");
    return 1;
  }
  int failed = 0;
  {
    Probe probe;
    QXPlayerUtility player(&probe);
    player.Init();
    loop.RunPending();
    for (const std::string& input : inputs) {
      int before = probe.errors;
      probe.last_state = 1;
      player.OpenUrl(input.c_str(), 2, "");
      bool opened = loop.RunUntil([&] { return probe.last_state >= 3 || probe.last_state == 0; }, 60);
      bool ended = opened && loop.RunUntil([&] { return probe.last_state == 7 || probe.last_state == 0; }, 600);
      if (!ended || probe.last_state != 7 || probe.errors != before) failed = 1;
    }
    PlayerLoopQuit();
    loop.RunPending();
  }
  return failed;
}

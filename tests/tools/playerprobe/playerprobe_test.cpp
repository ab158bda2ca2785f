// player-probe FILE...: the states it prints, one error per failed input, a hash per picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/libs/player/playertest.h"

namespace qx::test {
namespace {

// The status stays -1 until the process has been closed, so a probe that could not be started is
// not mistaken for a success.
struct ProbeRun {
  int status = -1;
  std::vector<std::string> events;  // state and error lines, in order
  int frames = 0;
};

ProbeRun RunProbe(const std::string& args) {
  ProbeRun run;
  // SDL's disk driver writes the sound to /dev/null, so the test needs no audio device.
  std::string cmd = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " PLAYER_PROBE_PATH " " + args;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (s.rfind("frame ", 0) == 0) {
      int pos, w, h;
      char hash[32];
      // A picture counts only when its position, size and a 16-character hash all parse. A
      // malformed frame line is dropped: it is neither a picture nor an event.
      if (sscanf(s.c_str(), "frame %d %dx%d %31s", &pos, &w, &h, hash) == 4 && strlen(hash) == 16) run.frames++;
    } else {
      run.events.push_back(s);
    }
  }
  run.status = pclose(p);
  return run;
}

TEST(PlayerProbe, PrintsStatesErrorsAndPictures) {
  ASSERT_FALSE(PlayerMediaDir().empty());
  constexpr int kFrames = 50;  // short.mp4: 2 s at 25 fps
  struct Case {
    const char* name;
    std::string args;
    std::vector<std::string> events;
    bool ok;
    bool pictures;
  };
  const Case kCases[] = {
      {"mp4", "'" + Media("short.mp4") + "'", {"state 1/0", "state 2/1", "state 3/2", "state 7/3"}, true, true},
      {"missing then mp4", "'" + Media("missing.mp4") + "' '" + Media("short.mp4") + "'",
       {"state 1/0", "state 2/1", "error 1", "state 0/2", "state 2/0", "state 3/2", "state 7/3"}, false, true},
      {"refused address", "file:///etc/passwd", {"state 1/0", "state 2/1", "error 4", "state 0/2"}, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProbeRun run = RunProbe(c.args);
    EXPECT_EQ(c.events, run.events);
    EXPECT_EQ(c.ok, run.status == 0);
    // Both directions are checked. A playable file must reach the minimum worked out from 50 / 2 +
    // 1 = 26 pictures, and a refused one must stay below it. The second case ends with a failing
    // status although its second file plays through.
    EXPECT_EQ(c.pictures, size_t(run.frames) >= PicturesShownAtLeast(kFrames / 2 + 1))
        << run.frames;
  }
}

}  // namespace
}  // namespace qx::test

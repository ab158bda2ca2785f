// mk3mv OUT.3mv [--seconds N] [--fps N] [--size WxH] [--keyint N] [--no-audio] [--no-video]
//              [--kbps N]: writes a 3mv of a generated test pattern and tone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mk3mv/mk3mv.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
  qx::tools::Mk3mvOptions o;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--seconds") o.seconds = std::atoi(next());
    else if (a == "--fps") o.fps = std::atoi(next());
    else if (a == "--keyint") o.key_interval = std::atoi(next());
    else if (a == "--kbps") o.bitrate_kbps = std::atoi(next());
    else if (a == "--no-audio") o.audio = false;
    else if (a == "--no-video") o.video = false;
    else if (a == "--size") {
      if (std::sscanf(next(), "%dx%d", &o.width, &o.height) != 2) o.width = 0;
    } else if (!a.empty() && a[0] != '-' && o.path.empty()) o.path = a;
    else {
      std::fprintf(stderr, "mk3mv: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (o.path.empty()) {
    std::fprintf(stderr, "usage: mk3mv OUT.3mv [--seconds N] [--fps N] [--size WxH] [--keyint N] "
                         "[--no-audio] [--no-video] [--kbps N]\n");
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are not ours to print
  std::string error;
  if (!qx::tools::Make3mv(o, &error)) {
    std::fprintf(stderr, "mk3mv: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

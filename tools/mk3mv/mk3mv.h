// Make3mv: a 3mv file of generated content (a moving test pattern and a tone), made with
// fixed content so tests and benchmarks can rely on what they read back.
#pragma once
#include <string>

namespace qx::tools {

struct Mk3mvOptions {
  std::string path;
  int seconds = 5;
  int fps = 25;
  int width = 320;
  int height = 240;
  int key_interval = 25;  // frames between key frames
  bool video = true;
  bool audio = true;      // 8 kHz mono AMR-NB, one 20 ms frame per packet
  int bitrate_kbps = 0;   // 0: the encoder's quality default
};

/// Writes the file; false with the reason in *error.
bool Make3mv(const Mk3mvOptions& options, std::string* error);

}  // namespace qx::tools

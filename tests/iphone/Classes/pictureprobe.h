// Shared by the ask and answer screens' tests: text of a repeated piece, and what ffprobe
// reads of a picture the screen stored.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

namespace pictureprobe {

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

/// "codec,width,height" of the first video stream ("" when ffprobe reads none).
inline std::string Probe(const std::string& path) {
  const std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                          "-of csv=p=0 '" + path + "' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace pictureprobe

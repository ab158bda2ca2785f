// A generated XML part in a temporary folder for the parser benchmarks: where it is written,
// its anchor (`xmlwf` checking the same bytes) and its removal at the end.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/ratio.h"

namespace qx::bench {

/// The part size in MiB: QX_BENCH_MB when set (at least 1), else fallback.
inline long PartMegabytes(long fallback) {
  if (const char* env = std::getenv("QX_BENCH_MB")) return std::max(1L, std::atol(env));
  return fallback;
}

/// "page.xml" in a new folder made from dirTmpl (a mkdtemp pattern), opened for writing;
/// path names it. Null, with the reason in error, when either cannot be made.
inline FILE* CreatePart(const char* dirTmpl, std::string& path, std::string& error) {
  std::string dir = dirTmpl;
  if (!mkdtemp(&dir[0])) {
    error = "no temp folder";
    return nullptr;
  }
  path = dir + "/page.xml";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) error = "cannot write the part";
  return out;
}

/// The anchor: xmlwf must find the part at path well formed on every iteration.
inline void XmlwfPart(benchmark::State& state, const std::string& path, const std::string& error) {
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::string failure;
  for (auto _ : state) {
    if (!RunSilentCommand("xmlwf " + path, &failure)) {
      state.SkipWithError(failure.c_str());
      return;
    }
  }
}

/// Removes the part at path and its folder; nothing when path is empty.
inline void RemovePart(const std::string& path) {
  if (path.empty()) return;
  std::remove(path.c_str());
  rmdir(path.substr(0, path.rfind('/')).c_str());
}

}  // namespace qx::bench

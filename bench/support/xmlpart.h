// Generated XML files in a temporary folder for the parser benchmarks: where they are
// written, their anchor (`xmlwf` checking the same bytes) and their removal at the end.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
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

/// Writes bytes to path whole; false when it cannot.
inline bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

/// The anchor: xmlwf must find the files (one path, or several separated by spaces) well
/// formed on every iteration. A fixture error skips the run with it.
inline void XmlwfPart(benchmark::State& state, const std::string& files, const std::string& error) {
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::string failure;
  for (auto _ : state) {
    if (!RunSilentCommand("xmlwf " + files, &failure)) {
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

/// Removes the named files of dir, then dir; nothing when dir is empty.
inline void RemoveFixture(const std::string& dir, std::initializer_list<const char*> names) {
  if (dir.empty()) return;
  for (const char* name : names) std::remove((dir + "/" + name).c_str());
  rmdir(dir.c_str());
}

}  // namespace qx::bench

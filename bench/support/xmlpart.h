// Generated XML files in a temporary folder for the parser benchmarks: where they are
// written, how our side reads them, their anchor (`xmlwf` checking the same bytes) and their
// removal at the end.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

#include "bench/support/ratio.h"
#include "engine/base/CEosFileStream.h"
#include "engine/xml/sax/CExpatSAXReader.h"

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

/// A new part (see CreatePart) of about mb MiB: head, then units appended by addUnit while
/// the size is not reached, then tail. False, with the reason in error, when it cannot be
/// written whole.
inline bool WritePart(const char* dirTmpl, long mb, const std::string& head, const std::string& tail,
                      const std::function<void(std::string&)>& addUnit, std::string& path,
                      std::string& error) {
  FILE* out = CreatePart(dirTmpl, path, error);
  if (!out) return false;
  std::string buf = head;
  const long long target = mb * 1024LL * 1024LL;
  long long written = 0;
  bool whole = true;
  while (written + static_cast<long long>(buf.size()) < target) {
    if (buf.size() > (1 << 20)) {
      written += static_cast<long long>(buf.size());
      whole = std::fwrite(buf.data(), 1, buf.size(), out) == buf.size() && whole;
      buf.clear();
    }
    addUnit(buf);
  }
  buf += tail;
  whole = std::fwrite(buf.data(), 1, buf.size(), out) == buf.size() && whole;
  if (std::fclose(out) != 0 || !whole) error = "cannot write the part";
  return error.empty();
}

/// Reads the file at path through the engine's expat reader into handler; false when it
/// cannot be opened or does not parse.
inline bool ReadWithExpat(const std::wstring& path, CEosXMLSAXContentHandler* handler) {
  CEosFileStream stream(path.c_str(), true);
  CExpatSAXReader reader;
  reader.SetContentHandler(handler);
  return stream.Open(DK_OPENMODE_READ) == 0 && reader.Parse(static_cast<IEosStream*>(&stream)) == 0;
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

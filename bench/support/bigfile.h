// Large source files for the transfer benchmarks and the digest their copies are checked by.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "libs/network/qxdownloader.h"

namespace qx::bench {

/// Writes `bytes` bytes (a whole number of MiB) from a fixed-seed generator, so every run
/// transfers the same content; false when the file cannot be written whole.
bool MakeSeededFile(const std::string& path, long long bytes, uint32_t seed);

/// A private folder under /tmp holding the data root, with the main run loop bound to this
/// thread, no proxy and downloads allowed up to `maxDownload` bytes; "" when no folder was made.
std::string PrepareTransferBench(const std::string& name, long long maxDownload);

/// The file's MD5 as lower-case hex; empty when it cannot be read.
std::string FileMd5(const std::string& path);

/// Keeps the code of the one answer a QXDownloader gives.
struct DownloadDone : IMNotifyDownload {
  void OnDownload(unsigned int c, QXDownloader*) override {
    code = c;
    done = true;
  }
  unsigned code = ~0u;
  bool done = false;
};

/// The downloads' anchor: the curl command fetching url into out afresh on every iteration,
/// out checked against md5 outside the timing; the run ends with an error when it differs.
void RunCurlDownloads(benchmark::State& state, const std::string& url, const std::string& out,
                      const std::string& md5);

}  // namespace qx::bench

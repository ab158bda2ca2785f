// Large source files for the transfer benchmarks and the digest their copies are checked by.
#pragma once

#include <cstdint>
#include <string>

namespace qx::bench {

/// Writes `bytes` bytes (a whole number of MiB) from a fixed-seed generator, so every run
/// transfers the same content; false when the file cannot be written whole.
bool MakeSeededFile(const std::string& path, long long bytes, uint32_t seed);

/// A private folder under /tmp holding the data root, with the main run loop bound to this
/// thread, no proxy and downloads allowed up to `maxDownload` bytes; "" when no folder was made.
std::string PrepareTransferBench(const std::string& name, long long maxDownload);

/// The file's MD5 as lower-case hex; empty when it cannot be read.
std::string FileMd5(const std::string& path);

}  // namespace qx::bench

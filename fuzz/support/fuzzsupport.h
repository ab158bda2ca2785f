// Shared by the fuzz targets: a folder of the process's own for the files a reader wants on
// disk, removed when the process ends, so parallel fuzzers never meet.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qx::fuzz {

/// "/dev/shm/qxfuzz.<pid>" (else under the system temp folder), made on first use.
const std::string& TempDir();
/// Writes the bytes to TempDir()/name (replacing it) and answers the full path.
std::string WriteTemp(const std::string& name, const uint8_t* data, size_t size);
/// Writes the bytes to path (replacing it), making its folder.
void WriteFile(const std::string& path, const uint8_t* data, size_t size);
/// The whole file, or empty when it cannot be read.
std::string ReadFile(const std::string& path);
/// Removes a file or a folder tree; quiet when it is missing.
void Remove(const std::string& path);

}  // namespace qx::fuzz

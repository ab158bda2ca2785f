// A zip of stored (uncompressed) entries with its central directory, for tests, benchmarks and
// fuzz targets that hand the real container a package built in memory. Header only: the users
// link zlib for the checksum.
#pragma once

#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace qx::test {

inline void ZipPut16(std::string& z, unsigned v) {
  z += static_cast<char>(v & 0xFF);
  z += static_cast<char>((v >> 8) & 0xFF);
}

inline void ZipPut32(std::string& z, unsigned long v) {
  ZipPut16(z, v & 0xFFFF);
  ZipPut16(z, (v >> 16) & 0xFFFF);
}

inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string z, central;
  for (const auto& e : entries) {
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(e.second.data()),
                                    static_cast<uInt>(e.second.size()));
    const unsigned long offset = z.size();
    z += "PK\x03\x04";
    ZipPut16(z, 10), ZipPut16(z, 0), ZipPut16(z, 0), ZipPut16(z, 0), ZipPut16(z, 0);
    ZipPut32(z, crc), ZipPut32(z, e.second.size()), ZipPut32(z, e.second.size());
    ZipPut16(z, e.first.size()), ZipPut16(z, 0);
    z += e.first + e.second;
    central += "PK\x01\x02";
    ZipPut16(central, 20), ZipPut16(central, 10), ZipPut16(central, 0), ZipPut16(central, 0);
    ZipPut16(central, 0), ZipPut16(central, 0);
    ZipPut32(central, crc), ZipPut32(central, e.second.size());
    ZipPut32(central, e.second.size());
    ZipPut16(central, e.first.size()), ZipPut16(central, 0), ZipPut16(central, 0);
    ZipPut16(central, 0), ZipPut16(central, 0), ZipPut32(central, 0);
    ZipPut32(central, offset);
    central += e.first;
  }
  const unsigned long cdOffset = z.size();
  z += central;
  z += "PK\x05\x06";
  ZipPut16(z, 0), ZipPut16(z, 0), ZipPut16(z, entries.size()), ZipPut16(z, entries.size());
  ZipPut32(z, central.size()), ZipPut32(z, cdOffset), ZipPut16(z, 0);
  return z;
}

}  // namespace qx::test

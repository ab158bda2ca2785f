// CByteCoder: the structure section's variable-length integers, below 2^28 in 1 to 4 bytes,
// most significant byte first; the count of leading 1 bits of the first byte gives the
// number of bytes that follow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CByteCoder {
 public:
  static constexpr uint32_t kLimit = 0x10000000;  // first value that has no form
  static const unsigned char s_chPrefix[5];

  /// Appends the shortest form; false (nothing appended) for kLimit or more.
  static bool Encode(uint32_t value, std::string& out);
  /// Reads one value at p; false for a 1111xxxx first byte or bytes past end. used is the
  /// number of bytes taken.
  static bool Decode(const unsigned char* p, const unsigned char* end, uint32_t& value,
                     size_t& used);
};

/*
 * Turns integers below 2^28 into 1 to 4 bytes and back, both directions sharing one table of
 * length prefixes: 300 (0x12C) needs two bytes and is written as 81 2C.
 */
#include "engine/xml/sxc/CByteCoder.h"

const unsigned char CByteCoder::s_chPrefix[5] = {0x00, 0x80, 0xC0, 0xE0, 0xF0};

bool CByteCoder::Encode(uint32_t value, std::string& out) {
  int n = value < 0x80 ? 1 : value < 0x4000 ? 2 : value < 0x200000 ? 3 : value < kLimit ? 4 : 0;
  if (n == 0) return false;
  unsigned char bytes[4];
  for (int i = n - 1; i >= 0; --i) {
    bytes[i] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
  bytes[0] |= s_chPrefix[n - 1];
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  return true;
}

bool CByteCoder::Decode(const unsigned char* p, const unsigned char* end, uint32_t& value,
                        size_t& used) {
  value = 0;
  used = 0;
  if (!p || p >= end) return false;
  unsigned char first = *p;
  // Counts the leading 1 bits: 0x81 matches 0x80 but not 0xC0, so n stops at 2. Masking with
  // s_chPrefix[2] then leaves 0x01, and the 2C after it gives 300 again.
  int n = 1;
  while (n <= 4 && (first & s_chPrefix[n]) == s_chPrefix[n]) ++n;
  if (n > 4) return false;
  if (end - p < n) return false;
  uint32_t v = first & static_cast<unsigned char>(~s_chPrefix[n]);
  for (int i = 1; i < n; ++i) v = (v << 8) | p[i];
  value = v;
  used = static_cast<size_t>(n);
  return true;
}

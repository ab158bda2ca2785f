// Bounded big-endian reads over the font image.
#include "engine/font/TTFBytes.h"

unsigned short SwapWord(unsigned short value) {
  return static_cast<unsigned short>((value >> 8) | (value << 8));
}

// Works on the low 32 bits, also where unsigned long is wider: 0x11223344 becomes 0x44332211.
unsigned long SwapDWord(unsigned long value) {
  uint32_t v = static_cast<uint32_t>(value);
  return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}

// A bad view gives only bad sub-views, so a caller may chain calls and test ok() once at the end.
CTTFSpan CTTFSpan::Sub(uint64_t offset, uint64_t length) const {
  if (bad_ || !Has(offset, length)) {
    CTTFSpan s;
    s.bad_ = true;
    return s;
  }
  return CTTFSpan(data_ + offset, length);
}

// An offset equal to the size gives a valid empty view; one beyond it fails in Sub.
CTTFSpan CTTFSpan::From(uint64_t offset) const {
  return Sub(offset, offset <= size_ ? size_ - offset : 0);
}

uint8_t CTTFSpan::U8(uint64_t offset) {
  if (!Has(offset, 1)) {
    // The mark stays set: later good reads do not clear it.
    bad_ = true;
    return 0;
  }
  return data_[offset];
}

uint16_t CTTFSpan::U16(uint64_t offset) {
  if (!Has(offset, 2)) {
    bad_ = true;
    return 0;
  }
  return static_cast<uint16_t>((data_[offset] << 8) | data_[offset + 1]);
}

uint32_t CTTFSpan::U32(uint64_t offset) {
  if (!Has(offset, 4)) {
    bad_ = true;
    return 0;
  }
  const unsigned char* p = data_ + offset;
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

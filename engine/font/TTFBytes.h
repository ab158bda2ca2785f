// Big-endian access to font bytes: a bounded view whose reads outside it yield 0 and mark the
// view bad (checked once after a group of reads), and an appending writer for output tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

unsigned short SwapWord(unsigned short value);
unsigned long SwapDWord(unsigned long value);

/// A range of the file image. Offsets are 64-bit so that offset + length never wraps.
class CTTFSpan {
 public:
  CTTFSpan() = default;
  CTTFSpan(const unsigned char* data, uint64_t size) : data_(data), size_(size) {}

  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  /// The sub-range [offset, offset + length); an empty bad view when it does not fit.
  CTTFSpan Sub(uint64_t offset, uint64_t length) const;
  /// From offset to the end.
  CTTFSpan From(uint64_t offset) const;

  uint8_t U8(uint64_t offset);
  uint16_t U16(uint64_t offset);
  int16_t S16(uint64_t offset) { return static_cast<int16_t>(U16(offset)); }
  uint32_t U32(uint64_t offset);

  bool ok() const { return !bad_; }
  void MarkBad() { bad_ = true; }
  const unsigned char* data() const { return data_; }
  uint64_t size() const { return size_; }

 private:
  const unsigned char* data_ = nullptr;
  uint64_t size_ = 0;
  bool bad_ = false;
};

/// Appends big-endian values to a byte vector.
class CTTFWriter {
 public:
  explicit CTTFWriter(std::vector<unsigned char>& out) : out_(out) {}
  void U16(uint32_t v) {
    out_.push_back(static_cast<unsigned char>(v >> 8));
    out_.push_back(static_cast<unsigned char>(v));
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Bytes(const unsigned char* p, size_t n) { out_.insert(out_.end(), p, p + n); }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  /// Zero bytes up to the next multiple of align.
  void Pad(size_t align) {
    while (out_.size() % align) out_.push_back(0);
  }
  size_t size() const { return out_.size(); }

 private:
  std::vector<unsigned char>& out_;
};

inline void PutU16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline void PutU32(unsigned char* p, uint32_t v) {
  PutU16(p, v >> 16);
  PutU16(p + 2, v & 0xFFFF);
}
inline uint32_t TagOf(const char* tag) {
  return (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
         (uint32_t(uint8_t(tag[2])) << 8) | uint32_t(uint8_t(tag[3]));
}

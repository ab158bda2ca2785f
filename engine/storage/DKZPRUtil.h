// Small helpers of the storage formats: MD5 of the entry blocks, zlib (RFC 1950) deflate and
// bounded inflate, read-only windows over stream copies, and little-endian fields in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class IEosStream;

void DKMD5(const unsigned char* data, size_t length, unsigned char digest[16]);
/// zlib stream at level 9; false when zlib fails.
bool DKZlibDeflate(const unsigned char* data, size_t length, std::vector<unsigned char>& out);
/// Inflates one complete zlib stream (raw deflate when raw); false for damaged or truncated
/// data or an output above limit bytes. consumed (when given) receives the input bytes read,
/// also on failure: a stream ends where it ends, whatever follows it.
bool DKZlibInflate(const unsigned char* data, size_t length, std::vector<unsigned char>& out,
                   size_t limit, bool raw = false, size_t* consumed = nullptr);
/// The first limit bytes at most of one zlib stream: complete tells whether the stream ended
/// within them. false for damaged data, or data that ends before the stream does.
bool DKZlibInflatePrefix(const unsigned char* data, size_t length, std::vector<unsigned char>& out,
                         size_t limit, bool& complete);

/// A read-only window [start, start + length) over a new copy of stream, not opened (the
/// stream itself is not touched unless it is growing memory, whose position is restored).
/// noCopySite for no stream; DKR_OUTOFMEMORY when no copy can be made; factorySite for a
/// generic factory failure;
/// DKR_ZPR_NOSTREAMMADE for none.
long DKMakeSubRange(IEosStream* stream, long long start, long long length, IEosStream*& out,
                    long noCopySite, long factorySite);

inline uint64_t DKGetLE(const unsigned char* p, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline void DKPutLE(std::vector<unsigned char>& out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
/// A position or offset field of width N as the engine reads it: into a signed 64-bit
/// variable, so only a full 8-byte field can come out negative.
inline int64_t DKGetOffsetField(const unsigned char* p, int width) {
  return static_cast<int64_t>(DKGetLE(p, width));
}
/// The largest value a position, offset or length field of width N gives back as written.
inline int64_t DKOffsetFieldMax(int width) {
  return width >= 8 ? INT64_MAX : static_cast<int64_t>((uint64_t{1} << (8 * width)) - 1);
}
inline bool DKFitsOffsetField(int64_t value, int width) {
  return value >= 0 && value <= DKOffsetFieldMax(width);
}

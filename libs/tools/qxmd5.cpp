// MD5 as RFC 1321 describes it: 64-byte blocks, four rounds of sixteen steps.
#include "libs/tools/qxmd5.h"

#include <cstring>

namespace {
// Computes MD5 digests piece by piece or in one call. An MD5_CTX must go through MD5Init, then
// MD5Update as often as there is data, then MD5Final; between calls it carries four state words,
// the message length in bits and the bytes of an unfinished block. MD5_Transform folds each full
// block into the state, and MD5Final sends its padding through MD5Update as well. MD5Hex runs the
// whole sequence and returns the digest as text.
const unsigned char MD5_PADDING[64] = {0x80};

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Encode(unsigned char* out, const uint32_t* in, unsigned len) {
  for (unsigned i = 0, j = 0; j < len; ++i, j += 4) {
    out[j] = static_cast<unsigned char>(in[i]);
    out[j + 1] = static_cast<unsigned char>(in[i] >> 8);
    out[j + 2] = static_cast<unsigned char>(in[i] >> 16);
    out[j + 3] = static_cast<unsigned char>(in[i] >> 24);
  }
}

const uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
}  // namespace

void MD5Init(MD5_CTX* ctx, unsigned long) {
  memset(ctx, 0, sizeof(*ctx));
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
}

void MD5_Transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Assembles the words byte by byte, low byte first, so the result does not depend on the CPU's
    // byte order or alignment.
    x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
           uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each round has its own mixing function f and its own order g of reading the words: step 16
    // reads word 1, step 17 word 6.
    switch (i / 16) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (b & d) | (c & ~d); g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
    }
    uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kT[i] + x[g], kS[i / 16][i % 4]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5Update(MD5_CTX* ctx, const unsigned char* data, unsigned int len) {
  unsigned index = (ctx->count[0] >> 3) & 0x3F;
  uint32_t bits = static_cast<uint32_t>(len) << 3;
  ctx->count[0] += bits;
  // A sum smaller than what was added means the low word wrapped. The next line adds the three top
  // bits that the shift of len pushed out.
  if (ctx->count[0] < bits) ctx->count[1]++;
  ctx->count[1] += static_cast<uint32_t>(len) >> 29;
  unsigned part = 64 - index;
  unsigned i = 0;
  if (len >= part) {
    memcpy(ctx->buffer + index, data, part);
    MD5_Transform(ctx->state, ctx->buffer);
    // Example: 10 bytes are waiting and len = 150. The first 54 complete the buffer, one block is
    // taken directly from data, and the last 32 bytes wait in the buffer.
    for (i = part; i + 63 < len; i += 64) MD5_Transform(ctx->state, data + i);
    index = 0;
  }
  if (len > i) memcpy(ctx->buffer + index, data + i, len - i);
}

void MD5Final(MD5_CTX* ctx) {
  unsigned char bits[8];
  // The length must be saved first, because the padding below goes through MD5Update and changes
  // count.
  Encode(bits, ctx->count, 8);
  unsigned index = (ctx->count[0] >> 3) & 0x3F;
  // Pads to 56 bytes modulo 64, leaving 8 for the length. At index 60 that takes 60 bytes; at
  // index 56 it takes 64, the whole padding table.
  unsigned padLen = index < 56 ? 56 - index : 120 - index;
  MD5Update(ctx, MD5_PADDING, padLen);
  MD5Update(ctx, bits, 8);
  Encode(ctx->digest, ctx->state, 16);
}

// With len 0 the loop is skipped and data is not read; the result is the digest of empty input.
std::string MD5Hex(const void* data, size_t len, bool lower) {
  MD5_CTX ctx;
  MD5Init(&ctx, 0);
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (len > 0) {  // MD5Update takes 32-bit counts
    unsigned chunk = len > 0x40000000 ? 0x40000000u : static_cast<unsigned>(len);
    MD5Update(&ctx, p, chunk);
    p += chunk;
    len -= chunk;
  }
  MD5Final(&ctx);
  const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = digits[ctx.digest[i] >> 4];
    out[2 * i + 1] = digits[ctx.digest[i] & 15];
  }
  return out;
}

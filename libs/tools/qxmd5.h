// MD5 (RFC 1321) for cache and temporary file names; not for security. Do not include
// <openssl/md5.h> beside this header: both name their context MD5_CTX.
#pragma once
#include <cstdint>
#include <string>

struct MD5_CTX {
  uint32_t count[2];         // message length in bits, low word first
  uint32_t state[4];
  unsigned char buffer[64];  // the block being filled
  unsigned char digest[16];  // left here by MD5Final
};

/// The seed has no effect (callers pass 0).
void MD5Init(MD5_CTX* ctx, unsigned long seed = 0);
void MD5Update(MD5_CTX* ctx, const unsigned char* data, unsigned int len);
/// Pads, appends the bit length and leaves the digest in ctx->digest.
void MD5Final(MD5_CTX* ctx);
void MD5_Transform(uint32_t state[4], const unsigned char block[64]);

/// The digest of len bytes as 32 hexadecimal digits (upper case unless lower is set).
std::string MD5Hex(const void* data, size_t len, bool lower = false);

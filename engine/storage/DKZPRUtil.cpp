// MD5 over libcrypto, zlib over zlib.
#include "engine/storage/DKZPRUtil.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>

void DKMD5(const unsigned char* data, size_t length, unsigned char digest[16]) {
  unsigned int size = 16;
  static const unsigned char kEmpty = 0;
  if (EVP_Digest(data ? data : &kEmpty, length, digest, &size, EVP_md5(), nullptr) != 1)
    std::memset(digest, 0, 16);
}

bool DKZlibDeflate(const unsigned char* data, size_t length, std::vector<unsigned char>& out) {
  uLongf bound = compressBound(static_cast<uLong>(length));
  out.resize(bound);
  static const unsigned char kEmpty = 0;
  int rc = compress2(out.data(), &bound, data ? data : &kEmpty, static_cast<uLong>(length), 9);
  if (rc != Z_OK) {
    out.clear();
    return false;
  }
  out.resize(bound);
  return true;
}

bool DKZlibInflate(const unsigned char* data, size_t length, std::vector<unsigned char>& out,
                   size_t limit, bool raw) {
  out.clear();
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if ((raw ? inflateInit2(&z, -MAX_WBITS) : inflateInit(&z)) != Z_OK) return false;
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(length);
  unsigned char piece[65535];
  int rc = Z_OK;
  do {
    z.next_out = piece;
    z.avail_out = sizeof piece;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    size_t produced = sizeof piece - z.avail_out;
    if (out.size() + produced > limit) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.insert(out.end(), piece, piece + produced);
    if (rc == Z_OK && produced == 0 && z.avail_in == 0) {
      rc = Z_BUF_ERROR;  // the data ends before the stream does
      break;
    }
  } while (rc != Z_STREAM_END);
  inflateEnd(&z);
  if (rc != Z_STREAM_END) out.clear();
  return rc == Z_STREAM_END;
}

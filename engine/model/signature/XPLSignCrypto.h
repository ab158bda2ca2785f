// Digests and Base64 for document signatures, over OpenSSL's libcrypto: a digester chosen by
// method name ("SHA-1", "SHA-256", "MD5", exactly so) and a standard Base64 coder.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/XPLResult.h"

#include <string>

class CXSLDigester {
 public:
  virtual ~CXSLDigester() = default;
  virtual int GetDigestLen() const = 0;
  /// Bytes written; with no out buffer the digest length; -1 for missing or empty data, a
  /// buffer shorter than the digest, or a failure.
  virtual int GetDigest(const unsigned char* data, long length, unsigned char* out, int size) = 0;
};

class CXSLAlgorithmFactory {
 public:
  /// A new digester (the caller deletes it), or null for any other name.
  static CXSLDigester* CreateDigester(const wchar_t* name);
};

class CXSLStdInfoCoder {
 public:
  static long EncodeBase64(const unsigned char* bytes, int length, CUnicodeString& out);
  /// out is new[] with one zero byte after length; the caller deletes it. Whitespace is
  /// skipped; anything else outside the alphabet, or a bad length, fails.
  static long DecodeBase64(const unsigned char* text, int length, unsigned char*& out, int& outLength);
  static long DecodeBase64(const CUnicodeString& text, unsigned char*& out, int& outLength);
};

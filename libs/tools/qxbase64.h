// Base64: RFC 4648 encoding with the standard alphabet, "=" padding and no line breaks;
// decoding refuses anything that is not canonical Base64.
#pragma once
#include <cstddef>
#include <string>

/// Stateless; any thread.
class Base64 {
 public:
  static std::string encode(const std::string& bytes);
  static std::string encode(const unsigned char* data, size_t length);
  /// True and the bytes in *out for valid Base64 (the empty text included). False and *out
  /// empty for a null text, a length that is not a multiple of 4, a character outside the
  /// alphabet, "=" anywhere but one or two at the end, or nonzero bits under the padding.
  static bool decode(const std::string& text, std::string* out);
  static bool decode(const char* text, size_t length, std::string* out);
};

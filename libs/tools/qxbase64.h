// Base64: RFC 4648 encoding with the standard alphabet, "=" padding and no line breaks;
// decoding is lenient, as the servers' replies have always been read: a character outside
// the alphabet counts as 0 rather than failing the text.
#pragma once
#include <cstddef>
#include <string>

/// Stateless; any thread.
class Base64 {
 public:
  static std::string encode(const std::string& bytes);
  static std::string encode(const unsigned char* data, size_t length);
  /// The text's characters, without any "=" at its end, four at a time (a short last group
  /// filled with value 0); a character outside the alphabet, "=" inside the text and bytes of
  /// 128 and above count as 0. n characters left after the end's "=" give n * 3 / 4 bytes,
  /// so "====" is an empty block. False and *out empty for a null text or a length that is
  /// not a multiple of 4.
  static bool decode(const char* text, size_t length, std::string* out);
  /// The same for a text; a text with a byte of 128 or above has no ASCII form and answers
  /// false.
  static bool decode(const std::string& text, std::string* out);
};

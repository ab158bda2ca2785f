// PLOV_String: the e-book module's text operations: Base64 with the mail-style line breaks
// the platform expects, and percent-escaping of one query component.
#pragma once
#include <optional>
#include <string>

/// Stateless; any thread.
class PLOV_String {
 public:
  /// Base64 (RFC 4648 alphabet, "=" padding) of the text's bytes, with "\r\n" after every 72
  /// characters of output (none after the last line).
  static std::string base64Encode(const std::string& text);
  /// The decoded text; line breaks are skipped. Nothing when the text is not Base64 or the
  /// bytes are not UTF-8.
  static std::optional<std::string> base64Decode(const std::string& text);
  /// Every byte but A-Z a-z 0-9 "-._~" as %XX (upper-case hex): the text is one query
  /// component whatever it holds ("&", "=", "+", "/", "?", "#", spaces, Chinese).
  static std::string URLEncodedString(const std::string& text);
  /// Every %XX replaced by its byte ("+" stays); nothing when an escape is broken or the
  /// result is not UTF-8.
  static std::optional<std::string> URLDecodedString(const std::string& text);
};

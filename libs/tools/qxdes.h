// Des: a text to the Base64 text of its DES-CBC cipher (PKCS#7 padding) and back, with the key
// given as text; over OpenSSL's libcrypto (legacy provider).
#pragma once
#include <optional>
#include <string>

/// Stateless; any thread. DES is a legacy cipher kept for the servers that still speak it.
class Des {
 public:
  enum Operation { kEncrypt = 0, kDecrypt = 1 };
  /// How a call ended; the cipher's failures carry the platform cipher library's status codes.
  enum Status {
    kSuccess = 0,
    kParamError = -4300,      // no such operation, a key shorter than 8 bytes, a text too long
    kBufferTooSmall = -4301,  // never: the output has room for the padding block
    kMemoryFailure = -4302,
    kAlignmentError = -4303,  // decrypt: the cipher bytes are not whole 8-byte blocks
    kDecodeError = -4304,     // decrypt: no cipher bytes, or the padding is wrong (wrong key)
    kUnimplemented = -4305,   // the library offers no DES
    kNotText = 1,             // decrypt: the plain bytes are not valid UTF-8
  };

  /// Encrypt: the UTF-8 text -> Base64 of the cipher bytes. Decrypt: the bytes Base64 decodes
  /// the text into -> the plain text. Key and initialisation vector are both the first 8 bytes
  /// of the key's UTF-8 form. A failed cipher call answers its failure's name in place of a
  /// result ("PARAM ERROR", "DECODE ERROR", ...), as callers have always read it; plain bytes
  /// that are not text answer none. *status (when given) tells a result from a failure's name.
  static std::optional<std::string> doCipher(const std::string& text, int operation,
                                             const std::string& key, Status* status = nullptr);
  /// The name a failed cipher call answers; null for kSuccess and kNotText.
  static const char* FailureText(Status status);
};

// Des: a text to the Base64 text of its DES-CBC cipher (PKCS#7 padding) and back, with the key
// given as text; over OpenSSL's libcrypto (legacy provider).
#pragma once
#include <string>

/// Stateless; any thread. DES is a legacy cipher kept for the servers that still speak it.
class Des {
 public:
  enum Operation { kEncrypt = 0, kDecrypt = 1 };
  enum Result {
    kOk = 0,
    kBadKey = 1,        // the key's UTF-8 form is shorter than 8 bytes
    kBadInput = 2,      // decrypt: the text is not valid Base64, or not whole 8-byte blocks
    kCipherFailed = 3,  // the cipher is unavailable, or the padding is wrong (wrong key)
    kNotText = 4,       // decrypt: the plain bytes are not valid UTF-8
    kBadOperation = 5,
  };

  /// Encrypt: the UTF-8 text -> Base64 of the cipher bytes. Decrypt: Base64 text -> the plain
  /// text. Key and initialisation vector are both the first 8 bytes of the key's UTF-8 form.
  /// On failure *result is empty and the code says why; nothing else is answered.
  static Result doCipher(const std::string& text, int operation, const std::string& key,
                         std::string* result);
};

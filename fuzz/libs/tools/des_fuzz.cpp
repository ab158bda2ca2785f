// DES decryption of outside text (a reply field or a stored value): the first byte sets the
// key's length, the key follows, then the Base64 cipher text. Bad Base64, broken blocks or
// wrong padding must end in a failure's name or none, never in a result; and any text the
// input holds must come back unchanged from encrypting and then decrypting it (or, not being
// UTF-8, be refused as such).
#include <cstdint>
#include <string>

#include "libs/tools/qxdes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t keyLen = data[0] % 24;
  if (1 + keyLen > size) return 0;
  const std::string key(reinterpret_cast<const char*>(data + 1), keyLen);
  const std::string text(reinterpret_cast<const char*>(data + 1 + keyLen), size - 1 - keyLen);

  Des::Status status = Des::kSuccess;
  std::optional<std::string> plain = Des::doCipher(text, Des::kDecrypt, key, &status);
  if (status != Des::kSuccess) {
    const char* name = Des::FailureText(status);
    if (name ? plain != std::string(name) : plain.has_value()) __builtin_trap();
  } else if (!plain) {
    __builtin_trap();
  }

  std::optional<std::string> cipher = Des::doCipher(text, Des::kEncrypt, key, &status);
  if (status == Des::kSuccess) {
    Des::Status again = Des::kSuccess;
    std::optional<std::string> back = Des::doCipher(*cipher, Des::kDecrypt, key, &again);
    // Bytes that are not UTF-8 go in but are refused on the way out, never altered.
    if (again == Des::kSuccess ? back != text : again != Des::kNotText) __builtin_trap();
  } else if (keyLen >= 8) {
    __builtin_trap();  // encrypting never fails with a whole key
  }
  return 0;
}

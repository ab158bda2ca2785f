// DES decryption of outside text (a reply field or a stored value): the first byte sets the
// key's length, the key follows, then the Base64 cipher text. Bad Base64, broken blocks or
// wrong padding must fail with a code and nothing answered; and any text the input holds
// must come back unchanged from encrypting and then decrypting it (or, not being UTF-8, be
// refused as such).
#include <cstdint>
#include <string>

#include "libs/tools/qxdes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t keyLen = data[0] % 24;
  if (1 + keyLen > size) return 0;
  const std::string key(reinterpret_cast<const char*>(data + 1), keyLen);
  const std::string text(reinterpret_cast<const char*>(data + 1 + keyLen), size - 1 - keyLen);

  std::string plain = "stale";
  Des::Result r = Des::doCipher(text, Des::kDecrypt, key, &plain);
  if (r != Des::kOk && !plain.empty()) __builtin_trap();

  std::string cipher;
  if (Des::doCipher(text, Des::kEncrypt, key, &cipher) == Des::kOk) {
    std::string back;
    Des::Result again = Des::doCipher(cipher, Des::kDecrypt, key, &back);
    // Bytes that are not UTF-8 go in but are refused on the way out, never altered.
    if (again == Des::kOk ? back != text : again != Des::kNotText) __builtin_trap();
  }
  return 0;
}

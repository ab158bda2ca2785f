// Base64 decoding of outside text: what decodes must encode back to the very same text (the
// decoder takes canonical Base64 only), and what fails leaves nothing behind.
#include <cstdint>
#include <string>

#include "libs/tools/qxbase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string bytes = "stale";
  const bool ok = Base64::decode(text, &bytes);
  if (ok && Base64::encode(bytes) != text) __builtin_trap();
  if (!ok && !bytes.empty()) __builtin_trap();
  std::string again;
  if (Base64::decode(text.c_str(), text.size(), &again) != ok || again != bytes) __builtin_trap();
  return 0;
}

// Base64 decoding of outside text: only a length that is not a multiple of 4 (or, for a text,
// a byte of 128 and above) is refused, and a refusal leaves nothing behind; what decodes has
// the size the characters give, encodes back to a text that decodes to the same bytes, and is
// the same through both entry points.
#include <cstdint>
#include <string>

#include "libs/tools/qxbase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string raw = "stale";
  const bool ok = Base64::decode(text.data(), text.size(), &raw);
  if (ok != (size % 4 == 0)) __builtin_trap();
  if (!ok && !raw.empty()) __builtin_trap();
  size_t n = size;
  while (n > 0 && text[n - 1] == '=') --n;
  if (ok && raw.size() != n * 3 / 4) __builtin_trap();
  std::string back;
  if (ok && (!Base64::decode(Base64::encode(raw), &back) || back != raw)) __builtin_trap();

  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 128;
  std::string again = "stale";
  const bool textOk = Base64::decode(text, &again);
  if (textOk != (ok && ascii)) __builtin_trap();
  if (textOk ? again != raw : !again.empty()) __builtin_trap();
  return 0;
}

// QXString's UTF-8 codec over outside bytes: what it accepts must convert back to the very
// same bytes, what it refuses gives the empty string, and the plain helpers agree with it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libs/tools/qxstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t text = strnlen(bytes.c_str(), bytes.size());  // the part before any 0 byte
  const bool valid = IsValidUtf8(bytes.data(), text);
  QXString s(bytes.c_str());
  if (valid) {
    if (s.Utf8() != bytes.substr(0, text)) __builtin_trap();
    if (std::string(static_cast<const char*>(s)) != bytes.substr(0, text)) __builtin_trap();
  } else if (!s.IsEmpty()) {
    __builtin_trap();
  }
  std::vector<wchar_t> wide(text + 1);
  const int ok = ConvertUtf8ToUnicode(bytes.c_str(), wide.data(), static_cast<int>(wide.size()));
  if ((ok != 0) != valid) __builtin_trap();
  if (ok && !(s == wide.data())) __builtin_trap();
  return 0;
}

// QXString's UTF-8 codec over outside bytes: what it accepts must convert back to the very
// same bytes, what it refuses gives the empty string, the plain helpers agree with it, and the
// wide vector codec (where the processor has it) answers exactly as the portable one. The
// same bytes read as code points check the encoder likewise.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libs/tools/qxstring.h"

namespace {

struct Answer {
  bool valid;
  std::wstring chars;
  std::string back;
  std::string encoded;  // the bytes taken as code points, then encoded
};

Answer Convert(const std::string& bytes, size_t text, const std::vector<wchar_t>& points) {
  Answer a;
  a.valid = IsValidUtf8(bytes.data(), text);
  QXString s(bytes.c_str());
  a.chars = static_cast<const wchar_t*>(s);
  a.back = s.Utf8();
  if (a.valid) {
    if (a.back != bytes.substr(0, text)) __builtin_trap();
    if (std::string(static_cast<const char*>(s)) != a.back) __builtin_trap();
  } else if (!s.IsEmpty()) {
    __builtin_trap();
  }
  std::vector<wchar_t> wide(text + 1);
  const int ok = ConvertUtf8ToUnicode(bytes.c_str(), wide.data(), static_cast<int>(wide.size()));
  if ((ok != 0) != a.valid) __builtin_trap();
  if (ok && !(s == wide.data())) __builtin_trap();

  QXString p(points.data());
  a.encoded = p.Utf8();
  if (std::string(static_cast<const char*>(p)) != a.encoded) __builtin_trap();
  if (!a.encoded.empty() && !(QXString(a.encoded.c_str()) == p)) __builtin_trap();
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t text = strnlen(bytes.c_str(), bytes.size());  // the part before any 0 byte
  std::vector<wchar_t> points(size / sizeof(wchar_t) + 1, 0);
  memcpy(points.data(), data, size / sizeof(wchar_t) * sizeof(wchar_t));

  const Answer wide = Convert(bytes, text, points);
  if (UseWideUtf8Codec(false)) __builtin_trap();
  const Answer portable = Convert(bytes, text, points);
  UseWideUtf8Codec(true);
  if (wide.valid != portable.valid || wide.chars != portable.chars || wide.back != portable.back ||
      wide.encoded != portable.encoded) {
    __builtin_trap();
  }
  return 0;
}

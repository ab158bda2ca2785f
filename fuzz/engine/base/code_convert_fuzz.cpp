// Code-page conversion of outside text: the first byte picks a code page from the supported
// list, the rest is text in it (converted to wide and back), or wide text (converted to it).
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/base/DKCodeConvert.h"

namespace {

const DK_MULTIBYTE_TYPE kPages[] = {DK_MULTIBYTE_SYSTEM, DK_MULTIBYTE_UTF8, DK_MULTIBYTE_SHIFTJIS,
                                    DK_MULTIBYTE_GBK, DK_MULTIBYTE_KOREAN, DK_MULTIBYTE_BIG5};
constexpr size_t kPageCount = sizeof kPages / sizeof kPages[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const DK_MULTIBYTE_TYPE page = kPages[(data[0] >> 1) % kPageCount];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);  // may hold NULs
  const char* text = bytes.c_str();
  if (data[0] & 1) {
    // Wide text from the input's bytes, four to a character, code points kept in range.
    std::wstring wide;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      uint32_t c;
      std::memcpy(&c, bytes.data() + i, 4);
      wide += static_cast<wchar_t>(c % 0x110000);
    }
    char* multi = dk::WCharToChar(wide.c_str(), page);
    delete[] multi;
    char* utf8 = nullptr;
    if (WCharToUTF8(utf8, wide.c_str(), -1) >= 0) delete[] utf8;
    char small[16];
    DKUnicodeToAnsi(wide.c_str(), static_cast<unsigned long>(wide.size()), small, sizeof small, page);
    size_t written = 0;
    char* whole = DKConvertWideToMulti(wide.c_str(), wide.size(), page, &written);
    if (whole && std::strlen(whole) > written) __builtin_trap();
    delete[] whole;
    return 0;
  }
  wchar_t* wide = dk::CharToWChar(text, page);
  if (wide) {
    char* back = dk::WCharToChar(wide, page);
    delete[] back;
  }
  delete[] wide;
  wchar_t* fromUtf8 = nullptr;
  if (UTF8ToWChar(fromUtf8, text, static_cast<long>(bytes.size())) >= 0) delete[] fromUtf8;
  wchar_t small[8];
  DKAnsiToUnicode(text, static_cast<unsigned long>(bytes.size()), small, 8, page);
  size_t chars = 0;
  wchar_t* whole = DKConvertMultiToWide(text, bytes.size(), page, page != DK_MULTIBYTE_UTF8, &chars);
  delete[] whole;
  char code[32];
  DKCodeSetFromLocaleName(text, code, sizeof code);
  return 0;
}

// Stand-in bodies that answer recognisably, so the link test can tell which form ran.
#include "tests/engine/base/layout_codeconvert_standin.h"

#include <cstring>
#include <cwchar>

long CodeConvert(MP_CODECONVERT_TYPE type, char**, unsigned long*, char**, unsigned long*) {
  return 1000 + type;
}

wchar_t* CharToWChar(const char* text, MP_MULTIBYTE_TYPE type) {
  if (!text) return nullptr;
  return new wchar_t[3]{L'L', static_cast<wchar_t>(L'0' + type), 0};
}

char* WCharToChar(const wchar_t* text, MP_MULTIBYTE_TYPE type) {
  if (!text) return nullptr;
  return new char[3]{'L', static_cast<char>('0' + type), 0};
}

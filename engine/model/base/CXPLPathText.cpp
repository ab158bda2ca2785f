// The abbreviated path text as the part parsers store it; the path's operations are built with
// the page units.
#include "engine/model/base/CXPLPath.h"

#include <cwchar>

CXPLPath::AnsiString& CXPLPath::AnsiString::operator=(const wchar_t* text) {
  size_t n = text ? std::wcslen(text) : 0;
  char* bytes = nullptr;
  if (n) {
    bytes = new char[n + 1];
    // 0x7F is no token of the syntax: a wider character fails where it stands.
    for (size_t i = 0; i < n; ++i)
      bytes[i] = text[i] >= 0 && text[i] < 0x7F ? static_cast<char>(text[i]) : '\x7F';
    bytes[n] = 0;
  }
  delete[] m_pText;
  m_pText = bytes;
  return *this;
}

// The engine base's code conversion and the layout library's functions of the same names
// compile side by side in one file, link into one program, and each call reaches its own:
// code page 2 is GBK only in the layout library's numbering.
#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"
#include "tests/engine/base/layout_codeconvert_standin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

const char kGbk[] = "\xD6\xD0\xCE\xC4";  // two CJK characters in GBK

TEST(DKCodeConvertLink, BothFormsLinkAndStayApart) {
  struct Case {
    const char* name;
    std::wstring (*run)();
    std::wstring expect;
  };
  const Case kCases[] = {
      {"engine GBK to wide",
       [] {
         std::unique_ptr<wchar_t[]> w(dk::CharToWChar(kGbk, DK_MULTIBYTE_GBK));
         return std::wstring(w ? w.get() : L"(null)");
       },
       L"\u4E2D\u6587"},
      {"layout GBK (2) to wide",
       [] {
         std::unique_ptr<wchar_t[]> w(::CharToWChar(kGbk, 2));
         return std::wstring(w.get());
       },
       L"L2"},
      {"engine wide to UTF-8",
       [] {
         std::unique_ptr<char[]> s(dk::WCharToChar(L"\u4E2D", DK_MULTIBYTE_UTF8));
         std::wstring bytes;
         for (const char* p = s ? s.get() : ""; *p; ++p) bytes += static_cast<unsigned char>(*p);
         return bytes;
       },
       L"\xE4\xB8\xAD"},
      {"layout wide to GBK",
       [] {
         std::unique_ptr<char[]> s(::WCharToChar(L"\u4E2D", 2));
         return std::wstring(s.get(), s.get() + std::strlen(s.get()));
       },
       L"L2"},
      {"layout CodeConvert",
       [] { return std::to_wstring(::CodeConvert(3, nullptr, nullptr, nullptr, nullptr)); },
       L"1003"},
      {"engine CodeConvert refuses an unknown direction",
       [] { return std::to_wstring(dk::CodeConvert(99, nullptr, nullptr, nullptr, nullptr)); },
       L"-1"},
      // An engine path that converts internally still reaches the engine's own form.
      {"engine file helper",
       [] { return std::to_wstring(DKGetFileSize(L"/no/such/\u4E2D\u6587")); },
       L"-1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, c.run());
  }
}

}  // namespace

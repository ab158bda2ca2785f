// Break opportunities where the engine tailors UAX #14 for CJK text, and the code points no
// table lists. The Unicode corpus checks the untailored rules (CSimpleBlockCorpus_test.cpp).
#include "engine/layout/core/MPLineBreak.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One mark per gap between characters: '|' a break may follow, '!' one must, '-' none.
std::string Marks(const std::wstring& text, const char* language) {
  std::vector<char> b(text.size(), 9);
  MPSetLineBreaks(text.data(), text.size(), language, b.data());
  EXPECT_EQ(MP_LINEBREAK_MUST, b.back());
  std::string out;
  for (size_t i = 0; i + 1 < b.size(); ++i)
    out += b[i] == MP_LINEBREAK_MUST ? '!' : b[i] == MP_LINEBREAK_ALLOW ? '|' : '-';
  return out;
}

TEST(MPLineBreak, TailoringsAndStrayCodePoints) {
  struct Case {
    const char* name;
    const char* language;
    std::wstring text;
    const char* marks;
  };
  const Case kCases[] = {
      {"curly double quotes are quotes in English", "en", L"\u4E2D\u201C\u5F15\u201D\u4E2D", "----"},
      {"and brackets in Chinese", "zh", L"\u4E2D\u201C\u5F15\u201D\u4E2D", "|--|"},
      {"in any variant of a CJK code", "ja-JP", L"\u4E2D\u201C\u5F15\u201D\u4E2D", "|--|"},
      {"but not in a code that only starts alike", "zhx", L"\u4E2D\u201C\u5F15\u201D\u4E2D", "----"},
      {"the apostrophe stays a quote in Chinese", "zh", L"can\u2019t", "----"},
      {"ambiguous section sign joins letters", "en", L"a\u00A7b", "--"},
      {"and stands alone as an ideograph in Chinese", "zh", L"a\u00A7b", "||"},
      {"no language at all is untailored", nullptr, L"a\u00A7b", "--"},
      {"regional indicators pair into flags", "en", L"\U0001F1E6\U0001F1E7\U0001F1E8", "-|"},
      {"a lone surrogate and a value past the code space are letters", "en",
       std::wstring(L"a") + static_cast<wchar_t>(0xD800) + static_cast<wchar_t>(0x110000) + L"b",
       "---"},
      {"line ends must break, CR LF once", "en", L"a\nb\r\nc", "-!--!"},
      {"one character", "en", L"a", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.marks, Marks(c.text, c.language));
  }
}

}  // namespace

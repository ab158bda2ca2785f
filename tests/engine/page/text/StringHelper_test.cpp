// Wide-string helpers: case folding and punctuation that do not depend on the process locale,
// surrogates, ligatures, splitting and the earliest match among several words.
#include "engine/page/text/StringHelper.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

/// Runs body under the process locale name, then puts the old one back.
template <typename F>
void UnderLocale(const char* name, F body) {
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // before the locale changes.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  // On failure the macro returns from this function before body runs, and a failed setlocale
  // leaves the locale as it was. An ASSERT inside body only leaves body, so the old locale is
  // still restored.
  ASSERT_NE(nullptr, std::setlocale(LC_ALL, name));
  body();
  std::setlocale(LC_ALL, old.c_str());
}

TEST(StringHelper, CaseAndPunctuationIgnoreTheProcessLocale) {
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    UnderLocale(locale, [] {
      // The sample mixes accented Latin, a sharp s that is already lower case and a Cyrillic
      // capital, so folding ASCII alone would not pass under either locale.
      std::wstring s = L"\u00C9T\u00C9 Stra\u00DFe \u0416";
      StringHelper::StringToLowerW(s);
      EXPECT_EQ(L"\u00E9t\u00E9 stra\u00DFe \u0436", s);
      EXPECT_TRUE(StringHelper::IsPunctW(L'.'));
      EXPECT_TRUE(StringHelper::IsPunctW(L'\u3002'));  // ideographic full stop
      EXPECT_FALSE(StringHelper::IsPunctW(L'a'));
      EXPECT_FALSE(StringHelper::IsPunctW(L'\u4E2D'));
    });
  }
}

// IsAlphaOrNumW accepts ASCII only among these cases: the accented letter and the ideograph are
// both refused. IsSurrogatePair looks at a single unit and is true for a lead, 0xD800 to 0xDBFF,
// but not for a trail.
TEST(StringHelper, CharacterClasses) {
  struct Case {
    const char* name;
    wchar_t c;
    bool alnum;
    bool lead;
  };
  const Case kCases[] = {
      {"ASCII letter", L'q', true, false},   {"digit", L'7', true, false},
      {"accented letter", L'\u00E9', false, false}, {"ideograph", L'\u4E2D', false, false},
      {"first lead", 0xD800, false, true},   {"last lead", 0xDBFF, false, true},
      {"trail", 0xDC00, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.alnum, StringHelper::IsAlphaOrNumW(c.c));
    EXPECT_EQ(c.lead, StringHelper::IsSurrogatePair(c.c));
  }
  // The lead gives 0x3D * 0x400 = 0xF400 and the trail 0x200; adding 0x10000 makes 0x1F600. If
  // either half is out of its range the result is 0.
  EXPECT_EQ(0x1F600u, StringHelper::MergeSurrogatePair(0xD83D, 0xDE00));
  EXPECT_EQ(0x10000u, StringHelper::MergeSurrogatePair(0xD800, 0xDC00));
  EXPECT_EQ(0u, StringHelper::MergeSurrogatePair(0xDC00, 0xDC00));
  EXPECT_EQ(0u, StringHelper::MergeSurrogatePair(0xD800, L'a'));
}

TEST(StringHelper, Rewrites) {
  // One character becomes two or three, so the string grows while it is rewritten. The ligature at
  // the very end checks that the last position is still reached.
  std::wstring s = L"\uFB00\uFB01x\uFB02\uFB03\uFB04\uFB05\uFB06\uFB01";
  StringHelper::ReplaceLigatures(s);
  EXPECT_EQ(L"fffixflffifflststfi", s);
  s = L"a\r\nb\n\rc";
  StringHelper::RemoveNewLine(s);
  EXPECT_EQ(L"abc", s);
  // The old entry must be gone after the split, and runs of spaces must not produce empty parts.
  std::vector<std::wstring> list{L"stale"};
  StringHelper::SplitString(L"  one two   three ", list);
  EXPECT_EQ((std::vector<std::wstring>{L"one", L"two", L"three"}), list);
  StringHelper::SplitString(L"   ", list);
  EXPECT_TRUE(list.empty());
  s = L"\u7E41\u9AD4";
  StringHelper::CHTString2CHS(s);
  EXPECT_EQ(L"\u7E41\u9AD4", s);
}

// The position counts from the start of the text even when the search begins later: "at" searched
// from 4 is found at 7. The earliest position wins over list order, and at equal positions the
// first listed word wins, even if a longer one also fits.
TEST(StringHelper, FirstMatchAmongWords) {
  struct Case {
    const char* name;
    const wchar_t* text;
    std::vector<std::wstring> words;
    long start;
    long pos;
    int word;  // index of the matched word, -1 none
  };
  const Case kCases[] = {
      {"plain", L"a cat sat", {L"at"}, 0, 3, 0},
      {"from start", L"a cat sat", {L"at"}, 4, 7, 0},
      {"earliest wins", L"xx dog cat", {L"cat", L"dog"}, 0, 3, 1},
      {"equal start keeps the first word", L"catalog", {L"cat", L"catalog"}, 0, 0, 0},
      {"none", L"abc", {L"z"}, 0, -1, -1},
      {"empty text", L"", {L"a"}, 0, -1, -1},
      {"overlapping", L"aaaa", {L"aa"}, 2, 2, 0},
      {"start past the end", L"ab", {L"a"}, 5, -1, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::wstring* matched = nullptr;
    EXPECT_EQ(c.pos, StringHelper::FindFirstMatchInString(c.text, c.words, c.start, &matched));
    if (c.word < 0)
      EXPECT_EQ(nullptr, matched);
    else
      EXPECT_EQ(&c.words[c.word], matched);
  }
}

}  // namespace

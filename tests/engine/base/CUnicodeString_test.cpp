// The wide string and the code-page conversion: round trips above U+FFFF, the CJK code pages
// both ways, fallback, edge rows, and conversions from many threads at once.
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKCodeConvert.h"
#include "tests/support/heapmeter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives EXPECT_EQ a std::string, so it compares contents rather than two pointers. The text ends
// at its first zero byte, so byte rows with embedded zeros need an explicit length instead.
std::string Bytes(const char* s) { return std::string(s); }

TEST(CUnicodeString, EmptyFormsShareTheNilBuffer) {
  // Four routes to an empty string: default, null pointer, empty literal, and a text emptied after
  // it held something.
  CUnicodeString a, b(static_cast<const wchar_t*>(nullptr)), c(L""), d(L"x");
  d.Empty();
  for (CUnicodeString* s : {&a, &b, &c, &d}) {
    EXPECT_EQ(0u, s->Length());
    // This compares addresses, not contents: an empty string has to point at the one static
    // terminator, and a private buffer holding just a zero would fail. GetBufferOrNull reports the
    // same state as null.
    EXPECT_EQ(&CUnicodeString::m_chNil, s->GetBuffer());
    EXPECT_EQ(nullptr, s->GetBufferOrNull());
    EXPECT_TRUE(*s == static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(*s == a);
  }
  // Index 0 of an empty string is its terminator, so reading it gives 0.
  EXPECT_EQ(0, a.GetAt(0));
}

TEST(CUnicodeString, SubstringAndEditingRows) {
  struct Case {
    const char* name;
    CUnicodeString got;
    const wchar_t* expect;
  };
  CUnicodeString abc(L"abc");
  CUnicodeString ins1(L"abc"), ins2(L"abc"), del1(L"abc"), del2(L"abc"), t1(L"a//"), t2(L"a/b");
  // An index equal to the length appends, giving 4. Index 4 lies past the end of the three
  // characters, so the text stays and the old length 3 comes back.
  EXPECT_EQ(4u, ins1.Insert(3, L'x'));
  EXPECT_EQ(3u, ins2.Insert(4, L'x'));
  // The count is cut to what is there: deleting 100 from index 1 of "abc" leaves "a", and the
  // returned 1 is the length that remains.
  EXPECT_EQ(1u, del1.Delete(1, 100));
  EXPECT_EQ(3u, del2.Delete(3, 1));
  t1.TrimRight(L'/');
  t2.TrimRight(L'/');
  // The rows hold copies of the strings, so the edits above have to be done before the table is
  // built.
  const Case kCases[] = {
      {"Left 0", abc.Left(0), L""},         {"Right 0", abc.Right(0), L""},
      {"Mid count 0", abc.Mid(1, 0), L""},  {"Mid from length", abc.Mid(3, 1), L""},
      {"Left 100", abc.Left(100), L"abc"},  {"Mid 1 100", abc.Mid(1, 100), L"bc"},
      {"Right 2", abc.Right(2), L"bc"},     {"Insert at length", ins1, L"abcx"},
      {"Insert past length", ins2, L"abc"}, {"Delete 1 100", del1, L"a"},
      {"Delete at length", del2, L"abc"},   {"TrimRight run", t1, L"a"},
      {"TrimRight inner", t2, L"a/b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.got == c.expect);
  }
}

TEST(CUnicodeString, AppendingCostsInProportionToTheText) {
  // Every kind of append, interleaved, then read back whole: the text is what was appended.
  CUnicodeString built;
  std::wstring want;
  // Four rounds append 1 + 2 + 3 + 2 = 8 characters, so 3000 rounds make 6000. The first default
  // round comes at i = 3, when six characters exist, so taking the last two is in range.
  for (int i = 0; i < 3000; ++i) {
    switch (i % 4) {
      case 0: built += L'a'; want += L'a'; break;
      case 1: built += L"bc"; want += L"bc"; break;
      case 2: built += CUnicodeString(L"def"); want += L"def"; break;
      default: built += built.Right(2); want += want.substr(want.size() - 2); break;
    }
    ASSERT_EQ(want.size(), built.Length()) << i;
  }
  EXPECT_TRUE(built == want.c_str());
  EXPECT_EQ(0, built.GetBuffer()[built.Length()]);
  CUnicodeString self(L"xy");
  // Source and target are the same object here, so an append that moves to a larger buffer must
  // still read the old text. Two characters doubled ten times give 2 * 1024 = 2048, and the odd
  // index 2047 holds 'y'.
  for (int i = 0; i < 10; ++i) self += self;
  EXPECT_EQ(2048u, self.Length());
  EXPECT_EQ(L'y', self.GetAt(2047));
  // A copy or an assignment holds its text alone, whatever the source had spare.
  CUnicodeString copy(built);
  EXPECT_TRUE(copy == built);
  // Growing the copy must not touch the source: if both shared their state, the two lengths would
  // stay equal instead of differing by one.
  copy += L'z';
  EXPECT_EQ(built.Length() + 1, copy.Length());

  if (!qx::test::HeapMeter::Available()) return;  // the growth is measured optimised
  // Each append copied the whole string into a buffer of exactly the new length: n appends
  // copied n^2 / 2 characters.
  EXPECT_EQ("", qx::test::GrowthFault("one string appended to", 16, 4000, 64000,
                                      [](long long n) {
                                        // Each append adds seven characters to a string that
                                        // starts empty. With n sixteen times larger, appending in
                                        // proportion costs about 16 times as much, and copying the
                                        // whole text each time about 256 times.
                                        CUnicodeString s;
                                        for (long long i = 0; i < n; ++i) s += L", title";
                                      }));
}

TEST(CUnicodeString, FindAndFields) {
  CUnicodeString abc(L"abc");
  // An empty pattern matches at the start position itself, and position 3, the terminator of
  // "abc", still counts. Position 4 is past it and gives -1.
  EXPECT_EQ(3, abc.Find(L"", 3));
  EXPECT_EQ(-1, abc.Find(L'a', 3));
  EXPECT_EQ(-1, abc.Find(L"", 4));
  EXPECT_EQ(2, abc.Find('c', 0));
  EXPECT_EQ(2, abc.ReverseFind(L'c'));
  CUnicodeString list(L"a;b;c"), out(L"keep");
  // Fields are counted from 1, and 0 means found. Asking for field 4 of three gives -1 and leaves
  // out as it was, so it still holds "c" from the call before.
  EXPECT_EQ(0, list.GetSubStringBy(L";", 2, out));
  EXPECT_TRUE(out == L"b");
  EXPECT_EQ(0, list.GetSubStringBy(L";", 3, out));
  EXPECT_TRUE(out == L"c");
  EXPECT_EQ(-1, list.GetSubStringBy(L";", 4, out));
  EXPECT_TRUE(out == L"c");
  // Without a separator in the text, the whole text is field 1.
  EXPECT_EQ(0, abc.GetSubStringBy(L";", 1, out));
  EXPECT_TRUE(out == L"abc");
}

TEST(CUnicodeString, ComparisonsAndHelpers) {
  // Only three characters are compared, so the differing 'd' and 'E' are not reached.
  EXPECT_EQ(0, DKWcsNCaseCmp(L"ABcd", L"abCE", 3));
  EXPECT_LT(DKWcsCaseCmp(L"ab", L"abc"), 0);
  EXPECT_EQ(0, CUnicodeString(L"HeLLo").CompareNoCase(L"hello"));
  // A null argument compares as an empty text: "x" sorts after it, and an empty string equals it.
  EXPECT_EQ(1, CUnicodeString(L"x").Compare(nullptr));
  EXPECT_EQ(0, CUnicodeString().Compare(nullptr));
  // The last accepted value of two ranges and the value right after each, so both upper bounds are
  // inclusive.
  EXPECT_TRUE(IsChineseChar(0x4DB5));
  EXPECT_TRUE(IsChineseChar(0x9FA5));
  EXPECT_FALSE(IsChineseChar(0x4DB6));
  EXPECT_FALSE(IsChineseChar(0x9FA6));
  EXPECT_TRUE(CompareWString()(CUnicodeString(L"a"), CUnicodeString(L"b")));
  wchar_t buf[4];
  // The size 4 includes the terminator, so three characters of "abcdef" fit. Cutting the text is
  // still a success; a size of 0 has no room even for the terminator and gives -1.
  EXPECT_EQ(0, SafeCopySubWString(buf, 4, L"abcdef", 10));
  EXPECT_STREQ(L"abc", buf);
  EXPECT_EQ(-1, SafeCopySubWString(buf, 0, L"a", 1));
  // The copy is an array the caller owns and releases with delete[]; the count 2 limits it to
  // "he".
  std::unique_ptr<wchar_t[]> copy(DKCreateStringCopy(L"hello", 2));
  EXPECT_STREQ(L"he", copy.get());
  CUnicodeString f;
  f.Format(L"%ls-%d", L"n", 42);
  EXPECT_TRUE(f == L"n-42");
}

// The comparison folds the same in every process: the program never sets a locale, so the C
// locale here stands for it; the tests' own C.UTF-8 must give the same answers.
TEST(CUnicodeString, CaseFoldingIgnoresTheProcessLocale) {
  struct Case {
    const char* name;
    const wchar_t* a;
    const wchar_t* b;
    int n;        // -1: the whole-text comparison
    bool equal;
  };
  const Case kCases[] = {
      {"Latin-1 letters", L"\u00C4\u00D6\u00DC\u00C9", L"\u00E4\u00F6\u00FC\u00E9", -1, true},
      {"Greek", L"\u039A\u0391\u039B\u039F\u03A3", L"\u03BA\u03B1\u03BB\u03BF\u03C3", -1, true},
      {"Cyrillic", L"\u041A\u041D\u0418\u0413\u0410", L"\u043A\u043D\u0438\u0433\u0430", -1, true},
      {"full-width Latin", L"\uFF21\uFF22", L"\uFF41\uFF42", -1, true},
      {"above the BMP (Deseret)", L"\U00010400", L"\U00010428", -1, true},
      {"ASCII", L"Content.XML", L"content.xml", -1, true},
      {"prefix over n", L"\u00C4bcX", L"\u00E4BCy", 3, true},
      {"different letters", L"\u00C4", L"\u00F6", -1, false},
      {"CJK has no case", L"\u4E2D\u6587", L"\u4E2D\u6587", -1, true},
  };
  // Passing null only asks for the current locale. The name is copied because later setlocale
  // calls may overwrite the returned buffer.
  std::string old = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    ASSERT_TRUE(std::setlocale(LC_ALL, locale));
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << locale << ": " << c.name);
      int rc = c.n < 0 ? DKWcsCaseCmp(c.a, c.b) : DKWcsNCaseCmp(c.a, c.b, c.n);
      EXPECT_EQ(c.equal, rc == 0) << rc;
      // CompareNoCase takes no count, so a row with n set would differ in its last character. The
      // second condition makes the right side true for such a row, which therefore has to expect
      // equality.
      EXPECT_EQ(c.equal, CUnicodeString(c.a).CompareNoCase(c.b) == 0 || c.n >= 0);
    }
  }
  // The locale belongs to the whole process, so later tests would otherwise run under the last one
  // set here.
  std::setlocale(LC_ALL, old.c_str());
}

TEST(CUnicodeString, FormatKeepsTheWholeText) {
  struct Case {
    const char* name;
    size_t chars;
  };
  const Case kCases[] = {
      {"fits the first room", 1000},
      {"one past the old cut", 1024},
      {"a long path", 5000},
      {"a paragraph of a book", 300000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::wstring body(c.chars, L'\u4E2D');
    // An ASCII letter at every seventh place, changing from one to the next ('a', 'h', 'o', 'v',
    // 'c'), makes a lost or repeated stretch show up, which a run of one character would hide.
    for (size_t i = 0; i < body.size(); i += 7) body[i] = L'a' + static_cast<wchar_t>(i % 26);
    CUnicodeString s;
    s.Format(L"<%ls|%d>", body.c_str(), 7);
    std::wstring expect = L"<" + body + L"|7>";
    // The frame adds four characters, so 1024 becomes 1028. The length is checked first because
    // wcscmp stops at the first zero.
    ASSERT_EQ(expect.size(), s.Length());
    EXPECT_EQ(0, std::wcscmp(expect.c_str(), s.GetBuffer()));
  }
  CUnicodeString none(L"old");
  // A null format empties the string rather than leaving the old text.
  none.Format(nullptr);
  EXPECT_TRUE(none.IsEmpty());
}

// Document text is an argument, never the format: every Format( call in the engine passes a
// string literal first.
TEST(CUnicodeString, EngineFormatCallsUseLiteralFormats) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(QX_SOURCE_DIR) / "engine";
  // A wrong source path ends the test here, before the iterator's constructor would throw on it.
  ASSERT_TRUE(fs::is_directory(root));
  int calls = 0;
  for (const auto& entry :
       fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
      for (size_t at = line.find("Format"); at != std::string::npos;
           at = line.find("Format", at + 1)) {
        // Only calls through '.' or "->" count. Declarations, qualified definitions and free
        // functions of that name are passed over, and a longer name such as FormatX fails the
        // parenthesis check below.
        bool member = (at >= 1 && line[at - 1] == '.') ||
                      (at >= 2 && line.compare(at - 2, 2, "->") == 0);
        size_t p = at + 6;
        while (p < line.size() && line[p] == ' ') ++p;
        if (!member || p >= line.size() || line[p] != '(') continue;
        ++p;
        while (p < line.size() && line[p] == ' ') ++p;
        ++calls;
        // The literal must begin on the same line as the parenthesis: if the line ends there,
        // substr gives an empty text and the check fails.
        EXPECT_EQ("L\"", line.substr(p, 2)) << entry.path().string() << ":" << no << ": " << line;
      }
    }
  }
  RecordProperty("format_calls", calls);
}

TEST(CUnicodeString, Utf16AssignWidensUnitsAsTheyAre) {
  const unsigned char five[] = {0x41, 0, 0x3D, 0xD8, 0x7F};  // 'A', a lone high surrogate, odd byte
  CUnicodeString s;
  // Bytes pair up low byte first: 41 00 is 0x0041, 3D D8 is 0xD83D, and the fifth byte has no
  // partner and is dropped. A single byte makes no unit, so the later call empties the string.
  s.AssignUTF16(five, 5);
  ASSERT_EQ(2u, s.Length());
  EXPECT_EQ(L'A', s[0]);
  EXPECT_EQ(0xD83D, s[1]);
  s.AssignUTF16(five, 1);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(CodeConvert, AboveBmpRoundTripsThroughUtf8AndUtf16) {
  // Each value is one wchar_t, which needs the 32-bit type of Linux, and takes four bytes in
  // UTF-8, hence 16 below. 0x10FFFF is the highest code point.
  const wchar_t four[] = {0x1F600, 0x20000, 0x10FFFF, 0x1D11E, 0};
  CUnicodeString s(four);
  const char* utf8 = s.ToMultiByte(DK_MULTIBYTE_UTF8);
  ASSERT_EQ(16u, std::strlen(utf8));
  EXPECT_EQ(Bytes("\xF0\x9F\x98\x80\xF0\xA0\x80\x80\xF4\x8F\xBF\xBF\xF0\x9D\x84\x9E"), utf8);
  CUnicodeString back(utf8, DK_MULTIBYTE_UTF8);
  EXPECT_TRUE(back == s);
  char* out = nullptr;
  // The length -1 means up to the terminator. The returned 16 leaves the terminator out, and the
  // caller releases the array.
  EXPECT_EQ(16, WCharToUTF8(out, four, -1));
  delete[] out;

  // The 16-bit direction used by the XML writer: a pair of surrogates per character.
  if (std::string(GetSysLocaleCode()) == "UTF-8") {
    char utf16[16] = {0};
    char* in = const_cast<char*>(utf8);
    char* o = utf16;
    // Eight input bytes are the first two characters, U+1F600 and U+20000. The call gets the
    // addresses of the pointers and may move them, so the result is read from utf16, not o.
    unsigned long inLeft = 8, outLeft = sizeof utf16;
    ASSERT_GE(dk::CodeConvert(DK_CONVERT_SYS_TO_UTF16, &in, &inLeft, &o, &outLeft), 0);
    // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give 0xD83D and the rest gives
    // 0xDE00, stored low byte first. The explicit length 8 keeps the zero bytes.
    EXPECT_EQ(std::string("\x3D\xD8\x00\xDE\x40\xD8\x00\xDC", 8), std::string(utf16, 8));
    CUnicodeString units;
    units.AssignUTF16(reinterpret_cast<unsigned char*>(utf16), 8);
    // AssignUTF16 does not join surrogates, so two characters arrive as four units.
    EXPECT_EQ(4u, units.Length());
  }
}

TEST(CodeConvert, CjkCodePagesBothWays) {
  struct Case {
    const char* name;
    DK_MULTIBYTE_TYPE page;
    const char* bytes;
    const wchar_t* text;
  };
  const Case kCases[] = {
      {"GBK", DK_MULTIBYTE_GBK, "\xD6\xD0\xCE\xC4 abc", L"\u4E2D\u6587 abc"},
      {"Big5", DK_MULTIBYTE_BIG5, "\xA4\xA4\xA4\xE5", L"\u4E2D\u6587"},
      {"Shift-JIS", DK_MULTIBYTE_SHIFTJIS, "\x93\xFA\x96\x7B", L"\u65E5\u672C"},
      {"CP949", DK_MULTIBYTE_KOREAN, "\xC7\xD1\xB1\xB9", L"\uD55C\uAD6D"},
      {"UTF-8", DK_MULTIBYTE_UTF8, "\xE4\xB8\xAD\xE6\x96\x87", L"\u4E2D\u6587"},
      // Characters only the wider code pages hold: GBK beyond GB2312 (trail byte below 0x80),
      // Big5 traditional forms, Shift-JIS half-width katakana (one byte each) and CP949's
      // Unified Hangul extension, which EUC-KR and JOHAB do not map this way.
      {"GBK extension", DK_MULTIBYTE_GBK, "\xE9\x46\xD6\xD0", L"\u9555\u4E2D"},
      {"Big5 traditional", DK_MULTIBYTE_BIG5, "\xC1\x63\xC5\xE9", L"\u7E41\u9AD4"},
      {"Shift-JIS half-width", DK_MULTIBYTE_SHIFTJIS, "\xB6\xC5\x93\xFA", L"\uFF76\uFF85\u65E5"},
      {"CP949 extension", DK_MULTIBYTE_KOREAN, "\x8C\x63\xC7\xD1", L"\uB620\uD55C"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row goes through the class in both directions and then through the free function, whose
    // array the caller owns.
    CUnicodeString wide(c.bytes, c.page);
    EXPECT_STREQ(c.text, wide.GetBuffer());
    EXPECT_EQ(Bytes(c.bytes), wide.ToMultiByte(c.page));
    std::unique_ptr<char[]> multi(dk::WCharToChar(c.text, c.page));
    ASSERT_TRUE(multi);
    EXPECT_EQ(Bytes(c.bytes), multi.get());
  }
}

TEST(CodeConvert, FailuresAndFallback) {
  // GBK bytes asked as UTF-8 fall back to GBK.
  std::unique_ptr<wchar_t[]> w(dk::CharToWChar("\xD6\xD0\xCE\xC4", DK_MULTIBYTE_UTF8));
  ASSERT_TRUE(w);
  EXPECT_STREQ(L"\u4E2D\u6587", w.get());
  wchar_t* out = nullptr;
  EXPECT_EQ(1, UTF8ToWChar(out, "\xE4\xB8\xAD", -1));
  delete[] out;
  // The input stops after two bytes of a three-byte character. On entry out still holds the
  // address freed above, so null afterwards shows that the failing call cleared it.
  EXPECT_EQ(-1, UTF8ToWChar(out, "\xE4\xB8", -1));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(nullptr, dk::WCharToChar(nullptr, 1));
  // An empty text converts to an allocated empty string, which keeps null as the sign of failure.
  std::unique_ptr<char[]> empty(dk::WCharToChar(L"", DK_MULTIBYTE_GBK));
  ASSERT_TRUE(empty);
  EXPECT_STREQ("", empty.get());
  // A character GBK cannot hold is a failure, not a silent loss.
  EXPECT_EQ(nullptr, dk::WCharToChar(L"\U0001F600", DK_MULTIBYTE_GBK));
  CUnicodeString hangul(L"\U0001F600");
  // ToMultiByte answers a failed conversion with an empty text where the free function gives null,
  // so its result alone does not tell failure from an empty string.
  EXPECT_STREQ("", hangul.ToMultiByte(DK_MULTIBYTE_GBK));
  EXPECT_STREQ("", CUnicodeString().ToMultiByte(DK_MULTIBYTE_UTF8));
  char* in = nullptr;
  unsigned long l = 0;
  EXPECT_EQ(-1, dk::CodeConvert(14, &in, &l, &in, &l));
  EXPECT_EQ(DK_CONVERT_KOREAN_TO_WIDE, MulToWCharTConvertType(949, true));
  EXPECT_EQ(DK_CONVERT_WIDE_TO_KOREAN, MulToWCharTConvertType(949, false));
  // A code page number without a direction of its own uses the system code set.
  EXPECT_EQ(DK_CONVERT_SYS_TO_WIDE, MulToWCharTConvertType(12345, true));
  EXPECT_EQ(DK_CONVERT_WIDE_TO_SYS, MulToWCharTConvertType(12345, false));
}

TEST(CodeConvert, LocaleNamesGiveCodeSets) {
  struct Case {
    const char* locale;
    const char* expect;
  };
  // The code set is what stands between the dot and '@', in its usual spelling: "utf8" becomes
  // "UTF-8". A name without one, or null, gives UTF-8.
  const Case kCases[] = {
      {"en_US.utf8@x", "UTF-8"}, {"C", "UTF-8"}, {"zh_CN.gbk", "GBK"}, {nullptr, "UTF-8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locale ? c.locale : "null");
    char out[260];
    DKCodeSetFromLocaleName(c.locale, out, sizeof out);
    EXPECT_STREQ(c.expect, out);
  }
}

TEST(CodeConvert, AppendingUtf8SystemTextCountsCharacters) {
  if (std::string(GetSysLocaleCode()) != "UTF-8") GTEST_SKIP() << "system code set is not UTF-8";
  CUnicodeString s(L"a");
  // Two bytes form one character, so the length grows from 1 to 2; another system code set could
  // count them differently.
  s += "\xC3\xA9";
  EXPECT_EQ(2u, s.Length());
}

TEST(CodeConvert, ManyThreadsConvertAtOnce) {
  // Every direction's converter is shared, and the fallback chain walks several of them in
  // one call: threads mixing code pages and fallbacks must never see each other's state.
  struct Page {
    DK_MULTIBYTE_TYPE page;
    const wchar_t* text;
  };
  const Page kPages[] = {
      {DK_MULTIBYTE_UTF8, L"\u4E2D\u6587\U0001F600 text "},
      {DK_MULTIBYTE_GBK, L"\u4E2D\u6587\u9555 gbk "},
      {DK_MULTIBYTE_BIG5, L"\u7E41\u9AD4 big5 "},
      {DK_MULTIBYTE_SHIFTJIS, L"\u65E5\u672C\uFF76 sjis "},
      {DK_MULTIBYTE_KOREAN, L"\uD55C\uAD6D\uB620 cp949 "},
  };
  const int kThreads = 8, kRounds = 300;
  std::vector<std::thread> threads;
  // One slot per thread, so counting needs no lock; the slots are read only after the joins.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures, &kPages] {
      for (int i = 0; i < kRounds; ++i) {
        // The thread number shifts the start, so in round 0 threads 0 to 4 use five different
        // pages. Each thread meets each page 60 times.
        const Page& p = kPages[(t + i) % 5];
        CUnicodeString s(p.text);
        s += static_cast<wchar_t>(L'0' + (i % 10));
        std::string bytes = s.ToMultiByte(p.page);
        CUnicodeString back(bytes.c_str(), p.page);
        // An empty result is a failed conversion and counts as well as a text that comes back
        // changed.
        if (bytes.empty() || !(back == s)) ++failures[t];
        // GBK bytes asked as UTF-8 go through the fallback chain.
        if (p.page == DK_MULTIBYTE_GBK) {
          std::unique_ptr<wchar_t[]> w(dk::CharToWChar(bytes.c_str(), DK_MULTIBYTE_UTF8));
          if (!w || !(s == w.get())) ++failures[t];
        }
      }
    });
  }
  // The threads hold references to failures and kPages, so they must end before either is read or
  // goes away.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;
}

}  // namespace

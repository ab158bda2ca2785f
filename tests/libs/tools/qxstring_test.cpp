// QXString: conversions, slices, searches, in-place changes, and the UTF-8 helpers.
#include "libs/tools/qxstring.h"
#include "tests/libs/tools/qxstring_testutil.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using qx::test::U8;

// Runs body with the portable codec and then, where the processor has them, with the wide
// vector instructions; the default is restored afterwards.
template <typename Body>
void WithEachCodec(Body body) {
  for (bool wide : {false, true}) {
    if (UseWideUtf8Codec(wide) != wide) continue;
    SCOPED_TRACE(wide ? "wide codec" : "portable codec");
    body();
  }
  UseWideUtf8Codec(true);
}

// Long text puts a form in the middle of vector windows and across their edges; short text
// keeps it in the portable code's last bytes.
std::string Around(const char* bytes, int before, int after, const char* fill = "a") {
  std::string text;
  while (static_cast<int>(text.size()) < before) text += fill;
  text.resize(static_cast<size_t>(before), 'a');  // a cut multi-byte fill is patched to ASCII
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) text.back() = 'a';
  return text + bytes + std::string(static_cast<size_t>(after), 'b');
}

TEST(QXStringTest, ConstructsFromUtf8OrGivesEmpty) {
  struct Case { const char* name; const char* text; int length; const char* back; };
  const Case kCases[] = {
      {"null", nullptr, 0, ""},
      {"empty", "", 0, ""},
      {"single 0xFF", "\xFF", 0, ""},
      {"lone continuation", "a\x80", 0, ""},
      {"overlong slash", "\xC0\xAF", 0, ""},
      {"surrogate", "\xED\xA0\x80", 0, ""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, ""},
      {"truncated sequence", "\xE4\xBD", 0, ""},
      {"ascii", "abc", 3, "abc"},
      {"CJK and emoji", "你好😀", 3, "你好😀"},
      {"emoji alone", "😀", 1, "😀"},
      {"letters then emoji", "ab😀", 3, "ab😀"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXString s(c.text);
    EXPECT_EQ(s.GetLength(), c.length);
    EXPECT_EQ(U8(s), c.back);
    EXPECT_EQ(static_cast<const QXString&>(s).Utf8(), c.back);
  }
  QXString emoji("😀");
  EXPECT_EQ(static_cast<const wchar_t*>(emoji)[0], static_cast<wchar_t>(0x1F600));
}

TEST(QXStringTest, LengthLimitedConstructorCutsAtN) {
  const char* url = "http://h/s?a=1&sid=XYZ&no=3";
  unsigned cut = static_cast<unsigned>(strstr(url, "&sid=") - url);
  EXPECT_EQ(U8(QXString(url, cut)), "http://h/s?a=1");
  EXPECT_TRUE(QXString("abc", 5).IsEmpty());          // shorter than n
  EXPECT_TRUE(QXString(nullptr, 3).IsEmpty());
  EXPECT_TRUE(QXString("\xE4\xBD\xA0", 2).IsEmpty());  // n inside a character
  EXPECT_EQ(U8(QXString("你好", 3)), "你");
}

TEST(QXStringTest, SlicesClampTheirBounds) {
  QXString abc(L"abc");
  struct Case { const char* name; QXString got; const wchar_t* expect; };
  const Case kCases[] = {
      {"Left(-1)", abc.Left(-1), L""},     {"Left(0)", abc.Left(0), L""},
      {"Left(2)", abc.Left(2), L"ab"},     {"Left(100)", abc.Left(100), L"abc"},
      {"Right(0)", abc.Right(0), L""},     {"Right(2)", abc.Right(2), L"bc"},
      {"Right(9)", abc.Right(9), L"abc"},  {"Mid(-2)", abc.Mid(-2), L"abc"},
      {"Mid(1)", abc.Mid(1), L"bc"},       {"Mid(3)", abc.Mid(3), L""},
      {"Mid(7)", abc.Mid(7), L""},         {"Mid(1,1)", abc.Mid(1, 1), L"b"},
      {"Mid(1,9)", abc.Mid(1, 9), L"bc"},  {"Mid(2,0)", abc.Mid(2, 0), L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.got == c.expect);
  }
  EXPECT_TRUE(abc == L"abc");  // the source is unchanged
}

TEST(QXStringTest, FindsForwardAndBackward) {
  QXString s(L"abcb");
  struct Case { const char* name; int got; int expect; };
  const Case kCases[] = {
      {"b from 0", s.Find(L"b", 0), 1},
      {"b from 2", s.Find(L"b", 2), 3},
      {"b from end", s.Find(L"b", 4), -1},
      {"cb", s.Find(L"cb", 0), 2},
      {"absent", s.Find(L"x", 0), -1},
      {"empty forward", s.Find(L"", 0), -1},
      {"null forward", s.Find(nullptr, 0), -1},
      {"reverse b", s.ReverseFind(L"b"), 3},
      {"reverse ab", s.ReverseFind(L"ab"), 0},
      {"reverse longer", s.ReverseFind(L"abcbx"), -1},
      {"reverse empty", s.ReverseFind(L""), -1},
      {"reverse null", s.ReverseFind(nullptr), -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expect);
  }
}

TEST(QXStringTest, ChangesInPlaceAndChains) {
  struct Case { const char* name; const wchar_t* in; const wchar_t* expect; int op; };
  enum { kLower, kTrim, kTrimLeft, kTrimRight };
  const Case kCases[] = {
      {"lower stops at [", L"A[Z]", L"a{z]", kLower},
      {"lower leaves non-ASCII", L"ÄBé\\", L"Äbé\\", kLower},
      {"trim both", L"  12  ", L"12", kTrim},
      {"trim spaces only", L"    ", L"", kTrim},
      {"trim left", L"  x ", L"x ", kTrimLeft},
      {"trim right", L"  x ", L"  x", kTrimRight},
      {"trim nothing", L"x", L"x", kTrim},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXString s(c.in);
    QXString& r = c.op == kLower ? s.MakeLower()
                  : c.op == kTrim ? s.Trim(L' ')
                  : c.op == kTrimLeft ? s.TrimLeft(L' ')
                                      : s.TrimRight(L' ');
    EXPECT_EQ(&r, &s);
    EXPECT_TRUE(s == c.expect);
  }
}

TEST(QXStringTest, AssignsConcatenatesAndCompares) {
  QXString a(L"ab");
  const QXString& same = a;
  a = same;  // self-assignment keeps the text
  EXPECT_TRUE(a == L"ab");
  a = static_cast<const wchar_t*>(nullptr);
  EXPECT_TRUE(a.IsEmpty());
  a = L"x";
  QXString b = a + L"y" + QXString(L"z");
  EXPECT_TRUE(b == L"xyz");
  EXPECT_TRUE(a == L"x");
  b += static_cast<const wchar_t*>(nullptr);
  b += QXString();
  EXPECT_TRUE(b == L"xyz");
  b += static_cast<const wchar_t*>(b);  // appending its own characters
  EXPECT_TRUE(b == L"xyzxyz");
  b.Empty();
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_TRUE(QXString() == static_cast<const wchar_t*>(nullptr));

  EXPECT_FALSE(QXString(L"Host") == QXString(L"host"));
  EXPECT_TRUE(QXString(L"ab") < QXString(L"abc"));
  EXPECT_FALSE(QXString(L"abc") < QXString(L"ab"));
  EXPECT_TRUE(QXString(L"Z") < QXString(L"a"));
  EXPECT_TRUE(QXString("z") < QXString("😀"));  // code points, not signed wchar_t
  EXPECT_FALSE(QXString(L"a") < QXString(L"a"));
}

// A moved-from string is the empty string and stays usable; the characters and the UTF-8 view
// go to the target, whose own are freed (the sanitizer build sees a leak or a double free).
TEST(QXStringTest, MovesLeaveTheSourceEmpty) {
  QXString a("héllo");
  const char* view = a;
  QXString b(std::move(a));
  EXPECT_TRUE(a.IsEmpty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(b == L"h\u00e9llo");
  EXPECT_STREQ(view, "h\xc3\xa9llo");  // the view moved with the characters
  QXString c("old");
  static_cast<void>(static_cast<const char*>(c));
  c = std::move(b);
  EXPECT_TRUE(c == L"h\u00e9llo");
  EXPECT_TRUE(b.IsEmpty());  // NOLINT(bugprone-use-after-move)
  QXString& self = c;
  c = std::move(self);
  EXPECT_TRUE(c == L"h\u00e9llo");
  a = L"again";
  a += L"!";
  EXPECT_TRUE(a == L"again!");
  EXPECT_STREQ(static_cast<const char*>(b), "");
}

// A fault is found wherever it sits: inside a run of ASCII or CJK, at the seam after one, at
// every offset of the vector windows and across their edges, or in the last bytes, where a
// sequence can run past the end.
TEST(QXStringTest, BadUtf8IsRefusedAtEveryOffset) {
  struct Case {
    const char* name;
    const char* bytes;
  };
  const Case kCases[] = {
      {"lone continuation", "\x80"},
      {"continuation after a whole pair", "\xC3\xA9\x80"},
      {"continuation after a whole quadruple", "\xF0\x9F\x98\x80\xBF"},
      {"overlong pair", "\xC1\xBF"},
      {"overlong pair C0", "\xC0\x80"},
      {"overlong triple", "\xE0\x9F\xBF"},
      {"overlong quadruple", "\xF0\x8F\xBF\xBF"},
      {"surrogate", "\xED\xB0\x80"},
      {"first surrogate", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead F5", "\xF5\x80\x80\x80"},
      {"lead F8", "\xF8\x88\x80\x80\x80"},
      {"lead FF", "\xFF"},
      {"pair cut short", "\xC3"},
      {"triple cut short", "\xE4\xBD"},
      {"quadruple cut short", "\xF0\x9F\x98"},
      {"ASCII where a continuation belongs", "\xE4" "a\xA0"},
      {"quadruple missing its last byte", "\xF0\x9F\x98" "a"},
      {"lead where a continuation belongs", "\xE4\xBD\xE4\xBD\xA0"},
  };
  WithEachCodec([&] {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      for (const char* fill : {"a", "\xE4\xBD\xA0"}) {
        for (int before = 0; before < 100; ++before) {
          for (int after : {0, 1, 3, 70}) {
            const std::string text = Around(c.bytes, before, after, fill);
            EXPECT_TRUE(QXString(text.c_str()).IsEmpty()) << before << " before, " << after;
            EXPECT_FALSE(IsValidUtf8(text.data(), text.size())) << before << " before, " << after;
          }
        }
      }
    }
  });
}

// The edges of each form are accepted wherever they sit and decode to their code point; a 0
// byte inside a counted text is U+0000.
TEST(QXStringTest, EdgeFormsAreAcceptedAtEveryOffset) {
  struct Case {
    const char* name;
    const char* bytes;
    unsigned value;
  };
  const Case kCases[] = {
      {"U+007F", "\x7F", 0x7F},
      {"U+0080", "\xC2\x80", 0x80},
      {"U+07FF", "\xDF\xBF", 0x7FF},
      {"U+0800", "\xE0\xA0\x80", 0x800},
      {"U+D7FF", "\xED\x9F\xBF", 0xD7FF},
      {"U+E000", "\xEE\x80\x80", 0xE000},
      {"U+FFFF", "\xEF\xBF\xBF", 0xFFFF},
      {"U+10000", "\xF0\x90\x80\x80", 0x10000},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  WithEachCodec([&] {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      for (int before = 0; before < 100; ++before) {
        for (int after : {0, 1, 70}) {
          const std::string text = Around(c.bytes, before, after);
          QXString s(text.c_str());
          ASSERT_EQ(s.GetLength(), before + 1 + after) << before << " before, " << after;
          const wchar_t* chars = s;
          EXPECT_EQ(static_cast<unsigned>(chars[before]), c.value) << before;
          EXPECT_EQ(U8(s), text) << before << " before, " << after;
          EXPECT_EQ(static_cast<const QXString&>(s).Utf8(), text) << before << " before, " << after;
        }
      }
    }
    for (int at = 0; at < 100; ++at) {
      std::string text(110, 'x');
      text[static_cast<size_t>(at)] = 0;
      EXPECT_TRUE(IsValidUtf8(text.data(), text.size())) << at;
      EXPECT_TRUE(QXString(text.data(), static_cast<unsigned>(text.size())).IsEmpty()) << at;
    }
  });
}

// Random texts of every form, whole or with a byte spoiled, get the same answer from both
// codecs: the same characters, or refusal by both.
TEST(QXStringTest, WideAndPortableCodecsAgree) {
  const char* kPieces[] = {"hello ", "\xC3\xA9", "\xE4\xBD\xA0", "\xF0\x9F\x98\x80", "x",
                           "\xDF\xBF", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF"};
  const unsigned char kSpoilers[] = {0x80, 0xBF, 0xC0, 0xC2, 0xE0, 0xED,
                                     0xF0, 0xF4, 0xF5, 0xFF, 'a'};
  std::mt19937 rng(4711);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const size_t size = rng() % 400;
    while (text.size() < size) text += kPieces[rng() % (sizeof(kPieces) / sizeof(kPieces[0]))];
    if (round % 2 && !text.empty()) {
      text[rng() % text.size()] = static_cast<char>(kSpoilers[rng() % sizeof(kSpoilers)]);
    }
    std::wstring chars[2];
    std::string back[2];
    bool valid[2] = {};
    int k = 0;
    WithEachCodec([&] {
      QXString s(text.c_str());
      chars[k] = static_cast<const wchar_t*>(s);
      back[k] = U8(s);
      valid[k] = IsValidUtf8(text.data(), text.size());
      ++k;
    });
    if (k < 2) GTEST_SKIP() << "no wide codec on this processor";
    ASSERT_EQ(chars[0], chars[1]) << "round " << round;
    ASSERT_EQ(back[0], back[1]) << "round " << round;
    ASSERT_EQ(valid[0], valid[1]) << "round " << round;
    ASSERT_EQ(valid[0], !chars[0].empty() || text.empty()) << "round " << round;
    if (valid[0]) {
      ASSERT_EQ(back[0], text) << "round " << round;
    }
  }
}

// Checked against glibc's iconv, an independent codec: every plane, every sequence length,
// characters at every offset from the ASCII runs, both directions.
TEST(QXStringTest, ConvertsAsIconvDoes) {
  iconv_t toUtf8 = iconv_open("UTF-8", "WCHAR_T");
  ASSERT_NE(toUtf8, reinterpret_cast<iconv_t>(-1));
  std::mt19937 rng(1013);
  const unsigned kRanges[][2] = {{1, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
  for (int round = 0; round < 300; ++round) {
    std::wstring wide;
    const int n = 1 + static_cast<int>(rng() % (round % 2 ? 40 : 200));
    for (int i = 0; i < n; ++i) {
      // Mostly ASCII runs, as in paths and URLs, broken by characters of every length.
      const auto& r = kRanges[rng() % 3 == 0 ? rng() % 5 : 0];
      wide += static_cast<wchar_t>(r[0] + rng() % (r[1] - r[0] + 1));
    }
    std::vector<char> expect(wide.size() * 4 + 1);
    char* src = reinterpret_cast<char*>(&wide[0]);
    size_t srcLeft = wide.size() * sizeof(wchar_t);
    char* dst = expect.data();
    size_t dstLeft = expect.size();
    ASSERT_NE(iconv(toUtf8, &src, &srcLeft, &dst, &dstLeft), static_cast<size_t>(-1));
    const std::string utf8(expect.data(), expect.size() - dstLeft);

    WithEachCodec([&] {
      QXString fromWide(wide.c_str());
      ASSERT_EQ(utf8, U8(fromWide)) << "round " << round;
      ASSERT_EQ(utf8, fromWide.Utf8());
      QXString fromUtf8(utf8.c_str());
      ASSERT_EQ(wide, std::wstring(static_cast<const wchar_t*>(fromUtf8))) << "round " << round;
      ASSERT_EQ(static_cast<int>(wide.size()), fromUtf8.GetLength());
    });
  }
  iconv_close(toUtf8);
}

// The value form is written into exactly its own size, and the wide encoder stores 64 bytes
// a step: texts whose size lies just around that, in characters of every length, convert in
// full and write nothing past their end (ASan watches).
TEST(QXStringTest, ConvertsExactlyNearTheWideStep) {
  const wchar_t* kForms[] = {L"a", L"é", L"中", L"😀"};
  const char* kBytes[] = {"a", "é", "中", "😀"};
  WithEachCodec([&] {
    for (int big = 1; big < 4; ++big) {
      for (int many = 0; many < 24; ++many) {
        for (int ascii = 0; ascii < 24; ++ascii) {
          for (bool asciiFirst : {false, true}) {
            std::wstring wide;
            std::string utf8;
            for (int i = 0; i < many + ascii; ++i) {
              const int form = (i < ascii) == asciiFirst ? 0 : big;
              wide += kForms[form];
              utf8 += kBytes[form];
            }
            QXString s(wide.c_str());
            ASSERT_EQ(s.Utf8(), utf8);
            ASSERT_EQ(U8(s), utf8);
          }
        }
      }
    }
  });
}

TEST(QXStringTest, ViewIsReplacedOnEachConversion) {
  QXString s("你好😀");
  const char* first = s;
  EXPECT_STREQ(first, "你好😀");
  QXString copy(s);  // a copy starts without a view and converts on its own
  EXPECT_STREQ(static_cast<const char*>(copy), "你好😀");
  const char* second = s;
  EXPECT_STREQ(second, "你好😀");  // (first may now be freed; ASan would catch a reuse)
}

TEST(QXStringTest, UnconvertibleCodePointGivesEmptyView) {
  const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), 0};
  QXString s(bad);
  EXPECT_EQ(s.GetLength(), 2);
  EXPECT_STREQ(static_cast<const char*>(s), "");
}

// Encoding reads eight or sixteen characters at a time and stores words while room lasts: a
// code point that is not a scalar value is refused wherever it sits among ASCII and CJK runs,
// also in the last characters, which are written exactly.
TEST(QXStringTest, UnconvertibleCodePointAnywhereGivesEmptyView) {
  const unsigned kBad[] = {0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF, 0x80000041};
  WithEachCodec([&] {
    for (unsigned bad : kBad) {
      for (const wchar_t* fill : {L"a", L"中"}) {
        for (int before = 0; before < 40; ++before) {
          for (int after : {0, 1, 3, 9, 20}) {
            std::wstring wide;
            for (int i = 0; i < before; ++i) wide += fill;
            wide += static_cast<wchar_t>(bad);
            for (int i = 0; i < after; ++i) wide += fill;
            QXString s(wide.c_str());
            SCOPED_TRACE(testing::Message() << std::hex << bad << std::dec << " after " << before);
            EXPECT_STREQ(static_cast<const char*>(s), "");
            EXPECT_EQ(s.Utf8(), "");
            std::vector<char> out(wide.size() * 4 + 1, 0);
            EXPECT_EQ(ConvertUnicodeToUtf8(wide.c_str(), out.data(), static_cast<int>(out.size())), 0);
            EXPECT_EQ(out[0], 0);
          }
        }
      }
    }
  });
}

TEST(QXStringTest, PlainConversionsFitOrWriteNothing) {
  wchar_t w[4];
  EXPECT_NE(ConvertUtf8ToUnicode("你好😀", w, 4), 0);
  EXPECT_EQ(w[2], static_cast<wchar_t>(0x1F600));
  EXPECT_EQ(w[3], 0);
  EXPECT_EQ(ConvertUtf8ToUnicode("abcd", w, 4), 0);  // no room for the terminator
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(ConvertUtf8ToUnicode("\xFF", w, 4), 0);
  EXPECT_NE(ConvertUtf8ToUnicode("abcdef", 2, w, 4), 0);
  EXPECT_EQ(std::wstring(w), L"ab");

  // A long text into an array of just its size: nothing is written past it (ASan watches).
  for (const char* fill : {"é", "你", "😀"}) {
    for (int ascii = 0; ascii < 40; ++ascii) {
      for (int many = 8; many < 40; many += ascii < 24 ? 7 : 1) {
        for (int tail : {0, 3}) {
          std::string text(static_cast<size_t>(ascii), 'a');
          for (int i = 0; i < many; ++i) text += fill;
          text.append(static_cast<size_t>(tail), 'b');
          const int chars = ascii + many + tail;
          std::vector<wchar_t> exact(static_cast<size_t>(chars) + 1);
          WithEachCodec([&] {
            EXPECT_NE(ConvertUtf8ToUnicode(text.c_str(), exact.data(), chars + 1), 0) << text;
            EXPECT_TRUE(QXString(text.c_str()) == exact.data()) << text;
          });
        }
      }
    }
  }

  char out[8] = {};
  EXPECT_EQ(ConvertUnicodeToUtf8(L"你好", out, 7), 1);
  EXPECT_STREQ(out, "你好");
  char tight[6] = {};
  EXPECT_EQ(ConvertUnicodeToUtf8(L"你好", tight, 6), 0);  // 6 bytes needed, not shorter than 6
  EXPECT_EQ(tight[0], 0);
  char path[16] = {};
  EXPECT_EQ(ConvertUnicodeToAnsi(L"/tmp/é", path, 16), 1);
  EXPECT_STREQ(path, "/tmp/é");
}

TEST(QXStringTest, ReadsLeadingIntegers) {
  struct Case { const wchar_t* text; int expect; };
  const Case kCases[] = {
      {L"42", 42},   {L"  -17x", -17}, {L"+8", 8},        {L"x1", 0},
      {L"", 0},      {nullptr, 0},     {L"\t 300 ", 300}, {L"99999999999", 2147483647},
      {L"-", 0},     {L"--1", 0},      {L"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "row " << (&c - kCases));
    EXPECT_EQ(_mwtoi(c.text), c.expect);
  }
}

TEST(QXStringTest, Utf8ncpyNeverCutsACharacter) {
  struct Case { const char* name; const char* src; unsigned long len; const char* expect; };
  const Case kCases[] = {
      {"accent does not fit", "a\xC3\xA9", 2, "a"},
      {"accent fits", "a\xC3\xA9", 3, "a\xC3\xA9"},
      {"CJK field of 4", "你好", 4, "你"},
      {"emoji needs 4", "x😀", 4, "x"},
      {"emoji fits", "x😀", 5, "x😀"},
      {"ascii cut", "abcdef", 3, "abc"},
      {"short source", "ab", 19, "ab"},
      {"terminator inside a sequence", "a\xE4\xBD", 19, "a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char dst[32];
    memset(dst, 'Z', sizeof(dst));
    utf8ncpy(dst, c.src, c.len);
    EXPECT_STREQ(dst, c.expect);
    EXPECT_LE(strlen(dst), c.len);
  }
  char untouched[4] = {'Z', 'Z', 'Z', 0};
  utf8ncpy(untouched, nullptr, 3);
  utf8ncpy(untouched, "abc", 0);
  EXPECT_STREQ(untouched, "ZZZ");
}

}  // namespace

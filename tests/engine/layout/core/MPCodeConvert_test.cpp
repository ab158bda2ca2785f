// Character classes, code-page conversion and units; the same answers under a Chinese
// locale, checked by running these tests again in a child with that locale.
#include "engine/layout/core/MPCodeConvert.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/layout/core/CMercScript.h"
#include "tests/engine/layout/core/layout_testutil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Checks character classes, code-page conversions and pixel conversions, mostly by running tables
// of cases. Converted strings come back as heap arrays, which the tests hold in unique_ptr and
// test for null before reading. The last test starts this same binary again under other locales
// and passes down two environment variables: one stops the child from starting children of its
// own, the other names the system code set to expect.
TEST(CMercScript, WideSouthGravityAndChinese) {
  struct Case {
    const char* name;
    unsigned ch;
    bool wide, south, chinese;
  };
  // The three answers are independent, and several rows sit on range edges. U+9FA5 is Chinese and
  // U+9FA6 is not, though both are wide; U+300C is wide but has no south gravity.
  const Case kCases[] = {
      {"ideographic full stop", 0x3002, true, true, false},
      {"middle dot", 0x00B7, false, false, false},
      {"em dash", 0x2014, true, true, false},
      {"double low line", 0x2017, false, false, false},
      {"beyond the BMP", 0x20000, false, false, false},
      {"cyrillic yo", 0x0451, true, true, false},
      {"cyrillic capital yo", 0x0401, true, true, false},
      {"e acute", 0x00E9, false, false, false},
      {"latin a", 'a', false, false, false},
      {"left corner bracket", 0x300C, true, false, false},
      {"right white corner bracket", 0x300F, true, false, false},
      {"black lenticular bracket", 0x3010, true, true, false},
      {"fullwidth paren", 0xFF08, true, true, false},
      {"first ideograph", 0x4E00, true, true, true},
      {"last GBK ideograph", 0x9FA5, true, true, true},
      {"after the GBK ideographs", 0x9FA6, true, true, false},
      {"extension A", 0x3400, true, true, true},
      {"after extension A", 0x4DB6, false, false, false},
      {"hangul", 0xAC00, true, true, false},
      {"replacement character", 0xFFFD, true, true, false},
      {"halfwidth katakana", 0xFF71, true, true, false},
      {"gap in halfwidth forms", 0xFF70, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The 32-bit wchar_t of Linux keeps 0x20000 whole here; a 16-bit one would cut it to 0 and
    // test another character.
    EXPECT_EQ(c.wide, CMercScript::IsWideCharCJK(static_cast<wchar_t>(c.ch)));
    EXPECT_EQ(c.south, CMercScript::IsSouthGravityChar(static_cast<wchar_t>(c.ch)));
    EXPECT_EQ(c.chinese, MPIsChineseChar(static_cast<wchar_t>(c.ch)));
  }
}

TEST(CodeConvert, RoundTripsPerCodePage) {
  struct Case {
    const char* name;
    MP_MULTIBYTE_TYPE type;
    std::string bytes;
    std::wstring wide;
  };
  // The first row mixes sequence lengths: 1 + 1 * 3 + 3 + 2 + 4 = 13 bytes become five wide
  // characters. The GBK row turns five bytes into three, D6 D0 giving U+4E2D.
  const Case kCases[] = {
      {"UTF-8", MP_MULTIBYTE_UTF8, "A\xE4\xB8\xAD\xE6\x96\x87\xC3\xA9\xF0\x9F\x98\x80",
       L"A\u4E2D\u6587\u00E9\U0001F600"},
      {"GBK", MP_MULTIBYTE_GBK, "A\xD6\xD0\xCE\xC4", L"A\u4E2D\u6587"},
      {"BIG5", MP_MULTIBYTE_BIG5, "A\xA4\xA4\xA4\xE5", L"A\u4E2D\u6587"},
      {"ASCII through UTF-8", MP_MULTIBYTE_UTF8, "plain", L"plain"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<wchar_t[]> w(CharToWChar(c.bytes.c_str(), c.type));
    ASSERT_TRUE(w);
    EXPECT_EQ(c.wide, std::wstring(w.get()));
    // Starts from the expected wide text and not from w, so an error in one direction cannot
    // cancel one in the other.
    std::unique_ptr<char[]> back(WCharToChar(c.wide.c_str(), c.type));
    ASSERT_TRUE(back);
    EXPECT_EQ(c.bytes, std::string(back.get()));
  }
}

TEST(CodeConvert, EdgesAndFailures) {
  // Empty input succeeds with an array holding just the terminator, which keeps it distinct from
  // null input and failed conversions, where the result is nullptr.
  std::unique_ptr<wchar_t[]> empty(CharToWChar("", MP_MULTIBYTE_UTF8));
  ASSERT_TRUE(empty);
  EXPECT_EQ(0, empty[0]);
  std::unique_ptr<char[]> emptyNarrow(WCharToChar(L"", MP_MULTIBYTE_GBK));
  ASSERT_TRUE(emptyNarrow);
  EXPECT_EQ(0, emptyNarrow[0]);
  EXPECT_EQ(nullptr, CharToWChar(nullptr, MP_MULTIBYTE_UTF8));
  EXPECT_EQ(nullptr, WCharToChar(nullptr, MP_MULTIBYTE_UTF8));
  struct Bad {
    const char* name;
    const char* bytes;
    MP_MULTIBYTE_TYPE type;
  };
  // E4 opens a three-byte sequence but a single continuation byte follows. The whole conversion
  // fails then, and the valid leading 'a' is not handed back.
  const Bad kBad[] = {
      {"broken UTF-8", "a\xE4\xB8", MP_MULTIBYTE_UTF8},
      {"stray continuation", "\x80z", MP_MULTIBYTE_UTF8},
      {"unknown code page", "abc", static_cast<MP_MULTIBYTE_TYPE>(7)},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(nullptr, CharToWChar(b.bytes, b.type));
  }
  // A character GBK cannot hold is an error, not a silent question mark.
  EXPECT_EQ(nullptr, WCharToChar(L"\u0E01", MP_MULTIBYTE_GBK));

  char in[] = "x";
  char out[8];
  char* ip = in;
  char* op = out;
  unsigned long il = 1, ol = sizeof out;
  EXPECT_EQ(-1, CodeConvert(static_cast<MP_CODECONVERT_TYPE>(10), &ip, &il, &op, &ol));
}

TEST(CodeConvert, DirectionsAndTheSystemCodeSet) {
  // System to UTF-16 carries a byte order mark.
  char in[] = "A";
  char out[16] = {};
  char* ip = in;
  char* op = out;
  unsigned long il = 1, ol = sizeof out;
  ASSERT_GE(CodeConvert(MP_CONVERT_SYS_TO_UTF16, &ip, &il, &op, &ol), 0);
  // ol drops by what was written, here from 16 to 12: two bytes of mark and two for the letter.
  EXPECT_EQ(4u, sizeof out - ol);
  EXPECT_TRUE((out[0] == '\xFF' && out[1] == '\xFE') || (out[0] == '\xFE' && out[1] == '\xFF'));
  // Wide to system and back is the identity in any locale that holds the text.
  std::unique_ptr<char[]> sys(WCharToChar(L"A\u4E2D", MP_MULTIBYTE_SYSTEM));
  ASSERT_TRUE(sys);
  std::unique_ptr<wchar_t[]> back(CharToWChar(sys.get(), MP_MULTIBYTE_SYSTEM));
  ASSERT_TRUE(back);
  EXPECT_EQ(std::wstring(L"A\u4E2D"), back.get());
  // Unset in a direct run, which therefore needs a UTF-8 environment; the child gets the name that
  // fits its locale.
  const char* expectCode = getenv("QX_LAYOUT_EXPECT_CODESET");
  EXPECT_STREQ(expectCode ? expectCode : "UTF-8", MPGetSysLocaleCode());
}

TEST(CodeConvert, EngineBaseConversionsKeepTheirMeaning) {
  // The base's code page 936 is GBK and its 0 the system code set; ours says 2 for GBK.
  std::unique_ptr<wchar_t[]> base(dk::CharToWChar("\xD6\xD0", DK_MULTIBYTE_GBK));
  ASSERT_TRUE(base);
  EXPECT_EQ(std::wstring(L"\u4E2D"), base.get());
  std::unique_ptr<wchar_t[]> ours(CharToWChar("\xD6\xD0", MP_MULTIBYTE_GBK));
  ASSERT_TRUE(ours);
  EXPECT_EQ(std::wstring(L"\u4E2D"), ours.get());
  std::unique_ptr<char[]> utf8(dk::WCharToChar(L"\u6587", DK_MULTIBYTE_UTF8));
  ASSERT_TRUE(utf8);
  EXPECT_STREQ("\xE6\x96\x87", utf8.get());
}

TEST(CMercMeasure, PixelsInEachUnit) {
  struct Case {
    const char* name;
    double pixels;
    MP_MEASURE_TYPE unit;
    int dpi;
    double expect;
  };
  // The result is pixels / dpi * units per inch: 96 / 96 * 72 = 72 points, 144 / 72 * 1 = 2
  // inches. A unit outside the known ones gives 0.
  const Case kCases[] = {
      {"pixels", 96, MP_MEASURE_PIXEL, 96, 96},
      {"points", 96, MP_MEASURE_POINT, 96, 72},
      {"centimetres", 96, MP_MEASURE_CM, 96, 2.54},
      {"millimetres", 96, MP_MEASURE_MM, 96, 25.4},
      {"inches", 144, MP_MEASURE_INCH, 72, 2},
      {"unknown unit", 96, 9, 96, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.expect, CMercMeasure::PixelToTargetUnit(c.pixels, c.unit, c.dpi), 1e-9);
  }
}

// The tables above again in a child process under each locale: nothing here may follow the
// process locale or the environment's code set except where the system code set is asked for.
TEST(CodeConvert, SameAnswersUnderChineseLocales) {
  // The filter passed to the child matches this test too, so without the skip the children would
  // start further children without end.
  if (getenv("QX_LAYOUT_CHILD")) GTEST_SKIP() << "in the child already";
  char exe[4096];
  // readlink adds no terminator, so one byte is held back for it and n is at most 4095. On failure
  // n is -1, which must stop the test before exe[n] is written.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  struct Case {
    const char* name;
    const char* locale;
    const char* codeset;
  };
  const Case kCases[] = {
      {"C.UTF-8", "C.UTF-8", "UTF-8"},
      {"zh_CN.UTF-8", "zh_CN.UTF-8", "UTF-8"},
      {"zh_CN.GB18030", "zh_CN.GB18030", "GB18030"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The path is quoted for the shell, and the filter sits in single quotes so that its stars are
    // not expanded as file names. Error output is merged into out, which is printed if the child
    // fails.
    std::string cmd = std::string("env QX_LAYOUT_CHILD=1 LC_ALL=") + c.locale +
                      " QX_LAYOUT_EXPECT_CODESET=" + c.codeset + " ASAN_OPTIONS=detect_leaks=0 " +
                      qx::test::ShellQuote(exe) +
                      " --gtest_filter='CMercScript.*:CodeConvert.*:CMercMeasure.*' 2>&1";
    std::string out;
    EXPECT_EQ(0, layout_test::Run(cmd, &out)) << out;
  }
}

}  // namespace

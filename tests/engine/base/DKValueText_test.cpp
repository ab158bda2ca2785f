// Value texts: the number reader and writer, structured values, arrays and dashes, clock times,
// escapes and hex, parsed and printed back the same, whatever the process locale.
#include "engine/base/DKValueText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The return converts the buffer to a std::wstring while s is still alive, so the result does not
// depend on the local string.
std::wstring D2S(double v, int decimals) {
  CUnicodeString s;
  Double2Str(v, s, decimals);
  return s.GetBuffer();
}

TEST(DKValueText, Double2StrRows) {
  struct Case {
    double value;
    int decimals;
    const wchar_t* expect;
  };
  // Trailing zeros and a bare point are dropped, but the sign stays on a value that rounds to
  // zero. -2.25 is an exact tie and moves away from zero, while 0.145 is stored slightly below the
  // tie and goes down. The last row spells out the stored value of 1e25 digit by digit instead of
  // padding with zeros.
  const Case kCases[] = {
      {1.5, 3, L"1.5"},          {2.0, 3, L"2"},     {0.0004, 3, L"0"},
      {-0.0004, 3, L"-0"},       {123.456789, 10, L"123.456789"},
      {1e20, 3, L"100000000000000000000"}, {-2.25, 1, L"-2.3"}, {0.145, 2, L"0.14"},
      {1e25, 0, L"10000000000000000905969664"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.value << " / " << c.decimals);
    EXPECT_EQ(std::wstring(c.expect), D2S(c.value, c.decimals));
  }
}

TEST(DKValueText, NumberReaderRows) {
  const wchar_t* end = nullptr;
  // Leading blanks are skipped and reading stops at the first character that cannot continue the
  // number: -1.25 times 100, with the end left on x.
  EXPECT_DOUBLE_EQ(-125, Str2Double(L" -1.25e2x", &end));
  EXPECT_EQ(L'x', *end);
  EXPECT_DOUBLE_EQ(0.5, Str2Double(L".5"));
  EXPECT_EQ(std::numeric_limits<double>::max(), Str2Double(L"1e400"));
  EXPECT_DOUBLE_EQ(0, Str2Double(L"abc"));
  // The e is consumed as an exponent mark even though no digits follow, so the value stays 2 and
  // the end lands on m, not on e. A caller that looks for a unit at the end pointer sees just the
  // m.
  EXPECT_DOUBLE_EQ(2, Str2Double(L"2em", &end));
  EXPECT_EQ(L'm', *end);
  EXPECT_DOUBLE_EQ(3.5, Str2Double("3.5"));
  // The integer readers ignore trailing text too; the unsigned one also accepts a 0x prefix and
  // turns a negative number into 0.
  EXPECT_EQ(-12, Str2Int(L"  -12ab"));
  EXPECT_EQ(16u, Str2UInt(L"0x10"));
  EXPECT_EQ(0u, Str2UInt(L"-5"));
  // Blanks and letter case are tolerated around true, but other affirmative words, empty text and
  // null all read as false.
  EXPECT_TRUE(Str2Bool(L" True"));
  EXPECT_FALSE(Str2Bool(L"yes"));
  EXPECT_FALSE(Str2Bool(L""));
  EXPECT_FALSE(Str2Bool(nullptr));
}

// Values beyond a type's range clamp to its largest finite value; nothing reads infinite or
// NaN, whatever the digits.
TEST(DKValueText, OutOfRangeNumbersClampToFinite) {
  const double kMax = std::numeric_limits<double>::max();
  // Kept in a named string because a row below holds its c_str(), which must stay valid through
  // the loop.
  const std::wstring kLong = L"2" + std::wstring(308, L'0');  // 2e308 written out
  struct Case {
    const char* name;
    const wchar_t* text;
    double expect;
    size_t stop;  // characters consumed
  };
  // A clamped number is still consumed to its last digit, so parsing can go on after it. The
  // twenty exponent digits exceed a 64-bit integer and must not wrap around to a small exponent. A
  // zero mantissa stays zero whatever its exponent. In "-inf" the sign is consumed before the
  // missing digits are noticed, hence minus zero and one character.
  const Case kCases[] = {
      {"just past the largest double", L"9e308", kMax, 5},
      {"far past it", L"1e400", kMax, 5},
      {"negative", L"-1e400", -kMax, 6},
      {"huge exponent digits", L"1e99999999999999999999", kMax, 22},
      {"a long mantissa", kLong.c_str(), kMax, 309},
      {"too small: zero", L"1e-400", 0, 6},
      {"too small, negative: minus zero", L"-2e-324", -0.0, 7},
      {"zero with a huge exponent", L"0e99999", 0, 7},
      {"nan has no digits", L"nan", 0, 0},
      {"inf has no digits", L"-inf", -0.0, 1},
      {"largest double itself", L"1.7976931348623157e308", kMax, 22},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const wchar_t* end = nullptr;
    double v = Str2Double(c.text, &end);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(c.expect, v);
    // Equality treats 0.0 and -0.0 as the same, so the sign needs its own check.
    EXPECT_EQ(std::signbit(c.expect), std::signbit(v));
    EXPECT_EQ(c.stop, static_cast<size_t>(end - c.text));
  }

  const float kFloatMax = std::numeric_limits<float>::max();
  __DK_MATRIX m;
  // 1e39 fits a double but not a float, whose largest value is about 3.4e38, so clamping in the
  // number reader alone would not keep these entries finite.
  ASSERT_NE(nullptr, Str2Matrix(L"[1e39 -1e39 1e400 0 3.5e38 -4e38]", m));
  const float got[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  const float want[6] = {kFloatMax, -kFloatMax, kFloatMax, 0, kFloatMax, -kFloatMax};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(std::isfinite(got[i]));
    EXPECT_EQ(want[i], got[i]);
  }

  __DK_BOX box;
  // Each number is in range by itself; the far edge overflows. The text holds position and size,
  // so x1 is 1e308 + 1e308, beyond the largest double of about 1.8e308.
  ASSERT_NE(nullptr, Str2Box(L"1e308 -1e308 1e308 -1e308", box));
  EXPECT_EQ(kMax, box.x1);
  EXPECT_EQ(-kMax, box.y1);
  DK_CLOCKTIME clock;
  // The overflow comes from the unit: 1e307 seconds would be 1e310 milliseconds.
  ASSERT_NE(nullptr, Str2ClockTime(L"1e307s", clock));
  EXPECT_EQ(kMax, clock.time);
}

// Shortest texts read back as the very same double, under C.UTF-8 and a comma-decimal locale.
TEST(DKValueText, DoublesRoundTripExactly) {
  // The fixed values sit where conversions tend to slip: the smallest subnormal, both sides of the
  // smallest normal number, the largest double, both zeros, and 2^53 + 1, which lies halfway
  // between two doubles.
  std::vector<double> values = {
      0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 123.456, 1e21, 1e22, 1e23, 5e-324, 2.2250738585072014e-308,
      2.2250738585072009e-308, 1.7976931348623157e308, 4.35, 0.000123, 9007199254740993.0,
      0.0, -0.0, -1.5e-310, 1e300, -1e-300, 3.0e-5, 100.0, 0.1 + 0.2};
  // The seed is fixed, so the same bit patterns come back on the next run and a failure can be
  // repeated.
  std::mt19937_64 rng(20261213);
  for (int i = 0; i < 20000; ++i) {
    // Random bits spread the values over the whole exponent range. Infinities and NaNs are left
    // out because the writer replaces them, so they could not come back unchanged.
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  // Random bit patterns seldom hit everyday magnitudes, so a second batch covers plus or minus one
  // million.
  std::uniform_real_distribution<double> ordinary(-1e6, 1e6);
  for (int i = 0; i < 20000; ++i) values.push_back(ordinary(rng));

  // Runs the whole set under whichever locale is active at the call, through both the wide and the
  // narrow reader.
  auto check = [&](const char* where) {
    int wrong = 0;
    for (double v : values) {
      CUnicodeString text;
      Double2ExactStr(v, text);
      const wchar_t* end = nullptr;
      double back = Str2Double(text.GetBuffer(), &end);
      // Copying character by character is enough because number texts are plain ASCII.
      std::string narrow(text.GetBuffer(), text.GetBuffer() + text.Length());
      double backNarrow = Str2Double(narrow.c_str());
      // The bits are compared, so -0.0 coming back as 0.0 counts as wrong. The end check also
      // rejects a text that was read in part, as would happen if a comma had been written for the
      // point.
      if (std::memcmp(&v, &back, sizeof v) != 0 || std::memcmp(&v, &backNarrow, sizeof v) != 0 ||
          *end != 0) {
        // Five failures are printed at most, while the count goes on for the total checked after
        // the loop.
        if (++wrong <= 5) ADD_FAILURE() << where << ": " << narrow << " came back as " << back;
      }
    }
    EXPECT_EQ(0, wrong) << where;
  };
  struct Case {
    const char* name;
    double value;
    const wchar_t* text;
  };
  // The writer has no text for infinity or NaN: it writes the largest double or zero, which the
  // reader can take back.
  const Case kFixed[] = {
      {"tenth", 0.1, L"0.1"},
      {"subnormal", 5e-324, L"5e-324"},
      {"minus zero", -0.0, L"-0"},
      {"infinity writes the clamp", std::numeric_limits<double>::infinity(),
       L"1.7976931348623157e+308"},
      {"nan writes zero", std::numeric_limits<double>::quiet_NaN(), L"0"},
  };

  // Copied into a string because later setlocale calls may overwrite the storage behind the
  // returned pointer.
  std::string old = std::setlocale(LC_ALL, nullptr);
  ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
  check("C.UTF-8");
  for (const Case& c : kFixed) {
    SCOPED_TRACE(c.name);
    CUnicodeString text;
    Double2ExactStr(c.value, text);
    EXPECT_STREQ(c.text, text.GetBuffer());
  }
  locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  if (!comma) {
    // The skip leaves the test at once, so the process locale has to be restored before it.
    std::setlocale(LC_ALL, old.c_str());
    GTEST_SKIP() << "de_DE.UTF-8 is not generated here (scripts/setup adds it); the "
                    "comma-decimal half of the round trip did not run";
  }
  // This switches the calling thread alone, and for that thread it takes precedence over the
  // process locale set above.
  locale_t before = uselocale(comma);
  // Without a comma really in force, the second pass would merely repeat the first.
  ASSERT_EQ(',', *std::localeconv()->decimal_point);
  check("de_DE.UTF-8");
  // The thread must leave the locale before it is freed, since freeing one still in use is
  // undefined.
  uselocale(before);
  freelocale(comma);
  std::setlocale(LC_ALL, old.c_str());
}

// The fixed-decimal writer rounds the stored value exactly; a value exactly halfway goes away
// from zero.
TEST(DKValueText, FixedDecimalsRoundExactly) {
  struct Case {
    double value;
    int decimals;
    const wchar_t* expect;
  };
  // 2.5 and 0.125 are exact in binary, so they are true ties and move away from zero, unlike the
  // half-to-even rounding common in printf. 1.005 and 2.675 are stored just below their ties and
  // go down. In 99.9996 the carry runs through all the nines and yields 100, with the empty
  // decimals dropped.
  const Case kCases[] = {
      {2.5, 0, L"3"},          {-2.5, 0, L"-3"},       {0.125, 2, L"0.13"},   {9.5, 0, L"10"},
      {0.9995, 3, L"1"}    ,   {99.9996, 3, L"100"},   {1.005, 2, L"1"},      {0.5, 0, L"1"},
      {1234567.891, 6, L"1234567.891"}, {123456789012.3456, 4, L"123456789012.3456"},
      {0.3, 6, L"0.3"},        {2.675, 2, L"2.67"},    {1e-7, 6, L"0"},       {-1e-7, 6, L"-0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.value << " / " << c.decimals);
    EXPECT_EQ(std::wstring(c.expect), D2S(c.value, c.decimals));
    wchar_t buf[64];
    // The writer into a caller's buffer must give the same text as the string version; 64
    // characters hold the longest row here with its terminator.
    FastDouble2String(c.value, buf, 64, c.decimals);
    EXPECT_EQ(std::wstring(c.expect), std::wstring(buf));
  }
}

TEST(DKValueText, StructuredValuesRoundTrip) {
  __DK_BOX box;
  // The text is x, y, width and height while the box stores two corners: x1 = 1 + 3 and y1 = 2 +
  // 4. Box2Str turns the corners back into sizes.
  ASSERT_NE(nullptr, Str2Box(L"1 2 3 4", box));
  EXPECT_DOUBLE_EQ(4, box.x1);
  EXPECT_DOUBLE_EQ(6, box.y1);
  __DK_BOX kept = box;
  // Too few numbers give null, and the earlier value must survive, so a parse that fails midway
  // may not leave x1 half updated.
  EXPECT_EQ(nullptr, Str2Box(L"1 2 3", box));
  EXPECT_DOUBLE_EQ(kept.x1, box.x1);
  CUnicodeString out;
  Box2Str(box, out);
  EXPECT_STREQ(L"1 2 3 4", out.GetBuffer());

  __DK_MATRIX m;
  ASSERT_NE(nullptr, Str2Matrix(L"[1 0 0 1 10 20]", m));
  EXPECT_FLOAT_EQ(20, m.f);
  Matrix2Str(m, out);
  EXPECT_STREQ(L"[1 0 0 1 10 20]", out.GetBuffer());
  EXPECT_EQ(nullptr, Str2Matrix(L"[1 0 0 1 10]", m));

  __DK_POS pos;
  // Extra blanks between numbers are accepted. The position writer keeps three decimals, unlike
  // the box and matrix writers, which drop trailing zeros.
  ASSERT_NE(nullptr, Str2Pos(L" 1.5  -2", pos));
  Pos2Str(pos, out);
  EXPECT_STREQ(L"1.500 -2.000", out.GetBuffer());
  EXPECT_EQ(nullptr, Str2Pos(L"1", pos));

  std::vector<long> ids;
  ArrayToIDList(L"[1 -2 3]", ids);
  EXPECT_EQ((std::vector<long>{1, -2, 3}), ids);
  IDListToArray(ids, out);
  EXPECT_STREQ(L"[1 -2 3]", out.GetBuffer());
  // ids still holds three entries here, so an empty array has to clear the list and not just add
  // nothing.
  ArrayToIDList(L"[]", ids);
  EXPECT_TRUE(ids.empty());
  IDListToArray(ids, out);
  EXPECT_STREQ(L"[]", out.GetBuffer());
}

TEST(DKValueText, ArraysAndDashes) {
  DK_ARRAY a;
  // An opening bracket ends the scalar before it, so "2[3 4]" is two elements even without a
  // blank, and the outer array has four.
  ASSERT_NE(nullptr, Str2Array(L"[1 2[3 4] []]", a));
  ASSERT_EQ(4, a.Size());
  EXPECT_STREQ(L"2", static_cast<const wchar_t*>(a[1]));
  EXPECT_EQ(2, a[2].Size());
  EXPECT_EQ(0, a[3].Size());
  EXPECT_EQ(2, a[9].Kind());  // past the end: an empty array, never a scalar
  CUnicodeString out;
  DK_ARRAY b;
  // Spacing is not kept: the writer puts one blank between elements and none inside the brackets.
  ASSERT_NE(nullptr, Str2Array(L"[ 1  2 [] ]", b));
  Array2Str(b, out);
  EXPECT_STREQ(L"[1 2 []]", out.GetBuffer());
  EXPECT_EQ(nullptr, Str2Array(L"[1 2", b));
  // The bracket closes the inner array, leaving the outer one open, so the whole text is refused.
  EXPECT_EQ(nullptr, Str2Array(L"[1 [2 3]", b));

  // Nesting comes from the document: deep enough to matter it is refused, never recursed into.
  auto nested = [](int levels, const wchar_t* tail) {
    return std::wstring(levels, L'[') + L"7" + std::wstring(levels, L']') + tail;
  };
  struct Nest { const char* name; std::wstring text; bool ok; };
  // The first two rows fix the limit at 64 levels. Unbounded recursion on 300,000 brackets could
  // exhaust the stack. The last row shows that the limit applies to the value being read: parsing
  // ends at its closing bracket, before the thousand others.
  const Nest kNests[] = {
      {"64 levels", nested(64, L""), true},
      {"65 levels", nested(65, L""), false},
      {"300,000 unclosed", std::wstring(300000, L'['), false},
      {"deep text after the value is not read", nested(3, L" ") + std::wstring(1000, L'['), true},
  };
  for (const Nest& n : kNests) {
    SCOPED_TRACE(n.name);
    DK_ARRAY d;
    EXPECT_EQ(n.ok, Str2Array(n.text.c_str(), d) != nullptr);
  }

  struct Case {
    const wchar_t* text;
    bool ok;
    double offset;
    std::vector<double> lengths;
  };
  // An offset comes before a nested list of lengths, and a flat list means offset 0. One number
  // alone is refused, as are negative lengths and an offset with an empty list, while an empty
  // array is a valid dash with no lengths.
  const Case kCases[] = {
      {L"[2 [3 1]]", true, 2, {3, 1}}, {L"[3]", false, 0, {}}, {L"[]", true, 0, {}},
      {L"[1 -2]", false, 0, {}},       {L"[3 1]", true, 0, {3, 1}}, {L"[2 []]", false, 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text);
    __XPL_DASH dash;
    EXPECT_EQ(c.ok, Str2Dash(c.text, dash) != nullptr);
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(c.offset, dash.offset);
    EXPECT_EQ(c.lengths, dash.lengths);
  }
  const double lens[] = {3, 1};
  Dash2Str(2, lens, 2, out);
  EXPECT_STREQ(L"[2.000 [3.000 1.000]]", out.GetBuffer());
  // A zero offset drops the outer array, leaving the flat form that reads back as offset 0. A
  // single length is written as an empty array.
  Dash2Str(0, lens, 2, out);
  EXPECT_STREQ(L"[3.000 1.000]", out.GetBuffer());
  Dash2Str(0, lens, 1, out);
  EXPECT_STREQ(L"[]", out.GetBuffer());
}

TEST(DKValueText, ClockTimesAndRepeatCounts) {
  struct Case {
    const wchar_t* text;
    bool ok;
    double ms;
    bool indefinite;
  };
  // Times are kept in milliseconds, and a bare number counts as seconds, so "1.5" and "1.5s" both
  // give 1500. Indefinite is a flag with the time left at 0.
  const Case kCases[] = {
      {L"500ms", true, 500, false}, {L"1.5s", true, 1500, false}, {L"1.5", true, 1500, false},
      {L"-5s", true, -5000, false}, {L" indefinite", true, 0, true}, {L"never", false, 0, false},
      // The unit follows the number whatever its sign.
      {L"-2ms", true, -2, false}, {L"+2ms", true, 2, false}, {L" -1.5ms", true, -1.5, false},
      {L"+1.5s", true, 1500, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text);
    DK_CLOCKTIME t;
    EXPECT_EQ(c.ok, Str2ClockTime(c.text, t) != nullptr);
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(c.ms, t.time);
    EXPECT_EQ(c.indefinite, t.indefinite);
  }
  CUnicodeString out;
  ClockTime2Str({50, false}, out);
  EXPECT_STREQ(L"50ms", out.GetBuffer());
  // The text without a unit means seconds, matching the reader: "1.5" comes back as 1500 ms.
  ClockTime2Str({1500, false}, out);
  EXPECT_STREQ(L"1.5", out.GetBuffer());
  ClockTime2Str({0, true}, out);
  EXPECT_STREQ(L"indefinite", out.GetBuffer());
  DK_REPEATCOUNT r;
  ASSERT_NE(nullptr, Str2RepeatCount(L"2.5", r));
  RepeatCount2Str(r, out);
  EXPECT_STREQ(L"2.5", out.GetBuffer());
  EXPECT_EQ(nullptr, Str2RepeatCount(L"often", r));
}

TEST(DKValueText, EscapesAndHex) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  };
  // After C++ escaping, the inputs hold a doubled backslash, a backslash with four hex digits
  // (0041 is A), and an escape cut short. The last one is dropped together with its digits.
  const Case kCases[] = {{L"a\\\\b", L"a\\b"}, {L"x\\0041y", L"xAy"}, {L"ab\\12", L"ab"}};
  for (const Case& c : kCases) {
    CUnicodeString s(c.in);
    UnescapeXmlString(s);
    EXPECT_STREQ(c.out, s.GetBuffer());
  }
  // The nines make writes visible. Of three digits, A1 forms the first byte and the unpaired F is
  // not stored as a value: the second byte becomes 0, neither 9 nor 0x0F.
  unsigned char bytes[4] = {9, 9, 9, 9};
  HexStringToByteArray(CUnicodeString(L"A1F"), bytes, 4);
  EXPECT_EQ(0xA1, bytes[0]);
  EXPECT_EQ(0, bytes[1]);
  CUnicodeString hex;
  const unsigned char raw[] = {0x0F, 0xA0};
  ByteArrayToHexString(raw, 2, hex);
  EXPECT_STREQ(L"0FA0", hex.GetBuffer());
  char buf[4];
  // Four characters hold three digits and the terminator, so 255 fits and 1000 fails with EINVAL.
  EXPECT_EQ(0, dk_itoa_s(255, buf, 4, 10));
  EXPECT_STREQ("255", buf);
  EXPECT_EQ(EINVAL, dk_itoa_s(1000, buf, 4, 10));
  // The result is the index of the first different character, or -1 when the text runs out first.
  EXPECT_EQ(-1, SkipChar("aaa", 0, 'a'));
  EXPECT_EQ(2, SkipChar("aab", 0, 'a'));
  EXPECT_EQ(1, FindSeparateChar(L"a[b", 0));
  EXPECT_EQ(-1, FindSeparateChar(L"ab", 2));
}

// Every formatter and reader, as one text, so a locale can be compared against "C".
std::wstring ValueTextsTranscript() {
  std::wstring t;
  CUnicodeString out;
  // The bar keeps neighbouring texts apart, so a character moving from one to the next still
  // changes the transcript.
  auto add = [&t](const CUnicodeString& s) {
    t += s.GetBuffer();
    t += L'|';
  };
  for (double v : {1.5, -2.25, 1e20, 123.456789, 0.0004}) {
    Double2Str(v, out, 6);
    add(out);
  }
  Pos2Str({1.5, -2}, out);
  add(out);
  __DK_BOX box;
  Str2Box(L"1.5 2 3.25 4", box);
  Box2Str(box, out);
  add(out);
  __DK_MATRIX m;
  Str2Matrix(L"[1.5 0 0 -1.25 10.5 20]", m);
  Matrix2Str(m, out);
  add(out);
  const double lengths[] = {3.5, 1};
  Dash2Str(2.5, lengths, 2, out);
  add(out);
  DK_CLOCKTIME ct;
  Str2ClockTime(L"1.25s", ct);
  ClockTime2Str(ct, out);
  add(out);
  DK_REPEATCOUNT rc;
  Str2RepeatCount(L"2.5", rc);
  RepeatCount2Str(rc, out);
  add(out);
  Int2Str(Str2Int(L" -1234"), out);
  add(out);
  UInt2Str(Str2UInt(L"0x10"), out);
  add(out);
  // The comma is no decimal point anywhere: "1,5" reads 1.
  t += std::to_wstring(static_cast<long>(Str2Double(L"1,5") * 1000));
  return t;
}

TEST(DKValueText, SameTextsUnderAnotherLocale) {
  std::string old = std::setlocale(LC_ALL, nullptr);
  ASSERT_TRUE(std::setlocale(LC_ALL, "C"));
  // The reference is taken under "C" before any other locale is tried.
  const std::wstring reference = ValueTextsTranscript();
  // The Chinese locale is the one the system runs under; the comma-decimal ones catch a
  // formatter that follows the locale's decimal point. scripts/setup generates the required
  // ones, so a missing one is a broken machine, not a reason to pass quietly.
  struct Case { const char* name; bool required; };
  const Case kLocales[] = {
      {"zh_CN.UTF-8", true}, {"de_DE.UTF-8", true}, {"fr_FR.UTF-8", true},
      {"ru_RU.UTF-8", false}};
  for (const Case& c : kLocales) {
    SCOPED_TRACE(c.name);
    if (!std::setlocale(LC_ALL, c.name)) {
      if (c.required) ADD_FAILURE() << "locale not installed (scripts/setup generates it)";
      continue;
    }
    std::wstring seen = ValueTextsTranscript();
    // The transcript is already complete, so going back to "C" here keeps the comparison and its
    // failure output out of the tested locale.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(reference, seen);
  }
  std::setlocale(LC_ALL, old.c_str());
  // Agreement between locales is not enough, as all could share one mistake, so the reference is
  // also compared with literal text.
  EXPECT_EQ(L"1.5|-2.25|100000000000000000000|123.456789|0.0004|1.500 -2.000|1.5 2 3.25 4|"
            L"[1.5 0 0 -1.25 10.5 20]|[2.500 [3.500 1.000]]|1.25|2.5|-1234|16|1000",
            reference);
}

}  // namespace

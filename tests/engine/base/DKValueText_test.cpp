// Value texts: the number reader and writer, structured values, arrays and dashes, clock times,
// escapes and hex, parsed and printed back the same, whatever the process locale.
#include "engine/base/DKValueText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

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
  EXPECT_DOUBLE_EQ(-125, Str2Double(L" -1.25e2x", &end));
  EXPECT_EQ(L'x', *end);
  EXPECT_DOUBLE_EQ(0.5, Str2Double(L".5"));
  EXPECT_DOUBLE_EQ(1e308, Str2Double(L"1e400"));
  EXPECT_DOUBLE_EQ(0, Str2Double(L"abc"));
  EXPECT_DOUBLE_EQ(2, Str2Double(L"2em", &end));
  EXPECT_EQ(L'm', *end);
  EXPECT_DOUBLE_EQ(3.5, Str2Double("3.5"));
  EXPECT_EQ(-12, Str2Int(L"  -12ab"));
  EXPECT_EQ(16u, Str2UInt(L"0x10"));
  EXPECT_EQ(0u, Str2UInt(L"-5"));
  EXPECT_TRUE(Str2Bool(L" True"));
  EXPECT_FALSE(Str2Bool(L"yes"));
  EXPECT_FALSE(Str2Bool(L""));
  EXPECT_FALSE(Str2Bool(nullptr));
}

TEST(DKValueText, StructuredValuesRoundTrip) {
  __DK_BOX box;
  ASSERT_NE(nullptr, Str2Box(L"1 2 3 4", box));
  EXPECT_DOUBLE_EQ(4, box.x1);
  EXPECT_DOUBLE_EQ(6, box.y1);
  __DK_BOX kept = box;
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
  ASSERT_NE(nullptr, Str2Pos(L" 1.5  -2", pos));
  Pos2Str(pos, out);
  EXPECT_STREQ(L"1.500 -2.000", out.GetBuffer());
  EXPECT_EQ(nullptr, Str2Pos(L"1", pos));

  std::vector<long> ids;
  ArrayToIDList(L"[1 -2 3]", ids);
  EXPECT_EQ((std::vector<long>{1, -2, 3}), ids);
  IDListToArray(ids, out);
  EXPECT_STREQ(L"[1 -2 3]", out.GetBuffer());
  ArrayToIDList(L"[]", ids);
  EXPECT_TRUE(ids.empty());
  IDListToArray(ids, out);
  EXPECT_STREQ(L"[]", out.GetBuffer());
}

TEST(DKValueText, ArraysAndDashes) {
  DK_ARRAY a;
  ASSERT_NE(nullptr, Str2Array(L"[1 2[3 4] []]", a));
  ASSERT_EQ(4, a.Size());
  EXPECT_STREQ(L"2", static_cast<const wchar_t*>(a[1]));
  EXPECT_EQ(2, a[2].Size());
  EXPECT_EQ(0, a[3].Size());
  EXPECT_EQ(2, a[9].Kind());  // past the end: an empty array, never a scalar
  CUnicodeString out;
  DK_ARRAY b;
  ASSERT_NE(nullptr, Str2Array(L"[ 1  2 [] ]", b));
  Array2Str(b, out);
  EXPECT_STREQ(L"[1 2 []]", out.GetBuffer());
  EXPECT_EQ(nullptr, Str2Array(L"[1 2", b));
  EXPECT_EQ(nullptr, Str2Array(L"[1 [2 3]", b));

  struct Case {
    const wchar_t* text;
    bool ok;
    double offset;
    std::vector<double> lengths;
  };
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
  const Case kCases[] = {
      {L"500ms", true, 500, false}, {L"1.5s", true, 1500, false}, {L"1.5", true, 1500, false},
      {L"-5s", true, -5000, false}, {L" indefinite", true, 0, true}, {L"never", false, 0, false},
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
  const Case kCases[] = {{L"a\\\\b", L"a\\b"}, {L"x\\0041y", L"xAy"}, {L"ab\\12", L"ab"}};
  for (const Case& c : kCases) {
    CUnicodeString s(c.in);
    UnescapeXmlString(s);
    EXPECT_STREQ(c.out, s.GetBuffer());
  }
  unsigned char bytes[4] = {9, 9, 9, 9};
  HexStringToByteArray(CUnicodeString(L"A1F"), bytes, 4);
  EXPECT_EQ(0xA1, bytes[0]);
  EXPECT_EQ(0, bytes[1]);
  CUnicodeString hex;
  const unsigned char raw[] = {0x0F, 0xA0};
  ByteArrayToHexString(raw, 2, hex);
  EXPECT_STREQ(L"0FA0", hex.GetBuffer());
  char buf[4];
  EXPECT_EQ(0, dk_itoa_s(255, buf, 4, 10));
  EXPECT_STREQ("255", buf);
  EXPECT_EQ(22, dk_itoa_s(1000, buf, 4, 10));
  EXPECT_EQ(-1, SkipChar("aaa", 0, 'a'));
  EXPECT_EQ(2, SkipChar("aab", 0, 'a'));
  EXPECT_EQ(1, FindSeparateChar(L"a[b", 0));
  EXPECT_EQ(-1, FindSeparateChar(L"ab", 2));
}

// Every formatter and reader, as one text, so a locale can be compared against "C".
std::wstring ValueTextsTranscript() {
  std::wstring t;
  CUnicodeString out;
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
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(reference, seen);
  }
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_EQ(L"1.5|-2.25|100000000000000000000|123.456789|0.0004|1.500 -2.000|1.5 2 3.25 4|"
            L"[1.5 0 0 -1.25 10.5 20]|[2.500 [3.500 1.000]]|1.25|2.5|-1234|16|1000",
            reference);
}

}  // namespace

// Whole-text conversion without iconv (UTF-8 coded here, double-byte code pages by table)
// checked against iconv(3) itself: every byte and byte pair of each code page, UTF-8 edge
// sequences both ways, and fixed-seed random texts through the fallback chain.
#include "engine/base/DKCodeConvert.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// iconv's own answer for a whole text: the characters, or false when it refuses (invalid or
// incomplete input).
struct Answer {
  bool ok = false;
  std::wstring text;
  size_t stop = 0;  // bytes consumed
};

// One converter per code set for the whole test program, reset before each text.
struct Converters {
  ~Converters() {
    for (auto& entry : open)
      if (entry.second != reinterpret_cast<iconv_t>(-1)) iconv_close(entry.second);
  }
  std::map<std::string, iconv_t> open;
};

iconv_t Converter(const char* codeSet) {
  static Converters converters;
  auto& open = converters.open;
  auto it = open.find(codeSet);
  if (it == open.end()) it = open.emplace(codeSet, iconv_open("WCHAR_T", codeSet)).first;
  if (it->second != reinterpret_cast<iconv_t>(-1))
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);
  return it->second;
}

Answer IconvDecode(const char* codeSet, const std::string& bytes) {
  Answer a;
  iconv_t h = Converter(codeSet);
  if (h == reinterpret_cast<iconv_t>(-1)) return a;
  std::vector<wchar_t> out(bytes.size() + 1);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* o = reinterpret_cast<char*>(out.data());
  size_t outLeft = out.size() * sizeof(wchar_t);
  a.ok = iconv(h, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1);
  a.text.assign(out.data(), out.size() - outLeft / sizeof(wchar_t));
  a.stop = bytes.size() - inLeft;
  return a;
}

Answer EngineDecode(DK_MULTIBYTE_TYPE page, const std::string& bytes) {
  Answer a;
  std::vector<wchar_t> out(bytes.size() + 1);
  long n = DKConvertMultiToWideInto(bytes.data(), bytes.size(), page, false, out.data());
  a.ok = n >= 0;
  if (a.ok) a.text.assign(out.data(), static_cast<size_t>(n));
  return a;
}

TEST(DKCodeConvert, DoubleByteTablesAnswerAsIconvForEveryPair) {
  struct Case {
    const char* name;
    DK_MULTIBYTE_TYPE page;
    const char* codeSet;
  };
  const Case kCases[] = {
      {"GBK", DK_MULTIBYTE_GBK, "GBK"},
      {"BIG5", DK_MULTIBYTE_BIG5, "BIG5"},
      {"SHIFT-JIS", DK_MULTIBYTE_SHIFTJIS, "SHIFT-JIS"},
      {"CP949", DK_MULTIBYTE_KOREAN, "CP949"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int wrong = 0, good = 0;
    for (int b = 1; b < 256; ++b) {
      for (int t = -1; t < 256; ++t) {
        if (t == 0) continue;  // a 0 byte ends a C text
        std::string bytes(1, static_cast<char>(b));
        if (t >= 0) bytes += static_cast<char>(t);
        Answer want = IconvDecode(c.codeSet, bytes);
        Answer got = EngineDecode(c.page, bytes);
        good += want.ok;
        if (want.ok != got.ok || (want.ok && want.text != got.text)) {
          if (++wrong <= 5)
            ADD_FAILURE() << std::hex << "bytes " << b << " " << t << ": iconv " << want.ok
                          << " engine " << got.ok;
        }
      }
    }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(good, 10000);  // the code page's characters were really there
  }
}

// UTF-8 is read strictly: glibc still takes the old five-byte forms and values past U+10FFFF,
// which no Unicode text holds; the engine refuses them and otherwise answers as iconv.
TEST(DKCodeConvert, Utf8EdgesAnswerAsIconv) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    bool iconvOk;
  };
  const Case kCases[] = {
      {"ASCII", "plain", true, true},
      {"two-byte", "\xC3\xA9", true, true},
      {"three-byte CJK", "\xE4\xB8\xAD", true, true},
      {"four-byte emoji", "\xF0\x9F\x98\x80", true, true},
      {"largest code point", "\xF4\x8F\xBF\xBF", true, true},
      {"byte order mark kept", "\xEF\xBB\xBFx", true, true},
      {"overlong slash", "\xC0\xAF", false, false},
      {"overlong three-byte", "\xE0\x80\xAF", false, false},
      {"overlong four-byte", "\xF0\x80\x80\xAF", false, false},
      {"surrogate", "\xED\xA0\x80", false, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, true},
      {"five-byte form", "\xF8\x88\x80\x80\x80", false, true},
      {"lone continuation", "a\x80", false, false},
      {"truncated at the end", "ab\xE4\xB8", false, false},
      {"bad continuation", "\xE4\x41\xAD", false, false},
      {"0xFF", "\xFF", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Answer want = IconvDecode("UTF-8", c.bytes);
    Answer got = EngineDecode(DK_MULTIBYTE_UTF8, c.bytes);
    EXPECT_EQ(c.iconvOk, want.ok);
    EXPECT_EQ(c.ok, got.ok);
    if (c.ok) {
      EXPECT_EQ(want.text, got.text);
    }
  }
}

TEST(DKCodeConvert, WideToUtf8AnswersAsIconv) {
  struct Case {
    const char* name;
    std::wstring text;
    bool ok;
    bool iconvOk;
  };
  const Case kCases[] = {
      {"mixed", L"a\u00E9\u4E2D\U0001F600", true, true},
      {"largest code point", std::wstring(1, static_cast<wchar_t>(0x10FFFF)), true, true},
      {"surrogate", std::wstring(1, static_cast<wchar_t>(0xD800)), false, false},
      {"past U+10FFFF", std::wstring(1, static_cast<wchar_t>(0x110000)), false, true},
      {"negative", std::wstring(1, static_cast<wchar_t>(-1)), false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    iconv_t h = iconv_open("UTF-8", "WCHAR_T");
    ASSERT_NE(reinterpret_cast<iconv_t>(-1), h);
    std::string out(c.text.size() * 6 + 1, 0);
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(c.text.data()));
    size_t inLeft = c.text.size() * sizeof(wchar_t);
    char* o = &out[0];
    size_t outLeft = out.size();
    bool ok = iconv(h, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1);
    iconv_close(h);
    out.resize(out.size() - outLeft);
    EXPECT_EQ(c.iconvOk, ok);
    size_t bytes = 0;
    std::unique_ptr<char[]> got(
        DKConvertWideToMulti(c.text.c_str(), c.text.size(), DK_MULTIBYTE_UTF8, &bytes));
    EXPECT_EQ(c.ok, got != nullptr);
    if (c.ok && got) {
      EXPECT_EQ(out, std::string(got.get(), bytes));
    }
  }
}

// Random texts mixing every code page's characters and junk: the fallback chain must stop and
// go on exactly where iconv would, attempt after attempt.
TEST(DKCodeConvert, FallbackChainMatchesIconvOnRandomTexts) {
  const char* kChain[] = {"GBK", "UTF-8", "BIG5", "SHIFT-JIS", "CP949"};
  const std::string kPieces[] = {
      "abc ",         "\xD6\xD0\xCE\xC4",  // GBK
      "\xE4\xB8\xAD",                       // UTF-8
      "\xA4\xA4",                           // BIG5
      "\x82\xA0",                           // SHIFT-JIS
      "\xB0\xA1",                           // CP949
      "\xFF",         "\x80",     "\xC3",   "\xF0\x9F\x98\x80", "\x81\x30",
  };
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    int pieces = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < pieces; ++i) text += kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
    // The model: iconv attempts in the chain's order, each from where the last one stopped.
    std::wstring want;
    bool wantOk = false;
    size_t at = 0;
    for (const char* set : kChain) {
      Answer a = IconvDecode(set, text.substr(at));
      want += a.text;
      at += a.stop;
      if (a.ok) {
        wantOk = true;
        break;
      }
    }
    std::unique_ptr<wchar_t[]> got(dk::CharToWChar(text.c_str(), DK_MULTIBYTE_GBK));
    EXPECT_EQ(wantOk, got != nullptr);
    if (wantOk && got) {
      EXPECT_EQ(want, std::wstring(got.get()));
    }
  }
}

}  // namespace

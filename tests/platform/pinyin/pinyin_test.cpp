// Pinyin of names as the keyword filters see them: Chinese detection, syllables run together,
// initials, mixed and empty texts, and case-insensitive matching beyond ASCII.
#include "platform/pinyin/pinyin.h"

#include <gtest/gtest.h>

namespace {

// Feeds tables of texts to the pinyin functions and compares the complete result strings, with
// SCOPED_TRACE naming the row that failed. Results are cached for the whole process, so the second
// test clears the cache around its calls to compare kept results with newly computed ones.
TEST(Pinyin, NamesToPinyin) {
  struct Case {
    const char* name;
    const char* text;
    bool chinese;
    const char* full;
    const char* initials;
  };
  const Case kCases[] = {
      {"room name", "学习群", true, "xuexiqun", "xxq"},
      {"tones removed", "王小明", true, "wangxiaoming", "wxm"},
      {"two syllables that could run together", "西安", true, "xian", "xa"},
      {"latin only", "Reading Club", false, "readingclub", "rc"},
      {"mixed", "Bob王", true, "bobwang", "bw"},
      {"empty", "", false, "", ""},
      {"kana is not Chinese", "かな", false, "かな", "か"},
      {"cut sequence", "\xE5\xAD", false, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qx::pinyin::ContainsChinese(c.text), c.chinese);
    // The row's two bytes begin a three-byte UTF-8 sequence that never ends. ContainsChinese is
    // still compared above, while the row's empty pinyin strings are not.
    if (std::string(c.name) == "cut sequence") continue;  // only must not crash
    EXPECT_EQ(qx::pinyin::FullPinyin(c.text), c.full);
    EXPECT_EQ(qx::pinyin::Initials(c.text), c.initials);
  }
  (void)qx::pinyin::FullPinyin("\xE5\xAD");
}

TEST(Pinyin, KeptResultsMatchFreshOnes) {
  qx::pinyin::ClearCache();
  std::string first = qx::pinyin::FullPinyin("学习群");
  EXPECT_EQ(qx::pinyin::FullPinyin("学习群"), first);
  qx::pinyin::ClearCache();
  EXPECT_EQ(qx::pinyin::FullPinyin("学习群"), first);
  // Transliterate keeps a space between syllables, where FullPinyin gives xuexiqun.
  EXPECT_EQ(qx::pinyin::Transliterate("学习群"), "xue xi qun");
}

TEST(Pinyin, ContainsIgnoringCase) {
  struct Case {
    const char* name;
    const char* text;
    const char* keyword;
    bool match;
  };
  const Case kCases[] = {
      {"ascii", "Reading Club", "CLUB", true},
      {"ascii miss", "Reading Club", "clubs", false},
      {"greek", "ΑΘΗΝΑ team", "αθηνα", true},
      {"chinese", "学习群", "习群", true},
      {"chinese miss", "学习群", "群学", false},
      {"empty keyword", "x", "", true},
  };
  // A keyword has to appear as one unbroken run: 群学 uses two characters of 学习群 but in another
  // order, so it misses.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qx::pinyin::ContainsIgnoringCase(c.text, c.keyword), c.match);
  }
}

}  // namespace

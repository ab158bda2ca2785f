// Hyphenation: pattern parsing and order, the break rules around hyphens and word ends, the
// English exceptions, resource files with and without a byte order mark, and agreement with
// libhyphen over the same English patterns.
#include "engine/layout/core/CTextHyphenator.h"

#include "engine/layout/core/MPInitialize.h"
#include "engine/layout/core/MPResourceFile.h"
#include "tests/engine/layout/core/layout_testutil.h"

#include <gtest/gtest.h>
#include <hyphen.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using layout_test::Started;
using layout_test::W;

namespace {

// The break positions of GetHyphenationInfo as a list.
std::vector<size_t> Breaks(const CTextHyphenator& h, const std::wstring& word) {
  std::vector<uint8_t> info = h.GetHyphenationInfo(word);
  EXPECT_EQ(word.size() + 1, info.size());
  std::vector<size_t> out;
  for (size_t k = 0; k < info.size(); ++k)
    if (info[k]) out.push_back(k);
  return out;
}

// A resource folder of the test's own.
struct Resources {
  qx::test::TempDir dir;
  Resources() { mkdir((dir / "Resource").c_str(), 0700); mkdir((dir / "Resource/Hyphen").c_str(), 0700); }
  void Put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(qx::test::WriteFile(dir / ("Resource/Hyphen/" + name), bytes));
  }
};

TEST(CTextHyphenationPattern, ParsesDigitsAsGapValues) {
  struct Case {
    const char* name;
    const wchar_t* text;
    std::vector<uint32_t> letters;
    std::vector<uint8_t> values;
  };
  const Case kCases[] = {
      {"a1b", L"a1b", {'a', 'b'}, {0, 1, 0}},
      {"boundary", L".ab3a", {'.', 'a', 'b', 'a'}, {0, 0, 0, 3, 0}},
      {"edges", L"1a2", {'a'}, {1, 2}},
      {"later digit wins", L"a12b", {'a', 'b'}, {0, 2, 0}},
      {"no digits", L"abc", {'a', 'b', 'c'}, {0, 0, 0, 0}},
      {"umlaut", L"\u00E41b", {0xE4, 'b'}, {0, 1, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CTextHyphenationPattern p(c.text, wcslen(c.text));
    EXPECT_EQ(static_cast<int>(c.letters.size()), p.nLength);
    EXPECT_EQ(c.letters, p.pLetters);
    EXPECT_EQ(c.values, p.pValues);
  }
  CTextPatternComparator less;
  CTextHyphenationPattern ab(L"ab", 2), abc(L"a1bc", 4), b(L"b", 1);
  EXPECT_TRUE(less(ab, abc));
  EXPECT_FALSE(less(abc, ab));
  EXPECT_TRUE(less(abc, b));
  EXPECT_FALSE(less(ab, ab));
}

TEST(CTextHyphenator, BreakRulesAroundHyphensAndEnds) {
  Resources res;
  // Every gap between two letters odd: only the word rules decide.
  std::string all = "\xEF\xBB\xBF";
  for (char c = 'a'; c <= 'z'; ++c) all += std::string("1") + c + "1\n";
  res.Put("en.pattern", all);
  Started started(res.dir.path());
  ASSERT_TRUE(started.ok());
  CTextHyphenator h;
  ASSERT_TRUE(h.Load(MP_HYPHENATION_ENGLISH));
  struct Case {
    const char* name;
    const wchar_t* word;
    std::vector<size_t> breaks;
  };
  const Case kCases[] = {
      {"three letters", L"abc", {}},
      {"four letters: the middle only", L"abcd", {2}},
      {"six letters", L"abcdef", {2, 3, 4}},
      {"after its hyphen", L"well-known", {2, 5, 7, 8}},
      {"x-y", L"x-y", {}},
      {"ab-cd", L"ab-cd", {3}},
      {"digits are no letters", L"ab1cdef", {5}},
      {"capitals", L"ABCD", {2}},
      {"empty", L"", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.breaks, Breaks(h, c.word));
  }
}

TEST(CTextHyphenator, EnglishExceptionsTakeExactlyTheirBreaks) {
  Resources res;
  res.Put("en.pattern", "\xEF\xBB\xBF" "1a1\n1b1\n1c1\n1d1\n1e1\n1f1\n1g1\n");
  // Out of order on purpose, and in capitals: the loader sorts and lowers.
  res.Put("en.pattern.exception", "\xEF\xBB\xBF; comment\nb-adge\nA-BCDEFG\nbee-f\n");
  Started started(res.dir.path());
  ASSERT_TRUE(started.ok());
  CTextHyphenator h;
  ASSERT_TRUE(h.Load("EN"));
  EXPECT_EQ(3u, h.ExceptionCount());
  struct Case {
    const char* name;
    const wchar_t* word;
    std::vector<size_t> breaks;
  };
  const Case kCases[] = {
      {"listed, next to its start", L"abcdefg", {1}},
      {"listed, in capitals", L"ABCDEFG", {1}},
      {"listed, next to its end", L"beef", {3}},
      {"listed", L"badge", {1}},
      {"not listed: patterns", L"abcdef", {2, 3, 4}},
      {"apostrophe never looked up", L"abcdef'g", {2, 3, 4, 5, 6}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.breaks, Breaks(h, c.word));
  }
  struct Order {
    const wchar_t* word;
    const wchar_t* entry;
    int expect;
  };
  const Order kOrder[] = {
      {L"hyphenation", L"hy-phen-ation", 0}, {L"hyphen", L"hy-phen-ation", -1},
      {L"hyphenations", L"hy-phen-ation", 1}, {L"a", L"b", -1},
      {L"c", L"b", 1},                         {L"", L"", 0},
  };
  for (const Order& o : kOrder) {
    SCOPED_TRACE(std::string(o.word, o.word + wcslen(o.word)));
    EXPECT_EQ(o.expect, CTextHyphenator::CompareEnException(o.word, o.entry));
  }
}

TEST(CTextHyphenator, LoadingLanguagesAndFiles) {
  CTextHyphenator stopped;
  EXPECT_FALSE(stopped.Load(MP_HYPHENATION_ENGLISH));  // no library, no folder

  Resources res;
  // Without a byte order mark the first line is a pattern like any other.
  res.Put("en.pattern", "q1q\nx1x\n");
  res.Put("de.pattern", "\xEF\xBB\xBFq1q\nx1x\n");
  res.Put("de-traditional.pattern", "\xEF\xBB\xBF; only a comment\n");
  Started started(res.dir.path());
  ASSERT_TRUE(started.ok());
  struct Case {
    const char* name;
    MP_HYPHENATION_LANGUAGE language;
    bool loads;
    size_t patterns;
  };
  const Case kCases[] = {
      {"English without BOM", MP_HYPHENATION_ENGLISH, true, 2},
      {"German with BOM", MP_HYPHENATION_GERMAN, true, 2},
      {"only comments", MP_HYPHENATION_GERMAN_TRADITIONAL, false, 0},
      {"no language", MP_HYPHENATION_NONE, false, 0},
      {"automatic has no file", MP_HYPHENATION_AUTO, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CTextHyphenator h;
    EXPECT_EQ(c.loads, h.Load(c.language));
    EXPECT_EQ(c.patterns, h.PatternCount());
    if (c.loads) {
      EXPECT_EQ((std::vector<size_t>{2}), Breaks(h, L"qqqq"));
    }
  }
  CTextHyphenator h;
  EXPECT_FALSE(h.Load("fr"));
  EXPECT_FALSE(h.Load(static_cast<const char*>(nullptr)));
  EXPECT_EQ(MP_HYPHENATION_NONE, h.CurrentLanguage());
  EXPECT_TRUE(h.Load("De"));
  EXPECT_EQ(MP_HYPHENATION_GERMAN, h.CurrentLanguage());
  EXPECT_FALSE(h.Load("fr"));
  EXPECT_EQ(MP_HYPHENATION_GERMAN, h.CurrentLanguage());
  EXPECT_TRUE(h.Load(MP_HYPHENATION_ENGLISH));
  EXPECT_TRUE(h.Load(MP_HYPHENATION_GERMAN));  // from the cache
  EXPECT_EQ(2u, h.PatternCount());
}

TEST(CTextHyphenator, ShippedPatternsLoad) {
  Started started;
  ASSERT_TRUE(started.ok());
  struct Case {
    const char* name;
    MP_HYPHENATION_LANGUAGE language;
    const wchar_t* word;
    std::vector<size_t> breaks;
  };
  const Case kCases[] = {
      {"English exception", MP_HYPHENATION_ENGLISH, L"academy", {4, 5}},    // acad-e-my
      {"English patterns", MP_HYPHENATION_ENGLISH, L"hyphenation", {2, 6, 7}},
      {"German", MP_HYPHENATION_GERMAN, L"Silbentrennung", {3, 6, 10}},
      {"German umlaut", MP_HYPHENATION_GERMAN, L"B\u00E4ckerei", {2, 5}},
      {"German traditional", MP_HYPHENATION_GERMAN_TRADITIONAL, L"Silbentrennung", {3, 6, 10}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CTextHyphenator h;
    ASSERT_TRUE(h.Load(c.language));
    EXPECT_EQ(c.breaks, Breaks(h, c.word));
  }
}

// Answers are remembered across hyphenators of a thread, but only for the patterns (and the
// language) that gave them: the same word under another language, another folder's patterns
// or after a switch back and forth is computed from its own.
TEST(CTextHyphenator, RememberedAnswersStayWithTheirPatterns) {
  {
    Started started;
    ASSERT_TRUE(started.ok());
    CTextHyphenator en, de, both;
    ASSERT_TRUE(en.Load(MP_HYPHENATION_ENGLISH));
    ASSERT_TRUE(de.Load(MP_HYPHENATION_GERMAN));
    const std::wstring word = L"B\u00E4ckerei";
    const std::vector<size_t> english = Breaks(en, word);
    EXPECT_EQ((std::vector<size_t>{2, 5}), Breaks(de, word));
    EXPECT_NE(english, Breaks(de, word));
    ASSERT_TRUE(both.Load(MP_HYPHENATION_GERMAN));
    EXPECT_EQ((std::vector<size_t>{2, 5}), Breaks(both, word));
    ASSERT_TRUE(both.Load(MP_HYPHENATION_ENGLISH));
    EXPECT_EQ(english, Breaks(both, word));
    EXPECT_EQ((std::vector<size_t>{4, 5}), Breaks(both, L"academy"));  // the exception list
  }
  struct Folder {
    const char* patterns;
    std::vector<size_t> breaks;
  };
  const Folder kFolders[] = {{"q1q\n", {2}}, {"x1x\n", {}}, {"q1q\n", {2}}};
  for (const Folder& f : kFolders) {
    SCOPED_TRACE(f.patterns);
    Resources res;
    res.Put("en.pattern", f.patterns);
    Started started(res.dir.path());
    ASSERT_TRUE(started.ok());
    CTextHyphenator h;
    ASSERT_TRUE(h.Load(MP_HYPHENATION_ENGLISH));
    EXPECT_EQ(f.breaks, Breaks(h, L"qqqq"));
  }
}

// libhyphen over the same hyph_en_US.dic with the same minimums (two letters each side): for
// plain lower-case words the breaks must agree exactly once the one known difference is
// taken out: the dictionary's header asks for three letters after a break (RIGHTHYPHENMIN 3),
// which libhyphen applies and our pattern file (patterns only) does not carry, so libhyphen
// reads a copy without that header line.
TEST(CTextHyphenator, AgreesWithLibhyphenOverTheSamePatterns) {
  std::string dic = qx::test::ReadFile("/usr/share/hyphen/hyph_en_US.dic");
  ASSERT_FALSE(dic.empty()) << "hyphen-en-us missing";
  qx::test::TempDir tmp;
  std::string patternsOnly;
  size_t at = 0;
  while (at < dic.size()) {
    size_t end = dic.find('\n', at);
    if (end == std::string::npos) end = dic.size();
    std::string line = dic.substr(at, end - at);
    if (line.rfind("LEFTHYPHENMIN", 0) != 0 && line.rfind("RIGHTHYPHENMIN", 0) != 0)
      patternsOnly += line + "\n";
    at = end + 1;
  }
  ASSERT_TRUE(qx::test::WriteFile(tmp / "en.dic", patternsOnly));
  HyphenDict* dict = hnj_hyphen_load((tmp / "en.dic").c_str());
  ASSERT_NE(nullptr, dict);
  Resources res;
  res.Put("en.pattern",
          qx::test::ReadFile(layout_test::ResourceDir() + "/Resource/Hyphen/en.pattern"));
  Started started(res.dir.path());  // patterns only: no exception list
  ASSERT_TRUE(started.ok());
  CTextHyphenator h;
  ASSERT_TRUE(h.Load(MP_HYPHENATION_ENGLISH));

  std::set<std::string> words;
  std::string exceptions =
      qx::test::ReadFile(layout_test::ResourceDir() + "/Resource/Hyphen/en.pattern.exception");
  std::string w;
  for (char c : exceptions) {
    if (c >= 'a' && c <= 'z') {
      w += c;
    } else if (c == '\n') {
      if (!w.empty()) words.insert(w);
      w.clear();
    }
  }
  std::mt19937 rng(20261214);
  const char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    int len = 2 + static_cast<int>(rng() % 12);
    for (int k = 0; k < len; ++k) s += kLetters[std::min<unsigned>(rng() % 26, rng() % 26)];
    words.insert(s);
  }
  size_t compared = 0;
  for (const std::string& word : words) {
    std::vector<char> hyphens(word.size() + 5);
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    ASSERT_EQ(0, hnj_hyphen_hyphenate2(dict, word.c_str(), static_cast<int>(word.size()),
                                       hyphens.data(), nullptr, &rep, &pos, &cut));
    std::vector<size_t> theirs;
    for (size_t k = 2; k + 2 <= word.size(); ++k)
      if (hyphens[k - 1] & 1) theirs.push_back(k);
    free(rep);
    free(pos);
    free(cut);
    EXPECT_EQ(theirs, Breaks(h, std::wstring(word.begin(), word.end()))) << word;
    ++compared;
  }
  EXPECT_GT(compared, 3000u);
  hnj_hyphen_free(dict);
}

// The shipped files are kept in the order the hyphenator walks them (letters by code point,
// a pattern before the longer ones it begins; exceptions by their letters), so a load checks
// the order instead of sorting. make_layout_resources.py writes them so.
TEST(CTextHyphenator, ShippedFilesAreInTheOrderTheyLoadIn) {
  struct File {
    const char* name;
    bool exceptions;
  };
  const File kFiles[] = {{"en.pattern", false},
                         {"de.pattern", false},
                         {"de-traditional.pattern", false},
                         {"en.pattern.exception", true}};
  for (const File& f : kFiles) {
    SCOPED_TRACE(f.name);
    const std::string bytes =
        qx::test::ReadFile(layout_test::ResourceDir() + "/Resource/Hyphen/" + f.name);
    ASSERT_GT(bytes.size(), 3u);
    const std::wstring text = MPDecodeUTF8Lenient(bytes.data() + 3, bytes.size() - 3);
    std::vector<std::vector<uint32_t>> keys;
    MPForEachResourceLine(text, [&](const wchar_t* line, size_t length) {
      std::vector<uint32_t> key;
      for (size_t i = 0; i < length; ++i) {
        const wchar_t c = line[i];
        if (f.exceptions ? c != L'-' : !(c >= L'0' && c <= L'9')) key.push_back(static_cast<uint32_t>(c));
      }
      keys.push_back(std::move(key));
    });
    ASSERT_GT(keys.size(), 1000u);
    for (size_t i = 1; i < keys.size(); ++i)
      ASSERT_FALSE(CTextPatternComparator::Compare(keys[i].data(), keys[i].size(),
                                                   keys[i - 1].data(), keys[i - 1].size()) < 0)
          << "line " << i + 1;
  }
}

// The shipped files' tries are made at build time; each must be the trie a load builds from
// the same bytes, and a folder holding the shipped file byte for byte gives its answers, while
// a file changed in any way (here one comment line more) is built from its text.
TEST(CTextHyphenator, ShippedTablesAreTheTriesALoadBuilds) {
  EXPECT_TRUE(CTextHyphenator::ShippedTablesMatchTheirFiles());
  const std::string shipped =
      qx::test::ReadFile(layout_test::ResourceDir() + "/Resource/Hyphen/en.pattern");
  ASSERT_GT(shipped.size(), 3u);
  Resources same, changed;
  same.Put("en.pattern", shipped);
  changed.Put("en.pattern", shipped + "; one more line\n");
  const std::wstring words[] = {L"hyphenation", L"computer", L"unbelievable", L"presentation",
                                L"Netherlands", L"supercalifragilistic", L"ab"};
  std::vector<std::vector<size_t>> answers[2];
  size_t counts[2] = {0, 0};
  const Resources* folders[2] = {&same, &changed};
  for (int f = 0; f < 2; ++f) {
    Started started(folders[f]->dir.path());
    ASSERT_TRUE(started.ok());
    CTextHyphenator h;
    ASSERT_TRUE(h.Load(MP_HYPHENATION_ENGLISH));
    counts[f] = h.PatternCount();
    for (const std::wstring& w : words) answers[f].push_back(Breaks(h, w));
  }
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_EQ((std::vector<size_t>{2, 6}), answers[0][0]);  // the patterns alone: hy-phen-ation
}

// A file in another order is sorted at load: the same answers as its ordered copy, and of
// patterns with the same letters the first in the file applies either way.
TEST(CTextHyphenator, AFileOutOfOrderLoadsAsItsOrderedCopy) {
  struct Case {
    const char* name;
    const char* patterns;
    const char* exceptions;
    std::vector<size_t> qqqq, academy;
  };
  const Case kCases[] = {
      {"in order, the odd one first", "q1q\nq2q\nx1x\n", "ac-ad-e-my\nzz-zz\n", {2}, {2, 4, 5}},
      {"in order, the even one first", "q2q\nq1q\nx1x\n", "ac-ad-e-my\nzz-zz\n", {}, {2, 4, 5}},
      {"out of order, the odd one first", "x1x\nq1q\nq2q\n", "zz-zz\nac-ad-e-my\n", {2}, {2, 4, 5}},
      {"out of order, the even one first", "x1x\nq2q\nq1q\n", "zz-zz\nac-ad-e-my\n", {}, {2, 4, 5}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Resources res;
    res.Put("en.pattern", c.patterns);
    res.Put("en.pattern.exception", c.exceptions);
    Started started(res.dir.path());
    ASSERT_TRUE(started.ok());
    CTextHyphenator h;
    ASSERT_TRUE(h.Load(MP_HYPHENATION_ENGLISH));
    EXPECT_EQ(3u, h.PatternCount());
    EXPECT_EQ(2u, h.ExceptionCount());
    EXPECT_EQ(c.qqqq, Breaks(h, L"qqqq"));
    EXPECT_EQ(c.academy, Breaks(h, L"academy"));
  }

  // The shipped English patterns shuffled: every word breaks where the shipped file breaks it.
  const std::string shipped =
      qx::test::ReadFile(layout_test::ResourceDir() + "/Resource/Hyphen/en.pattern");
  ASSERT_GT(shipped.size(), 3u);
  std::vector<std::string> lines;
  for (size_t at = 3; at < shipped.size();) {
    size_t end = shipped.find('\n', at);
    if (end == std::string::npos) end = shipped.size();
    if (end > at) lines.push_back(shipped.substr(at, end - at));
    at = end + 1;
  }
  std::mt19937 rng(187);
  std::shuffle(lines.begin(), lines.end(), rng);
  std::string shuffled;
  for (const std::string& line : lines) shuffled += line + "\n";
  Resources ordered, unordered;
  ordered.Put("en.pattern", shipped);
  unordered.Put("en.pattern", shuffled);
  std::vector<std::wstring> words;
  const char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";
  for (int i = 0; i < 2000; ++i) {
    std::wstring w;
    const int len = 4 + static_cast<int>(rng() % 10);
    for (int k = 0; k < len; ++k) w += static_cast<wchar_t>(kLetters[std::min<unsigned>(rng() % 26, rng() % 26)]);
    words.push_back(w);
  }
  std::vector<std::vector<size_t>> expected;
  size_t count = 0;
  {
    Started started(ordered.dir.path());
    ASSERT_TRUE(started.ok());
    CTextHyphenator h;
    ASSERT_TRUE(h.Load(MP_HYPHENATION_ENGLISH));
    count = h.PatternCount();
    for (const std::wstring& w : words) expected.push_back(Breaks(h, w));
  }
  Started started(unordered.dir.path());
  ASSERT_TRUE(started.ok());
  CTextHyphenator h;
  ASSERT_TRUE(h.Load(MP_HYPHENATION_ENGLISH));
  EXPECT_EQ(count, h.PatternCount());
  EXPECT_EQ(lines.size(), count);
  for (size_t i = 0; i < words.size(); ++i)
    ASSERT_EQ(expected[i], Breaks(h, words[i])) << std::string(words[i].begin(), words[i].end());
}

TEST(MP_Parse4DigitHexValue, ReadsFourDigits) {
  EXPECT_EQ(0x4E00u, MP_Parse4DigitHexValue(L"4E00..9FFF"));
  EXPECT_EQ(0xABCDu, MP_Parse4DigitHexValue(L"abcd"));
  EXPECT_EQ(0x1020u, MP_Parse4DigitHexValue(L"1x2z"));
  EXPECT_EQ(0x1200u, MP_Parse4DigitHexValue(L"12"));
  EXPECT_EQ(0u, MP_Parse4DigitHexValue(nullptr));
}

}  // namespace

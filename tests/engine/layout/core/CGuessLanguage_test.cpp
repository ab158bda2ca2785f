// Language guessing: block shares, trigram models and distances, the shipped English and
// German models, and missing data.
#include "engine/layout/core/CGuessLanguage.h"

#include "engine/layout/core/MPInitialize.h"
#include "engine/layout/core/MPResourceFile.h"
#include "tests/engine/layout/core/layout_testutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>

using layout_test::Started;
using layout_test::W;

namespace {

const char kEnglish[] =
    "The quick brown fox jumps over the lazy dog while the children watch from the window "
    "and their mother prepares dinner in the kitchen.";
const char kGerman[] =
    "Der schnelle braune Fuchs springt \xC3\xBC" "ber den faulen Hund, w\xC3\xA4hrend die "
    "Kinder aus dem Fenster schauen und ihre Mutter in der K\xC3\xBC" "che das Abendessen "
    "zubereitet.";

TEST(CGuessLanguage, GuessesWithTheShippedData) {
  Started started;
  ASSERT_TRUE(started.ok());
  CGuessLanguage guess;
  struct Case {
    const char* name;
    std::string text;
    const char* expect;
  };
  const Case kCases[] = {
      {"English paragraph", kEnglish, "en"},
      {"German paragraph", kGerman, "de"},
      {"English in capitals", "THE WEATHER IS NICE TODAY AND THE SUN IS SHINING", "en"},
      {"19 characters of English", "the cat and the dog", "zh"},
      {"20 characters of English", "the cat and the dogs", "en"},
      {"40 % ideographs", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87"
                          "\xE4\xB8\xAD\xE6\x96\x87" "and the word", "zh"},
      {"35 % ideographs", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87"
                          "\xE4\xB8\xAD" "and the words", "en"},
      {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 "
                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 "
                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "zh"},
      {"Greek", "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5\xCE\xB6\xCE\xB7\xCE\xB8\xCE\xB9\xCE\xBA"
                "\xCE\xBB\xCE\xBC\xCE\xBD\xCE\xBE\xCE\xBF\xCF\x80\xCF\x81\xCF\x83\xCF\x84\xCF\x85", "zh"},
      {"Bopomofo", "\xE3\x84\x85\xE3\x84\x86\xE3\x84\x87\xE3\x84\x88\xE3\x84\x89\xE3\x84\x8A"
                   "\xE3\x84\x8B\xE3\x84\x8C\xE3\x84\x8D\xE3\x84\x8E abcdefghij", "zh"},
      {"empty", "", "zh"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.expect, guess.GetLanguage(W(c.text)));
  }
}

TEST(CGuessLanguage, ModelsAndDistances) {
  CGuessLanguage::Model model;
  CGuessLanguage::CreateOrderedModel(L"abcabcabx", model);
  ASSERT_FALSE(model.empty());
  EXPECT_EQ(L"abc", model[0].first);
  EXPECT_EQ(2, model[0].second);
  size_t total = 0;
  for (const auto& e : model) total += e.second;
  EXPECT_EQ(7u, total);  // every position with two characters after it

  // Past the first 20 trigrams only repeated ones are kept.
  std::wstring many;
  for (wchar_t c = L'a'; c <= L'z'; ++c) many += c;
  many += L"xyz";
  CGuessLanguage::CreateOrderedModel(many, model);
  EXPECT_EQ(21u, model.size());  // 20 singles, then "xyz" seen twice
  EXPECT_EQ(L"xyz", model[0].first);

  CGuessLanguage::Model language = {{L" th", 1}, {L"he ", 4}, {L"the", 2}};
  CGuessLanguage::Model sample = {{L"the", 3}, {L"  x", 1}, {L"zzz", 1}, {L" th", 1}};
  // |3 - 2| + (skipped: two spaces) + 300 (unknown) + |1 - 1|
  EXPECT_EQ(301, CGuessLanguage::Distance(sample, language));
  EXPECT_EQ(0, CGuessLanguage::Distance({}, language));
  EXPECT_EQ(1234, MP_Str2Int(L"1234"));
  EXPECT_EQ(0, MP_Str2Int(L""));
}

// The model as a plain map of trigrams makes it: every distinct trigram in order, the first
// 20 whatever their counts and later ones seen twice, then by count, ties in trigram order.
CGuessLanguage::Model ReferenceModel(const std::wstring& text) {
  std::map<std::array<int32_t, 3>, int> counts;
  for (size_t i = 0; i + 2 < text.size(); ++i)
    ++counts[{static_cast<int32_t>(text[i]), static_cast<int32_t>(text[i + 1]),
              static_cast<int32_t>(text[i + 2])}];
  CGuessLanguage::Model model;
  for (const auto& [t, n] : counts) {
    if (model.size() >= 20 && n < 2) continue;
    model.emplace_back(CGuessLanguage::Trigram{static_cast<wchar_t>(t[0]),
                                               static_cast<wchar_t>(t[1]),
                                               static_cast<wchar_t>(t[2])},
                       n);
  }
  std::stable_sort(model.begin(), model.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return model;
}

// A shipped model as the library reads it, sorted for Distance.
CGuessLanguage::Model ShippedModel(const char* file) {
  std::vector<std::wstring> lines;
  EXPECT_TRUE(MPReadResourceLines(
      W(layout_test::ResourceDir() + "/Resource/GuessLanguage/" + file), &lines));
  CGuessLanguage::Model model;
  for (const std::wstring& line : lines) {
    if (line[0] == L';' || line[0] == L'#' || line.size() <= 4) continue;
    model.emplace_back(line.substr(0, 3), MP_Str2Int(line.c_str() + 4));
  }
  std::stable_sort(model.begin(), model.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return model;
}

TEST(CGuessLanguage, GuessesAreTheNearestModelOfRandomParagraphs) {
  Started started;
  ASSERT_TRUE(started.ok());
  CGuessLanguage guess;
  const CGuessLanguage::Model english = ShippedModel("en.txt");
  const CGuessLanguage::Model german = ShippedModel("de.txt");
  // Lower-case words of both languages, so that both models come near; double spaces and
  // repeated words make ties of counts and skipped trigrams; now and then a character outside
  // the Basic Multilingual Plane or outside Unicode.
  const wchar_t* const kWords[] = {L"the",  L"and",   L"of",     L"to",    L"in",  L"was",
                                   L"her",  L"which", L"letter", L"house", L"der", L"die",
                                   L"und",  L"nicht", L"sich",   L"mit",   L"ein", L"zu",
                                   L"auch", L"ist",   L"so",     L" ",     L"  x", L"eine"};
  std::mt19937 rng(20261217);
  int germans = 0, englishes = 0;
  for (int round = 0; round < qx::test::PropertyRounds(400, 100); ++round) {
    std::wstring text;
    const int words = std::uniform_int_distribution<int>(4, 150)(rng);
    for (int i = 0; i < words; ++i) {
      text += kWords[std::uniform_int_distribution<size_t>(0, std::size(kWords) - 1)(rng)];
      text += L' ';
    }
    if (round % 5 == 0) {
      const wchar_t kOdd[] = {static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0x10FFFF),
                              static_cast<wchar_t>(0x200000), static_cast<wchar_t>(-5)};
      text.insert(text.size() / 2, 1, kOdd[(round / 5) % 4]);
    }
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    ASSERT_EQ(ReferenceModel(text), [&] {
      CGuessLanguage::Model m;
      CGuessLanguage::CreateOrderedModel(text, m);
      return m;
    }());
    if (text.size() < 20) continue;
    const CGuessLanguage::Model sample = ReferenceModel(text);
    const int en = CGuessLanguage::Distance(sample, english);
    const int de = CGuessLanguage::Distance(sample, german);
    EXPECT_STREQ(de < en ? "de" : "en", guess.GetLanguage(text));
    ++(de < en ? germans : englishes);
  }
  // The texts reach both answers.
  EXPECT_GT(germans, 10);
  EXPECT_GT(englishes, 10);
}

// The guess of a span of a longer text is that of the span alone, and agrees with the block
// shares and the reference models: capitals, letters past ASCII (which make Latin text
// "Extended Latin" when they are many) and now and then ideographs.
TEST(CGuessLanguage, GuessesOfSpansAgreeWithTheReference) {
  Started started;
  ASSERT_TRUE(started.ok());
  CGuessLanguage guess;
  const CGuessLanguage::Model english = ShippedModel("en.txt");
  const CGuessLanguage::Model german = ShippedModel("de.txt");
  const wchar_t* const kWords[] = {
      L"The", L"and",   L"OF",         L"to",           L"in",          L"was",
      L"her", L"which", L"Letter",     L"house",        L"der",         L"Die",
      L"und", L"nicht", L"\u00fcber", L"M\u00dcTTER", L"stra\u00dfe", L"zu",
      L"auch", L"\u00c4rger", L"so", L"  ", L"\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587"};
  std::mt19937 rng(20261219);
  std::map<std::string, int> answers;
  for (int round = 0; round < qx::test::PropertyRounds(300, 80); ++round) {
    std::wstring text;
    // Now and then a few words only, mostly too short to guess.
    const int words = round % 6 == 0 ? std::uniform_int_distribution<int>(1, 3)(rng)
                                     : std::uniform_int_distribution<int>(3, 120)(rng);
    for (int i = 0; i < words; ++i) {
      text += kWords[std::uniform_int_distribution<size_t>(0, std::size(kWords) - 1)(rng)];
      text += L' ';
    }
    std::wstring lower(text);
    for (wchar_t& c : lower) {
      if (c >= L'A' && c <= L'Z') c += 32;
      else if (c == 0xC4 || c == 0xD6 || c == 0xDC) c += 0x20;
    }
    const char* expect = "zh";
    if (lower.size() >= 20) {
      const std::wstring runs = guess.FindRuns(lower);
      auto has = [&runs](const wchar_t* name) { return runs.find(name) != std::wstring::npos; };
      if (has(L"CJK Unified Ideographs")) {
        expect = "zh";
      } else if (has(L"Extended Latin")) {
        expect = "de";  // the only candidate
      } else if (has(L"Basic Latin")) {
        const CGuessLanguage::Model sample = ReferenceModel(lower);
        expect = CGuessLanguage::Distance(sample, german) <
                         CGuessLanguage::Distance(sample, english)
                     ? "de"
                     : "en";
      }
    }
    SCOPED_TRACE(std::string(lower.begin(), lower.end()));
    const std::wstring around = L"ZZZZ\u4e2d\u4e2d" + text + L"\u4e2d\u4e2dQQQQ";
    EXPECT_STREQ(expect, guess.GetLanguage(around.data() + 6, text.size()));
    EXPECT_STREQ(expect, guess.GetLanguage(text));
    ++answers[expect];
  }
  // The texts reach every answer.
  EXPECT_GT(answers["en"], 2);
  EXPECT_GT(answers["de"], 2);
  EXPECT_GT(answers["zh"], 2);
}

// A paragraph far longer than a book's, with a character outside the Basic Multilingual Plane
// (the widest keys), guesses as the reference says, and the guesses after it still do.
TEST(CGuessLanguage, GiantParagraphsGuessAsTheReferenceSays) {
  Started started;
  ASSERT_TRUE(started.ok());
  CGuessLanguage guess;
  const CGuessLanguage::Model english = ShippedModel("en.txt");
  const CGuessLanguage::Model german = ShippedModel("de.txt");
  std::mt19937 rng(20261220);
  const wchar_t* const kWords[] = {L"the", L"and", L"house", L"der", L"und", L"nicht", L"was"};
  for (const size_t length : {size_t{300000}, size_t{40}, size_t{70000}, size_t{25}}) {
    std::wstring text;
    while (text.size() < length) {
      text += kWords[std::uniform_int_distribution<size_t>(0, std::size(kWords) - 1)(rng)];
      text += L' ';
    }
    if (length > 1000) text.insert(text.size() / 3, 1, static_cast<wchar_t>(0x1F600));
    SCOPED_TRACE(length);
    const CGuessLanguage::Model sample = ReferenceModel(text);
    const char* expect =
        CGuessLanguage::Distance(sample, german) < CGuessLanguage::Distance(sample, english)
            ? "de"
            : "en";
    EXPECT_STREQ(expect, guess.GetLanguage(text));
  }
}

struct GuessResources {
  qx::test::TempDir dir;
  GuessResources() {
    mkdir((dir / "Resource").c_str(), 0700);
    mkdir((dir / "Resource/GuessLanguage").c_str(), 0700);
  }
  void Copy(const std::string& name) {
    ASSERT_TRUE(qx::test::WriteFile(
        dir / ("Resource/GuessLanguage/" + name),
        qx::test::ReadFile(layout_test::ResourceDir() + "/Resource/GuessLanguage/" + name)));
  }
  void Put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(qx::test::WriteFile(dir / ("Resource/GuessLanguage/" + name), bytes));
  }
};

TEST(CGuessLanguage, MissingOrPartialData) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    const char* english;
    const char* german;
  };
  const Case kCases[] = {
      {"nothing", {}, "zh", "zh"},
      {"no blocks file", {"en.txt", "de.txt"}, "zh", "zh"},
      {"no models", {"Blocks.txt"}, "zh", "zh"},
      {"English only: no comparison", {"Blocks.txt", "en.txt"}, "en", "en"},
      {"everything", {"Blocks.txt", "en.txt", "de.txt"}, "en", "de"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GuessResources res;
    for (const std::string& f : c.files) res.Copy(f);
    Started started(res.dir.path());
    ASSERT_TRUE(started.ok());  // missing data never fails the start
    CGuessLanguage guess;
    EXPECT_STREQ(c.english, guess.GetLanguage(W(kEnglish)));
    EXPECT_STREQ(c.german, guess.GetLanguage(W(kGerman)));
  }
}

TEST(CGuessLanguage, BlocksFileWithoutByteOrderMark) {
  GuessResources res;
  // No BOM: the first line (Basic Latin) must still count. Unlisted characters count for
  // the first block.
  res.Put("Blocks.txt", "0000..007F; Basic Latin\n4E00..9FFF; CJK Unified Ideographs\n");
  res.Copy("en.txt");
  res.Copy("de.txt");
  Started started(res.dir.path());
  ASSERT_TRUE(started.ok());
  CGuessLanguage guess;
  EXPECT_EQ(L"Basic Latin", guess.FindRuns(L"abcdefghij"));
  EXPECT_EQ(L"Basic Latin", guess.FindRuns(L"\u0430\u0431\u0432\u0433"));  // unlisted
  EXPECT_EQ(L"Basic LatinCJK Unified Ideographs", guess.FindRuns(L"\u4E00\u4E01\u4E02\u4E03abcdef"));
  EXPECT_EQ(L"Basic Latin", guess.FindRuns(L"\u4E00\u4E01\u4E02abcdefg"));
  EXPECT_STREQ("en", guess.GetLanguage(W(kEnglish)));
}

}  // namespace

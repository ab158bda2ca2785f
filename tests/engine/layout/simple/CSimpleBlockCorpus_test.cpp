// Real faces over long inputs: a generated mixed book paged block after block, and every
// line of Unicode's line-breaking test file as a paragraph. Whatever the text, the counts
// consumed add up to its length and no block is empty; and every ÷ and × mark of that file
// is the break opportunity the processor lays lines out by, but for the tailorings listed.
#include "engine/layout/simple/CSimpleBlockProcessor.h"

#include "engine/layout/core/MPLineBreak.h"
#include "tests/engine/layout/core/layout_testutil.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const wchar_t kLatin[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kWide[] = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const char kCorpus[] = "/usr/share/unicode/auxiliary/LineBreakTest.txt";

std::wstring MixedBook(size_t length, unsigned seed) {
  std::mt19937 rng(seed);
  const std::wstring punct = L"\uFF0C\u3002\u201C\u201D\u3001\uFF01";
  std::wstring out;
  while (out.size() < length) {
    int kind = static_cast<int>(rng() % 10);
    if (kind < 5) {
      for (int i = 0, n = 2 + static_cast<int>(rng() % 30); i < n; ++i)
        out += static_cast<wchar_t>(0x4E00 + rng() % 3000);
      out += punct[rng() % punct.size()];
    } else if (kind < 8) {
      for (int w = 0, n = 1 + static_cast<int>(rng() % 12); w < n; ++w) {
        for (int i = 0, m = 1 + static_cast<int>(rng() % 12); i < m; ++i)
          out += static_cast<wchar_t>(L'a' + rng() % 26);
        out += L' ';
      }
    } else if (kind == 8) {
      out += L'\n';
      if (rng() % 3 == 0) out += L"\n\n";
    } else {
      out += L"\u3000\u3000http://example.com/a/b\t";
    }
  }
  out.resize(length);
  return out;
}

// Pages `text` through `p`; false on a stuck or lost page.
void Paginate(ISimpleBlockProcessor* p, const std::wstring& text, size_t* pages) {
  auto* impl = static_cast<CSimpleBlockProcessor*>(p);
  size_t pos = 0;
  *pages = 0;
  while (pos < text.size()) {
    // The reader hands a window of the rest of the book: a page never needs more.
    std::wstring window = text.substr(pos, 16384);
    int r = p->ProcessText(window.c_str(), false);
    ASSERT_TRUE(r == MP_SIMPLE_DONE || r == MP_SIMPLE_FULL) << "at " << pos << " result " << r;
    long n = impl->Enumerator()->GetCharCount();
    ASSERT_GT(n, 0) << "empty page at " << pos;
    ASSERT_LE(static_cast<size_t>(n), window.size());
    if (r == MP_SIMPLE_DONE) {
      ASSERT_EQ(static_cast<size_t>(n), window.size());
    }
    long generated = 0;
    for (const __MP_CHARINFO& c : impl->Enumerator()->Chars()) generated += c.bGenerated;
    ASSERT_EQ(static_cast<long>(impl->Enumerator()->Chars().size()) - generated, n);
    pos += static_cast<size_t>(n);
    impl->Enumerator()->EndEnum();
    ++*pages;
  }
  EXPECT_EQ(pos, text.size());
}

TEST(SimpleCorpus, GeneratedBookPagesAddUp) {
  layout_test::Started lib;
  ASSERT_TRUE(lib.ok());
  struct Case {
    const char* name;
    MP_DIRECTION_TYPE direction;
    MP_ALIGN_TYPE align;
    int cjk;
    MP_HYPHENATION_LANGUAGE hyphen;
    size_t length;
  };
  const Case kCases[] = {
      {"horizontal justified, 1 MB", MP_DIRECTION_HORIZONTAL, MP_ALIGN_JUSTIFY, 15,
       MP_HYPHENATION_AUTO, 1 << 20},
      {"vertical", MP_DIRECTION_VERTICAL, MP_ALIGN_LEFT, 15, MP_HYPHENATION_NONE, 1 << 17},
      {"right aligned, no CJK rules", MP_DIRECTION_HORIZONTAL, MP_ALIGN_RIGHT, 0,
       MP_HYPHENATION_ENGLISH, 1 << 17},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::wstring text = MixedBook(c.length, 7);
    ISimpleBlockProcessor* p =
        CreateSimpleBlockProcessor(__MP_BOX{0, 0, 600, 800}, MP_MEASURE_PIXEL, 96, nullptr);
    ASSERT_NE(p->LoadFontFile(MP_CHARSET_WIDE, kWide, 18), 0);
    ASSERT_NE(p->LoadFontFile(MP_CHARSET_NARROW, kLatin, -1), 0);
    p->SetLayoutDirection(c.direction);
    p->SetAlignType(c.align);
    p->SetCJKLayoutEnvironment(c.cjk);
    p->SetHyphenationLanguage(c.hyphen);
    p->SetFirstLineIndent(2);
    p->SetLineGap(1.2);
    p->SetParaSpacing(0.5);
    p->SetTabStop(2);
    p->SetBlankLineStrategy(MP_BLANKLINE_MERGE);
    size_t pages = 0;
    Paginate(p, text, &pages);
    EXPECT_GT(pages, 1u);
    DestroySimpleBlockProcessor(p);
  }
}

TEST(SimpleCorpus, LineBreakTestLinesAsParagraphs) {
  layout_test::Started lib;
  ASSERT_TRUE(lib.ok());
  std::ifstream in(kCorpus);
  ASSERT_TRUE(in.good());
  std::wstring text;
  std::string line;
  size_t paragraphs = 0;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string w;
    std::wstring para;
    while (words >> w) {
      if (w.size() < 4 || !std::isxdigit(static_cast<unsigned char>(w[0]))) continue;
      unsigned long c = std::strtoul(w.c_str(), nullptr, 16);
      // A stray LF would only split the paragraph; NUL would end the text.
      if (c == 0 || c == 10) continue;
      para += static_cast<wchar_t>(c);
    }
    if (para.empty()) continue;
    text += para;
    text += L'\n';
    ++paragraphs;
  }
  ASSERT_GT(paragraphs, 1000u);
  const double widths[] = {40, 300};
  for (double width : widths) {
    SCOPED_TRACE(width);
    ISimpleBlockProcessor* p =
        CreateSimpleBlockProcessor(__MP_BOX{0, 0, width, 400}, MP_MEASURE_PIXEL, 96, nullptr);
    ASSERT_NE(p->LoadFontFile(MP_CHARSET_WIDE, kWide, 16), 0);
    ASSERT_NE(p->LoadFontFile(MP_CHARSET_NARROW, kLatin, -1), 0);
    p->SetCJKLayoutEnvironment(15);
    p->SetAlignType(MP_ALIGN_JUSTIFY);
    p->SetHyphenationLanguage(MP_HYPHENATION_AUTO);
    size_t pages = 0;
    Paginate(p, text, &pages);
    DestroySimpleBlockProcessor(p);
  }
}

// One line of the corpus: its characters, whether a break may follow each but the last, and
// the class the file names for each (as "AI_AL": the class, then what it resolves to).
struct Sample {
  std::string line;
  std::wstring text;
  std::vector<bool> breaks;
  std::vector<std::string> classes;
};

std::vector<Sample> ReadCorpus() {
  std::vector<Sample> out;
  std::ifstream in(kCorpus);
  std::string line;
  while (std::getline(in, line)) {
    size_t hash = line.find('#');
    if (hash == 0 || line.empty()) continue;
    Sample s;
    s.line = line;
    std::istringstream words(line.substr(0, hash));
    std::string w;
    std::vector<bool> marks;
    while (words >> w) {
      if (w == "\u00F7" || w == "\u00D7") marks.push_back(w == "\u00F7");
      else s.text += static_cast<wchar_t>(std::strtoul(w.c_str(), nullptr, 16));
    }
    // Marks at the start and end of text say nothing about the engine.
    if (s.text.empty() || marks.size() != s.text.size() + 1) continue;
    s.breaks.assign(marks.begin() + 1, marks.end() - 1);
    std::string comment = hash == std::string::npos ? "" : line.substr(hash);
    for (size_t p = comment.find(" ("); p != std::string::npos; p = comment.find(" (", p + 1)) {
      size_t q = comment.find(')', p);
      s.classes.push_back(comment.substr(p + 2, q - p - 2));
    }
    out.push_back(std::move(s));
  }
  return out;
}

bool Holds(const Sample& s, const char* cls) {
  for (const std::string& c : s.classes)
    if (c == cls) return true;
  return false;
}

// Where the engine parts from UAX #14 on purpose. A mismatch on a line of the corpus is
// excused only by a row whose language and case match; every row must excuse some line, so
// the table cannot outlive the rule it names.
struct Tailoring {
  const char* name;
  const char* language;
  bool (*applies)(const Sample&);
};
const Tailoring kTailorings[] = {
    {"a CJK language reads ambiguous (AI) characters as ideographs (ID), as East Asian text "
     "sets them",
     "zh", [](const Sample& s) { return Holds(s, "AI_AL"); }},
};

TEST(SimpleCorpus, LineBreakTestMarks) {
  const std::vector<Sample> corpus = ReadCorpus();
  ASSERT_GT(corpus.size(), 7000u) << kCorpus;
  for (const char* language : {"en", "zh"}) {
    SCOPED_TRACE(language);
    std::vector<size_t> excused(std::size(kTailorings), 0);
    size_t lines = 0, marks = 0, wrongMarks = 0, shown = 0;
    for (const Sample& s : corpus) {
      std::vector<char> got(s.text.size());
      MPSetLineBreaks(s.text.data(), s.text.size(), language, got.data());
      ASSERT_EQ(MP_LINEBREAK_MUST, got.back()) << s.line;
      size_t wrong = 0;
      for (size_t i = 0; i < s.breaks.size(); ++i) {
        bool allowed = got[i] == MP_LINEBREAK_MUST || got[i] == MP_LINEBREAK_ALLOW;
        wrong += allowed != s.breaks[i];
      }
      marks += s.breaks.size();
      wrongMarks += wrong;
      if (wrong == 0) {
        ++lines;
        continue;
      }
      bool ok = false;
      for (size_t t = 0; t < std::size(kTailorings) && !ok; ++t) {
        if (std::string(kTailorings[t].language) != language || !kTailorings[t].applies(s)) continue;
        ++excused[t];
        ok = true;
      }
      if (!ok && ++shown <= 20) ADD_FAILURE() << s.line;
    }
    EXPECT_EQ(0u, shown) << "lines whose marks differ without a tailoring";
    for (size_t t = 0; t < std::size(kTailorings); ++t) {
      if (std::string(kTailorings[t].language) == language) {
        EXPECT_GT(excused[t], 0u) << "no line needs: " << kTailorings[t].name;
      }
    }
    std::printf("[ corpus   ] %s: %zu of %zu lines, %zu of %zu marks as UAX #14\n", language, lines,
                corpus.size(), marks - wrongMarks, marks);
  }
}

}  // namespace

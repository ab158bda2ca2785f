// Every line of Unicode's line-breaking test file laid out with real faces at several
// widths: each character lands in exactly one line, in order, and nothing is lost.
#include "engine/layout/complex/CComplexBlockProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kCorpus[] = "/usr/share/unicode/auxiliary/LineBreakTest.txt";
const wchar_t kLatin[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Turns each data line, hex code points between break marks, into one string. If the file can't be
// opened, getline fails at once and the result is empty, which the test below takes as its reason
// to skip.
std::vector<std::wstring> ReadCorpus() {
  std::vector<std::wstring> out;
  std::ifstream in(kCorpus);
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and the whole line stays; a line that is only a comment
    // becomes empty and is dropped at the end of the loop.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string w;
    std::wstring text;
    bool usable = true;
    while (words >> w) {
      // A break mark is one non-ASCII character, two bytes in UTF-8, so the length test drops it,
      // while a code point has at least four hex digits. The cast keeps a negative char away from
      // isxdigit, where it would be undefined.
      if (w.size() < 4 || !std::isxdigit(static_cast<unsigned char>(w[0]))) continue;
      unsigned long c = std::strtoul(w.c_str(), nullptr, 16);
      // No NUL (it ends a text) and no lone surrogates (not characters).
      if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) usable = false;
      // One wchar_t per code point, so characters above U+FFFF need a 32-bit wchar_t.
      text.push_back(static_cast<wchar_t>(c));
    }
    if (usable && !text.empty()) out.push_back(text);
  }
  return out;
}

TEST(ComplexCorpus, EveryCharacterInExactlyOneLine) {
  std::vector<std::wstring> corpus = ReadCorpus();
  if (corpus.empty()) GTEST_SKIP() << kCorpus << " is not installed";
  // The box is 1e9 high so that the area does not fill up even at width 4, and any result but
  // MP_COMPLEX_DONE is a failure.
  CComplexBlockProcessor proc(__MP_BOX{0, 0, 100, 1e9});
  proc.InitFontEngine(MP_MEASURE_PIXEL, 72);
  CComplexBlockProcessor::InitLineBreak();
  proc.SetCJKLayoutEnvironment(MP_CJK_COMPRESS_PUNC | MP_CJK_HANGING_PUNC | MP_CJK_LATIN_GAP);
  size_t checked = 0;
  for (double width : {4.0, 40.0, 400.0}) {
    proc.SetBoundingBox(__MP_BOX{0, 0, width, 1e9});
    for (size_t n = 0; n < corpus.size(); ++n) {
      const std::wstring& text = corpus[n];
      __MP_COMPLEXINFO e;
      e.pszText = text.c_str();
      e.nTextLen = static_cast<int>(text.size());
      e.font.nFontType = 1;
      e.font.pszFontName = kLatin;
      e.font.dFontSize = 12;
      // Cycles through alignments 0 to 3 by line number, so a given text keeps its alignment at
      // all three widths.
      e.nAlign = static_cast<int>(n % 4);
      __MP_CBLOCK_INPUTINFO in{&e, 1};
      int r = proc.ProcessText(in, false, false);
      ASSERT_EQ(MP_COMPLEX_DONE, r) << "line " << n << " width " << width;
      CComplexBlockLayoutEnumerator* en = proc.Enumerator();
      std::wstring seen;
      long next = 0;
      for (const __MP_LINEINFO& l : en->Lines()) {
        // nTextStart counts source characters only, so it must equal the number seen so far; a gap
        // or an overlap between two lines fails here.
        ASSERT_EQ(next, l.nTextStart);
        for (int i = 0; i < l.nCharCount; ++i) {
          const __MP_COMPLEX_CHARINFO& c = en->Chars()[static_cast<size_t>(l.nFirstChar + i)];
          if (c.bGenerated) continue;
          seen.push_back(static_cast<wchar_t>(c.chCode));
          ++next;
        }
      }
      ASSERT_EQ(text, seen) << "line " << n << " width " << width;
      ASSERT_EQ(static_cast<long>(text.size()), en->GetCharCount());
      ++checked;
    }
  }
  // Three widths per text, so this needs more than 1000 usable lines and catches a parser that
  // silently drops most of the file.
  EXPECT_GT(checked, 3000u);
}

}  // namespace

namespace {

TEST(ComplexCorpus, CharactersTheBreakTablesPredateLayOut) {
  struct Case { const char* name; std::wstring text; };
  const Case kCases[] = {
      {"flag pair", L"a \U0001F1E8\U0001F1F3 b"},
      {"lone regional indicator", L"\U0001F1FF"},
      {"noncharacter", L"x\uFFFFy"},
      {"noncharacter in the arabic block", L"\uFDD0\uFDD1"},
      {"beyond the code space", std::wstring(1, static_cast<wchar_t>(0x110000)) + L"z"},
  };
  CComplexBlockProcessor proc(__MP_BOX{0, 0, 30, 1000});
  proc.InitFontEngine(MP_MEASURE_PIXEL, 72);
  CComplexBlockProcessor::InitLineBreak();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __MP_COMPLEXINFO e;
    e.pszText = c.text.c_str();
    e.font.nFontType = 1;
    e.font.pszFontName = kLatin;
    e.font.dFontSize = 12;
    __MP_CBLOCK_INPUTINFO in{&e, 1};
    ASSERT_EQ(MP_COMPLEX_DONE, proc.ProcessText(in, false, false));
    // No nTextLen is set, so the length has to come from the terminating NUL: 6 for the flag pair,
    // whose two indicators count separately.
    EXPECT_EQ(static_cast<long>(c.text.size()), proc.Enumerator()->GetCharCount());
  }
}

}  // namespace

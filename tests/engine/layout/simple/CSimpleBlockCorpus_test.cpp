// Real faces over long inputs: a generated mixed book paged block after block, and every
// line of Unicode's line-breaking test file as a paragraph. Whatever the text, the counts
// consumed add up to its length and no block is empty.
#include "engine/layout/simple/CSimpleBlockProcessor.h"

#include "engine/layout/core/MPInitialize.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const wchar_t kLatin[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kWide[] = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const char kCorpus[] = "/usr/share/unicode/auxiliary/LineBreakTest.txt";

class Library {
 public:
  Library() {
    std::string dir = qx::test::SourceDir() + "/engine/resources";
    ok_ = MP_Initialize(std::wstring(dir.begin(), dir.end()).c_str()) == 1;
  }
  ~Library() {
    if (ok_) MP_Destroy();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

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
    long inLines = 0;
    for (const __MP_LINEINFO& l : impl->Enumerator()->Lines()) inLines += l.nCharCount;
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
  Library lib;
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
  Library lib;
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

}  // namespace

// A loose justified line pulls the start of the next word in with a generated hyphen, which
// no enumerator counts as a source character.
#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "engine/layout/core/MPInitialize.h"
#include "tests/engine/layout/complex/complex_layout.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ties the library's set-up to a scope. MP_Destroy runs only after an MP_Initialize that returned
// 1.
struct Library {
  bool ok = false;
  Library() {
    std::string dir = qx::test::SourceDir() + "/engine/resources";
    // Widens the path byte by byte, which suits ASCII paths. The temporary string lives until the
    // call returns.
    ok = MP_Initialize(std::wstring(dir.begin(), dir.end()).c_str()) == 1;
  }
  ~Library() {
    if (ok) MP_Destroy();
  }
};

// Letters are 5 wide, so "ab cd " takes 30 of the 50 and leaves 20: "hy-" fits with 15, "hyphen-"
// would need 35. Without a hyphenator the eleven-letter word starts a line of its own, where ten
// letters fill the 50 and the last one wraps.
TEST(ComplexHyphen, LooseLineTakesPartOfTheNextWord) {
  struct Case {
    const char* name; const wchar_t* text; int language; std::vector<std::wstring> lines;
  };
  const Case kCases[] = {
      {"hyphenated at the last point that fits", L"ab cd hyphenation", MP_HYPHENATION_ENGLISH,
       {L"ab cd hy-", L"phenation"}},
      {"without a hyphenator the word moves whole", L"ab cd hyphenation", MP_HYPHENATION_NONE,
       {L"ab cd ", L"hyphenatio", L"n"}},
      {"words under five letters are never split", L"ab cd abcd efgh", MP_HYPHENATION_ENGLISH,
       {L"ab cd ", L"abcd efgh"}},
  };
  // Declared before the loop so that the library outlives each processor made in it.
  Library lib;
  ASSERT_TRUE(lib.ok);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The engine comes before the processor, which keeps a pointer to it, so it is destroyed after
    // the processor.
    FixedEngine engine;
    CComplexBlockProcessor proc(__MP_BOX{0, 0, 50, 1000});
    proc.SetCustomFontEngine(&engine);
    CComplexBlockProcessor::InitLineBreak();
    proc.SetHyphenationLanguage(c.language);
    __MP_COMPLEXINFO e;
    e.pszText = c.text;
    e.font.pszFontName = kFace;
    e.font.dFontSize = 10;
    e.nAlign = MP_ALIGN_JUSTIFY;
    __MP_CBLOCK_INPUTINFO in{&e, 1};
    ASSERT_EQ(MP_COMPLEX_DONE, proc.ProcessText(in, false, false));
    CComplexBlockLayoutEnumerator* en = proc.Enumerator();
    std::vector<std::wstring> lines;
    for (const __MP_LINEINFO& l : en->Lines()) {
      std::wstring s;
      // nCharCount covers generated records too, which is why the expected first line shows the
      // hyphen.
      for (int i = 0; i < l.nCharCount; ++i)
        s.push_back(static_cast<wchar_t>(en->Chars()[static_cast<size_t>(l.nFirstChar + i)].chCode));
      lines.push_back(s);
    }
    EXPECT_EQ(c.lines, lines);
    // Source characters only: the hyphen is neither counted nor in the next line's start.
    const long length = static_cast<long>(std::wstring(c.text).size());
    EXPECT_EQ(length, en->GetCharCount());
    if (!lines.empty() && lines[0].back() == L'-') {
      // The source characters of "ab cd hy" are 8; counting the hyphen would give 9.
      EXPECT_EQ(8, en->Lines()[1].nTextStart);
      const auto& hyphen = en->Chars()[static_cast<size_t>(en->Lines()[0].nCharCount - 1)];
      EXPECT_TRUE(hyphen.bGenerated);
      // Stepping over every record reaches the last source index, not one past it.
      en->BeginEnum();
      long steps = 0;
      while (en->MoveToNextChar()) ++steps;
      // BeginEnum stands before the first record, so the steps equal the records: 17 source
      // characters and the hyphen make 18.
      EXPECT_EQ(length + 1, steps);
      en->BeginEnum();
      ASSERT_TRUE(en->MoveToNextLine());
      ASSERT_TRUE(en->MoveToNextLine());
      __MP_COMPLEX_CHARINFO first;
      en->GetCurrentChar(first);
      EXPECT_EQ(static_cast<uint32_t>('p'), first.chCode);
    }
  }
}

}  // namespace

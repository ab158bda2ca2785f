// Package path resolution, white-space collapsing, language tags and the resource folder.
#include "engine/epub/EKHelpers.h"

#include "engine/epub/EKPieceModel.h"
#include "engine/epub/EKVocabulary.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <unistd.h>

// Each test stands alone with no shared state. The table-driven ones walk rows of input and
// expected output, and name the row in a SCOPED_TRACE so that a failure tells which one broke.
// Path and white-space rows check the returned number together with the text, because the two can
// differ independently. The resource path test frees the array it is given and depends on the
// process's current folder.
TEST(EKHelpers, GetPackagePath) {
  struct Case {
    const char* name;
    const wchar_t* href;
    const wchar_t* base;
    const wchar_t* expect;
    // 1 when the reference was treated as a path in the package, 0 when it was left alone for its
    // scheme or for being only a fragment. An absolute path gives 1 although its text stays the
    // same.
    long result;
  };
  // The base loses its file name first: OEBPS/Text/ch1.xhtml becomes OEBPS/Text/, then ".."
  // removes Text, so ../Images/a.png ends as OEBPS/Images/a.png. With three ".." there are only
  // two folders to remove; the surplus one is dropped and x.png remains.
  const Case kCases[] = {
      {"parent of a sibling folder", L"../Images/a.png", L"OEBPS/Text/ch1.xhtml",
       L"OEBPS/Images/a.png", 1},
      {"current then parent", L"./../b.png", L"OEBPS/Text/ch1.xhtml", L"OEBPS/b.png", 1},
      {"scheme unchanged", L"http://x.org/a.css", L"OEBPS/ch1.xhtml", L"http://x.org/a.css", 0},
      {"mailto unchanged", L"mailto:a@b", L"OEBPS/ch1.xhtml", L"mailto:a@b", 0},
      {"fragment only unchanged", L"#top", L"OEBPS/ch1.xhtml", L"#top", 0},
      {"absolute unchanged", L"/a.css", L"OEBPS/ch1.xhtml", L"/a.css", 1},
      {"same folder", L"ch2.xhtml#s", L"OEBPS/ch1.xhtml", L"OEBPS/ch2.xhtml#s", 1},
      {"base at the root", L"a.css", L"content.opf", L"a.css", 1},
      {"never above the root", L"../../../x.png", L"OEBPS/Text/ch1.xhtml", L"x.png", 1},
      {"separator first in base", L"a.css", L"/content.opf", L"a.css", 1},
      {"scheme at the first character is a path", L"://x", L"A/b.opf", L"A/://x", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CUnicodeString out;
    EXPECT_EQ(c.result, GetPackagePath(out, CUnicodeString(c.href), CUnicodeString(c.base)));
    EXPECT_STREQ(c.expect, out.GetBuffer());
  }
}

TEST(EKHelpers, TrimTextWhiteSpace) {
  struct Case {
    const char* name;
    const wchar_t* in;
    long mode;
    // With -1 a null pointer is passed, and flagOut is then -1 too, which skips the check of the
    // flag.
    int flagIn;  // -1: no flag
    const wchar_t* expect;
    int flagOut;
  };
  // The flag carries state from one run of text to the next: 1 after a visible character, 0 after
  // white space. So "  a \n\t b " entered with 0 loses its leading run and gives "a b ", four
  // characters, leaving 0 behind. The control character literal is split before b because "\x02b"
  // would be read as a single hex escape.
  const Case kCases[] = {
      {"flag off drops the leading run", L"  a \n\t b ", 0, 0, L"a b ", 0},
      {"flag on keeps it as one space", L"  a \n\t b ", 0, 1, L" a b ", 0},
      {"no flag", L"  a  b", 0, -1, L"a b", -1},
      {"pre-line keeps the line feed", L"a \nb", EK_WHITESPACE_PRELINE, 0, L"a \nb", 1},
      {"soft hyphen dropped", L"x\u00ADy", 0, 0, L"xy", 1},
      {"control characters are white", L"a\x01\x02" L"b", 0, 0, L"a b", 1},
      {"empty leaves the flag", L"", 0, 1, L"", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The function edits the buffer in place, so each row needs a writable copy of its literal.
    std::wstring text(c.in);
    bool flag = c.flagIn == 1;
    const long n = TrimTextWhiteSpace(&text[0], static_cast<long>(text.size()), c.mode,
                                      c.flagIn < 0 ? nullptr : &flag);
    // The string object keeps its old size, so the comparison goes through c_str() and relies on a
    // terminator written at the new end.
    EXPECT_STREQ(c.expect, text.c_str());
    EXPECT_EQ(static_cast<long>(std::wcslen(c.expect)), n);
    if (c.flagOut >= 0) {
      EXPECT_EQ(c.flagOut == 1, flag);
    }
  }
}

TEST(EKHelpers, LanguageFlag) {
  struct Case {
    const wchar_t* tag;
    unsigned long expect;
  };
  // A script subtag outweighs the region: zh-Hant-CN is traditional while zh-Hans-TW is not. Whole
  // subtags must match, so javanese does not count as ja.
  const Case kCases[] = {
      {L"ja", EK_PIECEFLAG_JAPANESE},       {L"JA-jp", EK_PIECEFLAG_JAPANESE},
      {L"jpn", EK_PIECEFLAG_JAPANESE},      {L"ko-KR", EK_PIECEFLAG_KOREAN},
      {L"zh-TW", EK_PIECEFLAG_TRADITIONAL}, {L"zh_hk", EK_PIECEFLAG_TRADITIONAL},
      {L"zh-Hant", EK_PIECEFLAG_TRADITIONAL}, {L"zh-Hant-CN", EK_PIECEFLAG_TRADITIONAL},
      {L"zh-Hans-TW", 0},                   {L"zh-CN", 0},
      {L"zh", 0},                           {L"en", 0},
      {L"", 0},                             {L"javanese", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.tag, c.tag + std::wcslen(c.tag)));
    EXPECT_EQ(c.expect, EKLanguageFlag(c.tag));
  }
}

TEST(EKHelpers, GenerateResPath) {
  // Starts as null because the second call receives whatever pointer the first one left. The
  // caller frees the final array with delete[].
  wchar_t* path = nullptr;
  ASSERT_TRUE(EKGenerateResPath(path, L"/res/dir", nullptr));
  EXPECT_STREQ(L"/res/dir", path);
  ASSERT_TRUE(EKGenerateResPath(path, L"", nullptr));
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  std::string expect(cwd);
  // In the root folder getcwd already ends with a separator, and a second one would spoil the
  // expected text.
  if (expect.back() != '/') expect += '/';
  EXPECT_EQ(std::wstring(expect.begin(), expect.end()), std::wstring(path));
  delete[] path;
}

TEST(EKVocabulary, Texts) {
  struct Case {
    const char* name;
    const wchar_t* entry;
    const wchar_t* text;
  };
  const Case kCases[] = {
      {"full-path", EK_CONTAINERSTR_FULLPATH, L"full-path"},
      {"cover id in capitals", EK_BOOKSTR_COVERIDLARGE, L"COVER"},
      {"cover id", EK_BOOKSTR_COVERID, L"cover"},
      {"builder_version", EK_METASTR_BUILDERVERSION, L"builder_version"},
      {"navMap keeps its case", EK_NCXSTR_NAVMAP, L"navMap"},
      {"second blockquote", EK_HTMLSTR_BLKQUOTE, L"blockquote"},
      {"first blockquote", EK_HTMLSTR_BLOCKQUOTE, L"blockquote"},
      {"summary is dir", EK_HTMLSTR_SUMMARY, L"dir"},
      {"svg x", EK_HTMLSTR_X, L"x"},
      {"svg polyline", EK_HTMLSTR_SVGPOLYLINE, L"svg:polyline"},
      {"gb-2312", EK_HTMLSTR_GB_2312, L"gb-2312"},
      {"gb2312", EK_HTMLSTR_GB2312, L"gb2312"},
      {"shift_jis", EK_HTMLSTR_SHIFT_JIS2, L"shift_jis"},
      {"second Dublin Core scheme", EK_NS_DCL, L"http://"},
      {"container location", EK_EPUBROOT_LOC, L"META-INF/container.xml"},
      {"line break", EK_MERCSTR_BRSTR, L"\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.text, c.entry);
  }
  EXPECT_EQ(48u, std::wcslen(EK_CSSSTR_WORDCAPSEPARATOR));
  // This is a "sorts before" test that ignores case, not an equality test: TABLE and table are
  // equal, so neither comes first and the answer is false.
  EXPECT_TRUE(EKCompareXMLString(L"P", L"q"));
  EXPECT_FALSE(EKCompareXMLString(L"TABLE", L"table"));
}

// tools/txtrender over one text in UTF-8, GB 18030 and UTF-16 with its mark: the encoding is
// detected as the reader kit detects it, so every copy pages into the same pages; bytes that do
// not decode in the detected encoding are refused with a message naming it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/testenv.h"

namespace {

// Chinese paragraphs with Latin words, long enough for a few small pages.
std::string Novel() {
  std::string text;
  for (int i = 0; i < 12; ++i) {
    text += "第" + std::to_string(i + 1) + "章 河水静静地流过古老的磨坊，孩子们在桥上数着云朵。";
    text += "The quiet river carried small boats past the old mill.\n";
  }
  return text;
}

int Render(const std::string& book, const std::string& out, std::string* json) {
  return qx::test::RunCommand(std::string(QX_TXTRENDER) + " '" + book + "' '" + out +
                                  "' --width 240 --height 160 --size 16 --json 2>&1",
                              json);
}

TEST(TxtRender, EveryEncodingPagesTheSameText) {
  qx::test::TempDir dir;
  const std::string utf8 = dir / "novel-utf8.txt";
  ASSERT_TRUE(qx::test::WriteFile(utf8, Novel()));
  struct Case {
    const char* name;
    const char* file;
    const char* convert;  // iconv's command for the copy, from the UTF-8 text
  };
  const Case kCases[] = {
      {"GB 18030", "novel-gb18030.txt", "iconv -f UTF-8 -t GB18030"},
      {"UTF-16LE with its mark", "novel-utf16le.txt",
       "{ printf '\\377\\376'; iconv -f UTF-8 -t UTF-16LE; }"},
      {"UTF-16BE with its mark", "novel-utf16be.txt",
       "{ printf '\\376\\377'; iconv -f UTF-8 -t UTF-16BE; }"},
      {"UTF-8 with its mark", "novel-utf8bom.txt", "{ printf '\\357\\273\\277'; cat; }"},
  };
  std::string expect;
  ASSERT_EQ(0, Render(utf8, dir.path(), &expect));
  ASSERT_NE(std::string::npos, expect.find("\"page\": 2")) << "more than one page";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string book = dir / c.file;
    ASSERT_EQ(0, qx::test::RunCommand(std::string(c.convert) + " < '" + utf8 + "' > '" + book +
                                          "'",
                                      nullptr));
    std::string json;
    EXPECT_EQ(0, Render(book, dir.path(), &json));
    EXPECT_EQ(expect, json);
  }
}

TEST(TxtRender, UndecodableBytesAreRefusedByName) {
  qx::test::TempDir dir;
  // No mark and no UTF-8: read as GB 18030, where 0x80 and 0xFF are no character.
  const std::string book = dir / "broken.txt";
  ASSERT_TRUE(qx::test::WriteFile(book, "some words \x80\xff\x80 and more\n"));
  std::string out;
  EXPECT_EQ(1, Render(book, dir.path(), &out));
  EXPECT_NE(std::string::npos, out.find("not valid GB 18030 text")) << out;
  EXPECT_EQ(std::string::npos, out.find("\"pages\"")) << "nothing paged";
}

}  // namespace

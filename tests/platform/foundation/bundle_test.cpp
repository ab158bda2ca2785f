/*
 * Tests the reading of .strings tables and the lookup of texts and files in a bundle folder. The
 * parser is fed texts directly and must return the entries it could read and the number of errors.
 * The bundle tests then work on a temporary folder that the fixture fills with tables, pictures, a
 * sub-folder and symbolic links, next to a second folder that must stay out of reach. A text that
 * is not found comes back as its fallback or key, and a path that is not found or not allowed
 * comes back empty.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

namespace qx {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Writes the byte-order mark FF FE, then each unit with its low byte first: U+4E2D becomes 2D 4E.
// Characters above U+FFFF are already two units in a u16string, so U+1F600 goes out as a surrogate
// pair.
std::string Utf16Le(const std::u16string& s) {
  std::string out = "\xff\xfe";
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xff);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// A broken entry costs one error and is left out, but the parser must find its way back: in most
// of the broken texts "b" on the next line still has to be read. A comment that never closes or a
// text that is cut short has nothing to go on to, so only the entries before it remain.
TEST(StringsTableTest, ParsesEntriesEscapesAndCommentsAndSkipsBrokenLines) {
  struct Case { const char* name; std::string text; Pairs expect; int errors; };
  const Case kCases[] = {
      {"plain", R"("exam" = "考试";)", {{"exam", "考试"}}, 0},
      {"spacing and CRLF", "\r\n  \"a\"\t=\t\"b\" ;\r\n\"c\"=\"d\";", {{"a", "b"}, {"c", "d"}}, 0},
      {"escapes", R"("q\"k" = "say \"hi\"\\n\n\tend\r";)", {{"q\"k", "say \"hi\"\\n\n\tend\r"}}, 0},
      {"unicode escapes", R"("zh" = "\U4E2D\u6587 \uD83D\uDE00";)", {{"zh", "中文 😀"}}, 0},
      {"literal newline in value", "\"m\" = \"one\ntwo\";", {{"m", "one\ntwo"}}, 0},
      {"line comment", "// \"x\" = \"y\";\n\"a\" = \"b\"; // trailing", {{"a", "b"}}, 0},
      {"block comments anywhere",
       "/* head\n \"x\" = \"y\"; */ \"a\" /*k*/ = /*v*/ \"b\" /**/;", {{"a", "b"}}, 0},
      {"comment markers inside quotes", R"("url" = "http://h/*x*/";)", {{"url", "http://h/*x*/"}}, 0},
      {"key alone is its own value", R"("全部";)", {{"全部", "全部"}}, 0},
      {"unquoted words", "exam = Exam_1;", {{"exam", "Exam_1"}}, 0},
      {"repeated key keeps the last", R"("a" = "1"; "a" = "2";)", {{"a", "2"}}, 0},
      {"empty value", R"("a" = "";)", {{"a", ""}}, 0},
      {"missing semicolon",
       "\"a\" = \"1\"\n\"b\" = \"2\";", {{"b", "2"}}, 1},
      {"missing equals", "\"a\" \"1\";\n\"b\" = \"2\";", {{"b", "2"}}, 1},
      {"unterminated quote", "\"a\" = \"1;\n\"b\" = \"2\";", {{"b", "2"}}, 1},
      {"bad unicode escape", "\"a\" = \"\\u12G4\";\n\"b\" = \"2\";", {{"b", "2"}}, 1},
      {"stray text", "garbage ! here\n\"b\" = \"2\";", {{"b", "2"}}, 1},
      {"unclosed comment at the end", "\"a\" = \"1\";\n/* never closed \"b\" = \"2\";",
       {{"a", "1"}}, 1},
      {"cut short", "\"a\" = \"1\";\n\"b\" = ", {{"a", "1"}}, 1},
      {"UTF-8 mark", "\xef\xbb\xbf\"a\" = \"中\";", {{"a", "中"}}, 0},
      {"UTF-16 with mark", Utf16Le(u"\"a\" = \"中文\";\n\"b\" = \"\U0001F600\";"),
       {{"a", "中文"}, {"b", "😀"}}, 0},
      {"empty", "", {}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StringsTable table;
    EXPECT_EQ(ParseStringsTable(c.text, &table), c.errors);
    // The pairs are compared in the order the table iterates, so the expected entries have to be
    // listed in that order.
    EXPECT_EQ(Pairs(table.begin(), table.end()), c.expect);
  }
}

TEST(StringsTableTest, TheApplicationsTableParsesCleanly) {
  std::string bytes = test::ReadFile(test::SourceDir() + "/iphone/Resources/Localizable.strings");
  // An empty text also parses with 0 errors, so without this check a file that could not be read
  // would get as far as the parser.
  ASSERT_FALSE(bytes.empty());
  StringsTable table;
  EXPECT_EQ(ParseStringsTable(bytes, &table), 0);
  EXPECT_FALSE(table.empty());
}

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second line lacks the quote that closes its key. It gives no entry, and "lastpush" after
    // it shows that the rest of the file is still used.
    ASSERT_TRUE(test::WriteFile(dir_ / "Localizable.strings",
                                "\"exam\" = \"考试\";\n\"broken = \"x\";\n\"lastpush\" = \"最新\";\n"));
    ASSERT_TRUE(test::WriteFile(dir_ / "other.strings", "\"exam\" = \"Exam\";\n"));
    ASSERT_TRUE(test::WriteFile(dir_ / "icon.png", "png"));
    ASSERT_EQ(mkdir((dir_ / "theme").c_str(), 0700), 0);
    ASSERT_TRUE(test::WriteFile(dir_ / "theme/back.png", "png"));
    ASSERT_TRUE(test::WriteFile(outside_ / "secret.txt", "secret"));
    // The link itself lies in the folder but its target does not, so checking the name alone would
    // let it through. The next link has a relative target and stays inside.
    ASSERT_EQ(symlink((outside_ / "secret.txt").c_str(), (dir_ / "escape.txt").c_str()), 0);
    ASSERT_EQ(symlink("icon.png", (dir_ / "alias.png").c_str()), 0);
  }
  test::TempDir dir_, outside_;
};

// The order of answers is the table's entry, then the given fallback if it is not empty, then the
// key. A table that is missing, or whose name leads out of the folder, acts like one without the
// entry and raises no error.
TEST_F(BundleTest, LocalizedStringFallsBackToTheKey) {
  Bundle bundle(dir_.path());
  struct Case { const char* name; const char* key; const char* fallback; const char* table; const char* expect; };
  const Case kCases[] = {
      {"entry", "exam", "", "", "考试"},
      {"entry after a broken line", "lastpush", "", "", "最新"},
      {"no entry: the key", "notsupportoffline", "", "", "notsupportoffline"},
      {"no entry: the given fallback", "nokey", "默认", "", "默认"},
      {"Chinese key without entry", "我的签到", "", "", "我的签到"},
      {"named table", "exam", "", "other", "Exam"},
      {"missing table", "exam", "", "nosuchtable", "exam"},
      {"table name leaving the folder", "exam", "", "../Localizable", "exam"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bundle.LocalizedString(c.key, c.fallback, c.table), c.expect);
  }
}

TEST_F(BundleTest, TheMainBundleFollowsTheBundleFolderSetting) {
  // The bundle folder is a setting shared by the whole process, so it is saved here and put back
  // at the end. The checks in between use EXPECT, because a failing ASSERT would return before
  // that.
  std::string saved = BundleDir();
  SetBundleDir(dir_.path());
  // Cleared after each change of folder, so that nothing loaded from the earlier folder can
  // answer.
  Bundle::Main().ClearCache();
  EXPECT_EQ(Bundle::Main().ResourceDir(), dir_.path());
  EXPECT_EQ(LocalizedString("exam"), "考试");
  EXPECT_EQ(LocalizedString("unknownkey"), "unknownkey");
  struct Case { const char* name; const char* key; const char* expect; };
  const Case kCases[] = {
      {"entry", "exam", "考试"},
      {"no entry gives nothing", "unknownkey", ""},
      {"broken entry gives nothing", "broken", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Unlike LocalizedString, which gives "unknownkey" back as its own text, this variant answers
    // a missing or broken entry with an empty string.
    EXPECT_EQ(LocalizedStringOrEmpty(c.key), c.expect);
  }
  SetBundleDir(saved);
  Bundle::Main().ClearCache();
}

// An empty expected path means refused or not found. The rule goes by the parts of the name, not
// just by where the path ends: "theme/../icon" would lead back to icon.png and is refused all the
// same, as are "." and empty parts. The NUL case gives its length, since a plain literal would end
// at the NUL and turn into the valid "icon.png". For a link that stays inside, the answer is the
// link's own path and not its target.
TEST_F(BundleTest, ResourcePathsStayInsideTheFolder) {
  Bundle bundle(dir_.path());
  struct Case { const char* name; std::string resource; std::string type; std::string expect; };
  const Case kCases[] = {
      {"name and type", "icon", "png", dir_ / "icon.png"},
      {"whole name", "icon.png", "", dir_ / "icon.png"},
      {"sub-folder", "theme/back", "png", dir_ / "theme/back.png"},
      {"link inside", "alias", "png", dir_ / "alias.png"},
      {"missing", "nothing", "png", ""},
      {"parent", "../" + outside_.path().substr(outside_.path().rfind('/') + 1) + "/secret", "txt", ""},
      {"parent inside a path", "theme/../icon", "png", ""},
      {"absolute", outside_ / "secret", "txt", ""},
      {"dot part", "./icon", "png", ""},
      {"empty part", "theme//back", "png", ""},
      {"empty", "", "", ""},
      {"slash in type", "theme", "/back.png", ""},
      {"NUL", std::string("icon.png\0.txt", 12), "", ""},
      {"link leading outside", "escape", "txt", ""},
      {"folder itself", "theme", "", dir_ / "theme"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bundle.PathForResource(c.resource, c.type), c.expect);
  }
}

}  // namespace
}  // namespace qx

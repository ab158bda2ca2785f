/*
 * Exercises the settings store through real files. Most tests fill one UserDefaults, save it with
 * Synchronize or by letting it go out of scope, then open a second one on the same path, so that
 * the checks see the file and not the first object's memory. Others put damaged bytes under the
 * store or make the save itself fail, and check what is kept. The last test uses the shared
 * Standard store and removes its key afterwards.
 */
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/dataroot.h"
#include "platform/foundation/userdefaults.h"
#include "tests/support/testenv.h"

namespace qx {
namespace {

using Strings = std::vector<std::string>;

// Names come back sorted because readdir promises no order. Hidden files other than the two dot
// entries are listed too, so a leftover temporary shows up whatever its name. A folder that cannot
// be opened gives an empty list.
Strings ListDir(const std::string& dir) {
  Strings names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes 1 to 255, then a NUL, then "end": 259 bytes in all. The tail after the NUL shows whether a
// value is cut off there. The NUL is built with a count because appending the literal "\0" would
// add nothing.
const std::string kAllBytes = [] {
  std::string s;
  for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
  return s + std::string(1, '\0') + "end";
}();

TEST(UserDefaultsTest, AwkwardKeysAndValuesSurviveAReload) {
  struct Case { const char* name; std::string key; std::string value; };
  // The rows aim at the file format itself: tabs separate fields, newlines end records and
  // backslashes start escapes, so each must survive inside a key or a value. Two rows use the
  // header word and a record's kind letter as keys, which must still be read as plain keys.
  const Case kCases[] = {
      {"plain", "viewBundle", "theme_blue"},
      {"empty value", "OpenPush", ""},
      {"empty key", "", "value of the empty key"},
      {"newlines", "multi\nline key", "line 1\nline 2\r\nline 3\n"},
      {"tabs", "tab\tkey", "\tleading and trailing\t"},
      {"backslashes", "back\\slash", "\\n is not a newline \\\\ \\x41"},
      {"looks like a header", "quorbel-defaults", "1"},
      {"looks like a record", "s", "s\tfake\tvalue"},
      {"Chinese", "最新推送", "中文内容，含标点。"},
      {"NUL and every byte", std::string("nul\0key", 7), kAllBytes},
      {"spaces", " padded ", "  "},
  };
  test::TempDir dir;
  // The test does not create the Preferences folder, so the save has to.
  std::string path = dir / "Preferences/defaults.txt";
  {
    UserDefaults d(path);
    for (const Case& c : kCases) d.SetString(c.key, c.value);
    d.SetInt("int max", std::numeric_limits<int64_t>::max());
    d.SetInt("int min", std::numeric_limits<int64_t>::min());
    d.SetBool("guide_home", true);
    d.SetBool("guide_exam", false);
    d.SetDouble("keyBoardHieght", 216.5);
    // 5e-324 is the smallest positive double and one third has no exact decimal form. Both are
    // compared with plain equality below, so the text in the file must carry enough digits to give
    // back the same bits.
    d.SetDouble("tiny", 5e-324);
    d.SetDouble("third", 1.0 / 3.0);
    d.SetStringArray("empty array", {});
    // An array of one empty text must stay distinct from an array with no elements, though neither
    // has any characters to write.
    d.SetStringArray("array of one empty text", {""});
    d.SetStringArray("awkward array", {"a\tb", "c\nd", "", "\\", "中"});
    d.SetStringMap("defaultCate", {{"title", "全部\n分类"}, {"cateid", "7"}, {"", "\t"}});
    ASSERT_TRUE(d.Synchronize());
  }
  UserDefaults d(path);
  EXPECT_EQ(d.damagedLines(), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(d.Has(c.key));
    // The fallback "missing" keeps a lost key apart from one stored with an empty value.
    EXPECT_EQ(d.GetString(c.key, "missing"), c.value);
  }
  EXPECT_EQ(d.GetInt("int max"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(d.GetInt("int min"), std::numeric_limits<int64_t>::min());
  EXPECT_TRUE(d.GetBool("guide_home"));
  // The fallback is true here, so false can come just from the stored value.
  EXPECT_FALSE(d.GetBool("guide_exam", true));
  EXPECT_EQ(d.GetDouble("keyBoardHieght"), 216.5);
  EXPECT_EQ(d.GetDouble("tiny"), 5e-324);
  EXPECT_EQ(d.GetDouble("third"), 1.0 / 3.0);
  EXPECT_TRUE(d.Has("empty array"));
  EXPECT_TRUE(d.GetStringArray("empty array").empty());
  EXPECT_EQ(d.GetStringArray("array of one empty text"), Strings{""});
  EXPECT_EQ(d.GetStringArray("awkward array"), (Strings{"a\tb", "c\nd", "", "\\", "中"}));
  EXPECT_EQ(d.GetStringMap("defaultCate"),
            (std::map<std::string, std::string>{{"title", "全部\n分类"}, {"cateid", "7"}, {"", "\t"}}));
}

TEST(UserDefaultsTest, ScalarKindsConvertLikeThePhonesDefaults) {
  test::TempDir dir;
  UserDefaults d(dir / "d.txt");
  d.SetString("text 12", " 12 ");
  d.SetString("text 7 line", "\t7\r\n");
  d.SetString("text 3.7", "3.7");
  d.SetString("text YES", "YES");
  d.SetString("text no", "no");
  d.SetString("text word", "word");
  d.SetInt("int 5", 5);
  d.SetBool("bool", true);
  d.SetDouble("double 2.5", 2.5);
  d.SetDouble("double huge", 1e300);
  d.SetStringArray("array", {"1"});

  // Each row gives what one stored value yields through the four scalar getters. Blanks around a
  // number are skipped, so " 12 " reads as 12, and fractions are cut: 3.7 gives 3. YES is true but
  // no number, so the number getters return their fallback of -1. 1e300 does not fit in int64_t
  // and gives the int fallback too, yet it still counts as true. An array does not convert to a
  // scalar at all.
  struct Case { const char* key; std::string text; int64_t i; bool b; double d; };
  // Fallbacks: text "?", int -1, bool false (true for the word rows is checked below), double -1.
  const Case kCases[] = {
      {"text 12", " 12 ", 12, true, 12},
      {"text 7 line", "\t7\r\n", 7, true, 7},
      {"text 3.7", "3.7", 3, true, 3.7},
      {"text YES", "YES", -1, true, -1},
      {"text no", "no", -1, false, -1},
      {"text word", "word", -1, false, -1},
      {"int 5", "5", 5, true, 5},
      {"bool", "1", 1, true, 1},
      {"double 2.5", "2.5", 2, true, 2.5},
      {"double huge", "1e+300", -1, true, 1e300},
      {"array", "?", -1, false, -1},
      {"missing", "?", -1, false, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(d.GetString(c.key, "?"), c.text);
    EXPECT_EQ(d.GetInt(c.key, -1), c.i);
    EXPECT_EQ(d.GetBool(c.key, false), c.b);
    EXPECT_EQ(d.GetDouble(c.key, -1), c.d);
  }
  EXPECT_TRUE(d.GetBool("text word", true));  // neither yes nor no: the fallback
  // The other direction: a scalar is not wrapped into an array of one.
  EXPECT_TRUE(d.GetStringArray("text 12").empty());
}

TEST(UserDefaultsTest, RemoveAndSynchronizeOnlyWhatChanged) {
  test::TempDir dir;
  std::string path = dir / "d.txt";
  {
    UserDefaults d(path);
    d.SetString("OpenPush", "1");
    d.SetString("PushID", "42");
    d.SetString("exam", "1");
    ASSERT_TRUE(d.Synchronize());
    d.Remove("OpenPush");
    d.Remove("PushID");
    // Removing a key that was never set must do no harm to the pending removals.
    d.Remove("never there");
  }  // the destructor saves what is pending
  UserDefaults d(path);
  EXPECT_EQ(d.Keys(), Strings{"exam"});
  // Reload drops unsaved changes.
  d.SetString("exam", "changed");
  // Without this call the destructor would save "changed" as a pending edit.
  d.Reload();
  EXPECT_EQ(d.GetString("exam"), "1");
}

TEST(UserDefaultsTest, DamagedFileLoadsTheGoodLinesAndKeepsTheOriginal) {
  test::TempDir dir;
  std::string path = dir / "d.txt";
  // Twelve lines follow the header and two of them are good. The other ten are the count expected
  // below: seven bad records, the binary junk, the blank line and the last line without its
  // newline. The junk needs an explicit length of 17 because it contains a NUL.
  const std::string damaged =
      std::string("quorbel-defaults\t1\n") +
      "s\tviewBundle\ttheme\n"
      "s\tbroken escape\tab\\q\n"   // unknown escape
      "s\tlone backslash\t\\\n"     // escape cut short
      "i\tnot a number\t12x\n"
      "b\tnot a bool\t2\n"
      "z\tunknown kind\tv\n"
      "s\ttoo\tmany\tfields\n"
      "m\todd map\tk\n" +
      std::string("\xff\xfe\x00\x01 binary junk\n", 17) +
      "\n"
      "i\tjqtool\t3\n"
      "s\tcut off\tpartial val";     // no newline: a write that never finished
  ASSERT_TRUE(test::WriteFile(path, damaged));
  {
    UserDefaults d(path);
    // Keys come back sorted: jqtool stands later in the file but is listed first.
    EXPECT_EQ(d.Keys(), (Strings{"jqtool", "viewBundle"}));
    EXPECT_EQ(d.GetString("viewBundle"), "theme");
    EXPECT_EQ(d.GetInt("jqtool"), 3);
    EXPECT_EQ(d.damagedLines(), 10);
    // The copy exists right after loading, before any save could overwrite the damaged file.
    EXPECT_EQ(test::ReadFile(path + ".damaged"), damaged);
    d.SetBool("guide_main", true);
    ASSERT_TRUE(d.Synchronize());
  }
  UserDefaults d(path);
  // The save wrote just the records that were understood, so the next load finds nothing to
  // reject.
  EXPECT_EQ(d.damagedLines(), 0);
  EXPECT_EQ(d.Keys(), (Strings{"guide_main", "jqtool", "viewBundle"}));
  EXPECT_EQ(test::ReadFile(path + ".damaged"), damaged);  // untouched by the clean save
}

TEST(UserDefaultsTest, RandomDamageNeverCrashesAndKeepsUntouchedLines) {
  test::TempDir dir;
  std::string path = dir / "d.txt";
  {
    UserDefaults d(path);
    for (int i = 0; i < 20; ++i) d.SetString("key" + std::to_string(i), "value\t" + std::to_string(i));
    d.SetStringArray("list", {"a", "b\nc"});
    d.SetStringMap("map", {{"k", "v"}});
    ASSERT_TRUE(d.Synchronize());
  }
  const std::string good = test::ReadFile(path);
  // The fixed seed replays the same damage in each run, so a reported round number can be
  // reproduced.
  std::mt19937 rng(20240607);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    int flips = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng() & 0xff);
    // One round in three also cuts the file short, possibly to nothing. The file never grows,
    // which keeps the index into good within range in the search below.
    if (round % 3 == 0) bytes.resize(rng() % bytes.size());
    ASSERT_TRUE(test::WriteFile(path, bytes));
    UserDefaults d(path);
    // Every record before the first damaged byte still loads.
    size_t firstBad = 0;
    while (firstBad < bytes.size() && bytes[firstBad] == good[firstBad]) ++firstBad;
    // Newlines before the first changed byte count the whole lines left. The first of them is the
    // header, hence the minus one: damage in the fifth line leaves 4 intact lines and so at least
    // 3 keys. The guard below also keeps the unsigned subtraction from wrapping when no line is
    // intact.
    size_t intactLines = std::count(good.begin(), good.begin() + firstBad, '\n');
    if (intactLines > 1) {
      EXPECT_GE(d.Keys().size(), intactLines - 1) << "round " << round;
    }
  }
}

TEST(UserDefaultsTest, SavesAreAtomicAndAFailedSaveLosesNothing) {
  test::TempDir dir;
  std::string path = dir / "d.txt";
  UserDefaults d(path);
  d.SetString("viewBundle", "old");
  ASSERT_TRUE(d.Synchronize());
  const std::string before = test::ReadFile(path);
  EXPECT_EQ(ListDir(dir.path()), Strings{"d.txt"});  // no temporary left beside
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A disk that fills up mid-write: the file-size limit makes the write fail part way.
  d.SetString("big", std::string(200000, 'x'));
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the file-size limit raises SIGXFSZ, which ends the process by default. When it is
  // ignored, the write returns an error instead, and that is the failure wanted here.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // 4096 bytes is far below the 200000 of the new value. Lowering just the soft limit allows it to
  // be raised again without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok = d.Synchronize();
  // The limit and the handler belong to the whole process, so both are put back before the results
  // are checked.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(test::ReadFile(path), before);            // the old file, whole
  EXPECT_EQ(ListDir(dir.path()), Strings{"d.txt"});  // the partial temporary is gone
  // The failed save must leave the change marked as pending, or this call would have nothing to
  // write and the read below would miss "big".
  EXPECT_TRUE(d.Synchronize());                       // still pending, saved now
  UserDefaults again(path);
  EXPECT_EQ(again.GetString("big").size(), 200000u);
  EXPECT_EQ(again.GetString("viewBundle"), "old");
}

TEST(UserDefaultsTest, StandardLivesUnderTheDataRoot) {
  UserDefaults& d = UserDefaults::Standard();
  EXPECT_EQ(d.path(), DataRoot() + "/Preferences/defaults.txt");
  d.SetString("borrowing", "1");
  ASSERT_TRUE(d.Synchronize());
  // A separate instance reads the file, which shows that the value reached the disk and not just
  // the shared object.
  UserDefaults reread(d.path());
  EXPECT_EQ(reread.GetString("borrowing"), "1");
  // Standard is shared by the whole process, so the key is taken out again for the tests that
  // follow.
  d.Remove("borrowing");
  EXPECT_TRUE(d.Synchronize());
}

}  // namespace
}  // namespace qx

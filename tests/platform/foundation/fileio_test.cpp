/*
 * Checks records and whole-file writes by round trip and by refusal. Fields of arbitrary bytes are
 * joined into one line and split back, malformed escapes must fail, and file writes run inside a
 * temporary folder whose entries are counted afterwards to find leftovers.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/foundation/fileio.h"
#include "tests/support/testenv.h"

namespace qx {
namespace {

TEST(FileIoTest, EveryByteSurvivesARecord) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::vector<std::string> fields{all, "", "\t", "\\", "中文", "\n\n"};
  std::string line = JoinRecord(fields);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  std::vector<std::string> back;
  ASSERT_TRUE(SplitRecord(line, &back));
  EXPECT_EQ(back, fields);
}

TEST(FileIoTest, BrokenEscapesAreRefused) {
  // Each has a lone closing backslash, an unknown letter, or \x without two hex digits after it.
  const char* kBroken[] = {"\\", "a\\", "\\q", "\\x", "\\x4", "\\xg0", "\\x4\\"};
  for (const char* f : kBroken) {
    SCOPED_TRACE(f);
    std::string out;
    EXPECT_FALSE(UnescapeField(f, &out));
  }
}

TEST(FileIoTest, AtomicWriteGivesTheModeAndLeavesNoTemporaryOnFailure) {
  test::TempDir dir;
  // With nothing masked off, extra permission bits in the created file would show in the stat
  // below.
  mode_t old = umask(0);
  ASSERT_TRUE(WriteFileAtomically(dir / "f", "one", 0600));
  umask(old);
  struct stat st;
  ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(WriteFileAtomically(dir / "f", "two", 0644));
  EXPECT_EQ(test::ReadFile(dir / "f"), "two");

  // The target is a folder: the rename fails and nothing is left beside.
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  EXPECT_FALSE(WriteFileAtomically(dir / "sub", "x"));
  std::vector<std::string> names;
  DIR* d = opendir(dir.path().c_str());
  while (dirent* e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  EXPECT_EQ(names.size(), 4u) << "only ., .., f and sub";

  std::string read;
  // The file holds three bytes, one more than the limit, and a refused read must leave no partial
  // text.
  EXPECT_FALSE(ReadWholeFile(dir / "f", &read, 2));  // over the limit
  EXPECT_TRUE(read.empty());
  EXPECT_FALSE(ReadWholeFile(dir / "missing", &read));
}

}  // namespace
}  // namespace qx

// The file callback over real files: long and wide paths, seeking, and switching to writing,
// including a switch that fails on a read-only file.
#include "NuvraKit/Source/Scene/DocEngine/PDF/CNVKFileOP.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/testenv.h"

namespace {

// Each test writes a ten-byte file into a temporary directory of its own, opens it through
// CNVKFileOP by a wide path and checks the returned counts, positions and bytes. Paths are widened
// one code point to one wchar_t, which keeps U+20000 whole where wchar_t has 32 bits. Switching
// modes opens the file again by its path, so the tests also look at what survives that: the
// position, the mode and the result code.
std::wstring W(const std::u32string& s) { return std::wstring(s.begin(), s.end()); }

TEST(CNVKFileOP, PathsAreKeptWhole) {
  qx::test::TempDir dir;
  struct Case { const char* name; std::u32string leaf; std::string utf8; };
  const Case kCases[] = {
      {"beyond the basic plane", U"\U00020000book.pdf", "\xf0\xa0\x80\x80" "book.pdf"},
      {"longer than 260 characters", std::u32string(200, U'a') + U".pdf",
       std::string(200, 'a') + ".pdf"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string dirPath = dir.path();
    // A directory name of 100 characters and a leaf of 204 take the path past 260, while each
    // single name stays short enough for the file system.
    std::string deep = dirPath + "/" + std::string(100, 'd');
    mkdir(deep.c_str(), 0700);
    ASSERT_TRUE(qx::test::WriteFile(deep + "/" + c.utf8, "0123456789"));
    std::u32string wide(dirPath.begin(), dirPath.end());
    wide += U"/" + std::u32string(100, U'd') + U"/" + c.leaf;
    CNVKFileOP op(W(wide).c_str(), 0);
    EXPECT_TRUE(op.IsOK());
    EXPECT_EQ(deep + "/" + c.utf8, op.path());
    EXPECT_EQ(10, op.GetFileLength());
  }
  CNVKFileOP missing(L"/nonexistent/x.pdf", 0);
  EXPECT_FALSE(missing.IsOK());
  // After a failed open the object can still be called: length, seek and read all answer 0.
  EXPECT_EQ(0, missing.GetFileLength());
  EXPECT_EQ(0, missing.Seek(1, 0));
  char b[4];
  EXPECT_EQ(0u, missing.Read(b, 4));
}

TEST(CNVKFileOP, SeekReadAndCounts) {
  qx::test::TempDir dir;
  ASSERT_TRUE(qx::test::WriteFile(dir / "f.pdf", "0123456789"));
  std::string p = dir / "f.pdf";
  std::wstring w(p.begin(), p.end());
  CNVKFileOP op(w.c_str(), 0);
  ASSERT_TRUE(op.IsOK());
  // A new object counts 0 references, so the first AddRef answers 1.
  EXPECT_EQ(1, op.AddRef());
  EXPECT_EQ(2, op.AddRef());
  EXPECT_EQ(1, op.Release());
  struct Case { const char* name; int64_t offset; int origin; int64_t expect; };
  // The cases share one file position and depend on their order: 4, then 4 + 2 = 6, then 10 - 3 =
  // 7. The refused origin answers 0 without moving.
  const Case kCases[] = {
      {"from the start", 4, 0, 4},
      {"from here", 2, 1, 6},
      {"from the end", -3, 2, 7},
      {"origin 3 refused", 1, 3, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, op.Seek(c.offset, c.origin));
  }
  char b[8] = {};
  // Eight bytes are asked for but only 10 - 7 = 3 remain, so the read comes back short.
  EXPECT_EQ(3u, op.Read(b, 8));  // origin 3 did not move from 7
  EXPECT_EQ(std::string("789"), std::string(b, 3));
  EXPECT_EQ(1, op.IsLocalFile());
}

TEST(CNVKFileOP, ChangeModeKeepsThePosition) {
  qx::test::TempDir dir;
  std::string p = dir / "f.pdf";
  ASSERT_TRUE(qx::test::WriteFile(p, "0123456789"));
  std::wstring w(p.begin(), p.end());
  CNVKFileOP op(w.c_str(), 0);
  op.Seek(5, 0);
  EXPECT_EQ(1, op.ChangeMode(DPK_FILEOPENMODE_READWRITE));
  EXPECT_EQ(DPK_FILEOPENMODE_READWRITE, op.mode());
  EXPECT_EQ(1, op.ChangeMode(DPK_FILEOPENMODE_READWRITE));  // already: no second reopen
  // Written at the position set before the switch, so it replaces the 5 and the 6. A reopen that
  // went back to 0 would give "ab23456789".
  EXPECT_EQ(2u, op.Write("ab", 2));
  op.Seek(0, 0);
  char b[10];
  ASSERT_EQ(10u, op.Read(b, 10));
  EXPECT_EQ("01234ab789", std::string(b, 10));
}

TEST(CNVKFileOP, FailedSwitchToWritingIsReported) {
  qx::test::TempDir dir;
  std::string p = dir / "gone.pdf";
  ASSERT_TRUE(qx::test::WriteFile(p, "0123456789"));
  std::wstring w(p.begin(), p.end());
  CNVKFileOP op(w.c_str(), 0);
  ASSERT_TRUE(op.IsOK());
  ASSERT_EQ(0, unlink(p.c_str()));  // the reopen by path cannot succeed now
  EXPECT_EQ(0, op.ChangeMode(DPK_FILEOPENMODE_READWRITE));
  // The mode must go on naming what the file was opened for, not what was asked.
  EXPECT_EQ(DPK_FILEOPENMODE_READ, op.mode());
}

}  // namespace

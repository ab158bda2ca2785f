// QXFile, the file helpers, QXPath, QXDateTime, MD5 and QXVersion, on the test's data root.
#include "libs/tools/qxfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "libs/tools/qxdatetime.h"
#include "libs/tools/qxmd5.h"
#include "libs/tools/qxpath.h"
#include "libs/tools/qxversion.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dataroot.h"
#include "tests/libs/tools/qxstring_testutil.h"
#include "tests/support/testenv.h"

namespace {

using qx::test::ReadFile;
using qx::test::WriteFile;

QXString Q(const std::string& s) { return QXString(s.c_str()); }
// stat follows links, so a link to a folder counts as a folder; a path that does not exist answers
// false.
bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
using qx::test::U8;

TEST(QXFileTest, ModesOpenAsStated) {
  qx::test::TempDir dir;
  const std::string hundred(100, 'h');
  struct Case { const char* name; int mode; bool opens; int length; const char* write; std::string after; };
  // A length of -1 goes with a refused open, and a null write marks the cases that write nothing.
  // The refused modes expect all 100 bytes back, so the refusal must come before the file is
  // emptied.
  const Case kCases[] = {
      {"write empties", QXFile::MODE_WRITE, true, 0, "new", "new"},
      {"read", QXFile::MODE_READ, true, 100, nullptr, hundred},
      {"append goes to the end", QXFile::MODE_APPEND, true, 100, "+", hundred + "+"},
      {"append and read", QXFile::MODE_APPENDREAD, true, 100, "+", hundred + "+"},
      {"mode 5 refused", 5, false, -1, nullptr, hundred},
      {"mode 6 refused", 6, false, -1, nullptr, hundred},
      {"mode 8 refused", 8, false, -1, nullptr, hundred},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "f.bin";
    // Written anew for each case, because the write and append cases change the file.
    ASSERT_TRUE(WriteFile(path, hundred));
    QXFile f;
    EXPECT_EQ(f.Open(Q(path), static_cast<unsigned char>(c.mode), 0), c.opens);
    EXPECT_EQ(f.GetLength(), c.length);
    if (c.write) {
      EXPECT_EQ(f.Write(c.write, static_cast<int>(strlen(c.write))), static_cast<int>(strlen(c.write)));
      // After the append the file holds 101 bytes and GetLength still answers 100; in write mode
      // it stays 0 after 3 bytes.
      EXPECT_EQ(f.GetLength(), c.length);  // recorded at open, not updated
    }
    // Closing comes before the check, since ReadFile goes by the path and would miss bytes still
    // held in a buffer. In the refused cases this closes a file that was never opened, which must
    // do no harm.
    f.Close();
    EXPECT_EQ(ReadFile(path), c.after);
  }
}

TEST(QXFileTest, ClosedFilesAndBadArgumentsFail) {
  qx::test::TempDir dir;
  QXFile f;
  char buf[4];
  // Before any open, reads, writes and the length answer -1 rather than 0, so a caller can tell a
  // closed file from an empty one.
  EXPECT_EQ(f.Read(buf, 4), -1);
  EXPECT_EQ(f.Write("x", 1), -1);
  EXPECT_EQ(f.GetLength(), -1);
  EXPECT_FALSE(f.Seek(0, 0));
  EXPECT_FALSE(f.Open(QXString(), QXFile::MODE_READ));
  EXPECT_FALSE(f.Open(Q(dir / "missing"), QXFile::MODE_READ));
  EXPECT_FALSE(f.Open(Q(dir / std::string(300, 'n')), QXFile::MODE_WRITE));  // path of 260+ bytes
  ASSERT_TRUE(f.Open(Q(dir / "a"), QXFile::MODE_WRITE));
  // From here the file is open, so the failures come from the arguments alone. A write of 0 bytes
  // is an error too, not a success that wrote nothing.
  EXPECT_EQ(f.Read(nullptr, 4), -1);
  EXPECT_EQ(f.Write(buf, 0), -1);
  EXPECT_FALSE(f.Seek(0, 3));
  // Close answers false even though the file was open, so its result must not be read as success
  // or failure; IsOpen tells the state.
  EXPECT_FALSE(f.Close());
  EXPECT_FALSE(f.IsOpen());
}

TEST(QXFileTest, ReadsSeeksAndCreatesPrivateFiles) {
  qx::test::TempDir dir;
  std::string path = dir / "你好.txt";
  QXFile f;
  ASSERT_TRUE(f.Open(Q(path), QXFile::MODE_WRITE));
  EXPECT_EQ(f.Write("0123456789", 10), 10);
  EXPECT_TRUE(f.Flush());
  f.Close();
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask strips the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(f.Open(Q(path), QXFile::MODE_READ));
  char buf[8] = {};
  EXPECT_TRUE(f.Seek(-3, QXFile::SEEK_FROM_END));
  // Eight bytes are asked for and three are left, so the short count is the answer, not an error.
  // The buffer was zeroed, which ends "789" for the string comparison.
  EXPECT_EQ(f.Read(buf, 8), 3);
  EXPECT_STREQ(buf, "789");
  EXPECT_TRUE(f.Seek(2, QXFile::SEEK_FROM_BEGIN));
  // Relative to offset 2, this lands on offset 3, so the next two bytes are "34".
  EXPECT_TRUE(f.Seek(1, QXFile::SEEK_FROM_CURRENT));
  EXPECT_EQ(f.Read(buf, 2), 2);
  // The length is given because buf[2] still holds the "9" of the earlier read.
  EXPECT_EQ(std::string(buf, 2), "34");
}


// A partial course video passes 2 GiB: its length and offsets must be read whole. The file is
// sparse, so it costs no disk.
TEST(QXFileTest, LengthsAndOffsetsPastTwoGibAreWhole) {
  qx::test::TempDir dir;
  const std::string path = dir / "big.bin";
  // The size is 4294967301; cut to 32 bits it would read as 5.
  const int64_t kSize = (int64_t{1} << 32) + 5;  // past 4 GiB: no 32-bit reading comes out right
  ASSERT_TRUE(WriteFile(path, ""));
  // Extends the empty file with a hole up to 3 bytes short of the size, so the append below must
  // land at the true end to reach it.
  ASSERT_EQ(truncate(path.c_str(), kSize - 3), 0);
  {
    // The inner scope ends this object before the file is opened again, so the appended bytes must
    // be in the file by then without a call to Close.
    QXFile f;
    ASSERT_TRUE(f.Open(Q(path), QXFile::MODE_APPEND));
    EXPECT_EQ(f.Write("end", 3), 3);
  }
  QXFile f;
  ASSERT_TRUE(f.Open(Q(path), QXFile::MODE_READ));
  EXPECT_EQ(f.GetLength(), kSize);
  char buf[4] = {};
  EXPECT_TRUE(f.Seek(kSize - 3, QXFile::SEEK_FROM_BEGIN));
  EXPECT_EQ(f.Read(buf, 3), 3);
  EXPECT_STREQ(buf, "end");
  // The last read left the position at the end, so going back by the size less 1 gives offset 1.
  // That lies in the hole, which reads as zero.
  EXPECT_TRUE(f.Seek(-(kSize - 1), QXFile::SEEK_FROM_CURRENT));
  EXPECT_EQ(f.Read(buf, 1), 1);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_TRUE(f.Seek(-3, QXFile::SEEK_FROM_END));
  EXPECT_EQ(f.Read(buf, 3), 3);
  EXPECT_STREQ(buf, "end");
}
TEST(QXFileTest, WriteModeReplacesALinkInsteadOfWritingThroughIt) {
  qx::test::TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "target", "keep"));
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  QXFile f;
  // Writing through the link would turn "target" into "new". Instead the name "link" must end up
  // as a file of its own, with the linked file untouched.
  ASSERT_TRUE(f.Open(Q(dir / "link"), QXFile::MODE_WRITE));
  f.Write("new", 3);
  f.Close();
  EXPECT_EQ(ReadFile(dir / "target"), "keep");
  EXPECT_EQ(ReadFile(dir / "link"), "new");
}

TEST(QXFileTest, StaticHelpersTestRenameCopyAndDelete) {
  qx::test::TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "a", "A"));
  EXPECT_TRUE(QXFile::FileExist(Q(dir / "a")));
  EXPECT_FALSE(QXFile::FileExist(Q(dir / "none")));
  EXPECT_FALSE(QXFile::FileExist(QXString()));

  EXPECT_FALSE(QXFile::ChangeFileName(QXString(), Q(dir / "b")));
  EXPECT_TRUE(QXFile::ChangeFileName(Q(dir / "a"), Q(dir / "b")));
  ASSERT_TRUE(WriteFile(dir / "c", "C"));
  // A plain rename() would replace "b" without a word, so the helper has to refuse an existing
  // target itself.
  EXPECT_FALSE(QXFile::ChangeFileName(Q(dir / "c"), Q(dir / "b")));  // target exists: no loss
  EXPECT_EQ(ReadFile(dir / "b"), "A");

  EXPECT_TRUE(QXFile::CopyFile(Q(dir / "b"), Q(dir / "d")));
  // Copying follows the same rule as renaming: "d" exists, so it keeps "A" and the call answers
  // false.
  EXPECT_FALSE(QXFile::CopyFile(Q(dir / "c"), Q(dir / "d")));
  EXPECT_EQ(ReadFile(dir / "d"), "A");
  ASSERT_TRUE(qx::MakeDirs(dir / "tree/sub"));
  ASSERT_TRUE(WriteFile(dir / "tree/sub/x", "X"));
  // A folder is copied with everything below it, here a file one level further down.
  EXPECT_TRUE(QXFile::CopyFile(Q(dir / "tree"), Q(dir / "tree2")));
  EXPECT_EQ(ReadFile(dir / "tree2/sub/x"), "X");

  ASSERT_TRUE(qx::MakeDirs(dir / "outside"));
  ASSERT_TRUE(WriteFile(dir / "outside/keep", "K"));
  // A recursive delete that followed this link would leave the tree and remove "keep".
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "tree/link").c_str()), 0);
  EXPECT_TRUE(QXFile::DeleteFile(Q(dir / "tree")));
  EXPECT_FALSE(IsDir(dir / "tree"));
  EXPECT_EQ(ReadFile(dir / "outside/keep"), "K");  // the link went, not what it named
  EXPECT_TRUE(QXFile::DeleteFile(Q(dir / "d")));
  // The file went with the call above, so deleting a missing path is reported as a failure.
  EXPECT_FALSE(QXFile::DeleteFile(Q(dir / "d")));
  EXPECT_FALSE(QXFile::DeleteFile(QXString()));
}

TEST(QXFileTest, DeleteFileListKeepsTheReservedEntries) {
  qx::test::TempDir dir;
  for (const char* d : {"books", "cover", "dmsession", "dmtmp", "a/deep"}) ASSERT_TRUE(qx::MakeDirs(dir / d));
  ASSERT_TRUE(WriteFile(dir / "books/b1", "1"));
  ASSERT_TRUE(WriteFile(dir / "a/deep/f", "f"));
  ASSERT_TRUE(WriteFile(dir / "loose.txt", "l"));
  // Reserved names are compared whole: "dmtmpx" starts with "dmtmp" and must still be deleted.
  ASSERT_TRUE(WriteFile(dir / "dmtmpx", "similar name"));
  std::string folder = dir.path() + "/";
  EXPECT_TRUE(QXFile::DeleteFileList(Q(folder)));
  for (const char* kept : {"books", "cover", "dmsession", "dmtmp"}) EXPECT_TRUE(IsDir(dir / kept)) << kept;
  // A reserved folder keeps its content as well; sparing just the empty folder would lose "b1".
  EXPECT_EQ(ReadFile(dir / "books/b1"), "1");
  EXPECT_FALSE(IsDir(dir / "a"));
  EXPECT_FALSE(QXFile::FileExist(Q(dir / "loose.txt")));
  EXPECT_FALSE(QXFile::FileExist(Q(dir / "dmtmpx")));
}

TEST(QXFileTest, ExtensionsAndTemporaryNames) {
  struct Case { const char* path; const char* ext; };
  // The extension is what follows the last dot. "html5x", with 6 characters, is too long and gives
  // none, while the 4 of "jpeg" pass. Slashes are not looked at, so "a.b/c" gives "b/c".
  const Case kCases[] = {
      {"photo.jpeg", "jpeg"}, {"archive.tar.gz", "gz"}, {"movie.html5x", ""},
      {"noext", ""},          {"a.b/c", "b/c"},   {"trailing.", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(U8(QXFile::GetFileExt(QXString(c.path))), c.ext);
  }
  // The key hashed as UTF-32LE: "a" is the bytes 61 00 00 00.
  const unsigned char utf32a[4] = {0x61, 0, 0, 0};
  QXString name = QXFile::GetTempFileName(QXString("a"), QXString());
  EXPECT_EQ(U8(name), MD5Hex(utf32a, 4));
  // The same key gives the same digest, so a name can be worked out again from its key; the
  // extension is added after a dot, and an empty one adds no dot.
  QXString again = QXFile::GetTempFileName(QXString("a"), QXString("mp4"));
  EXPECT_EQ(U8(again), MD5Hex(utf32a, 4) + ".mp4");
  EXPECT_EQ(U8(QXFile::GetTempFileName(QXString("http://h/你好"), QXString())).size(), 32u);
  // The digits are upper case, which matters where names are compared or the file system tells
  // case apart.
  EXPECT_EQ(U8(name).find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(QXPathTest, WellKnownFoldersLiveUnderTheDataRoot) {
  const std::string root = qx::DataRoot();
  // "made" says that building the path also creates the folder. Where it is false the test claims
  // nothing about the disk. An unknown type gives an empty path, the same as PATH_EMPTY.
  struct Case { const char* name; QXPath::_DEF_TYPE type; std::string expect; bool made; };
  const Case kCases[] = {
      {"product", QXPath::PATH_PRODUCT, root + "/Documents/rvq/", true},
      {"product 2", QXPath::PATH_PRODUCT2, root + "/Documents/rvq/", true},
      {"home", QXPath::PATH_HOME, root + "/", true},
      {"bundle", QXPath::PATH_BUNDLE, qx::BundleDir() + "/", false},
      {"caches", QXPath::PATH_CACHES, root + "/Library/Caches/", true},
      {"download", QXPath::PATH_DOWNLOAD, root + "/Documents/rvq/download/", true},
      {"empty", QXPath::PATH_EMPTY, "", false},
      {"courseware", QXPath::PATH_COURSEWARE, root + "/Documents/rvq/download/courseware/", true},
      {"unknown", static_cast<QXPath::_DEF_TYPE>(42), "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string got = U8(QXPath(c.type).String());
    EXPECT_EQ(got, c.expect);
    if (c.made) {
      EXPECT_TRUE(IsDir(got));
    }
  }
}

TEST(QXPathTest, AddDirCreatesButNeverLeavesTheFolder) {
  QXPath p(QXPath::PATH_PRODUCT);
  std::string base = U8(p.String());
  EXPECT_TRUE(p.AddDir(QXString("user1/books/")));
  EXPECT_EQ(U8(p.String()), base + "user1/books/");
  EXPECT_TRUE(IsDir(base + "user1/books"));
  // "a/../../b/" starts inside the folder and climbs out only at the second "..", so looking at
  // the start of the text is not enough.
  for (const char* bad : {"../escape/", "a/../../b/", "/etc/", ".."}) {
    SCOPED_TRACE(bad);
    QXPath q(QXPath::PATH_PRODUCT);
    EXPECT_FALSE(q.AddDir(QXString(bad)));
    // A refused AddDir leaves the path as it was, so the object still names its old folder.
    EXPECT_EQ(U8(q.String()), base);
  }
  // From Documents/rvq/, "../escape/" would land here, so this shows that the refusal comes before
  // any folder is made.
  EXPECT_FALSE(IsDir(qx::DataRoot() + "/Documents/escape"));
}

TEST(QXDateTimeTest, ReadsUnixSecondsFromTheClock) {
  // The constructor takes seconds counted from another start than 1970, and getTime adds
  // kSince1970 back. The next line shows that the fraction is cut, not rounded: .9 stays in the
  // same second.
  EXPECT_EQ(QXDateTime(1400000000.0 - QXDateTime::kSince1970).getTime(), 1400000000);
  EXPECT_EQ(QXDateTime(1400000000.9 - QXDateTime::kSince1970).getTime(), 1400000000);
  // With the virtual clock no real time slips in between the two readings, so the difference is
  // exactly 86400. The switch is global, so it has to be turned back for the tests that follow.
  qx::Clock::SetVirtual(true);
  int before = QXDateTime().getTime();
  qx::Clock::Advance(86400);
  EXPECT_EQ(QXDateTime().getTime(), before + 86400);
  qx::Clock::SetVirtual(false);
}

TEST(MD5Test, MatchesTheRfc1321Suite) {
  struct Case { const char* in; const char* hex; };
  const Case kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MD5Hex(c.in, strlen(c.in), true), c.hex);
    // The same digest fed in uneven pieces through the context.
    MD5_CTX ctx;
    MD5Init(&ctx, 0);
    size_t n = strlen(c.in);
    // Pieces of 7 do not divide MD5's 64-byte block: in the 80-byte input the piece at offset 63
    // spans the block border, and the last one has 3 bytes. For the empty input the loop does not
    // run and MD5Final follows MD5Init directly.
    for (size_t i = 0; i < n; i += 7) {
      MD5Update(&ctx, reinterpret_cast<const unsigned char*>(c.in) + i, static_cast<unsigned>(n - i < 7 ? n - i : 7));
    }
    MD5Final(&ctx);
    // 32 digits and the final NUL. Each snprintf writes two digits and a NUL, which the next one
    // overwrites.
    char hex[33];
    for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", ctx.digest[i]);
    EXPECT_STREQ(hex, c.hex);
  }
  // Without the third argument the digits come in upper case; passing true above gave lower case.
  EXPECT_EQ(MD5Hex("abc", 3), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(QXVersionTest, ReportsThePhonePlatform) {
  EXPECT_EQ(QXVersion::GetPlatID(), 44);
  EXPECT_EQ(QXVersion::SystemVersion()->m_nPlatID, 44);
  // Compares pointers: both calls must answer the same object, not equal copies.
  EXPECT_EQ(QXVersion::SystemVersion(), QXVersion::SystemVersion());
}

}  // namespace

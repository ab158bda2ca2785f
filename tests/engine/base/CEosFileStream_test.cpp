// The file stream over real files: the window buffer, overwrites in place, truncation and
// growth, the shared handle cache (seen through /proc/self/fd, and forgetting the paths no
// handle holds) and the whole-file locks.
#include "engine/base/CEosFileStream.h"
#include "engine/base/CIOSFileCache.h"
#include "engine/base/DKFile.h"

#include "tests/support/testenv.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, 0);
  unsigned x = seed;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// Descriptors of this process that name the file.
int OpenDescriptors(const std::string& path) {
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) return -1;
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* e = readdir(dir)) {
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    char target[PATH_MAX];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0) {
      target[n] = 0;
      if (std::strcmp(target, real) == 0) ++count;
    }
  }
  closedir(dir);
  return count;
}

// Whether a separate open file description could lock the file (another process would see
// the same answer: OFD locks and record locks of other processes conflict alike).
bool CanLock(const std::string& path, short type) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  bool ok = fcntl(fd, F_OFD_SETLK, &fl) == 0;
  close(fd);
  return ok;
}

class FileStreamTest : public ::testing::Test {
 protected:
  std::wstring Path(const char* name) { return Wide(dir_ / name); }
  qx::test::TempDir dir_;
};

TEST_F(FileStreamTest, OpenModes) {
  CEosFileStream missing(Path("missing").c_str(), false);
  EXPECT_EQ(DKR_STREAM_OPENFILEFAILED, missing.Open(1));
  EXPECT_FALSE(missing.IsOpen());
  ASSERT_EQ(0, missing.Open(2));
  missing.Close();
  EXPECT_EQ(0, DKGetFileSize(Path("missing").c_str()));

  ASSERT_TRUE(qx::test::WriteFile(dir_ / "app", "0123456789"));
  CEosFileStream app(Path("app").c_str(), false);
  ASSERT_EQ(0, app.Open(3));
  EXPECT_EQ(0, app.GetLength());
  ASSERT_EQ(0, app.WriteData(reinterpret_cast<const unsigned char*>("abcdefghij"), 10));
  ASSERT_EQ(0, app.Close());
  EXPECT_EQ("0123456789abcdefghij", qx::test::ReadFile(dir_ / "app"));
}

TEST_F(FileStreamTest, ReadsAtTheEndAndSeeks) {
  std::string content = Pattern(1000, 1);
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "r", content));
  CEosFileStream s(Path("r").c_str(), false);
  ASSERT_EQ(0, s.Open(1));
  ASSERT_EQ(0, s.SetPos(-10, 2));
  unsigned char buf[100];
  long long got = 0;
  ASSERT_EQ(0, s.GetData(buf, 100, got));
  EXPECT_EQ(10, got);
  EXPECT_EQ(content.substr(990), std::string(reinterpret_cast<char*>(buf), 10));
  int ch = 0;
  EXPECT_EQ(0, s.PeekChar(ch));
  EXPECT_EQ(-1, ch);
  EXPECT_EQ(DKR_FILE_SETPOS_OUTOFRANGE, s.SetPos(1, 2));
  EXPECT_EQ(0, s.SetPos(0, 2));
  EXPECT_TRUE(s.CheckReachedEOF());
  ASSERT_EQ(0, s.Reset());
  EXPECT_EQ(0, s.GetDataExact(buf, 100, got));
  EXPECT_EQ(100, got);
}

TEST_F(FileStreamTest, WriteReadBackAndOverwriteInPlace) {
  // 70,000 bytes cross the 64 KiB window.
  std::string first = Pattern(70000, 2);
  CEosFileStream w(Path("w").c_str(), false);
  ASSERT_EQ(0, w.Open(5));
  ASSERT_EQ(0, w.WriteData(reinterpret_cast<const unsigned char*>(first.data()), 70000));
  ASSERT_EQ(0, w.Reset());
  std::vector<unsigned char> back(70000);
  long long got = 0;
  ASSERT_EQ(0, w.GetData(back.data(), 70000, got));
  ASSERT_EQ(70000, got);
  EXPECT_EQ(0, std::memcmp(back.data(), first.data(), 70000));
  ASSERT_EQ(0, w.Close());
  EXPECT_EQ(first, qx::test::ReadFile(dir_ / "w"));

  // Ten bytes overwritten in a 200,000-byte file: exactly those change, wherever the window
  // stands when the write comes.
  struct Case {
    const char* name;
    long long readFirst;  // a window loaded here before the write; -1: none
    long long at;
  };
  const Case kCases[] = {
      {"middle", -1, 100000},
      {"across the 64 KiB window", -1, 65530},
      {"after reading elsewhere", 150000, 100000},
      {"before the loaded window", 190000, 5},
      {"last ten", 0, 199990},
  };
  const std::string big = Pattern(200000, 3);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qx::test::WriteFile(dir_ / "big", big));
    CEosFileStream m(Path("big").c_str(), false);
    ASSERT_EQ(0, m.Open(4));
    if (c.readFirst >= 0) {
      unsigned char b[100];
      ASSERT_EQ(0, m.SetPos(c.readFirst, 0));
      ASSERT_EQ(0, m.GetData(b, 100, got));
    }
    ASSERT_EQ(0, m.SetPos(c.at, 0));
    ASSERT_EQ(0, m.WriteData(reinterpret_cast<const unsigned char*>("ZZZZZZZZZZ"), 10));
    EXPECT_EQ(200000, m.GetLength());
    ASSERT_EQ(0, m.Close());
    std::string expect = big;
    expect.replace(static_cast<size_t>(c.at), 10, "ZZZZZZZZZZ");
    std::string after = qx::test::ReadFile(dir_ / "big");
    ASSERT_EQ(200000u, after.size());
    EXPECT_TRUE(after == expect);
  }
}

TEST_F(FileStreamTest, SetLengthTruncatesAndGrowsWithZeros) {
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "l", "abcdefghij"));
  CEosFileStream s(Path("l").c_str(), false);
  ASSERT_EQ(0, s.Open(4));
  ASSERT_EQ(0, s.SetLength(4));
  EXPECT_EQ(4, s.GetLength());
  EXPECT_EQ(4, DKGetFileSize(Path("l").c_str()));
  ASSERT_EQ(0, s.SetLength(1000));
  ASSERT_EQ(0, s.Close());
  std::string after = qx::test::ReadFile(dir_ / "l");
  EXPECT_EQ(std::string("abcd") + std::string(996, '\0'), after);
  CEosFileStream* d = new CEosFileStream(Path("l").c_str(), false);
  d->Destroy();
  EXPECT_FALSE(DKFileExists(Path("l").c_str()));
}

// Bytes that could not be written when the file was full are dropped when the file is cut
// back below them: it holds what it held before the write, and takes later writes.
TEST_F(FileStreamTest, ACutAfterAFailedWriteLeavesTheFileAsItWas) {
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "full", "abc"));
  CEosFileStream s(Path("full").c_str(), false);
  ASSERT_EQ(0, s.Open(4));
  ASSERT_EQ(0, s.SetPos(0, DK_SEEK_END));
  const std::string more = Pattern(20000, 3);
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  long rc = s.WriteData(reinterpret_cast<const unsigned char*>(more.data()),
                        static_cast<long long>(more.size()));
  if (rc == 0) rc = s.Flush();
  const long cut = s.SetLength(3);
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_NE(0, rc);
  EXPECT_EQ(0, cut);
  EXPECT_EQ(3, s.GetLength());
  const std::string cutBack = qx::test::ReadFile(dir_ / "full");
  EXPECT_TRUE(cutBack == "abc") << cutBack.size() << " bytes";
  ASSERT_EQ(0, s.SetPos(0, DK_SEEK_END));
  ASSERT_EQ(0, s.WriteData(reinterpret_cast<const unsigned char*>("de"), 2));
  ASSERT_EQ(0, s.Close());
  EXPECT_EQ("abcde", qx::test::ReadFile(dir_ / "full"));
}

TEST_F(FileStreamTest, HandleCacheKeepsIdleReadersOnlyWhileTheFileIsInUse) {
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "c", Pattern(100, 4)));
  std::string path = dir_ / "c";
  CEosFileStream keeper(Path("c").c_str(), true);
  ASSERT_EQ(0, keeper.Open(1));
  std::vector<std::unique_ptr<IEosStream>> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back(keeper.CreateCopy());
    ASSERT_EQ(0, readers.back()->Open(1));
  }
  EXPECT_EQ(4, OpenDescriptors(path));
  readers.clear();  // three handles go idle
  EXPECT_EQ(4, OpenDescriptors(path));
  // An idle handle is reused rather than opened anew.
  std::unique_ptr<IEosStream> again(keeper.CreateCopy());
  ASSERT_EQ(0, again->Open(1));
  EXPECT_EQ(4, OpenDescriptors(path));
  unsigned char b[100];
  long long got = 0;
  ASSERT_EQ(0, again->GetData(b, 100, got));
  EXPECT_EQ(100, got);
  again.reset();
  keeper.Close();  // the last handle in use: every idle one closes with it
  EXPECT_EQ(0, OpenDescriptors(path));
}

// A path whose last handle went leaves nothing behind in the cache, nor does one that never
// opened: a process reading ever new files keeps no record of each.
TEST_F(FileStreamTest, HandleCacheForgetsPathsNoHandleHolds) {
  CIOSFileCache& cache = CIOSFileCache::Instance();
  const size_t before = cache.PathCount();
  for (int i = 0; i < 50; ++i) {
    const std::string name = "many" + std::to_string(i);
    ASSERT_TRUE(qx::test::WriteFile(dir_ / name, Pattern(10, i)));
    CEosFileStream first(Path(name.c_str()).c_str(), true);
    ASSERT_EQ(0, first.Open(1));
    std::unique_ptr<IEosStream> second(first.CreateCopy());
    ASSERT_EQ(0, second->Open(1));
    EXPECT_EQ(before + 1, cache.PathCount());
    second.reset();  // goes idle while the first is in use
    first.Close();
    CEosFileStream missing(Path(("gone" + std::to_string(i)).c_str()).c_str(), true);
    EXPECT_NE(0, missing.Open(1));
  }
  EXPECT_EQ(before, cache.PathCount());
}

TEST_F(FileStreamTest, ReusedIdleHandleSeesLaterWrites) {
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "s", Pattern(1000, 5)));
  CEosFileStream keeper(Path("s").c_str(), false);
  ASSERT_EQ(0, keeper.Open(1));
  unsigned char b[16];
  long long got = 0;
  {
    CEosFileStream first(Path("s").c_str(), false);
    ASSERT_EQ(0, first.Open(1));
    ASSERT_EQ(0, first.GetData(b, 16, got));
  }  // its handle goes idle, with whatever the C library buffered
  CEosFileStream writer(Path("s").c_str(), false);
  ASSERT_EQ(0, writer.Open(4));
  ASSERT_EQ(0, writer.WriteData(reinterpret_cast<const unsigned char*>("NEW!"), 4));
  ASSERT_EQ(0, writer.Close());
  CEosFileStream again(Path("s").c_str(), false);
  ASSERT_EQ(0, again.Open(1));
  ASSERT_EQ(0, again.GetData(b, 4, got));
  ASSERT_EQ(4, got);
  EXPECT_EQ(0, std::memcmp(b, "NEW!", 4));
}

TEST_F(FileStreamTest, LockStaysWhileAnyHandleHoldsIt) {
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "k", "content"));
  std::string path = dir_ / "k";
  CEosFileStream writer(Path("k").c_str(), false);
  CEosFileStream reader(Path("k").c_str(), false);
  ASSERT_EQ(0, writer.Open(4));
  ASSERT_EQ(0, reader.Open(1));
  EXPECT_FALSE(CanLock(path, F_RDLCK));
  // Closing the writer's descriptor must not unlock the file for the reader.
  ASSERT_EQ(0, writer.Close());
  EXPECT_FALSE(CanLock(path, F_WRLCK));
  EXPECT_TRUE(CanLock(path, F_RDLCK));
  reader.Close();
  EXPECT_TRUE(CanLock(path, F_WRLCK));
}

TEST_F(FileStreamTest, LockedByAnotherOwnerFailsAtOnce) {
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "x", "content"));
  std::string path = dir_ / "x";
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(0, fcntl(fd, F_OFD_SETLK, &fl));
  CEosFileStream s(Path("x").c_str(), false);
  EXPECT_EQ(DKR_STREAM_OPENFILEFAILED, s.Open(1));
  CEosFileStream unlocked(Path("x").c_str(), true);
  EXPECT_EQ(0, unlocked.Open(1));
  unlocked.Close();
  close(fd);
  EXPECT_EQ(0, s.Open(1));
}

}  // namespace

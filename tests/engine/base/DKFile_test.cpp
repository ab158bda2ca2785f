// Paths and locations, temporary files and folders, folder deletion, file records, locks,
// events and threads of the engine's OS layer.
#include "engine/base/CDKRWLock.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKThread.h"

#include "tests/support/testenv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

namespace {

// Path functions are checked on strings alone, file functions inside a real temporary folder, and
// events, locks and threads by running them together. Results on disk are mostly read back through
// plain calls such as stat and getcwd, so the engine does not vouch for itself. This helper widens
// a path one char at a time, which is right for ASCII paths only, and the tests narrow returned
// names the same way. Events and locks are destroyed only after the threads using them have been
// joined.
std::wstring WidePath(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(DKFile, RelToAbsLocRows) {
  struct Case {
    const wchar_t* base;
    const wchar_t* location;
    const wchar_t* expect;
    bool ok;
  };
  // The base counts as a folder even without a final slash, and a location that starts with a
  // slash or backslash ignores it. Backslashes turn into slashes and repeated ones collapse. With
  // base /a/b, ../../c/../d drops b and a, adds and drops c, and ends as /d. Three dots are an
  // ordinary name.
  const Case kCases[] = {
      {L"/Doc_1/", L"Page_1/Content.xml", L"/Doc_1/Page_1/Content.xml", true},
      {L"/Doc_1/Pages/", L"../Res/a.png", L"/Doc_1/Res/a.png", true},
      {L"/base", L"/abs/x", L"/abs/x", true},
      {L"/a/b", L"", L"/a/b/", true},
      {L"", L"a\\b//c", L"/a/b/c", true},
      {L"/b", L"x/.", L"/b/x/", true},
      {L"/b", L"x/..", L"/b/", true},
      {L"/b/", L"x/./y/", L"/b/x/y/", true},
      {L"\\b\\c\\", L"d", L"/b/c/d", true},
      {L"//b//", L"..//c", L"/c", true},
      {L"/", L"/", L"/", true},
      {L"", L"", L"/", true},
      {L"/a", L".", L"/a/", true},
      {L"/a/b", L"...", L"/a/b/...", true},
      {L"/a/b", L"../../c/../d", L"/d", true},
      {L"/a", L"\\x\\.\\", L"/x/", true},
      // Climbing above the root fails and leaves the caller's location as it was.
      {L"", L"../a", L"../a", false},
      {L"/Doc_1/", L"../../etc/passwd", L"../../etc/passwd", false},
      {L"/a/", L"b/../../..", L"b/../../..", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.location);
    // The location is both input and output, so on failure the same string must still hold the
    // original text.
    CUnicodeString loc(c.location);
    EXPECT_EQ(c.ok, RelToAbsLoc(loc, CUnicodeString(c.base)));
    EXPECT_STREQ(c.expect, loc.GetBuffer());
  }
}

TEST(DKFile, PathPieces) {
  CUnicodeString out(L"keep");
  // A bare name yields "/" rather than an empty folder; otherwise the text is cut after the last
  // separator of either kind.
  GetMaxPath(CUnicodeString(L"a.xml"), out);
  EXPECT_STREQ(L"/", out.GetBuffer());
  GetMaxPath(CUnicodeString(L"Doc/Pages\\p.xml"), out);
  EXPECT_STREQ(L"Doc/Pages\\", out.GetBuffer());
  // The search for a dot does not stop at a separator, so a dot in a folder name yields "c/d".
  GetFileExtName(CUnicodeString(L"a/b.c/d"), out);
  EXPECT_STREQ(L"c/d", out.GetBuffer());
  GetFileExtName(CUnicodeString(L"name."), out);
  EXPECT_TRUE(out.IsEmpty());
  // Refilled because the last call emptied it: a name without a dot must leave the output
  // untouched, which differs from the empty result for "name.".
  out = L"keep";
  GetFileExtName(CUnicodeString(L"noext"), out);
  EXPECT_STREQ(L"keep", out.GetBuffer());
  EXPECT_STREQ(L"Fonts/a.png",
               DKReplacePathInRes(CUnicodeString(L"Res/a.png"), CUnicodeString(L"Fonts")).GetBuffer());
  EXPECT_STREQ(L"Fonts/a.png",
               DKReplacePathInRes(CUnicodeString(L"a.png"), CUnicodeString(L"Fonts/")).GetBuffer());
}

TEST(DKFile, TemporaryNamesAreUniquePrivateFiles) {
  qx::test::TempDir dir;
  std::wstring folder = WidePath(dir.path());
  wchar_t name[512];
  // A buffer of one character and an empty folder are both refused with 0, the same answer as for
  // a name that does not fit.
  EXPECT_EQ(0, DKGetTempFileName(1, name, folder.c_str(), L"~~ZPR"));
  EXPECT_EQ(0, DKGetTempFileName(512, name, L"", L"~~ZPR"));
  std::set<std::wstring> seen;
  for (int i = 0; i < 20; ++i) {
    // The return value is the name's length, used below to narrow it. The file already exists on
    // return, which is what reserves the name against the next round.
    long n = DKGetTempFileName(512, name, folder.c_str(), L"~~ZPR");
    ASSERT_GT(n, 0);
    EXPECT_TRUE(seen.insert(name).second);
    EXPECT_EQ(0u, std::wstring(name).find(folder + L"/~~ZPR"));
    struct stat st;
    std::string narrow(name, name + n);
    ASSERT_EQ(0, stat(narrow.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
  }
  // A name too long for the buffer makes nothing.
  EXPECT_EQ(0, DKGetTempFileName(8, name, folder.c_str(), L"~~ZPR"));
  CUnicodeString tmpDir;
  ASSERT_TRUE(DKCreateTempDirectory(folder.c_str(), L"~ZPRPAC", tmpDir));
  struct stat st;
  std::string narrow(tmpDir.GetBuffer(), tmpDir.GetBuffer() + tmpDir.Length());
  ASSERT_EQ(0, stat(narrow.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(0700u, st.st_mode & 0777);
}

// Opening to recreate leaves a file empty whatever it held, keeps a new temporary's private
// mode, makes a missing file, and reads back what was written through it.
TEST(DKFile, RecreateEmptiesWhatItOpens) {
  qx::test::TempDir dir;
  const std::wstring folder = WidePath(dir.path());
  wchar_t temp[512];
  const long n = DKGetTempFileName(512, temp, folder.c_str(), L"~~ZPR");
  ASSERT_GT(n, 0);
  const std::string tempPath(temp, temp + n);
  const std::string full = dir.path() + "/full", missing = dir.path() + "/missing";
  {
    std::FILE* f = std::fopen(full.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("old bytes", f);
    std::fclose(f);
  }
  // A mode of 0 means the permissions are not checked, since for ordinary files they depend on how
  // the file was made and on the umask.
  struct Row { const char* name; std::string path; unsigned mode; };
  for (const Row& row : {Row{"fresh temporary", tempPath, 0600u}, Row{"file with bytes", full, 0u},
                         Row{"missing file", missing, 0u}}) {
    SCOPED_TRACE(row.name);
    // The second pass opens a file that still holds "fresh" from the first, so even the rows that
    // began empty or missing have five bytes to lose.
    for (bool noLock : {false, true}) {
      std::FILE* f = DKOpenFile(WidePath(row.path).c_str(), DK_OPENMODE_RECREATE, noLock);
      ASSERT_TRUE(f);
      struct stat st;
      ASSERT_EQ(0, fstat(fileno(f), &st));
      EXPECT_EQ(0, st.st_size);
      if (row.mode) EXPECT_EQ(row.mode, st.st_mode & 0777);
      EXPECT_EQ(0, std::ftell(f));
      ASSERT_EQ(5u, std::fwrite("fresh", 1, 5, f));
      // C requires a reposition between writing and reading on the same stream.
      ASSERT_EQ(0, std::fseek(f, 0, SEEK_SET));
      char back[8] = {0};
      // Asking for eight bytes and getting five shows nothing old lies behind the new text; the
      // zeroed rest ends the string.
      EXPECT_EQ(5u, std::fread(back, 1, sizeof back, f));
      EXPECT_STREQ("fresh", back);
      DKCloseFile(f, noLock);
    }
  }
}

TEST(DKFile, DeleteTreeDoesNotFollowLinksOrMoveTheWorkingFolder) {
  qx::test::TempDir dir;
  ASSERT_EQ(0, mkdir((dir / "outside").c_str(), 0700));
  ASSERT_TRUE(qx::test::WriteFile(dir / "outside/keep", "k"));
  ASSERT_EQ(0, mkdir((dir / "t").c_str(), 0700));
  ASSERT_EQ(0, mkdir((dir / "t/sub").c_str(), 0700));
  ASSERT_TRUE(qx::test::WriteFile(dir / "t/sub/f", "x"));
  // The link sits inside the tree but points outside it. Deletion must remove the link itself and
  // leave the target's file alone.
  ASSERT_EQ(0, symlink((dir / "outside").c_str(), (dir / "t/link").c_str()));
  char before[4096];
  ASSERT_NE(nullptr, getcwd(before, sizeof before));
  EXPECT_TRUE(SafeDeleteDirectory(WidePath(dir / "t").c_str()));
  EXPECT_FALSE(DKFileExists(WidePath(dir / "t").c_str()));
  EXPECT_EQ("k", qx::test::ReadFile(dir / "outside/keep"));
  char after[4096];
  ASSERT_NE(nullptr, getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);
  EXPECT_EQ(-1, DKGetFileSize(WidePath(dir / "none").c_str()));
  // The file exists, so the null results come from the open modes 0 and 6 being refused.
  EXPECT_EQ(nullptr, DKOpenFile(WidePath(dir / "outside/keep").c_str(), 0, true));
  EXPECT_EQ(nullptr, DKOpenFile(WidePath(dir / "outside/keep").c_str(), 6, true));
}

TEST(DKFile, SmallHelpers) {
  const unsigned char b[] = {1, 2, 3};
  // 1 ^ 2 ^ 3 is 0, and a null buffer gives 0 as well.
  EXPECT_EQ(0, GetXorByte(b, 3));
  EXPECT_EQ(0, GetXorByte(nullptr, 3));
  __DKFILEINFO src, dst;
  src.length = 3;
  src.data = new unsigned char[3]{7, 8, 9};
  wcscpy(src.name, L"ttf");
  EXPECT_EQ(0, CloneDKFileInfo(src, dst));
  EXPECT_EQ(3, dst.length);
  EXPECT_EQ(9, dst.data[2]);
  EXPECT_STREQ(L"ttf", dst.name);
  // Source and clone are freed separately, which works only because the clone has its own buffer.
  delete[] src.data;
  delete[] dst.data;
  wchar_t tmp[260];
  EXPECT_GT(DKGetTempFilePath(260, tmp), 0);
  EXPECT_EQ(0, DKGetTempFilePath(0, tmp));
}

TEST(DKThread, EventsLocksAndThreads) {
  DK_EVENT e = DKCreateEvent(false, false);
  EXPECT_EQ(DKR_EVENT_DONE, DKSetEvent(e));
  EXPECT_EQ(DKR_EVENT_DONE, DKWaitEvent(e, -1));
  EXPECT_EQ(DKR_EVENT_DONE, DKWaitEvent(e, -1));  // stays set until reset
  EXPECT_EQ(DKR_EVENT_FAILED, DKWaitEvent(nullptr, -1));
  EXPECT_EQ(DKR_EVENT_REFUSED, DKSetEvent(nullptr));
  // Reset so that both threads wait at the start until the event is set again below; otherwise the
  // first could finish before the second exists.
  DKResetEvent(e);

  struct Shared {
    DK_EVENT go;
    DK_LOCK lock;
    int counter = 0;
  } shared{e, DKCreateLock()};
  // Captures nothing, so it converts to a plain function pointer; all state comes in through the
  // argument. The counter is a plain int and relies on the lock alone.
  auto work = [](void* p) -> void* {
    auto* s = static_cast<Shared*>(p);
    DKWaitEvent(s->go, -1);
    for (int i = 0; i < 10000; ++i) {
      DKLock(s->lock);
      ++s->counter;
      DKUnlock(s->lock);
    }
    return p;
  };
  DK_THREAD t1 = DKCreateThread(work, &shared, 0, nullptr);
  DK_THREAD t2 = DKCreateThread(work, &shared, 0, nullptr);
  ASSERT_NE(0u, t1);
  DKSetEvent(e);
  // Finalizing waits for the thread and hands back its return value. Both calls must come before
  // the counter is read and before shared, a local, goes away.
  EXPECT_EQ(&shared, DKFinalizeThread(t1));
  EXPECT_EQ(&shared, DKFinalizeThread(t2));
  EXPECT_EQ(20000, shared.counter);
  EXPECT_EQ(nullptr, DKFinalizeThread(0));
  DKDestroyLock(shared.lock);
  DKDestroyEvent(e);
}

TEST(CDKRWLock, ScopedReadersAndWriters) {
  DK_RWLOCK_HANDLE h = nullptr;
  ASSERT_EQ(DKR_OK, CDKRWLock::InitializeLock(h));
  { CDKRWLock none(nullptr, DK_RWLOCK_WRITE); }
  { CDKRWLock bad(h, 2); CDKRWLock w(h, DK_RWLOCK_WRITE); }  // mode 2 took nothing
  {
    CDKRWLock r1(h, DK_RWLOCK_READ);
    CDKRWLock r2(h, DK_RWLOCK_READ);  // a reader may read again
  }
  // Counts writers inside the lock: one alone sees 1, a second let in at the same time would see
  // 2. They are atomic so the count stays defined even if the lock fails to exclude.
  std::atomic<int> inside{0}, worst{0};
  auto writer = [&] {
    for (int i = 0; i < 2000; ++i) {
      CDKRWLock w(h, DK_RWLOCK_WRITE);
      int now = ++inside;
      if (now > worst) worst = now;
      --inside;
    }
  };
  std::thread a(writer), b(writer);
  a.join();
  b.join();
  EXPECT_EQ(1, worst.load());
  // Both writers are joined by now, so nobody holds the lock; destroying it also clears the
  // caller's handle.
  CDKRWLock::DestroyLock(h);
  EXPECT_EQ(nullptr, h);
}

}  // namespace

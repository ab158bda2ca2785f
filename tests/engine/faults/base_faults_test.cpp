// The engine base under low memory: file calls that must not fail for it (paths convert
// without allocating), a file stream that answers the out-of-memory code, and UTF-8 copies that
// tell a failed allocation from bad text.
#include "engine/base/CDKRWLock.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKResult.h"
#include "engine/base/DKStreamBlock.h"
#include "engine/base/IEosStream.h"
#include "tests/engine/support/failalloc.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qx::test::FailAlloc;

// Copies each byte into a wchar_t of its own with no decoding, so it holds for ASCII paths only;
// epub_test::Widen is the one that converts UTF-8.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(BaseFaults, FileCallsAllocateNothingForTheirPath) {
  qx::test::TempDir dir;
  const std::string file = dir / "present.bin";
  // Five bytes, the length the "size" case compares with.
  ASSERT_TRUE(qx::test::WriteFile(file, "12345"));
  // Both wide paths are built before any case is armed, so the conversion made here is not counted
  // against the file calls.
  const std::wstring wide = W(file), folder = W(dir / "made");
  struct Case {
    const char* name;
    bool (*call)(const std::wstring& file, const std::wstring& folder);
  };
  // The cases share one file and one folder, so their order matters: "make folder" has to run
  // before "delete folder", and "delete" comes last because the earlier cases need present.bin on
  // disk.
  const Case kCases[] = {
      {"exists", [](const std::wstring& f, const std::wstring&) { return DKFileExists(f.c_str()); }},
      {"size", [](const std::wstring& f, const std::wstring&) { return DKGetFileSize(f.c_str()) == 5; }},
      {"open and close",
       [](const std::wstring& f, const std::wstring&) {
         FILE* h = DKOpenFile(f.c_str(), DK_OPENMODE_READ, false);
         DKCloseFile(h, false);
         return h != nullptr;
       }},
      {"make folder",
       [](const std::wstring&, const std::wstring& d) { return DKCreateDirectory(d.c_str()); }},
      {"delete folder",
       [](const std::wstring&, const std::wstring& d) { return SafeDeleteDirectory(d.c_str()); }},
      {"delete", [](const std::wstring& f, const std::wstring&) { return DKDeleteFile(f.c_str()); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FailAlloc::Arm(1);
    // Nothing but the call runs between Arm and Disarm, so the count is the call's own. The checks
    // wait until after Disarm, since building their messages may allocate.
    const bool done = c.call(wide, folder);
    const long counted = FailAlloc::Disarm();
    EXPECT_TRUE(done) << "failed with every allocation failing";
    EXPECT_EQ(0, counted) << "allocated for the path";
  }
  // Asks the system through the narrow path instead of relying on the true that DKDeleteFile
  // answered.
  EXPECT_NE(0, access(file.c_str(), F_OK)) << "the delete did not happen";
}

TEST(BaseFaults, FileStreamOpenAnswersOutOfMemory) {
  qx::test::TempDir dir;
  const std::string file = dir / "s.bin";
  ASSERT_TRUE(qx::test::WriteFile(file, "abc"));
  const std::wstring wide = W(file);
  DK_FILESTREAM_PARAM p;
  p.path = wide.c_str();
  IEosStream* s = nullptr;
  ASSERT_EQ(0, IEosStream::CreateEosStream(s, DK_STREAM_FILE, &p, DK_OPENMODE_NONE));
  std::unique_ptr<IEosStream> owned(s);
  // The process-wide handle cache makes its lock on first use: not part of what is tested.
  ASSERT_EQ(0, s->Open(DK_OPENMODE_READ));
  ASSERT_EQ(0, s->Close());
  // The thread's spare buffers are in use elsewhere, so the open has to allocate its own.
  std::vector<std::unique_ptr<unsigned char[]>> spares;
  // Blocks held in this vector cannot be handed out again until they are given back below.
  for (int i = 0; i < 8; ++i) spares.push_back(DKTakeStreamBlock());
  long rc;
  {
    // The scope covers the open alone: it ends before the blocks go back and before the checks
    // run, and rc is declared outside it to outlive it.
    qx::test::ScopedFailAlloc fail(1);
    rc = s->Open(DK_OPENMODE_READ);
  }
  for (auto& block : spares) DKGiveBackStreamBlock(std::move(block));
  EXPECT_EQ(DKR_OUTOFMEMORY, rc);
  EXPECT_FALSE(s->IsOpen());
  // The same stream object is opened again, so the failed open must have left it closed and
  // reusable, not half open.
  EXPECT_EQ(0, s->Open(DK_OPENMODE_READ)) << "a later open with memory fails";
}

TEST(BaseFaults, Utf8CopiesTellLowMemoryFromBadText) {
  struct Case {
    const char* name;
    long (*convert)();
    bool failAllocation;
    long expect;
  };
  // The bad texts are malformed by rule: C0 80 is an overlong form of NUL, which UTF-8 forbids,
  // and D800 is a high surrogate with no low one after it.
  const Case kCases[] = {
      {"to wide, no memory",
       [] { wchar_t* w = nullptr; return UTF8ToWChar(w, "abc", -1); }, true, DK_UTF8_NOMEMORY},
      {"to wide, bad text",
       [] { wchar_t* w = nullptr; return UTF8ToWChar(w, "a\xC0\x80", -1); }, false,
       DK_UTF8_BADTEXT},
      {"to UTF-8, no memory",
       [] { char* u = nullptr; return WCharToUTF8(u, L"abc", -1); }, true, DK_UTF8_NOMEMORY},
      {"to UTF-8, a lone surrogate",
       [] { char* u = nullptr; return WCharToUTF8(u, L"a\xD800", -1); }, false, DK_UTF8_BADTEXT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FailAlloc::Arm(c.failAllocation ? 1 : 0);
    const long rc = c.convert();
    FailAlloc::Disarm();
    EXPECT_EQ(c.expect, rc);
    // Ties each code to its cause: the no-memory cases must have met an injected failure, and the
    // bad-text cases, armed with 0, must have met none.
    EXPECT_EQ(c.failAllocation, FailAlloc::Hit());
  }
}

TEST(BaseFaults, ALockThatCannotBeMadeIsReported) {
  DK_RWLOCK_HANDLE handle = nullptr;
  FailAlloc::Arm(1);
  const long rc = CDKRWLock::InitializeLock(handle);
  FailAlloc::Disarm();
  // Stops here if no allocation was failed, since the checks below would then say nothing about
  // low memory.
  ASSERT_TRUE(FailAlloc::Hit());
  EXPECT_EQ(DKR_OUTOFMEMORY, rc);
  EXPECT_EQ(nullptr, handle);
  // The handle is still null after the failure, so the same variable can go straight into a second
  // attempt.
  ASSERT_EQ(DKR_OK, CDKRWLock::InitializeLock(handle));
  EXPECT_NE(nullptr, handle);
  CDKRWLock::DestroyLock(handle);
}

}  // namespace

// The adapters between caller file operations and engine streams, over a real file; and the
// temporary folder and whole-file helpers.
#include "engine/model/file/XEKFileOp.h"

#include "engine/base/CEosMemoryStream.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using ktvf_test::DiskFileOp;
using ktvf_test::W;

TEST(CXEKFileOp2Stream, ReadsAndRefusesWritesWhenReadOnly) {
  qx::test::TempDir dir;
  ASSERT_TRUE(qx::test::WriteFile(dir / "f", "ab"));
  DiskFileOp op(dir / "f", true);
  {
    // The inner scope destroys the stream before op is checked below, since the last check depends
    // on the stream having closed it.
    CXEKFileOp2Stream stream(&op);
    // A refused open leaves the stream usable: the read open that follows must succeed.
    EXPECT_EQ(XEKR_FOP_OPEN_REFUSED, stream.Open(DK_OPENMODE_WRITE));
    ASSERT_EQ(0, stream.Open(DK_OPENMODE_READ));
    EXPECT_EQ(2, stream.GetLength());
    int ch = 0;
    EXPECT_EQ(0, stream.GetChar(ch));
    EXPECT_EQ('a', ch);
    EXPECT_EQ(0, stream.GetChar(ch));
    EXPECT_EQ(0, stream.GetChar(ch));
    EXPECT_EQ(-1, ch);  // at the end: no failure, no character
    EXPECT_TRUE(stream.CheckReachedEOF());
    // 3 is not a seek origin that the stream knows.
    EXPECT_EQ(XEKR_FOP_UNSUPPORTED, stream.SetPos(0, 3));
    EXPECT_EQ(XEKR_FOP_UNSUPPORTED, stream.PeekChar(ch));
    // Each changing call has its own read-only code, so the code alone tells which operation was
    // refused.
    EXPECT_EQ(XEKR_FOP_WRITE_READONLY, stream.WriteData(reinterpret_cast<const unsigned char*>("x"), 1));
    EXPECT_EQ(XEKR_FOP_FLUSH_READONLY, stream.Flush());
    EXPECT_EQ(XEKR_FOP_CLEAR_READONLY, stream.Clear());
    EXPECT_EQ(XEKR_FOP_QUALIFY_READONLY, stream.SetQualification(DK_QUALIFY_READWRITE));
    EXPECT_EQ(0, stream.SetPos(1, DK_SEEK_BEGIN));
    unsigned char buffer[4] = {};
    long long read = 0;
    // Four bytes are asked for and one is left after position 1. The call still returns 0, so
    // callers must look at the count it read.
    EXPECT_EQ(0, stream.GetData(buffer, 4, read));
    EXPECT_EQ(1, read);
    EXPECT_EQ('b', buffer[0]);
    // The copy is opened separately from the original and belongs to the caller, who deletes it.
    IEosStream* copy = stream.CreateCopy();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0, copy->Open(DK_OPENMODE_READ));
    EXPECT_EQ(2, copy->GetLength());
    delete copy;
  }
  EXPECT_EQ(0, op.writes_);
  EXPECT_EQ(-1, op.GetPos());  // the stream closed it
}

TEST(CXEKFileOp2Stream, WithoutAFileOperation) {
  // With no operation behind it, each call answers with its own code and none follows the null
  // pointer. CheckReachedEOF stays false, so a loop that waits only for the end would never stop.
  CXEKFileOp2Stream stream(nullptr);
  int ch = 0;
  long long read = 0;
  unsigned char byte = 0;
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(XEKR_FOP_OPEN_NOOP, stream.Open(DK_OPENMODE_READ));
  EXPECT_EQ(XEKR_FOP_GETCHAR_NOOP, stream.GetChar(ch));
  EXPECT_EQ(XEKR_FOP_GETDATA_NOOP, stream.GetData(&byte, 1, read));
  EXPECT_EQ(XEKR_FOP_WRITE_NOOP, stream.WriteData(&byte, 1));
  EXPECT_EQ(XEKR_FOP_SETPOS_NOOP, stream.SetPos(0, DK_SEEK_BEGIN));
  EXPECT_EQ(-1, stream.GetLength());
  EXPECT_FALSE(stream.CheckReachedEOF());
  EXPECT_EQ(nullptr, stream.CreateCopy());
  EXPECT_EQ(DK_QUALIFY_READONLY, stream.GetQualification());
}

TEST(CXEKStream2FileOp, ReadOnlyViewOfAStream) {
  unsigned char bytes[] = {'x', 'y', 'z'};
  DK_MEMSTREAM_PARAM param;
  param.buffer = bytes;
  param.capacity = param.length = 3;
  IEosStream* stream = nullptr;
  ASSERT_EQ(0, IEosStream::CreateEosStream(stream, 2, &param, 0));
  CXEKStream2FileOp op(stream, true);
  EXPECT_EQ(nullptr, op.Clone());
  ASSERT_TRUE(op.Open(true));
  EXPECT_TRUE(op.IsReadOnly());
  EXPECT_EQ(3, op.GetFileLength());
  EXPECT_EQ(2, op.Seek(2, 0));
  // 7 is not a valid origin. The failed seek must leave the position at 2, which the next read
  // proves by returning 'z'.
  EXPECT_EQ(-1, op.Seek(0, 7));
  unsigned char out[4] = {};
  EXPECT_EQ(1, op.Read(out, 4));
  EXPECT_EQ('z', out[0]);
  EXPECT_EQ(-1, op.Write(out, 1));
}

TEST(CreateTmpFolder, PrivateAndUnique) {
  qx::test::TempDir base;
  CUnicodeString a, b;
  // The same base is given once without and once with a trailing slash; both must work and the two
  // folders must differ.
  ASSERT_EQ(0, CreateTmpFolder(CUnicodeString(W(base.path()).c_str()), a));
  ASSERT_EQ(0, CreateTmpFolder(CUnicodeString(W(base.path() + "/").c_str()), b));
  EXPECT_NE(0, a.Compare(b.GetBuffer()));
  std::string name(CUnicodeString(a).ToMultiByte(1));
  EXPECT_EQ(0u, name.find(base.path() + "/~KTVF"));
  struct stat st {};
  ASSERT_EQ(0, stat(name.c_str(), &st));
  // The mask keeps only the permission bits. 0700 lets the owner in and shuts out group and
  // others.
  EXPECT_EQ(0700u, st.st_mode & 0777);
  CUnicodeString untouched(L"keep");
  // On failure the result string keeps its old text, so callers must check the code before using
  // it.
  EXPECT_EQ(XEKR_TMP_CREATE, CreateTmpFolder(CUnicodeString(L"/nonexistent/folder"), untouched));
  EXPECT_STREQ(L"keep", untouched.GetBuffer());
}

TEST(ReadFileInfoFromFile, ExtensionAndData) {
  qx::test::TempDir dir;
  ASSERT_TRUE(qx::test::WriteFile(dir / "a.PNG", "12345"));
  ASSERT_TRUE(qx::test::WriteFile(dir / "plain", "1"));
  struct Case {
    const char* name;
    std::string path;
    long rc;
    const wchar_t* extension;
    int length;
  };
  // The extension keeps its capitals and has no dot. A file without one gives an empty string, not
  // null. The -1 in the last row stands for any nonzero code.
  const Case kCases[] = {
      {"capital extension", dir / "a.PNG", 0, L"PNG", 5},
      {"no extension", dir / "plain", 0, L"", 1},
      {"empty path", "", XEKR_INFO_EMPTYPATH, L"", 0},
      {"missing", dir / "missing.txt", -1, L"", 0},  // the stream's own code
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DKFILEINFO info;
    long rc = ReadFileInfoFromFile(CUnicodeString(W(c.path).c_str()), info);
    if (c.rc >= 0) {
      EXPECT_EQ(c.rc, rc);
    } else {
      EXPECT_NE(0, rc);
    }
    EXPECT_STREQ(c.extension, info.name);
    EXPECT_EQ(c.length, info.length);
    // Data is set exactly when the call succeeds. On failure it is null, which makes the delete[]
    // below harmless.
    EXPECT_EQ(c.rc == 0, info.data != nullptr);
    delete[] info.data;
  }
}

}  // namespace

// Path normalisation, the path tree, the factory's hand-over of inner streams, and queries
// running on other threads while changes are recorded.
#include "engine/base/IEosStream.h"
#include "engine/storage/CEosZPRNode.h"
#include "tests/engine/storage/storage_testutil.h"

#include <atomic>
#include <thread>

using namespace storage_test;

// Each row gives a path, the return code it must produce and the resulting text. Refused rows
// expect an empty result as well as the error code, so a half-built path left in the output would
// fail the test.
TEST(GetAbsoluteFileLoc, NormalisesOrRefuses) {
  struct Case {
    const wchar_t* name;
    const wchar_t* path;
    long rc;
    const wchar_t* out;
  };
  // The limit counts the leading slash: 1 + 258 = 259 characters is the longest path accepted, and
  // one more is refused.
  const std::wstring longOk = L"/" + std::wstring(258, L'a');
  const std::wstring longBad = L"/" + std::wstring(259, L'a');
  const Case kCases[] = {
      {L"relative", L"a/b.xml", 0, L"/a/b.xml"},
      {L"backslashes", L"\\a\\b.xml", 0, L"/a/b.xml"},
      {L"doubled separator", L"/a//b.xml", 0, L"/a/b.xml"},
      {L"dot", L"/a/./b.xml", 0, L"/a/b.xml"},
      {L"dot dot", L"/a/c/../b.xml", 0, L"/a/b.xml"},
      {L"above the root", L"/../b.xml", DKR_ZPR_PATH_ABOVEROOT, L""},
      {L"space before separator", L"/a /b", DKR_ZPR_BADPATH, L""},
      {L"space after separator", L"/a/ b", DKR_ZPR_BADPATH, L""},
      {L"space inside", L"/a b/c", 0, L"/a b/c"},
      {L"hidden segment", L"/.hidden/x", 0, L"/.hidden/x"},
      {L"folder", L"/a/b/", 0, L"/a/b/"},
      {L"forbidden", L"/a|b", DKR_ZPR_BADPATH, L""},
      {L"empty", L"", DKR_ZPR_BADPATH, L""},
      {L"259 characters", longOk.c_str(), 0, longOk.c_str()},
      {L"260 characters", longBad.c_str(), DKR_ZPR_BADPATH, L""},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(CUnicodeString(k.name).ToMultiByte(DK_MULTIBYTE_UTF8));
    CUnicodeString out;
    // The third argument is the base for relative input, so "a/b.xml" against "/" becomes
    // "/a/b.xml".
    EXPECT_EQ(k.rc, GetAbsoluteFileLoc(out, CUnicodeString(k.path), CUnicodeString(L"/")));
    EXPECT_TRUE(out == k.out) << out.ToMultiByte(DK_MULTIBYTE_UTF8);
  }
}

TEST(CEosZPRNode, ChildrenAndAbsolutePaths) {
  CEosZPRNode root(nullptr, L"/", true);
  IEosNode* folder = nullptr;
  IEosNode* file = nullptr;
  IEosNode* again = nullptr;
  ASSERT_EQ(0, root.AddFolderChild(L"Doc_0", folder));
  ASSERT_EQ(0, folder->AddFileChild(L"Page_1.xml", file));
  // Adding a name that exists succeeds and returns the existing node, not a second one.
  ASSERT_EQ(0, folder->AddFileChild(L"Page_1.xml", again));
  EXPECT_EQ(file, again);
  // The node kinds are not symmetric. Asking for a file where a folder exists fails, while asking
  // for a folder where a file exists returns that file node with code 0.
  EXPECT_EQ(DKR_ZPR_NODEMISSING, root.AddFileChild(L"Doc_0", again));
  EXPECT_EQ(0, folder->AddFolderChild(L"Page_1.xml", again));
  EXPECT_EQ(file, again);
  CUnicodeString path;
  file->GetAbsoluteFileLoc(path);
  EXPECT_TRUE(path == L"/Doc_0/Page_1.xml");
  // The same string is reused, so the call must replace its old content. Folder paths end in a
  // slash, file paths do not.
  folder->GetAbsoluteFileLoc(path);
  EXPECT_TRUE(path == L"/Doc_0/");
  // With no FindFirstChild before it, FindNextChild has no position to go on from and gives null.
  EXPECT_EQ(nullptr, folder->FindNextChild());
  EXPECT_EQ(file, folder->FindFirstChild());
  EXPECT_EQ(0, root.DeleteChild(L"missing"));
  EXPECT_EQ(0, root.DeleteChild(L"Doc_0"));
  EXPECT_FALSE(root.HasChild());
}

// The factory's parameter record no longer points at an inner stream the new stream owns.
TEST(IEosStreamFactory, RecordLetsGoOfTheInnerStream) {
  IEosStream* inner = nullptr;
  ASSERT_EQ(0, IEosStream::CreateEosStream(inner, DK_STREAM_DYNAMICMEMORY, nullptr, DK_OPENMODE_NONE));
  DK_ZIPSTREAM_PARAM p;
  p.stream = inner;
  IEosStream* zip = nullptr;
  ASSERT_EQ(0, IEosStream::CreateEosStream(zip, DK_STREAM_ZIP, &p, DK_OPENMODE_NONE));
  EXPECT_EQ(nullptr, p.stream);
  // Only zip is destroyed, because it now owns inner; destroying inner as well would free it
  // twice.
  zip->Destroy();
}

// Queries take the lock and never build state; changes run at the same time (sanitizers watch).
TEST(CEosZPRContainer, QueriesOnOtherThreadsDuringChanges) {
  qx::test::TempDir dir;
  Container c(dir.path());
  ASSERT_EQ(0, c->Create(nullptr, 16, 0x0102, 4, 0));
  // This entry is in place before any reader starts, and the loop below never touches it, so each
  // reader can expect to find it.
  ASSERT_EQ(0, Insert(c.c, "/a/x.xml", "x"));
  std::atomic<bool> stop{false};
  std::atomic<int> seen{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        if (c->GetPathStatus(L"/a/x.xml") == DK_PATH_FILE) ++seen;
        std::list<CUnicodeString> locs;
        c->GetAllFileLocs(L"/a/", locs);
        __ZPR_NODEDETAILS d;
        c->GetDetails(d, L"/a/x.xml", 0);
        c->GetModify();
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    // Twenty names are reused with growing content: f0 is written at i = 0, 20, 40 and so on, so
    // most inserts replace an existing entry while readers list the folder.
    ASSERT_EQ(0, Insert(c.c, "/a/f" + std::to_string(i % 20), std::string(i, 'q')));
    // Saves happen at i = 49, 99, 149 and 199, so readers also overlap with writing the container
    // out.
    if (i % 50 == 49) {
      ASSERT_EQ(0, c->Save(true, false));
    }
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  // Guards against a run in which the readers never found the file and so exercised nothing.
  EXPECT_GT(seen.load(), 0);
}

// EPUB zip container over the generated fixtures and their manifest of expected results.
#include "engine/base/IEosStream.h"
#include "engine/storage/COCFContainer.h"
#include "tests/engine/storage/storage_testutil.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <vector>

using namespace storage_test;

namespace {
// Splits on tabs. Empty fields in the middle are kept, but a trailing tab adds no empty last
// field, so "a\tb\t" gives two fields.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string f;
  while (std::getline(ss, f, '\t')) out.push_back(f);
  return out;
}
}  // namespace

// Works through the manifest row by row. An F row loads a container, and the rows after it are
// checked against that container, so their order in the manifest matters.
TEST(COCFContainer, FixturesReadAsTheManifestSays) {
  qx::test::TempDir dir;
  ASSERT_EQ(0, MakeEpubFixtures(dir.path()));
  std::ifstream cases(dir / "cases.tsv");
  std::string line, current;
  std::unique_ptr<COCFContainer> ocf;
  OCF_CONTAINER_PARAM param;
  std::wstring temp = W(dir / "tmp");
  ASSERT_EQ(0, storage_test::Run("mkdir -p " + ShellQuote(dir / "tmp"), nullptr));
  param.tempFolder = temp.c_str();
  int checked = 0;
  while (std::getline(cases, line)) {
    std::vector<std::string> f = Split(line);
    SCOPED_TRACE(line);
    if (f[0] == "F") {
      ocf.reset(new COCFContainer(param));
      std::wstring path = W(dir / f[1]);
      long rc = ocf->Load(path.c_str());
      // The field is either "ok" or the numeric error code that Load must return.
      EXPECT_EQ(f[2] == "ok" ? 0L : std::stol(f[2]), rc);
      continue;
    }
    std::wstring name = W(f[2]);
    if (f[0] == "L") {
      // A "-" means the lookup must find nothing; any other value means the name must be found.
      EXPECT_EQ(f[3] != "-", ocf->FileExists(name.c_str()));
      continue;
    }
    // Remaining rows describe entries: f[3] to f[5] hold method and sizes, f[6] the verdict and
    // f[7] the file with the expected content. The header data must be readable even when
    // extraction is due to fail.
    OCF_PACKAGEFILEINFO info;
    ASSERT_EQ(0, ocf->GetFileInfo(name.c_str(), info));
    EXPECT_EQ(std::stoul(f[3]), info.method);
    EXPECT_EQ(std::stoul(f[4]), info.compressedSize);
    EXPECT_EQ(std::stoul(f[5]), info.uncompressedSize);
    const std::string& verdict = f[6];
    // A null pointer lets the container choose the output path and hand it back.
    const wchar_t* file = nullptr;
    long rc = ocf->ExtractFile(name.c_str(), file);
    if (verdict == "ok") {
      ASSERT_EQ(0, rc);
      std::string want = qx::test::ReadFile(dir / ("expected/" + f[7]));
      CUnicodeString got(file);
      EXPECT_TRUE(want == qx::test::ReadFile(got.ToMultiByte(DK_MULTIBYTE_SYSTEM)));
      const wchar_t* again = nullptr;
      ASSERT_EQ(0, ocf->ExtractFile(name.c_str(), again));
      // This compares pointers, not text: a repeated extraction must return the cached path
      // itself. The stream form below is cached in the same way.
      EXPECT_EQ(file, again);
      IEosStream* s1 = nullptr;
      IEosStream* s2 = nullptr;
      ASSERT_EQ(0, ocf->ExtractFile(name.c_str(), s1));
      ASSERT_EQ(0, ocf->ExtractFile(name.c_str(), s2));
      EXPECT_EQ(s1, s2);
      ocf->ReleaseCachedData(name.c_str());
      // After the release the extracted content must be gone. Empty entries are exempt, since an
      // empty read would match them whether or not the file still exists.
      EXPECT_FALSE(qx::test::ReadFile(got.ToMultiByte(DK_MULTIBYTE_SYSTEM)) == want && !want.empty());
      ++checked;
    } else if (verdict == "unsupported") {
      EXPECT_EQ(DKR_OCF_METHOD, rc);
    } else if (verdict == "encrypted") {
      EXPECT_EQ(DKR_OCF_ENCRYPTED, rc);
    } else if (verdict == "crc") {
      EXPECT_EQ(DKR_OCF_BADCRC, rc);
    } else {
      // Any other verdict only requires some failure, without fixing the code.
      EXPECT_NE(0, rc);
    }
  }
  // If the manifest were missing or cut short, the loop would check little and still pass; this
  // count catches that.
  EXPECT_GT(checked, 30);
  OCF_PACKAGEFILEINFO info;
  EXPECT_EQ(DKR_OCF_INFO_NOTFOUND, ocf->GetFileInfo(L"missing", info));
}

namespace {
// Skips names that start with a dot, which covers "." and "..". A folder that can't be opened
// counts as 0, so callers must make sure it exists first.
size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}
}  // namespace

// An entry that inflates to more than its header states is refused as soon as it passes that
// size, and no partial file stays behind.
TEST(COCFContainer, EntryLargerThanStatedIsRefused) {
  qx::test::TempDir dir;
  const std::string big(4 << 20, '\0');
  const std::string small = "<p>fine</p>";
  // The first entry holds 4 MiB of zeros but states 100 bytes; the second is honest and shows that
  // its neighbour does no harm.
  qx::test::WriteFile(dir / "bomb.epub", DeflatedEntry("big.bin", big, 100) +
                                             DeflatedEntry("small.xhtml", small, small.size()));
  ASSERT_EQ(0, storage_test::Run("mkdir -p " + ShellQuote(dir / "tmp"), nullptr));
  std::wstring temp = W(dir / "tmp");
  OCF_CONTAINER_PARAM param;
  param.tempFolder = temp.c_str();
  COCFContainer ocf(param);
  std::wstring path = W(dir / "bomb.epub");
  ASSERT_EQ(0, ocf.Load(path.c_str()));
  OCF_PACKAGEFILEINFO info;
  ASSERT_EQ(0, ocf.GetFileInfo(L"big.bin", info));
  EXPECT_EQ(100u, info.uncompressedSize);
  const wchar_t* file = nullptr;
  EXPECT_EQ(DKR_OCF_COPY_SIZE, ocf.ExtractFile(L"big.bin", file));
  EXPECT_EQ(0u, FilesIn(dir / "tmp"));
  std::wstring target = W(dir / "out.bin");
  // A non-null pointer names the output file. The leading slash in the entry name below still
  // finds big.bin.
  const wchar_t* given = target.c_str();
  EXPECT_EQ(DKR_OCF_COPY_SIZE, ocf.ExtractFile(L"/big.bin", given));
  EXPECT_EQ("", qx::test::ReadFile(dir / "out.bin"));
  IEosStream* sink = nullptr;
  ASSERT_EQ(0, IEosStream::CreateEosStream(sink, DK_STREAM_DYNAMICMEMORY, nullptr, DK_OPENMODE_NONE));
  EXPECT_EQ(DKR_OCF_COPY_SIZE, ocf.ExtractFile(L"big.bin", sink));
  // An upper bound is enough, as how much arrives before the refusal is not fixed.
  EXPECT_LE(sink->GetLength(), 100);  // stopped at the stated size, not after 4 MiB
  sink->Destroy();
  // Reset to null so that the next call picks its own path and does not take an old value as the
  // target.
  file = nullptr;
  ASSERT_EQ(0, ocf.ExtractFile(L"small.xhtml", file));
  EXPECT_EQ(small, qx::test::ReadFile(CUnicodeString(file).ToMultiByte(DK_MULTIBYTE_SYSTEM)));
}

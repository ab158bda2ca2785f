// Checking stream of EPUB entries, as the container's stream form hands it out, over the
// generated fixtures (bad_crc.epub has a stored and a deflated entry with a wrong CRC-32).
#include "engine/storage/COCFCheckedStream.h"
#include "engine/storage/COCFContainer.h"
#include "tests/engine/storage/storage_testutil.h"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

using namespace storage_test;

namespace {

class CheckedStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new qx::test::TempDir;
    ASSERT_EQ(0, MakeEpubFixtures(s_dir->path()));
    ASSERT_EQ(0, storage_test::Run("mkdir -p " + ShellQuote(*s_dir / "tmp"), nullptr));
    std::ifstream cases(*s_dir / "cases.tsv");
    std::string line;
    while (std::getline(cases, line)) {
      std::vector<std::string> f;
      std::stringstream ss(line);
      std::string field;
      while (std::getline(ss, field, '\t')) f.push_back(field);
      if (f[0] == "E") s_expected[f[1] + "|" + f[2]] = qx::test::ReadFile(*s_dir / ("expected/" + f[7]));
    }
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
    s_expected.clear();
  }

  std::unique_ptr<COCFContainer> Load(const std::string& file) {
    std::wstring temp = W(*s_dir / "tmp");
    OCF_CONTAINER_PARAM param;
    param.tempFolder = temp.c_str();
    std::unique_ptr<COCFContainer> ocf(new COCFContainer(param));
    std::wstring path = W(*s_dir / file);
    EXPECT_EQ(0, ocf->Load(path.c_str()));
    return ocf;
  }
  static std::string Expected(const std::string& file, const std::string& entry) {
    return s_expected[file + "|" + entry];
  }

  static qx::test::TempDir* s_dir;
  static std::map<std::string, std::string> s_expected;
};
qx::test::TempDir* CheckedStream::s_dir = nullptr;
std::map<std::string, std::string> CheckedStream::s_expected;

struct Target {
  const char* file;
  const char* entry;
  bool badCrc;
};
const Target kTargets[] = {
    {"bad_crc.epub", "OEBPS/chapter1.xhtml", true},    // stored
    {"bad_crc.epub", "OEBPS/chapter2.xhtml", true},    // deflated, about 200 KB
    {"bad_crc.epub", "OEBPS/content.opf", false},      // deflated, small
    {"deflated.epub", "OEBPS/chapter2.xhtml", false},
    {"stored.epub", "OEBPS/images/cover.png", false},
    {"descriptor.epub", "OEBPS/cross1005.bin", false},  // sizes from a data descriptor
    {"stored.epub", "OEBPS/empty.txt", false},
};

// Reads from the current position up to target in pieces of chunk bytes. Every read before the
// last must succeed; the last must give lastRc. Each piece must be the entry's bytes there.
void ReadTo(IEosStream* s, const std::string& want, long long target, long long chunk, long lastRc) {
  std::vector<unsigned char> buf(static_cast<size_t>(chunk));
  long long pos = s->GetPos();
  long rc = 0;
  while (pos < target || (pos == target && target == 0 && want.empty())) {
    long long ask = target - pos < chunk ? target - pos : chunk;
    long long got = -1;
    rc = s->GetData(buf.data(), ask, got);
    ASSERT_EQ(ask, got) << "at " << pos;
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(buf.data()), got) == want.substr(pos, got))
        << "at " << pos;
    pos += got;
    if (pos < target) {
      ASSERT_EQ(0, rc) << "a read inside the entry failed at " << pos;
    }
    if (want.empty()) break;
  }
  EXPECT_EQ(lastRc, rc);
  EXPECT_EQ(target, s->GetPos());
}

}  // namespace

// A read through from the start fails with DKR_OCF_BADCRC at exactly the read that reaches the end
// of an entry whose CRC-32 is wrong, and later reads keep failing; a good entry streams whole.
TEST_F(CheckedStream, ReadThroughChecksAtTheLastRead) {
  const long long kChunks[] = {1, 997, 65536, 1 << 20};
  for (const Target& t : kTargets) {
    for (long long chunk : kChunks) {
      SCOPED_TRACE(std::string(t.file) + " " + t.entry + " chunk " + std::to_string(chunk));
      std::unique_ptr<COCFContainer> ocf = Load(t.file);
      std::wstring name = W(t.entry);
      const std::string want = Expected(t.file, t.entry);
      IEosStream* s = nullptr;
      ASSERT_EQ(0, ocf->ExtractFile(name.c_str(), s));
      ASSERT_EQ(0, s->Open(DK_OPENMODE_READ));
      EXPECT_EQ(static_cast<long long>(want.size()), s->GetLength());
      const long expect = t.badCrc ? long(DKR_OCF_BADCRC) : 0L;
      ReadTo(s, want, want.size(), chunk, expect);
      unsigned char b[16];
      long long got = -1;
      EXPECT_EQ(expect, s->GetData(b, sizeof b, got));
      EXPECT_EQ(0, got);
      int ch = 0;
      EXPECT_EQ(expect, s->PeekChar(ch));
      EXPECT_TRUE(s->CheckReachedEOF());
      s->Close();
      // A copy of the stream checks the same way.
      IEosStream* copy = s->CreateCopy();
      ASSERT_NE(nullptr, copy);
      ASSERT_EQ(0, copy->Open(DK_OPENMODE_READ));
      ReadTo(copy, want, want.size(), chunk, expect);
      delete copy;
      ocf->ReleaseCachedData(name.c_str());
    }
  }
}

// Passes over one entry: which reads are checked, and when a failure shows.
TEST_F(CheckedStream, OnlyReadsFromTheStartAreChecked) {
  enum Op { kReadTo, kSeek, kReopen, kGetChars, kPeekSkip, kStuck };
  const long long kEnd = 1000, kLastByte = -1;  // other places: per mille of the entry's size
  struct Step {
    Op op;
    long long at;
    long badRc;  // the last read's result on an entry with a wrong CRC-32 (0 on a good one)
    long long chunk;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case kCases[] = {
      {"all but the last byte never fails",
       {{kReadTo, kLastByte, 0, 997}, {kReopen, 0, 0, 0}, {kReadTo, 500, 0, 4096}}},
      {"a skip ahead leaves the pass unchecked",
       {{kReadTo, 100, 0, 997}, {kSeek, 200, 0, 0}, {kReadTo, kEnd, 0, 997}, {kStuck, 0, 0, 0}}},
      {"skipping straight to the last byte is unchecked",
       {{kSeek, kLastByte, 0, 0}, {kReadTo, kEnd, 0, 1}}},
      {"back to 0 after a skip checks again",
       {{kSeek, 300, 0, 0}, {kReadTo, kEnd, 0, 4096}, {kSeek, 0, 0, 0},
        {kReadTo, kEnd, DKR_OCF_BADCRC, 4096}}},
      {"back to 0 halfway and through checks",
       {{kReadTo, 500, 0, 997}, {kSeek, 0, 0, 0}, {kReadTo, kEnd, DKR_OCF_BADCRC, 65536}}},
      {"a seek back inside what was read keeps checking",
       {{kReadTo, 600, 0, 997}, {kSeek, 200, 0, 0}, {kReadTo, kEnd, DKR_OCF_BADCRC, 997}}},
      {"coming back to where the run stopped keeps checking",
       {{kReadTo, 400, 0, 997}, {kSeek, 700, 0, 0}, {kSeek, 400, 0, 0},
        {kReadTo, kEnd, DKR_OCF_BADCRC, 997}}},
      {"the failure sticks until the stream is closed",
       {{kReadTo, kEnd, DKR_OCF_BADCRC, 65536}, {kSeek, 0, 0, 0}, {kStuck, 0, DKR_OCF_BADCRC, 0},
        {kReopen, 0, 0, 0}, {kReadTo, 500, 0, 997}}},
      {"every pass from a fresh open checks",
       {{kReadTo, kEnd, DKR_OCF_BADCRC, 997}, {kReopen, 0, 0, 0},
        {kReadTo, kEnd, DKR_OCF_BADCRC, 997}}},
      {"character reads check", {{kGetChars, kEnd, DKR_OCF_BADCRC, 0}, {kStuck, 0, DKR_OCF_BADCRC, 0}}},
      {"peek and skip check", {{kPeekSkip, kEnd, DKR_OCF_BADCRC, 0}}},
  };
  for (const Target& t : kTargets) {
    const std::string want = Expected(t.file, t.entry);
    if (want.size() < 10) continue;
    std::unique_ptr<COCFContainer> ocf = Load(t.file);
    std::wstring name = W(t.entry);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(t.entry) + ": " + c.name);
      IEosStream* s = nullptr;
      ASSERT_EQ(0, ocf->ExtractFile(name.c_str(), s));
      ASSERT_EQ(0, s->Open(DK_OPENMODE_READ));
      const long long size = want.size();
      for (const Step& step : c.steps) {
        long long at = step.at == kEnd ? size : step.at == kLastByte ? size - 1 : size * step.at / 1000;
        long rc = t.badCrc ? step.badRc : 0;
        if (step.op == kReadTo) {
          ReadTo(s, want, at, step.chunk, rc);
        } else if (step.op == kSeek) {
          EXPECT_EQ(0, s->SetPos(at, DK_SEEK_BEGIN));
        } else if (step.op == kReopen) {
          ASSERT_EQ(0, s->Open(DK_OPENMODE_READ));
        } else if (step.op == kStuck) {
          unsigned char b[8];
          long long got = -1;
          EXPECT_EQ(rc, s->GetData(b, sizeof b, got));
          if (rc != 0) {
            EXPECT_EQ(0, got);
          }
          int ch;
          EXPECT_EQ(rc, s->PeekChar(ch));
        } else {
          std::string seen;
          long last = 0;
          while (s->GetPos() < at && last == 0) {
            int ch = -1;
            if (step.op == kGetChars) {
              last = s->GetChar(ch);
            } else {
              ASSERT_EQ(0, s->PeekChar(ch));
              last = s->SkipChar();
            }
            ASSERT_NE(-1, ch);
            seen.push_back(static_cast<char>(ch));
          }
          EXPECT_EQ(rc, last);
          EXPECT_TRUE(seen == want.substr(0, at));
        }
      }
      ocf->ReleaseCachedData(name.c_str());
    }
  }
}

// The stated size bounds the stream in every pass: a deflate stream that goes on is cut there
// (and refused in a checked pass), one that ends early fails the read that meets its end.
TEST_F(CheckedStream, StatedSizeBoundsEveryPass) {
  std::string noise(1000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
  qx::test::TempDir dir;
  qx::test::WriteFile(dir / "sizes.epub", DeflatedEntry("bomb.bin", std::string(4 << 20, 'z'), 100) +
                                              DeflatedEntry("short.bin", noise, 2000) +
                                              DeflatedEntry("exact.bin", noise, 1000));
  ASSERT_EQ(0, storage_test::Run("mkdir -p " + ShellQuote(dir / "tmp"), nullptr));
  std::wstring temp = W(dir / "tmp");
  OCF_CONTAINER_PARAM param;
  param.tempFolder = temp.c_str();
  COCFContainer ocf(param);
  std::wstring path = W(dir / "sizes.epub");
  ASSERT_EQ(0, ocf.Load(path.c_str()));
  struct Case {
    const char* name;
    const wchar_t* entry;
    long long from;
    long expectRc;
    long long expectGot;
    long copyRc;  // of the copy to a file
  };
  const Case kCases[] = {
      {"inflates past its stated size", L"bomb.bin", 0, DKR_FAILED, 100, DKR_OCF_COPY_SIZE},
      {"past its size, unchecked pass: cut", L"bomb.bin", 50, 0, 50, DKR_OCF_COPY_SIZE},
      {"ends before its stated size", L"short.bin", 0, DKR_FAILED, 1000, DKR_OCF_COPY_SIZE},
      {"ends early, unchecked pass too", L"short.bin", 10, DKR_FAILED, 990, DKR_OCF_COPY_SIZE},
      {"exact size", L"exact.bin", 0, 0, 1000, 0},
  };
  std::vector<unsigned char> buf(1 << 20);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IEosStream* s = nullptr;
    ASSERT_EQ(0, ocf.ExtractFile(c.entry, s));
    ASSERT_EQ(0, s->Open(DK_OPENMODE_READ));
    ASSERT_EQ(0, s->SetPos(c.from, DK_SEEK_BEGIN));
    long long total = 0, got = 0;
    long rc = 0;
    do {
      rc = s->GetData(buf.data(), buf.size(), got);
      total += got;
    } while (rc == 0 && got > 0);
    EXPECT_EQ(c.expectRc, rc);
    EXPECT_EQ(c.expectGot, total);
    if (c.expectRc != 0) {
      EXPECT_EQ(c.expectRc, s->GetData(buf.data(), buf.size(), got));
    }
    EXPECT_EQ(DKR_INVALIDARG, s->SetPos(1, DK_SEEK_END));  // nothing to seek to past the stated size
    s->Close();
    const wchar_t* file = nullptr;
    EXPECT_EQ(c.copyRc, ocf.ExtractFile(c.entry, file));
    ocf.ReleaseCachedData(c.entry);
  }
}

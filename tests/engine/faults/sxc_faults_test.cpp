// An SXC (binary XML) part expanded through the engine's stream factory with each nothrow
// allocation failing in turn: the out-of-memory code, no leak, no temporary left, the part
// file untouched; and the SAX reader's events, which never lose a text under a success.
#include "engine/base/IEosStream.h"
#include "engine/xml/sxc/CEosSXCStream.h"
#include "engine/xml/sxc/CSXCSAXReader.h"
#include "tests/engine/support/failalloc.h"
#include "tests/engine/xml/sxc/sxc_corpus.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>

namespace {

using qx::test::FailAlloc;
using qx::test::FailOutcome;

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

size_t Entries(const std::string& dir) {
  size_t n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The SXC kind over a file stream; 0 or the factory's code.
long MakeSxc(const std::string& part, const std::wstring& schema, const std::wstring& temp,
             IEosStream*& out) {
  const std::wstring w = W(part);
  DK_FILESTREAM_PARAM fp;
  fp.path = w.c_str();
  IEosStream* file = nullptr;
  long rc = IEosStream::CreateEosStream(file, DK_STREAM_FILE, &fp, DK_OPENMODE_NONE);
  if (rc != 0) return rc;
  DK_SXCSTREAM_PARAM p;
  p.stream = file;
  p.schemaPath = schema.c_str();
  p.tempFolder = temp.c_str();
  rc = IEosStream::CreateEosStream(out, DK_STREAM_SXC, &p, DK_OPENMODE_NONE);
  delete p.stream;  // still ours when the maker did not take it
  return rc;
}

TEST(SxcExpandFaults, EveryAllocationFailureAnswersOutOfMemory) {
  SXCRegisterStreamMaker();
  qx::test::TempDir dir, temp;
  const std::string schema = dir / "s.bsg";
  qx::test::WriteFile(schema, sxctest::SchemaBytes());
  const std::wstring ws = W(schema), wt = W(temp.path());
  const std::string xml = sxctest::MakeDocument(7, 40000, true);
  const std::string part = dir / "part.sxc";
  {
    IEosStream* w = nullptr;
    ASSERT_EQ(0, MakeSxc(part, ws, wt, w));
    ASSERT_EQ(0, w->Open(DK_OPENMODE_WRITE));
    ASSERT_EQ(0, w->WriteData(reinterpret_cast<const unsigned char*>(xml.data()),
                              static_cast<long long>(xml.size())));
    ASSERT_EQ(0, w->Close());
    delete w;
  }
  const std::string stored = qx::test::ReadFile(part);
  ASSERT_EQ(0, stored.compare(0, 5, "??SXC"));
  FailAlloc::ClearSites();
  qx::test::RunFailLoop(
      "sxc expand",
      [&](long n) {
        FailOutcome o;
        FailAlloc::Arm(n);
        IEosStream* r = nullptr;
        o.rc = MakeSxc(part, ws, wt, r);
        if (o.rc == 0) o.rc = r->Open(DK_OPENMODE_READ);
        unsigned char* data = nullptr;
        long long length = 0;
        if (o.rc == 0) o.rc = IEosStream::NewBufferForStreamData(r, data, length);
        if (r) {
          r->Close();
          delete r;
        }
        o.counted = FailAlloc::Disarm();
        o.hit = FailAlloc::Hit();
        if (o.rc == 0) {
          EXPECT_TRUE(xml == std::string(reinterpret_cast<char*>(data), static_cast<size_t>(length)))
              << "expanded to other text";
        }
        delete[] data;
        if (Entries(temp.path()) != 0) {
          qx::test::Fault("sxc expand: a temporary was left at failure point " + std::to_string(n));
          qx::test::RemoveTree(temp.path());
          mkdir(temp.path().c_str(), 0700);
        }
        EXPECT_EQ(stored, qx::test::ReadFile(part));
        return o;
      },
      {DKR_OUTOFMEMORY});
  IEosStream::RegisterSXCStreamMaker(nullptr);
}

// The texts delivered, each closed by "|".
class TextRecorder : public CEosXMLSAXContentHandler {
 public:
  std::wstring texts;
  long StartDocument() override { return 0; }
  long EndDocument() override { return 0; }
  long StartElement(const wchar_t*) override { return 0; }
  long EndElement(const wchar_t*) override { return 0; }
  long AttributeNode(const wchar_t*, __DK_VARIANT) override { return 0; }
  long TextNode(__DK_VARIANT v) override {
    if (v.type == __DK_VARIANT::TEXT && v.pText) texts.append(v.pText).push_back(L'|');
    return 0;
  }
};

TEST(SxcSaxReadFaults, ATextThatCannotBeCopiedIsNoSuccess) {
  const char kText[] = "caf\xc3\xa9";  // the SAX events carry it as wide text
  struct Case {
    const char* name;
    long failAt;  // 0: no failure
    bool noMemory;
    const wchar_t* delivered;
  };
  const Case kCases[] = {
      {"copied", 0, false, L"caf\u00e9|"},
      {"copy fails", 1, true, L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TextRecorder got;
    CSAXEventXMLWriter writer;
    writer.SetContentHandler(&got);
    FailAlloc::Arm(c.failAt);
    writer.WriteValue(kText, 5);
    FailAlloc::Disarm();
    EXPECT_EQ(c.failAt != 0, FailAlloc::Hit());
    EXPECT_EQ(c.noMemory, writer.NoMemory());
    EXPECT_TRUE(got.texts == c.delivered);
    // Later texts still arrive; the failure is kept for the parse's answer.
    writer.WriteValue(kText, 5);
    EXPECT_EQ(c.noMemory, writer.NoMemory());
  }
}

}  // namespace

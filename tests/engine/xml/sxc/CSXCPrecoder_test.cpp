// Texts coded ahead on the precoder's thread: a coding is handed out only for the very bytes
// and schema it was made from, once, and the same as the caller's own coding; a text the
// coder never began is the caller's again; the coder stops with its precoder, waiting or not;
// and an SXC stream flushed on the starting thread takes the coding made for its text.
#include "engine/base/IEosStream.h"
#include "engine/xml/sax/XMLEventTape.h"
#include "engine/xml/sxc/CEosSXCStream.h"
#include "engine/xml/sxc/CSXCPrecoder.h"
#include "sxc_corpus.h"
#include "sxc_testutil.h"
#include "tests/support/heapmeter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

using namespace sxctest;

namespace {

struct PrecodeFixture {
  qx::test::TempDir dir;
  std::string schema = dir / "doc.bsg";
  std::unique_ptr<CSXCLib> lib;
  PrecodeFixture() {
    qx::test::WriteFile(schema, SchemaBytes());
    lib.reset(new CSXCLib(W(schema).c_str()));
  }
  const unsigned char* Sum() const { return lib->GetSchemaChecksum(); }
};

// Until the coder has made n codings (it works through its texts in order).
void AwaitCoded(const CSXCPrecoder& p, size_t n) {
  while (p.GetCodedCount() < n) std::this_thread::yield();
}

std::vector<unsigned char> PrecodeOwnCoding(const std::string& schema, const std::string& text) {
  CSXCLib lib(W(schema).c_str());
  SXCTextPiece piece{reinterpret_cast<const unsigned char*>(text.data()), text.size()};
  std::vector<unsigned char> sxc;
  EXPECT_EQ(lib.Compress(&piece, 1, sxc), 1);
  return sxc;
}

// The text in two pieces, as a stream holds it in blocks.
bool PrecodeTakeSplit(CSXCPrecoder& p, const std::string& text, const std::string& schema,
               const unsigned char* checksum, std::vector<unsigned char>& sxc) {
  const size_t half = text.size() / 2;
  SXCTextPiece pieces[2] = {{reinterpret_cast<const unsigned char*>(text.data()), half},
                            {reinterpret_cast<const unsigned char*>(text.data()) + half,
                             text.size() - half}};
  return p.Take(pieces, 2, W(schema), checksum, sxc);
}

TEST(SXCPrecoder, HandsOutOnlyTheCodingOfTheSameBytesAndSchema) {
  PrecodeFixture f;
  const std::string a = MakeDocument(11, 4000), b = MakeDocument(12, 4000);
  const std::string c = MakeDocument(14, 4000), broken = a.substr(0, a.size() / 2);
  const unsigned char* sum = f.Sum();
  unsigned char otherSum[16];
  std::memcpy(otherSum, sum, 16);
  otherSum[0] ^= 1;
  CSXCPrecoder p;
  ASSERT_TRUE(p.Add(a, ""));
  ASSERT_TRUE(p.Add(b, ""));
  ASSERT_TRUE(p.Add(broken, ""));
  ASSERT_TRUE(p.Add(c, ""));
  ASSERT_TRUE(p.Start());
  EXPECT_EQ(CSXCPrecoder::Active(), &p);
  EXPECT_FALSE(p.Add(b, "")) << "nothing joins once the coder runs";
  p.OfferSchema(W(f.schema), true);
  p.OfferSchema(W(f.schema + "x"), true);  // the first offer stands
  AwaitCoded(p, 3);  // a, b and c; the broken text before c failed

  struct Row {
    const char* name;
    std::string text;
    std::string schema;
    const unsigned char* checksum;
    bool taken;
  };
  const Row rows[] = {
      {"another schema file", b, f.schema + "x", sum, false},  // b is spent by this ask
      {"the same text", a, f.schema, sum, true},
      {"asked twice", a, f.schema, sum, false},
      {"a text never queued", MakeDocument(13, 4000), f.schema, sum, false},
      {"a schema of another digest", c, f.schema, otherSum, false},
      {"a text the coder refused", broken, f.schema, sum, false},
  };
  for (const Row& row : rows) {
    std::vector<unsigned char> sxc;
    EXPECT_EQ(PrecodeTakeSplit(p, row.text, row.schema, row.checksum, sxc), row.taken) << row.name;
    if (row.taken) {
      EXPECT_EQ(sxc, PrecodeOwnCoding(f.schema, row.text)) << row.name;
    } else {
      EXPECT_TRUE(sxc.empty()) << row.name;
    }
  }
  EXPECT_EQ(p.GetTakenCount(), 1u);
}

TEST(SXCPrecoder, ATextTheCoderHasNotBegunStaysTheCallers) {
  PrecodeFixture f;
  const std::string a = MakeDocument(21, 2000);
  CSXCPrecoder p;
  ASSERT_TRUE(p.Add(a, ""));
  ASSERT_TRUE(p.Start());
  // No schema offered yet: the coder waits, so the text is still queued.
  std::vector<unsigned char> sxc;
  EXPECT_FALSE(p.Take(nullptr, 0, W(f.schema), f.Sum(), sxc));
  const SXCTextPiece piece{reinterpret_cast<const unsigned char*>(a.data()), a.size()};
  EXPECT_FALSE(p.Take(&piece, 1, W(f.schema), f.Sum(), sxc));
  p.OfferSchema(W(f.schema), true);
  EXPECT_FALSE(p.Take(&piece, 1, W(f.schema), f.Sum(), sxc));
  EXPECT_EQ(p.GetCodedCount(), 0u);
}

TEST(SXCPrecoder, StopsWithItsOwnerAndLeavesNoActivePrecoder) {
  PrecodeFixture f;
  {
    CSXCPrecoder waiting;  // never given a schema
    ASSERT_TRUE(waiting.Add(MakeDocument(31, 1000), ""));
    ASSERT_TRUE(waiting.Start());
    CSXCPrecoder second;
    ASSERT_TRUE(second.Add(MakeDocument(32, 1000), ""));
    EXPECT_FALSE(second.Start()) << "one precoder per thread";
  }
  EXPECT_EQ(CSXCPrecoder::Active(), nullptr);
  {
    CSXCPrecoder busy;
    for (uint32_t seed = 0; seed < 16; ++seed) ASSERT_TRUE(busy.Add(MakeDocument(seed, 200000), ""));
    ASSERT_TRUE(busy.Start());
    busy.OfferSchema(W(f.schema), true);
  }  // stopped in the middle of its texts
  EXPECT_EQ(CSXCPrecoder::Active(), nullptr);
  std::thread other([] { EXPECT_EQ(CSXCPrecoder::Active(), nullptr); });
  CSXCPrecoder p;
  ASSERT_TRUE(p.Add(MakeDocument(33, 1000), ""));
  ASSERT_TRUE(p.Start());
  other.join();
  EXPECT_EQ(CSXCPrecoder::Active(), &p);
  CSXCPrecoder empty;
  EXPECT_FALSE(empty.Start()) << "nothing to code";
}

TEST(SXCPrecoder, TakesNoMoreThanItsCap) {
  CSXCPrecoder p;
  const std::string big(CSXCPrecoder::kMaxTextBytes / 2, 'x');
  EXPECT_TRUE(p.Add(big, ""));
  EXPECT_TRUE(p.Add(big, ""));
  EXPECT_FALSE(p.Add("y", ""));
  EXPECT_FALSE(p.Add("", ""));
  EXPECT_EQ(p.GetTextCount(), 2u);
}

// A book of many small pages of one length that begin alike: queuing them costs the heap in
// proportion to their number, and each page asked for in turn, found or not, is compared byte
// for byte with its own equal texts only, not with every text queued before it.
TEST(SXCPrecoder, ManyPagesCostInProportionToTheirNumber) {
  const std::string head(300, 'x'), tail(700, 'y');
  auto Page = [&](size_t i, char kind) {
    char number[24];
    std::snprintf(number, sizeof number, "%c%08zu", kind, i);
    return head + number + tail;
  };
  auto AddBytes = [&](size_t n) {
    CSXCPrecoder p;
    std::vector<std::string> texts;
    for (size_t i = 0; i < n; ++i) texts.push_back(Page(i, 'a'));
    qx::test::HeapMeter meter;
    for (std::string& text : texts) EXPECT_TRUE(p.Add(std::move(text), ""));
    return meter.Read().bytes;
  };
  if (qx::test::HeapMeter::Available()) {
    const long long small = AddBytes(1000), large = AddBytes(10000);
    EXPECT_LT(large, small * 20) << small << " bytes for 1000 pages, " << large << " for 10000";
  }

  const size_t n = 5000;
  CSXCPrecoder p;
  for (size_t i = 0; i < n; ++i) ASSERT_TRUE(p.Add(Page(i, 'a'), ""));
  ASSERT_TRUE(p.Start());
  const unsigned char sum[16] = {1};
  std::vector<unsigned char> sxc;
  for (char kind : {'a', 'b'}) {  // the pages as queued, then every page changed
    for (size_t i = 0; i < n; ++i) {
      const std::string text = Page(i, kind);
      SXCTextPiece piece{reinterpret_cast<const unsigned char*>(text.data()), text.size()};
      EXPECT_FALSE(p.Take(&piece, 1, L"/none", sum, sxc));
    }
  }
  EXPECT_LE(p.GetComparedCount(), 2 * n);
}

// A stream flushed on the precoder's thread stores the coding made ahead, byte for byte what
// it would have made itself, and takes the writer's events for its text off the shelf.
TEST(SXCPrecoder, AStreamFlushStoresTheCodingMadeAhead) {
  PrecodeFixture f;
  const std::string text = MakeDocument(41, 30000);
  const std::wstring schema = W(f.schema), temp = W(f.dir.path());
  SXCRegisterStreamMaker();
  auto store = [&](const std::string& path) {
    DK_FILESTREAM_PARAM fp;
    const std::wstring wpath = W(path);
    fp.path = wpath.c_str();
    DK_SXCSTREAM_PARAM p;
    ASSERT_EQ(IEosStream::CreateEosStream(p.stream, DK_STREAM_FILE, &fp, DK_OPENMODE_NONE), 0);
    p.schemaPath = schema.c_str();
    p.tempFolder = temp.c_str();
    IEosStream* w = nullptr;
    ASSERT_EQ(IEosStream::CreateEosStream(w, DK_STREAM_SXC, &p, DK_OPENMODE_NONE), 0);
    ASSERT_EQ(w->Open(DK_OPENMODE_WRITE), 0);
    ASSERT_EQ(w->WriteData(reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<long long>(text.size())), 0);
    EXPECT_EQ(w->Close(), 0);
    delete w;
  };
  store(f.dir / "own.sxc");
  CSXCPrecoder p;
  ASSERT_TRUE(p.Add(text, ""));
  ASSERT_TRUE(p.Start());
  p.OfferSchema(schema, true);
  AwaitCoded(p, 1);
  XMLOfferEventTape(text, std::string(1, XMLEventTape::kEnd));
  store(f.dir / "ahead.sxc");
  EXPECT_EQ(p.GetTakenCount(), 1u);
  EXPECT_EQ(qx::test::ReadFile(f.dir / "ahead.sxc"), qx::test::ReadFile(f.dir / "own.sxc"));
  EXPECT_FALSE(XMLEventTapeOfLength(static_cast<long long>(text.size())));
  IEosStream::RegisterSXCStreamMaker(nullptr);
}

}  // namespace

// The zip stream against zlib itself: what it writes inflates to the same bytes, what zlib
// deflates it reads back, and damaged or cut data is a read error.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/CEosFileStream.h"
#include "engine/base/CEosMemoryStream.h"
#include "engine/base/CEosZipStream.h"

#include "tests/support/filesizelimit.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Pattern(size_t n) {
  std::string s(n, 0);
  unsigned x = 7;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = (i % 3) ? static_cast<char>('a' + (x >> 16) % 7) : static_cast<char>(x >> 20);
  }
  return s;
}

std::string ZlibDeflate(const std::string& in, bool raw) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  EXPECT_EQ(Z_OK, deflateInit2(&z, 6, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY));
  std::string out(deflateBound(&z, in.size()) + 16, 0);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool ZlibInflate(const std::string& in, bool raw, std::string& out) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit2(&z, raw ? -15 : 15) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buf[65536];
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// A zip reader over a copy of the bytes, held in a dynamic memory stream.
std::unique_ptr<CEosZipStream> Reader(const std::string& compressed, bool raw) {
  IEosStream* inner = new CEosDynamicMemoryStream;
  inner->Open(2);
  inner->WriteData(reinterpret_cast<const unsigned char*>(compressed.data()),
                   static_cast<long long>(compressed.size()));
  inner->Close();
  auto z = std::make_unique<CEosZipStream>(inner, raw);
  EXPECT_EQ(0, z->Open(1));
  return z;
}

long ReadAll(IEosStream* s, std::string& out) {
  unsigned char buf[10000];
  for (;;) {
    long long got = 0;
    long rc = s->GetData(buf, sizeof buf, got);
    out.append(reinterpret_cast<char*>(buf), got);
    if (rc != 0) return rc;
    if (got == 0) return 0;
  }
}

TEST(CEosZipStream, WrittenDataInflatesWithZlib) {
  struct Case {
    const char* name;
    bool raw;
    size_t size;
  };
  const Case kCases[] = {{"raw 100000", true, 100000},
                         {"zlib 100000", false, 100000},
                         {"exact block", true, 65536},
                         {"block and one", false, 65537},
                         {"small", true, 5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string data = Pattern(c.size);
    CEosDynamicMemoryStream* sink = new CEosDynamicMemoryStream;
    IEosStream* inner = sink;
    CEosZipStream z(inner, c.raw);
    ASSERT_EQ(0, z.Open(2));
    // Written in uneven pieces.
    for (size_t at = 0; at < data.size(); at += 777) {
      size_t n = std::min<size_t>(777, data.size() - at);
      ASSERT_EQ(0, z.WriteData(reinterpret_cast<const unsigned char*>(data.data() + at), n));
    }
    ASSERT_EQ(0, z.Close());
    ASSERT_EQ(0, sink->Open(1));
    std::string compressed;
    ReadAll(sink, compressed);
    if (!c.raw) {
      EXPECT_EQ(0x78, static_cast<unsigned char>(compressed[0]));
    }
    std::string back;
    ASSERT_TRUE(ZlibInflate(compressed, c.raw, back));
    EXPECT_TRUE(back == data);
    sink->Close();
  }
}

TEST(CEosZipStream, ReadsZlibOutputAndKnowsItsLengthAtTheEnd) {
  std::string data = Pattern(200000);
  auto z = Reader(ZlibDeflate(data, true), true);
  EXPECT_EQ(-1, z->GetLength());
  std::string back;
  EXPECT_EQ(0, ReadAll(z.get(), back));
  EXPECT_TRUE(back == data);
  EXPECT_EQ(200000, z->GetLength());
  // Seeking back expands again from the start.
  ASSERT_EQ(0, z->Reset());
  ASSERT_EQ(0, z->SetPos(70000, 0));
  ASSERT_EQ(0, z->SetPos(10, 0));
  int ch = 0;
  ASSERT_EQ(0, z->PeekChar(ch));
  EXPECT_EQ(static_cast<unsigned char>(data[10]), ch);
  EXPECT_EQ(DKR_READONLY_NOTALLOWED, z->SetPos(0, 2));
  EXPECT_EQ(DKR_STREAM_READONLY, z->SetLength(1));
  EXPECT_EQ(DKR_DECO_SETPOS_PASTEND, z->SetPos(300000, 0));
}

TEST(CEosZipStream, DamagedOrCutDataIsAReadError) {
  std::string data = Pattern(150000);
  std::string good = ZlibDeflate(data, false);
  std::string flipped = good;
  for (size_t i = good.size() / 3; i < good.size() / 3 + 40; ++i) flipped[i] ^= 0x5A;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case kCases[] = {
      {"flipped bytes", flipped},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"checksum broken", good.substr(0, good.size() - 1) + static_cast<char>(good.back() ^ 1)},
      {"not deflate", std::string("PK\x03\x04") + " this is not deflate data at all"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto z = Reader(c.bytes, false);
    std::string back;
    EXPECT_EQ(DKR_STREAM_EXPANDFAILED, ReadAll(z.get(), back));
    EXPECT_LT(back.size(), data.size());
    EXPECT_EQ(-1, z->GetLength());
    // The failure stays: a second read does not turn it into an end of data.
    unsigned char b[10];
    long long got = 0;
    EXPECT_EQ(DKR_STREAM_EXPANDFAILED, z->GetData(b, 10, got));
    int ch = 0;
    EXPECT_NE(0, z->PeekChar(ch));
  }
}

TEST(CEosZipStream, WriterRules) {
  IEosStream* inner = new CEosDynamicMemoryStream;
  CEosZipStream z(inner, true);
  ASSERT_EQ(0, z.Open(2));
  ASSERT_EQ(0, z.WriteData(reinterpret_cast<const unsigned char*>("abc"), 3));
  EXPECT_EQ(DKR_NOTSUPPORTED, z.SetLength(1));
  ASSERT_EQ(0, z.Flush());
  EXPECT_EQ(DKR_DECO_WRITE_AFTERFLUSH, z.WriteData(reinterpret_cast<const unsigned char*>("d"), 1));
  EXPECT_EQ(DKR_STREAM_INVALIDOPENMODE, z.Open(4));
  try {
    IEosStream* none = nullptr;
    CEosZipStream bad(none, true);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("CEosStreamDecorator -- Cannot Decorate Stream - Stream arguments error!",
                 e.what());
  }
}

// Streams reuse the thread's zlib states and buffers: after readers left midway or failed and
// writers overlapped, a stream codes exactly what one on a fresh thread codes.
TEST(CEosZipStream, ReusedStatesCodeAsFreshOnes) {
  const std::string data = Pattern(150000);
  auto write = [&data](bool raw) {
    auto* sink = new CEosDynamicMemoryStream;
    IEosStream* inner = sink;
    std::string out;
    {
      CEosZipStream z(inner, raw);
      EXPECT_EQ(0, z.Open(2));
      EXPECT_EQ(0, z.WriteData(reinterpret_cast<const unsigned char*>(data.data()),
                               static_cast<long long>(data.size())));
      EXPECT_EQ(0, z.Close());
      EXPECT_EQ(0, sink->Open(1));
      ReadAll(sink, out);
      sink->Close();
    }
    return out;
  };
  std::string fresh[2];
  std::thread([&] {
    fresh[0] = write(false);
    fresh[1] = write(true);
  }).join();
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "zlib");
    const std::string good = ZlibDeflate(data, raw);
    {
      auto halfRead = Reader(good, raw);
      unsigned char b[100];
      long long got = 0;
      ASSERT_EQ(0, halfRead->GetData(b, sizeof b, got));
      auto damaged = Reader(good.substr(0, good.size() / 2), raw);
      std::string back;
      EXPECT_EQ(DKR_STREAM_EXPANDFAILED, ReadAll(damaged.get(), back));
    }
    // Two writers at once: one gets the idle state, the other one of its own.
    auto* sink = new CEosDynamicMemoryStream;
    IEosStream* inner = sink;
    CEosZipStream open(inner, raw);
    ASSERT_EQ(0, open.Open(2));
    ASSERT_EQ(0, open.WriteData(reinterpret_cast<const unsigned char*>(data.data()), 70000));
    EXPECT_TRUE(write(raw) == fresh[raw ? 1 : 0]);
    ASSERT_EQ(0, open.Close());
    EXPECT_TRUE(write(raw) == fresh[raw ? 1 : 0]);
    auto reader = Reader(good, raw);
    std::string back;
    EXPECT_EQ(0, ReadAll(reader.get(), back));
    EXPECT_TRUE(back == data);
  }
}

TEST(CEosZipStream, EmptyContentRoundTrips) {
  auto z = Reader(std::string(), true);
  std::string back;
  EXPECT_EQ(0, ReadAll(z.get(), back));
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(0, z->GetLength());
}

// What a writing stream gave its inner stream: every WriteData call's bytes, in order.
struct InnerLog {
  std::vector<std::string> pieces;
  long refuseCall = -1;   // the call answered with refusal (-1: none)
  bool refuseLater = true;  // the calls after it refused too, or taken again
  long refusal = 0;
  long calls = 0;
  std::string Bytes() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
};

class LoggedSink : public CEosDynamicMemoryStream {
 public:
  explicit LoggedSink(InnerLog& log) : m_log(log) {}
  long WriteData(const unsigned char* data, long long count) override {
    const long call = m_log.calls++;
    if (m_log.refuseCall >= 0 &&
        (call == m_log.refuseCall || (m_log.refuseLater && call > m_log.refuseCall)))
      return m_log.refusal;
    m_log.pieces.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
    return CEosDynamicMemoryStream::WriteData(data, count);
  }

 private:
  InnerLog& m_log;
};

// zlib at level 9 with the stream's flush points: a full 64 KiB buffer with more data after it
// gives all but its last byte to a sync flush, the rest is finished; each deflate call has
// 64 KiB of room, and each call's output is one piece.
std::vector<std::string> ReferencePieces(const std::string& data, bool raw) {
  std::vector<std::string> pieces;
  if (data.empty()) return pieces;
  z_stream z;
  std::memset(&z, 0, sizeof z);
  EXPECT_EQ(Z_OK, deflateInit2(&z, 9, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY));
  const size_t kBlock = 65536;
  std::vector<unsigned char> out(kBlock);
  size_t at = 0;
  for (;;) {
    const bool final = data.size() - at <= kBlock;
    const size_t n = final ? data.size() - at : kBlock - 1;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
    z.avail_in = static_cast<uInt>(n);
    int rc;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(kBlock);
      rc = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
      EXPECT_TRUE(rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) << rc;
      const size_t made = kBlock - z.avail_out;
      if (made) pieces.emplace_back(reinterpret_cast<char*>(out.data()), made);
    } while (final ? rc != Z_STREAM_END : (z.avail_out == 0 || z.avail_in != 0));
    at += n;
    if (final) break;
  }
  deflateEnd(&z);
  return pieces;
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, 0);
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Writes data in chunks of random sizes (fixed seed); the codes of each write, then Flush's and
// Close's.
std::vector<long> WriteInChunks(CEosZipStream& z, const std::string& data, unsigned seed) {
  std::mt19937 rng(seed);
  const size_t kLimits[] = {1, 7, 777, 65535, 65537, 300000};
  std::vector<long> codes;
  for (size_t at = 0; at < data.size();) {
    const size_t limit = kLimits[rng() % (sizeof kLimits / sizeof kLimits[0])];
    const size_t n = std::min<size_t>(1 + rng() % limit, data.size() - at);
    codes.push_back(
        z.WriteData(reinterpret_cast<const unsigned char*>(data.data() + at), n));
    at += n;
  }
  codes.push_back(z.Flush());
  codes.push_back(z.Close());
  return codes;
}

// A refused inner write, in the first, a middle or the last block's output, fails the write
// that meets it or the final flush, and every later write and flush with the same code; the
// inner stream keeps what came before the refusal and gets nothing after it, even when it
// would take data again.
TEST(CEosZipStream, RefusedInnerWriteFailsTheRestOfTheStream) {
  const std::string data = RandomBytes(400000, 5) + Pattern(300000);
  const std::vector<std::string> good = ReferencePieces(data, true);
  ASSERT_GT(good.size(), 4u);
  struct Row {
    const char* name;
    long call;
    bool later;
    long refusal;
    long want;
  };
  const long last = static_cast<long>(good.size()) - 1;
  const long middle = last / 2;
  const Row kRows[] = {
      {"first block, refusing on", 0, true, DKR_STREAM_CREATEFAILED, DKR_STREAM_CREATEFAILED},
      {"middle block, refusing on", middle, true, DKR_FAILED, DKR_ZIP_WRITEINNER},
      {"last block, refusing on", last, true, DKR_STREAM_CREATEFAILED, DKR_STREAM_CREATEFAILED},
      {"first block, taking again", 0, false, DKR_STREAM_CREATEFAILED, DKR_STREAM_CREATEFAILED},
      {"middle block, taking again", middle, false, DKR_FAILED, DKR_ZIP_WRITEINNER},
      {"last block, taking again", last, false, DKR_FAILED, DKR_ZIP_WRITEINNER},
  };
  for (const Row& row : kRows) {
    for (unsigned seed : {3u, 4u}) {
      SCOPED_TRACE(std::string(row.name) + " seed " + std::to_string(seed));
      InnerLog log;
      log.refuseCall = row.call;
      log.refuseLater = row.later;
      log.refusal = row.refusal;
      IEosStream* inner = new LoggedSink(log);
      std::vector<long> codes;
      {
        CEosZipStream z(inner, true);
        ASSERT_EQ(0, z.Open(2));
        codes = WriteInChunks(z, data, seed);
      }
      auto failed = std::find_if(codes.begin(), codes.end(), [](long rc) { return rc != 0; });
      ASSERT_TRUE(failed != codes.end()) << "the refusal went unreported";
      for (auto it = failed; it != codes.end(); ++it) EXPECT_EQ(row.want, *it);
      EXPECT_TRUE(std::equal(log.pieces.begin(), log.pieces.end(), good.begin(),
                             good.begin() + std::min<long>(row.call, last + 1)) &&
                  log.pieces.size() == static_cast<size_t>(row.call))
          << log.pieces.size() << " pieces taken";
    }
  }
}

// The same over a file on a full disk (a file size limit), the disk filling in the first, a
// middle or the last block's output: the failure is reported, later writes answer it again,
// and the file holds the start of the good coding, nothing else.
TEST(CEosZipStream, FullDiskFailsTheRestOfTheStream) {
  const std::string data = RandomBytes(400000, 6) + Pattern(300000);
  std::string good;
  for (const std::string& piece : ReferencePieces(data, false)) good += piece;
  struct Row {
    const char* name;
    size_t room;
  };
  const Row kRows[] = {{"first block", 1000}, {"middle block", good.size() / 2},
                       {"last block", good.size() - 10}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    qx::test::TempDir dir;
    const std::string path = dir / "z";
    const std::wstring wide(path.begin(), path.end());
    IEosStream* inner = new CEosFileStream(wide.c_str(), false);
    std::vector<long> codes;
    {
      CEosZipStream z(inner, false);
      ASSERT_EQ(0, z.Open(2));
      qx::test::FileSizeLimit full(row.room);
      ASSERT_TRUE(full.Set());
      codes = WriteInChunks(z, data, 8);
    }
    auto failed = std::find_if(codes.begin(), codes.end(), [](long rc) { return rc != 0; });
    ASSERT_TRUE(failed != codes.end()) << "the full disk went unreported";
    // The writes after the first failure, and Close: Flush may meet the inner stream's own
    // flush failing with a code of its own.
    for (auto it = failed; it + 2 < codes.end(); ++it) EXPECT_EQ(*failed, *it);
    EXPECT_NE(0, codes.back());
    const std::string kept = qx::test::ReadFile(path);
    EXPECT_LE(kept.size(), row.room);
    EXPECT_TRUE(good.compare(0, kept.size(), kept) == 0) << kept.size() << " bytes kept";
  }
}

}  // namespace

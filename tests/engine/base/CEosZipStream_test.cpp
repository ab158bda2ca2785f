// The zip stream against zlib itself: what it writes inflates to the same bytes, what zlib
// deflates it reads back, and damaged or cut data is a read error.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/CEosMemoryStream.h"
#include "engine/base/CEosZipStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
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

}  // namespace

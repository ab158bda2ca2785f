// Binary schemas: the node table read from our writer's files, the sorted element table,
// the shared cache (a second load reads only the header, a schema file known unchanged not
// even that), and damaged or foreign schemas refused without entering the cache.
#include "engine/storage/DKZPRUtil.h"
#include "engine/xml/sxc/CSchemaGraph.h"
#include "engine/xml/sxc/SXCLibStream.h"
#include "sxc_corpus.h"
#include "sxc_testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace sxctest;

namespace {

// A schema stream that counts the bytes handed out.
class CountingStream : public CSXCLibStream {
 public:
  explicit CountingStream(std::string bytes) : m_bytes(std::move(bytes)) {}
  long Clear() override { return 1; }
  void Reset() override { m_pos = 0; }
  // This fits only a stream made with new. The tests below keep theirs on the stack, so nothing
  // may call it on them.
  void Destroy() override { delete this; }
  long GetLength() override { return static_cast<long>(m_bytes.size()); }
  long CheckReachedEOF() const override { return m_pos >= m_bytes.size(); }
  long GetStreamType() const override { return 9; }
  // Going through GetData lets a single byte count towards high as well.
  long GetChar(unsigned char& c) override { long n; return GetData(&c, 1, n); }
  long PeekChar(unsigned char& c) override {
    if (m_pos >= m_bytes.size()) return 1;
    c = static_cast<unsigned char>(m_bytes[m_pos]);
    return 0;
  }
  long GetData(unsigned char* buffer, long size, long& count) override {
    size_t n = std::min(static_cast<size_t>(size), m_bytes.size() - m_pos);
    std::memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
    high = std::max(high, m_pos);
    count = static_cast<long>(n);
    // A short read still hands over what there was and reports its size in count; only the return
    // value tells that less came than was asked for.
    return n == static_cast<size_t>(size) ? 0 : 1;
  }
  long WriteChar(unsigned char) override { return 1; }
  long WriteData(const unsigned char*, long) override { return 1; }
  void Flush() override {}
  long GetPos() const override { return static_cast<long>(m_pos); }
  long SetPos(long offset, SXCLIB_STREAM_SEEKORIGIN) override {
    m_pos = static_cast<size_t>(offset);
    return 0;
  }
  long SkipChar() override { unsigned char c; return GetChar(c); }
  // The furthest position a read has reached, not a sum. Going back does not lower it, and
  // PeekChar and SetPos leave it alone, so a value of 38 means that nothing from offset 38 on was
  // read.
  size_t high = 0;

 private:
  std::string m_bytes;
  size_t m_pos = 0;
};

std::string Build(const std::string& text) {
  CBinarySchemaWriter w;
  std::string error;
  // An ASSERT cannot stand in a function that returns a value, so a bad schema text is only
  // reported and the writer's bytes are returned all the same.
  EXPECT_TRUE(CBinarySchemaWriter::FromText(text, w, error)) << error;
  return w.Write();
}

// Our writer's digest: the MD5 of the bytes from offset 38, put back after a change.
std::string Redigest(std::string bytes) {
  unsigned char d[16];
  DKMD5(reinterpret_cast<const unsigned char*>(bytes.data()) + 38, bytes.size() - 38, d);
  // The digest fills offsets 22 to 37, directly before the bytes it covers. Without a matching
  // one, a changed schema would be refused for its digest and the test would never reach the check
  // it is meant for.
  bytes.replace(22, 16, reinterpret_cast<const char*>(d), 16);
  return bytes;
}

}  // namespace

TEST(CSchemaGraph, NodeTable) {
  std::string bytes = Build(
      "attr a a int optional\nattr q q text required\nelem p Page text 1 1\n"
      "elem d Document text 1 1\nelem b DocBody text 0 -1 mixed\nseq s 0 -1\nseq t 3 3\n"
      "attrs p a q\nchildren p s t\nchildren s b\nroot p d b\n");
  CountingStream stream(bytes);
  CSchemaGraph g;
  // The schema calls return 1 for success and 0 for failure, the reverse of the streams, whose 0
  // means success.
  ASSERT_EQ(g.OpenBinarySchema(&stream, false), 1) << g.GetError();
  ASSERT_EQ(g.GetElementTableLength(), 3);
  // The root line names Page, Document, DocBody in that order, but the table is sorted by element
  // name. DocBody comes before Document because a capital B is less than a small u.
  EXPECT_EQ(g.GetRootNodeByIndex(0)->name, L"DocBody");
  EXPECT_EQ(g.GetRootNodeByIndex(1)->name, L"Document");
  EXPECT_EQ(g.GetRootNodeByIndex(2)->name, L"Page");
  const CSchemaNode* page = g.GetDocumentRootNode(L"Page");
  ASSERT_TRUE(page);
  EXPECT_EQ(g.GetDocumentRootIndex(page), 2);
  // An index past the end or below zero gives null, and so does a name in the wrong case.
  EXPECT_EQ(g.GetRootNodeByIndex(3), nullptr);
  EXPECT_EQ(g.GetRootNodeByIndex(-1), nullptr);
  EXPECT_EQ(g.GetDocumentRootNode(L"page"), nullptr);
  const CSchemaNode* a = page->GetAttrByIndex(0);
  EXPECT_EQ(a->minOccurs, 0);
  EXPECT_EQ(a->maxOccurs, 1);
  EXPECT_FALSE(a->IsReuired());
  EXPECT_FALSE(a->NeedCount());
  EXPECT_TRUE(page->GetAttrByIndex(1)->IsReuired());
  // Of the two attributes only a is optional. Of the two groups only s counts as optional, as its
  // minimum is 0, while t must occur exactly three times.
  EXPECT_EQ(page->GetOptAttrCount(), 1);
  EXPECT_EQ(page->GetOptChildCount(), 1);
  // A count is needed where the number of occurrences is open, as for s with 0 to -1. It is not
  // needed for t, fixed at 3, nor for the attribute above with 0 to 1.
  EXPECT_TRUE(page->GetChild(0)->NeedCount());
  EXPECT_FALSE(page->GetChild(1)->NeedCount());
  // Page is declared text just as Document is, but it has child groups and is not mixed, so it may
  // hold no text of its own.
  EXPECT_FALSE(page->CanHaveText());
  EXPECT_TRUE(g.GetDocumentRootNode(L"Document")->CanHaveText());
  EXPECT_TRUE(g.GetDocumentRootNode(L"DocBody")->mixed);
}

TEST(CSchemaGraph, SharedCacheReadsOnlyTheHeaderAgain) {
  std::string bytes = Build("elem r Unique1 text 1 1\nroot r\n");
  CountingStream first(bytes);
  CSchemaGraph g1;
  ASSERT_EQ(g1.OpenBinarySchema(&first, true), 1);
  // The whole stream is read only if the digest is not cached yet, so the element name must be one
  // that no other test of the process loads into the shared cache.
  EXPECT_EQ(first.high, bytes.size());
  EXPECT_TRUE(CSchemaGraph::IsCached(g1.GetMD5Checksum()));
  // The same digest over different bytes: taken from the cache, never read past it.
  std::string other = bytes.substr(0, 38) + std::string(100, '\xEE');
  CountingStream second(other);
  CSchemaGraph g2;
  ASSERT_EQ(g2.OpenBinarySchema(&second, true), 1);
  EXPECT_EQ(second.high, 38u);
  // The pointers are compared, not the contents: both graphs must share one table.
  EXPECT_EQ(g2.GetTable(), g1.GetTable());
  CSchemaGraph g3;
  EXPECT_TRUE(g3.OpenBinarySchemaFromChecksum(g1.GetMD5Checksum()));
  EXPECT_EQ(g3.GetTable(), g1.GetTable());
  unsigned char unknown[16] = {9};
  CSchemaGraph g4;
  EXPECT_FALSE(g4.OpenBinarySchemaFromChecksum(unknown));
  // Without a table the length is -1, which tells "nothing loaded" from an empty table, and a
  // lookup by name gives null instead of failing.
  EXPECT_EQ(g4.GetElementTableLength(), -1);
  EXPECT_EQ(g4.GetDocumentRootNode(L"Unique1"), nullptr);
}

TEST(CSchemaGraph, SchemaFileRewrittenInPlaceIsReadAgain) {
  // A schema file loaded once is known again by its identity and times; rewriting it, even
  // in place with a schema of the same size, must be seen.
  const std::string a = Build("elem r UniqueF1 text 1 1\nroot r\n");
  const std::string b = Build("elem r UniqueF2 text 1 1\nroot r\n");
  ASSERT_EQ(a.size(), b.size());
  qx::test::TempDir dir;
  const std::string path = dir / "s.bsg";
  // Each call opens the path with a new graph, so whatever is remembered lies outside the graph. A
  // refused schema gives an empty string, and the digest's length is passed because its bytes may
  // include zeros.
  auto digestOf = [&path]() {
    CSchemaGraph g;
    return g.OpenBinarySchema(W(path).c_str(), true) == 1
               ? std::string(reinterpret_cast<const char*>(g.GetMD5Checksum()), 16)
               : std::string();
  };
  qx::test::WriteFile(path, a);
  // Older than the clock's tick, so that the load is remembered.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(digestOf(), a.substr(22, 16));
  // The second load of the unchanged file must give the same digest as the first, whichever way it
  // was found.
  EXPECT_EQ(digestOf(), a.substr(22, 16));
  qx::test::WriteFile(path, b);
  EXPECT_EQ(digestOf(), b.substr(22, 16));
  // 30 bytes end inside the digest, so not even the header is complete. The load must fail
  // although the same path has just given a good schema.
  qx::test::WriteFile(path, b.substr(0, 30));
  EXPECT_EQ(digestOf(), "");
}

TEST(CSchemaGraph, PackageSchemaStaysOutOfTheCache) {
  std::string bytes = Build("elem r Unique2 text 1 1\nroot r\n");
  CountingStream stream(bytes);
  CSchemaGraph g;
  // The count is taken before the load and compared afterwards, because other tests of the process
  // may already have filled the cache.
  size_t before = CSchemaGraph::CachedTableCount();
  ASSERT_EQ(g.OpenBinarySchema(&stream, false), 1);
  EXPECT_FALSE(CSchemaGraph::IsCached(g.GetMD5Checksum()));
  EXPECT_EQ(CSchemaGraph::CachedTableCount(), before);
  EXPECT_TRUE(g.GetDocumentRootNode(L"Unique2"));
  // Reused by its strong key, never by the digest a forger could collide.
  CSchemaGraph byDigest, byKey;
  EXPECT_FALSE(byDigest.OpenBinarySchemaFromChecksum(g.GetMD5Checksum()));
  EXPECT_NE(std::memcmp(g.GetReaderKey(), g.GetMD5Checksum(), 16), 0);
  ASSERT_TRUE(byKey.OpenBinarySchemaFromChecksum(g.GetReaderKey()));
  EXPECT_EQ(byKey.GetTable(), g.GetTable());
  // A graph opened by the reader key still reports the schema's MD5, so the two values stay apart
  // and neither replaces the other. The first graph is still alive at this point.
  EXPECT_EQ(std::memcmp(byKey.GetMD5Checksum(), g.GetMD5Checksum(), 16), 0);
}

TEST(CSchemaGraph, DamagedSchemasRefusedAndNotCached) {
  // The test schema with one element more: a digest no other test of this process has put
  // in the shared cache (a cached digest rightly answers a cut stream from the cache).
  const std::string good = Build(std::string(kSchemaText) + "elem eUnique4 Unique4 text 0 1\n");
  ASSERT_FALSE(good.empty());
  auto refused = [](const std::string& bytes, bool shared) {
    CountingStream s(bytes);
    CSchemaGraph g;
    long rc = g.OpenBinarySchema(&s, shared);
    // The digest ends at 22 + 16 = 38, so a shorter prefix has none to look up, and the size test
    // keeps IsCached from reading past the string.
    bool cached = bytes.size() >= 38 && CSchemaGraph::IsCached(
        reinterpret_cast<const unsigned char*>(bytes.data()) + 22);
    // A refusal is complete only if all of this holds: the result is 0, no table is left in the
    // graph, an error text is set, and the digest has not entered the cache.
    return rc == 0 && !g.HasTable() && !g.GetError().empty() && !cached;
  };
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE("cut to " + std::to_string(n));
    ASSERT_TRUE(refused(good.substr(0, n), true));
  }
  std::mt19937 rng(1214);
  for (int i = 0; i < 300; ++i) {
    std::string bad = good;
    // Flips fall only from offset 38 on, so the header stays intact and its digest no longer fits
    // the content. The shared path must therefore check the content before it stores a table.
    size_t at = 38 + rng() % (bad.size() - 38);
    bad[at] = static_cast<char>(bad[at] ^ (1 << (rng() % 8)));
    SCOPED_TRACE("flip at " + std::to_string(at));
    ASSERT_TRUE(refused(bad, true));
  }
  struct Case { const char* name; std::string bytes; };
  // Every case carries a digest that fits its bytes, so only the structure can give it away. The
  // count at offset 38 becomes 0x7FFFFFFF. The child index sits at 38 + 29 = 67 and becomes 2,
  // while two nodes have only the indexes 0 and 1.
  const Case kCases[] = {
      {"count past the end", Redigest(good.substr(0, 38) + std::string("\xFF\xFF\xFF\x7F", 4) + good.substr(42))},
      {"child index equal to the node count",
       Redigest(Build("elem r r text 1 1\nelem c c text 1 1\nchildren r c\nroot r\n").replace(
           38 + 4 + 1 + 4 + 2 + 1 + 4 + 4 + 1 + 4 + 4, 4, std::string("\x02\0\0\0", 4)))},
      {"group inside itself", Build("elem r r text 1 1\nseq s 1 1\nchildren r s\nchildren s s\nroot r\n")},
      {"root naming a group", Build("elem r r text 1 1\nseq s 1 1\nchildren r s\nroot s\n")},
      {"trailing bytes", Redigest(good + "x")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both ways of loading must refuse the same bytes, so the structure checks may not depend on
    // whether the table is going to be shared.
    EXPECT_TRUE(refused(c.bytes, true));
    EXPECT_TRUE(refused(c.bytes, false));
  }
  {
    SCOPED_TRACE("a package schema whose digest is not its content's");
    std::string forged = good;
    forged[22] = static_cast<char>(forged[22] ^ 1);
    EXPECT_TRUE(refused(forged, false));
  }
}

TEST(CSchemaGraph, ConcurrentLoadsShareOneTable) {
  std::string bytes = Build("elem r Unique3 text 1 1\nroot r\n");
  // The entries start as null and each thread writes only its own, so no lock is needed. A thread
  // whose load fails leaves its null for the check after the join.
  const CSchemaNodeTable* tables[4] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      // Each thread has its own stream, since a stream keeps a read position; only the cache is
      // shared between them.
      CountingStream s(bytes);
      CSchemaGraph g;
      if (g.OpenBinarySchema(&s, true) == 1) {
        CSchemaGraph again;  // the cache keeps the table alive after g is gone
        again.OpenBinarySchemaFromChecksum(g.GetMD5Checksum());
        tables[i] = again.GetTable();
      }
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(tables[i]);
    // By now the graphs of all threads are gone. The pointers are compared as addresses and not
    // followed.
    EXPECT_EQ(tables[i], tables[0]);
  }
}

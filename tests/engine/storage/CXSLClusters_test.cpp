// Font and image clusters: files of the independent writer read back, files we write read by
// the independent reader, and damaged buffers refused without reading outside them.
#include "engine/base/CEosFileStream.h"
#include "engine/storage/CXSLEmbeddedFontCluster.h"
#include "engine/storage/CXSLImageFileCluster.h"
#include "engine/storage/DKZPRUtil.h"
#include "tests/engine/storage/storage_testutil.h"

#include <openssl/sha.h>

#include <cstdio>
#include <thread>
#include <vector>

using namespace storage_test;

namespace {
std::string Sha1(const unsigned char* p, size_t n) {
  unsigned char d[20];
  SHA1(p, n, d);
  char hex[41];
  for (int i = 0; i < 20; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return hex;
}
std::string Script() { return ShellQuote(qx::test::SourceDir() + "/tests/engine/storage/clusters_fixture.py"); }

// The independent writer's clusters, made once for the build's test processes: read only, so
// what a test writes goes to a folder of its own.
const std::string& Clusters() {
  static const std::string dir = qx::test::SharedFixtureDir(
      "clusters", "python3 -B " + Script() + " make",
      {qx::test::SourceDir() + "/tests/engine/storage/clusters_fixture.py",
       qx::test::SourceDir() + "/tools/pkgcheck/clusters.py"});
  return dir;
}

std::string DumpIfc(CXSLImageFileCluster& ifc, uint32_t images) {
  std::string out;
  for (uint32_t n = 1; n <= images; ++n) {
    const __DK_IFC_FILE_INFO* i = ifc.At(n);
    if (!i) continue;
    char line[200];
    std::snprintf(line, sizeof line, "image %u: %ux%u %s %u %u\n", n, i->width, i->height,
                  Sha1(i->data, i->length).c_str(), i->attribute1, i->attribute2);
    out += line;
  }
  return out;
}
}  // namespace

TEST(CXSLImageFileCluster, IndependentFixturesReadAndRewrite) {
  const std::string fixtures = Clusters();
  qx::test::TempDir dir;
  for (const char* name : {"ifc_v2.bin", "ifc_v1.bin", "ifc_section_zlib.bin", "ifc_image_zlib.bin"}) {
    SCOPED_TRACE(name);
    const std::string path = fixtures + "/" + name;
    std::string bytes = qx::test::ReadFile(path);
    CXSLImageFileCluster ifc;
    ASSERT_EQ(0, ifc.Load(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    std::string want;
    ASSERT_EQ(0, storage_test::Run("python3 -B " + Script() + " ifc " + ShellQuote(path), &want));
    EXPECT_EQ(want, DumpIfc(ifc, 6));
    EXPECT_EQ(nullptr, ifc.At(6));  // past the second section's two images
    EXPECT_EQ(nullptr, ifc.At(7));
    if (ifc.GetVersion() == 2) {
      long long size = 0;
      ASSERT_EQ(0, ifc.SaveAs(1, nullptr, size));
      EXPECT_EQ(static_cast<long long>(bytes.size()) - 12, size);
      std::string v1(static_cast<size_t>(size), '\0');
      EXPECT_EQ(DKR_IFC_SAVE_NOTQUERIED,
                ifc.SaveAs(2, reinterpret_cast<unsigned char*>(&v1[0]), size));
      ASSERT_EQ(0, ifc.SaveAs(1, reinterpret_cast<unsigned char*>(&v1[0]), size));
      qx::test::WriteFile(dir / "v1.bin", v1);
      std::string again;
      ASSERT_EQ(0, storage_test::Run("python3 -B " + Script() + " ifc " + ShellQuote(dir / "v1.bin"), &again));
      CXSLImageFileCluster one;
      ASSERT_EQ(0, one.Load(reinterpret_cast<const unsigned char*>(v1.data()), v1.size()));
      EXPECT_EQ(again, DumpIfc(one, 6));
      EXPECT_NE(std::string::npos, again.find(" 256 256"));
    }
    // Every truncation and byte flip is refused or served from inside the buffer.
    for (size_t n = 0; n < bytes.size(); ++n) {
      std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + n);
      CXSLImageFileCluster bad;
      if (bad.Load(cut.data(), cut.size()) == 0) DumpIfc(bad, 8);
      std::vector<unsigned char> flip(bytes.begin(), bytes.end());
      flip[n] ^= static_cast<unsigned char>(0x80 >> (n % 8));
      CXSLImageFileCluster bad2;
      if (bad2.Load(flip.data(), flip.size()) == 0) DumpIfc(bad2, 8);
    }
  }
  unsigned char small[20] = {'!', 'I', 'F', 'C'};
  CXSLImageFileCluster ifc;
  EXPECT_EQ(DKR_IFC_LOAD_TOOSHORT, ifc.Load(small, 20));
}

// Threads drawing pages share one cluster: the first requests of an image race to inflate its
// section or its data, and each must get the bytes a lone reader gets, at a pointer that stays
// put while the others go on.
TEST(CXSLImageFileCluster, ThreadsShareLazilyInflatedImages) {
  const std::string fixtures = Clusters();
  struct Case { const char* name; const char* file; };
  const Case kCases[] = {
      {"section inflated on first use", "ifc_section_zlib.bin"},
      {"image inflated on first use", "ifc_image_zlib.bin"},
      {"stored plain", "ifc_v2.bin"},
  };
  constexpr int kThreads = 8;
  constexpr uint32_t kImages = 5;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = qx::test::ReadFile(fixtures + "/" + c.file);
    const auto* buffer = reinterpret_cast<const unsigned char*>(bytes.data());
    CXSLImageFileCluster alone;
    ASSERT_EQ(0, alone.Load(buffer, bytes.size()));
    const std::string want = DumpIfc(alone, kImages);
    for (int round = 0; round < 20; ++round) {
      CXSLImageFileCluster shared;
      ASSERT_EQ(0, shared.Load(buffer, bytes.size()));
      std::vector<std::string> seen(kThreads);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&shared, &seen, t] {
          const __DK_IFC_FILE_INFO* first[kImages + 1] = {};
          std::string out;
          for (uint32_t k = 0; k < kImages; ++k) {
            uint32_t n = (k + static_cast<uint32_t>(t)) % kImages + 1;  // each thread starts elsewhere
            long error = -1;
            first[n] = shared.At(n, error);
            if (!first[n] || error != 0) out += "missing " + std::to_string(n) + "\n";
          }
          for (uint32_t n = 1; n <= kImages; ++n) {
            long error = -1;
            const __DK_IFC_FILE_INFO* again = shared.At(n, error);
            if (!first[n] || again != first[n]) continue;
            char line[200];
            std::snprintf(line, sizeof line, "image %u: %ux%u %s %u %u\n", n, again->width,
                          again->height, Sha1(again->data, again->length).c_str(),
                          again->attribute1, again->attribute2);
            out += line;
          }
          seen[t] = out;
        });
      }
      for (std::thread& th : threads) th.join();
      for (int t = 0; t < kThreads; ++t) ASSERT_EQ(want, seen[t]) << "thread " << t << " round " << round;
    }
  }
  CXSLImageFileCluster empty;
  long error = -1;
  EXPECT_EQ(nullptr, empty.At(1, error));
  EXPECT_EQ(0, error);
}

TEST(CXSLEmbeddedFontCluster, RoundTripWithTheIndependentCodec) {
  qx::test::TempDir dir;
  std::wstring in = W(Clusters() + "/efc.bin"), out = W(dir / "ours.bin");
  CEosFileStream file(in.c_str(), true);
  CXSLEmbeddedFontCluster efc;
  ASSERT_EQ(0, efc.Load(&file));
  ASSERT_EQ(3u, efc.GetFontCount());
  DK_EFCFONT font;
  ASSERT_EQ(0, efc.GetFont(1, font));
  ASSERT_EQ(3u, font.pairCount);
  EXPECT_EQ(0x41u, font.pairs[0].code);
  EXPECT_EQ(3u, font.pairs[0].glyph);  // equal codes keep their stored order
  EXPECT_EQ(4u, font.pairs[1].glyph);
  EXPECT_EQ(DKR_INVALIDARG, efc.GetFont(0, font));
  // Add a font, then an unusable one must not reach the written count.
  static const unsigned char kData[] = "glyf";
  DK_EFCFONTDATA block;
  block.data = kData;
  block.length = 4;
  uint32_t bi = 0, mi = 0, number = 0;
  ASSERT_EQ(0, efc.AddFontData(block, bi));
  DK_EFCGLYPHPAIR pair;
  pair.code = 0x5B57;
  pair.glyph = 12;
  DK_EFCCMAP map;
  map.pairs = &pair;
  map.count = 1;
  ASSERT_EQ(0, efc.AddCMap(map, mi));
  ASSERT_EQ(0, efc.AddFont(bi, mi, number));
  EXPECT_EQ(4u, number);
  EXPECT_EQ(DKR_INVALIDARG, efc.AddFont(bi + 1, mi, number));
  CEosFileStream target(out.c_str(), true);
  ASSERT_EQ(0, efc.Save(&target));
  std::string listing;
  ASSERT_EQ(0, storage_test::Run("python3 -B " + Script() + " efc " + ShellQuote(dir / "ours.bin"), &listing));
  EXPECT_NE(std::string::npos, listing.find("font 4: "));
  EXPECT_NE(std::string::npos, listing.find("5b57:12"));
  EXPECT_NE(std::string::npos, listing.find("42:4464"));  // width 2 keeps the low 16 bits of 70000
  // Damaged copies: loads fail with a code or leave fonts unusable; nothing reads outside.
  std::string bytes = qx::test::ReadFile(dir / "ours.bin");
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::string bad = bytes.substr(0, n);
    std::string flip = bytes;
    flip[n] = static_cast<char>(flip[n] ^ 0x41);
    for (const std::string& b : {bad, flip}) {
      qx::test::WriteFile(dir / "bad.bin", b);
      std::wstring wb = W(dir / "bad.bin");
      CEosFileStream s(wb.c_str(), true);
      CXSLEmbeddedFontCluster c;
      if (c.Load(&s) == 0)
        for (uint32_t i = 1; i <= c.GetFontCount(); ++i) c.GetFont(i, font);
    }
  }
}

// Fonts that could not be read get no index record, and the count says so.
TEST(CXSLEmbeddedFontCluster, SavedCountIsTheRecordsWritten) {
  qx::test::TempDir dir;
  std::wstring in = W(Clusters() + "/efc_kind2.bin"), out = W(dir / "saved.bin");
  CEosFileStream file(in.c_str(), true);
  CXSLEmbeddedFontCluster efc;
  ASSERT_EQ(0, efc.Load(&file));
  ASSERT_EQ(3u, efc.GetFontCount());
  DK_EFCFONT font;
  EXPECT_EQ(0, efc.GetFont(1, font));
  EXPECT_EQ(DKR_EFC_FONT_UNUSABLE, efc.GetFont(2, font));
  EXPECT_EQ(DKR_EFC_FONT_UNUSABLE, efc.GetFont(3, font));
  CEosFileStream target(out.c_str(), true);
  ASSERT_EQ(0, efc.Save(&target));
  std::string listing;
  ASSERT_EQ(0, storage_test::Run("python3 -B " + Script() + " efc " + ShellQuote(dir / "saved.bin"), &listing));
  EXPECT_EQ(0u, listing.find("font 1: "));
  EXPECT_EQ(std::string::npos, listing.find("font 2"));
}

namespace {
void PutBytesLE(std::string& s, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
}
// An image cluster, zlib per section, whose sections all begin their data block at one zlib
// stream (each after the sections before it): one image per section, four per section.
std::string SharedStreamIfc(int sections, size_t raw) {
  std::vector<unsigned char> zeros(raw, 0), z;
  EXPECT_TRUE(DKZlibDeflate(zeros.data(), zeros.size(), z));
  std::string out("!IFC");
  PutBytesLE(out, 2, 4);
  out += '\x01';
  out += '\x01';
  const size_t d = out.size();
  out.append(z.begin(), z.end());
  std::vector<size_t> pos;
  for (int s = 0; s < sections; ++s) {
    pos.push_back(out.size());
    PutBytesLE(out, d, 4);
    PutBytesLE(out, 0, 4);      // offset
    PutBytesLE(out, 4096, 2);   // length
    PutBytesLE(out, 32, 2);
    PutBytesLE(out, 32, 2);
  }
  const size_t index = out.size();
  PutBytesLE(out, static_cast<uint64_t>(sections), 4);
  PutBytesLE(out, 4, 2);
  out += '\0';
  for (size_t p : pos) {
    PutBytesLE(out, p, 4);
    PutBytesLE(out, 0, 4);
    out += '\x01';
    out += '\x02';
    PutBytesLE(out, 1, 2);
  }
  PutBytesLE(out, index, 4);
  return out;
}
}  // namespace

// What a cluster keeps stays in proportion to the file: a section is inflated once, however
// often an image it does not hold is asked for, and sections whose data blocks begin with the
// same zlib stream share what it inflates to.
TEST(CXSLImageFileCluster, SectionsAreInflatedOnce) {
  {
    SCOPED_TRACE("an image the section does not hold, asked for again and again");
    const std::string bytes = qx::test::ReadFile(Clusters() + "/ifc_section_zlib.bin");
    CXSLImageFileCluster ifc;
    ASSERT_EQ(0, ifc.Load(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    long error = 0;
    EXPECT_EQ(nullptr, ifc.At(6, error));
    EXPECT_EQ(DKR_IFC_AT_NOTINSECTION, error);
    const long long before = HeapInUse();
    for (int i = 0; i < 500; ++i) {
      EXPECT_EQ(nullptr, ifc.At(6, error));
      EXPECT_EQ(DKR_IFC_AT_NOTINSECTION, error);
    }
    EXPECT_LT(HeapInUse() - before, 1024);
    ASSERT_NE(nullptr, ifc.At(4, error));  // the same section's first image
  }
  {
    SCOPED_TRACE("64 sections over one stream of 256 KiB");
    const std::string bytes = SharedStreamIfc(64, 256 * 1024);
    CXSLImageFileCluster ifc;
    const long long before = HeapInUse();
    ASSERT_EQ(0, ifc.Load(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    for (uint32_t s = 0; s < 64; ++s) {
      long error = -1;
      const __DK_IFC_FILE_INFO* image = ifc.At(s * 4 + 1, error);
      ASSERT_NE(nullptr, image) << s << " " << error;
      EXPECT_EQ(4096u, image->length);
    }
    EXPECT_LT(HeapInUse() - before, 2 * 256 * 1024 + 64 * 1024);
  }
}

// Blocks and maps that lie in one another cost what the file holds: the blocks are read where
// they lie in one copy of the file, and a map overlapping one read before makes its fonts
// unusable instead of being read again (the index of the cluster built for it names K maps of
// K pairs, every one starting inside the first).
TEST(CXSLEmbeddedFontCluster, OverlappingBlocksAndMapsCostTheFile) {
  qx::test::TempDir dir;
  {
    SCOPED_TRACE("blocks in one another, maps apart");
    std::string f("!EFC");
    PutBytesLE(f, 1, 4);
    f += std::string(2, '\0');
    const size_t indexAt = f.size();
    PutBytesLE(f, 0, 4);
    const size_t blocks = f.size();
    for (int i = 0; i < 1000; ++i) f += static_cast<char>(i * 7);
    std::vector<size_t> maps;
    for (int m = 0; m < 3; ++m) {
      maps.push_back(f.size());
      PutBytesLE(f, 1, 4);
      f += '\0';
      f += '\x04';
      PutBytesLE(f, 0x41 + m, 4);
      PutBytesLE(f, 7 + m, 4);
    }
    const size_t index = f.size();
    PutBytesLE(f, 3, 4);
    for (int i = 0; i < 3; ++i) {
      PutBytesLE(f, maps[i], 4);
      PutBytesLE(f, blocks + i, 4);
      PutBytesLE(f, 1000 - i, 4);
    }
    for (int i = 0; i < 4; ++i) f[indexAt + i] = static_cast<char>(index >> (8 * i));
    qx::test::WriteFile(dir / "b.efc", f);
    std::wstring path = W(dir / "b.efc");
    CEosFileStream file(path.c_str(), true);
    CXSLEmbeddedFontCluster efc;
    ASSERT_EQ(0, efc.Load(&file));
    DK_EFCFONT one, two, three;
    ASSERT_EQ(0, efc.GetFont(1, one));
    ASSERT_EQ(0, efc.GetFont(2, two));
    ASSERT_EQ(0, efc.GetFont(3, three));
    EXPECT_EQ(1000u, one.length);
    EXPECT_EQ(999u, two.length);
    EXPECT_EQ(one.data + 1, two.data);
    EXPECT_EQ(one.data + 2, three.data);
    ASSERT_EQ(1u, three.pairCount);
    EXPECT_EQ(0x43u, three.pairs[0].code);
    EXPECT_EQ(9u, three.pairs[0].glyph);
  }
  {
    SCOPED_TRACE("maps in one another");
    const std::string bytes = HostileFixture("efc-overlap", 24000, dir.path());
    ASSERT_FALSE(bytes.empty());
    std::wstring path = W(dir / "efc-overlap.24000");
    CEosFileStream file(path.c_str(), true);
    CXSLEmbeddedFontCluster efc;
    const long long before = HeapInUse();
    ASSERT_EQ(0, efc.Load(&file));
    EXPECT_LT(HeapInUse() - before, 4 * static_cast<long long>(bytes.size()));
    ASSERT_EQ(999u, efc.GetFontCount());
    DK_EFCFONT font;
    ASSERT_EQ(0, efc.GetFont(1, font));
    EXPECT_EQ(999u, font.pairCount);
    EXPECT_EQ(DKR_EFC_FONT_UNUSABLE, efc.GetFont(2, font));
    EXPECT_EQ(DKR_EFC_FONT_UNUSABLE, efc.GetFont(999, font));
  }
}

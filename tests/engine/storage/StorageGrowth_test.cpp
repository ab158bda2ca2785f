// Growth of the package and cluster readers: each structure of tests/engine/storage/
// hostile_fixtures.py at about 50 KB and 500 KB, read as the engine reads it (every path
// extracted and validated, every font and image looked up, missing ones asked for again). What
// the larger costs, in allocations, bytes and peak held, may be at most 15 times what the
// smaller does, and what either holds at once at most HeldBound of its size: cost in
// proportion to the input, whatever the input claims.
#include "engine/base/CEosFileStream.h"
#include "engine/storage/CXSLEmbeddedFontCluster.h"
#include "engine/storage/CXSLImageFileCluster.h"
#include "tests/engine/storage/growth_meter.h"
#include "tests/engine/storage/storage_testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <list>
#include <string>

using namespace storage_test;
using growth_test::Cost;

namespace {

constexpr long kSmall = 50000, kLarge = 500000;
constexpr double kMaxGrowth = 15;

void ReadPackage(const std::string& bytes, const std::string& folder) {
  Container c(folder);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (c->LoadRevision(data, static_cast<long long>(bytes.size()), 0) != 0) return;
  std::list<CUnicodeString> paths;
  c->GetAllFileLocs(L"/", paths);
  for (const CUnicodeString& p : paths) {
    long long size = 0;
    if (c->ExtractFile(p.GetBuffer(), nullptr, size, 0, nullptr) != 0 || size < 0) continue;
    std::string out(static_cast<size_t>(size), '\0');
    c->ExtractFile(p.GetBuffer(), reinterpret_cast<unsigned char*>(&out[0]), size, 0, nullptr);
  }
  c->ValidateFiles(true);
  c->Unload();
}

void ReadFonts(const std::string& bytes, const std::string& folder) {
  const std::string file = folder + ".efc";
  qx::test::WriteFile(file, bytes);
  std::wstring path = W(file);
  CEosFileStream stream(path.c_str(), true);
  CXSLEmbeddedFontCluster efc;
  const long rc = efc.Load(&stream);
  EXPECT_EQ(0, rc);
  if (rc != 0) return;
  for (uint32_t n = 1; n <= efc.GetFontCount(); ++n) {
    DK_EFCFONT font;
    efc.GetFont(n, font);
  }
}

void ReadImages(const std::string& bytes, const std::string&) {
  CXSLImageFileCluster ifc;
  if (ifc.Load(reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<long long>(bytes.size())) != 0)
    return;
  // Every image of every section a page could name, and each image a second time; a number
  // past its section's images is asked for as often (a page drawn again and again).
  for (uint32_t n = 1; n < 100000; ++n) {
    long error = 0;
    if (!ifc.At(n, error) && error == DKR_IFC_AT_NUMBER) break;
    ifc.At(n, error);
  }
}

}  // namespace

TEST(StorageGrowth, CostFollowsTheInput) {
  struct Case {
    const char* kind;
    void (*read)(const std::string& bytes, const std::string& folder);
  };
  const Case kCases[] = {
      {"zpr-plain", ReadPackage}, {"zpr-chain", ReadPackage},  {"zpr-names", ReadPackage},
      {"efc-plain", ReadFonts},   {"efc-overlap", ReadFonts},  {"ifc-plain", ReadImages},
      {"ifc-overlap", ReadImages},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.kind);
    qx::test::TempDir dir;
    const std::string small = HostileFixture(k.kind, kSmall, dir.path());
    const std::string large = HostileFixture(k.kind, kLarge, dir.path());
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(large.empty());
    const Cost a = growth_test::Measure([&] { k.read(small, dir / "s"); });
    const Cost b = growth_test::Measure([&] { k.read(large, dir / "l"); });
    const double growth = growth_test::WorstRatio(a, b);
    std::printf("%-12s x%.1f  %s | %s\n", k.kind, growth, growth_test::Describe(a).c_str(),
                growth_test::Describe(b).c_str());
    EXPECT_LE(growth, kMaxGrowth) << small.size() << " bytes: " << growth_test::Describe(a) << "\n"
                                  << large.size() << " bytes: " << growth_test::Describe(b);
    EXPECT_LE(a.peak, growth_test::HeldBound(small.size())) << growth_test::Describe(a);
    EXPECT_LE(b.peak, growth_test::HeldBound(large.size())) << growth_test::Describe(b);
  }
}

// A name table's record count is the package's to claim: until records are read, what it
// claims must cost nothing beside the table itself. The two packages differ only in the count
// their deflated table claims, and neither holds a readable record.
TEST(StorageGrowth, ClaimedNameCountCostsNothingUntilRead) {
  qx::test::TempDir dir;
  const std::string claimed = HostileFixture("zpr-nametable", kLarge, dir.path());
  const std::string one = HostileFixture("zpr-nametable-one", kLarge, dir.path());
  ASSERT_FALSE(claimed.empty());
  ASSERT_FALSE(one.empty());
  const Cost a = growth_test::Measure([&] { ReadPackage(one, dir / "one"); });
  const Cost b = growth_test::Measure([&] { ReadPackage(claimed, dir / "claimed"); });
  EXPECT_LE(b.peak, a.peak + (2u << 20)) << "one: " << growth_test::Describe(a)
                                         << "\nclaimed: " << growth_test::Describe(b);
  EXPECT_LE(b.peak, growth_test::HeldBound(claimed.size())) << growth_test::Describe(b);
}

// Damaged fonts: every truncation and fixed-seed bit flips of each fixture font go through
// loading and subsetting (by characters, vertical, by pairs). Each must load and subset or
// fail with 1, and every subset written must load again; the sanitizer build turns any read
// outside the image into a failure.
#include "fuzz/engine/font/truetype_fuzz_entry.h"
#include "tests/engine/font/font_testutil.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <random>

using namespace font_test;

TEST(OpenTypeFileMutation, TruncationsAndBitFlips) {
  struct Case { const char* name; int whole; };  // what the intact font achieves
  const Case kCases[] = {
      {"short_odd.ttf", 7}, {"odd_long.ttf", 7},  {"composite.ttf", 7}, {"loop.ttf", 1},
      {"cmaps.ttf", 7},     {"gsub_two.ttf", 7},  {"gsub_cov1.ttf", 7}, {"collection.ttc", 7},
      {"cff.otf", 1},
  };
  uint32_t seed = 20261213;
  // A quarter of the mutants under the sanitizers keeps the case within its budget there.
  const int mutants = qx::test::PropertyRounds(1000, 250);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string font = ReadBytes(Fixture(c.name));
    ASSERT_FALSE(font.empty());
    const uint8_t* data = reinterpret_cast<const uint8_t*>(font.data());
    EXPECT_EQ(c.whole, font_fuzz::SubsetOneInput(data, font.size()));
    for (size_t n = 0; n < font.size(); ++n) {
      std::vector<uint8_t> cut(data, data + n);
      if (font_fuzz::SubsetOneInput(cut.data(), cut.size()) & font_fuzz::kBrokenSubset)
        ADD_FAILURE() << "the subset of the first " << n << " bytes does not load";
    }
    std::mt19937 rng(seed++);
    int loaded = 0;
    for (int i = 0; i < mutants; ++i) {
      std::vector<uint8_t> bytes(data, data + font.size());
      int flips = 1 + int(rng() % 4);
      for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] ^= uint8_t(1u << (rng() % 8));
      int r = font_fuzz::SubsetOneInput(bytes.data(), bytes.size());
      if (r & font_fuzz::kLoaded) ++loaded;
      if (r & font_fuzz::kBrokenSubset) ADD_FAILURE() << "mutant " << i << ": a subset does not load";
    }
    // Most single flips land in outlines or names, which loading does not judge.
    EXPECT_GT(loaded, mutants / 5);
  }
}

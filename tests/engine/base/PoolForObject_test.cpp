// Object pools: the size check, the counts and peak of live objects, and the process list.
#include "engine/base/PoolForObject.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(PoolForObject, ObjectsPerBlockRows) {
  struct Case {
    const char* name;
    size_t size, perBlock, expect;
  };
  // With no count given, the expected value is how many whole objects fit in 4096 bytes: 4096 / 24
  // gives 170. A size of 10000 would give 0 and a size of 0 cannot be divided by, so both rows
  // expect 1.
  const Case kCases[] = {
      {"given", 24, 7, 7},          {"from the page", 24, 0, 170},
      {"one page object", 4096, 0, 1}, {"larger than a page", 10000, 0, 1},
      {"zero size", 0, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PoolForObject pool(c.size, L"rows", c.perBlock);
    EXPECT_EQ(c.expect, pool.GetObjectsPerBlock());
    EXPECT_EQ(10000, pool.GetLimit());
  }
}

TEST(PoolForObject, WrongSizeThrowsAndCountsNothing) {
  PoolForObject pool(16, L"sized", 0);
  try {
    pool.op_new(17);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("invalid size", e.what());
  }
  EXPECT_EQ(0, pool.GetAllocCount());
}

TEST(PoolForObject, CountsAndPeakOfLiveObjects) {
  PoolForObject pool(32, L"nodes", 0);
  void* a = pool.op_new(32);
  void* b = pool.op_new(32);
  // Releasing a before c is taken makes the live count run 1, 2, 1, 2, so three allocations still
  // leave a peak of 2.
  pool.free(a);
  void* c = pool.op_new(32);
  pool.free(nullptr);  // not a release
  EXPECT_EQ(3, pool.GetAllocCount());
  EXPECT_EQ(1, pool.GetReleaseCount());
  EXPECT_EQ(2, pool.GetPeakCount());
  pool.free(b);
  pool.free(c);
  EXPECT_EQ(2, pool.GetPeakCount());

  // From many threads at once the counts add up.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pool] {
      for (int i = 0; i < 1000; ++i) pool.free(pool.op_new(32));
    });
  }
  for (std::thread& th : threads) th.join();
  // The 3 allocations made above plus 4 threads times 1000 rounds give 4003.
  EXPECT_EQ(4003, pool.GetAllocCount());
  EXPECT_EQ(4003, pool.GetReleaseCount());
  // Each thread holds at most one object at a time, so 4 is the upper bound; the exact peak
  // depends on how the threads overlap.
  EXPECT_LE(pool.GetPeakCount(), 4);
}

TEST(PoolForObject, ListedNewestFirstUntilDestroyed) {
  PoolForObject older(8, L"older", 0);
  {
    PoolForObject newer(8, L"newer", 0);
    ASSERT_EQ(&newer, PoolForObject::First());
    EXPECT_EQ(&older, newer.Next());
    EXPECT_TRUE(newer.GetName() == L"newer");
  }
  // Leaving the inner scope destroyed newer, so the head of the list must fall back to older.
  EXPECT_EQ(&older, PoolForObject::First());
}

}  // namespace

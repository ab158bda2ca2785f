// The kit's book database pair: borrowed as given, each call replacing the last, and read
// whole by a kit thread while the application replaces it.
#include "NuvraKit/Source/NuvraKitSetting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

sqlite3* FakeConnection(int n) { return reinterpret_cast<sqlite3*>(static_cast<uintptr_t>(0x1000 * n)); }

TEST(NuvraKitSetting, TheLastPairHolds) {
  std::mutex a, b;
  struct Case { const char* name; sqlite3* db; std::mutex* lock; };
  const Case kCases[] = {
      {"a connection and its lock", FakeConnection(1), &a},
      {"no file: the lock alone", nullptr, &b},
      {"another connection", FakeConnection(2), &a},
      {"taken back", nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NuvraKitSetting::setDataBase(c.db, c.lock);
    NuvraKitSetting::Shared got = NuvraKitSetting::dataBase();
    EXPECT_EQ(c.db, got.database);
    EXPECT_EQ(c.lock, got.lock);
  }
}

TEST(NuvraKitSetting, AKitThreadNeverSeesHalfAPair) {
  std::mutex a, b;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  NuvraKitSetting::setDataBase(FakeConnection(1), &a);
  std::thread kit([&] {
    while (!stop.load()) {
      NuvraKitSetting::Shared got = NuvraKitSetting::dataBase();
      bool first = got.database == FakeConnection(1) && got.lock == &a;
      bool second = got.database == FakeConnection(2) && got.lock == &b;
      if (!first && !second) ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i)
    NuvraKitSetting::setDataBase(FakeConnection(i % 2 + 1), i % 2 ? &b : &a);
  stop = true;
  kit.join();
  EXPECT_EQ(0, torn.load());
  NuvraKitSetting::setDataBase(nullptr, nullptr);
}

}  // namespace

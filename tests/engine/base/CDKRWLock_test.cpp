// CDKRWLock: the per-thread record of held handles, nested requests on one thread, the
// refused upgrade, and lock calls that fail being reported instead of running unlocked.
#include "engine/base/CDKRWLock.h"

#include "engine/base/DKLog.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string>* g_lines = nullptr;
void CaptureLine(const char* line) {
  if (g_lines) g_lines->push_back(line);
}

// Routes engine log lines into a vector for one scope.
class LogCapture {
 public:
  LogCapture() {
    g_lines = &lines;
    previous_ = DKSetLogSink(CaptureLine);
  }
  ~LogCapture() {
    DKSetLogSink(previous_);
    g_lines = nullptr;
  }
  std::vector<std::string> lines;

 private:
  DK_LOG_SINK previous_;
};

class CDKRWLockTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(DKR_OK, CDKRWLock::InitializeLock(handle_)); }
  void TearDown() override { CDKRWLock::DestroyLock(handle_); }
  DK_RWLOCK_HANDLE handle_ = nullptr;
};

TEST_F(CDKRWLockTest, NestedRequestsOnOneThread) {
  struct Case {
    const char* name;
    DK_RWLOCK_MODE outer, inner;
    int heldInside;  // what the thread holds while both scopes are open
  };
  const Case kCases[] = {
      {"read under read takes it again", DK_RWLOCK_READ, DK_RWLOCK_READ, DK_RWLOCK_READ},
      {"read under write is covered", DK_RWLOCK_WRITE, DK_RWLOCK_READ, DK_RWLOCK_WRITE},
      {"write under write is covered", DK_RWLOCK_WRITE, DK_RWLOCK_WRITE, DK_RWLOCK_WRITE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    {
      CDKRWLock outer(handle_, c.outer);
      ASSERT_FALSE(outer.Failed());
      {
        CDKRWLock inner(handle_, c.inner);
        EXPECT_FALSE(inner.Failed());
        EXPECT_EQ(c.heldInside, CDKRWLock::HeldMode(handle_));
      }
      EXPECT_EQ(c.outer, CDKRWLock::HeldMode(handle_));
    }
    EXPECT_EQ(-1, CDKRWLock::HeldMode(handle_));
    EXPECT_TRUE(log.lines.empty());
    // Released for real: another thread can take the write lock now.
    bool taken = false;
    std::thread([&] {
      CDKRWLock w(handle_, DK_RWLOCK_WRITE);
      taken = !w.Failed();
    }).join();
    EXPECT_TRUE(taken);
  }
}

TEST_F(CDKRWLockTest, NothingAskedIsNoFailure) {
  struct Case {
    const char* name;
    bool nullHandle;
    DK_RWLOCK_MODE mode;
  };
  const Case kCases[] = {{"null handle", true, DK_RWLOCK_WRITE}, {"mode 2", false, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CDKRWLock lock(c.nullHandle ? nullptr : handle_, c.mode);
    EXPECT_FALSE(lock.Failed());
    EXPECT_EQ(-1, CDKRWLock::HeldMode(handle_));
  }
}

// glibc refuses a read lock to the thread that write-locked the handle outside CDKRWLock
// (EDEADLK): the scope must learn it failed, and the reason is logged.
TEST_F(CDKRWLockTest, FailedLockCallIsReportedNotIgnored) {
  auto* raw = static_cast<pthread_rwlock_t*>(handle_);
  ASSERT_EQ(0, pthread_rwlock_wrlock(raw));
  LogCapture log;
  {
    CDKRWLock lock(handle_, DK_RWLOCK_READ);
    EXPECT_TRUE(lock.Failed());
    EXPECT_EQ(-1, CDKRWLock::HeldMode(handle_));
  }
  pthread_rwlock_unlock(raw);
  ASSERT_EQ(1u, log.lines.size());
  EXPECT_NE(std::string::npos, log.lines[0].find("read lock failed")) << log.lines[0];
  // The failed scope released nothing it did not take: the lock is free and whole.
  CDKRWLock again(handle_, DK_RWLOCK_WRITE);
  EXPECT_FALSE(again.Failed());
}

TEST_F(CDKRWLockTest, ReadersOfOtherThreadsShareWritersWait) {
  // A writer on another thread cannot get in while this thread reads.
  CDKRWLock reading(handle_, DK_RWLOCK_READ);
  int tryWrite = -1, tryRead = -1;
  std::thread([&] {
    auto* raw = static_cast<pthread_rwlock_t*>(handle_);
    tryWrite = pthread_rwlock_trywrlock(raw);
    tryRead = pthread_rwlock_tryrdlock(raw);
    if (tryRead == 0) pthread_rwlock_unlock(raw);
    EXPECT_EQ(-1, CDKRWLock::HeldMode(handle_));  // the record is per thread
  }).join();
  EXPECT_NE(0, tryWrite);
  EXPECT_EQ(0, tryRead);
}

#ifndef NDEBUG
using CDKRWLockDeathTest = CDKRWLockTest;

// Upgrading would wait for the thread's own read lock for ever; a debug build stops at once.
TEST_F(CDKRWLockDeathTest, UpgradeUnderOwnReadLockIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DK_RWLOCK_HANDLE h = handle_;
  EXPECT_DEATH(
      {
        CDKRWLock reading(h, DK_RWLOCK_READ);
        CDKRWLock writing(h, DK_RWLOCK_WRITE);
      },
      "write lock asked under the same thread's read lock");
}
#else
// Without assertions the upgrade is refused (and logged) rather than left to hang.
TEST_F(CDKRWLockTest, UpgradeUnderOwnReadLockIsRefused) {
  LogCapture log;
  CDKRWLock reading(handle_, DK_RWLOCK_READ);
  CDKRWLock writing(handle_, DK_RWLOCK_WRITE);
  EXPECT_TRUE(writing.Failed());
  EXPECT_EQ(DK_RWLOCK_READ, CDKRWLock::HeldMode(handle_));
  EXPECT_EQ(1u, log.lines.size());
}
#endif

}  // namespace

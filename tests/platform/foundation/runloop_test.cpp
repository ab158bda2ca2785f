/*
 * Checks the main run loop: posted tasks, timers, nested runs and work done on other threads.
 * Under virtual time the clock jumps to the next timer instead of waiting, so hours pass in an
 * instant, and outstanding external work holds those jumps back. Tests that leave virtual time off
 * can measure real waiting and processor use.
 */
#include <time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"

namespace qx {
namespace {

class RunLoopTest : public test::LoopTest {};

TEST_F(RunLoopTest, PostsRunInOrderAndNestedRunsSeeLaterPosts) {
  std::string trace;
  RunLoop& loop = RunLoop::Main();
  loop.Post([&] {
    trace += "a";
    loop.Post([&] { trace += "c"; });
    // b was queued before a posted c, so the nested run takes b and then c, and only then does the
    // outer task go on to add d.
    loop.RunUntil([&] { return trace.find('c') != std::string::npos; }, 1);  // nested
    trace += "d";
  });
  loop.Post([&] { trace += "b"; });
  loop.RunPending();
  EXPECT_EQ(trace, "abcd");
}

TEST_F(RunLoopTest, VirtualTimeFiresTimersInDueOrderWithoutWaiting) {
  UseVirtualTime();
  RunLoop& loop = RunLoop::Main();
  std::vector<int> fired;
  double start = Clock::Now();
  int64_t wallStart = Clock::WallSeconds();
  loop.AddTimer(10800, [&] { fired.push_back(3); });
  loop.AddTimer(0.5, [&] { fired.push_back(1); });
  loop.AddTimer(20, [&] { fired.push_back(2); });
  auto realStart = std::chrono::steady_clock::now();
  loop.RunFor(10800);
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
  EXPECT_NEAR(Clock::Now() - start, 10800, 1e-6);
  EXPECT_EQ(Clock::WallSeconds() - wallStart, 10800);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(2));
  // Rules on exact gaps (a time shown once per 300 s) must not see a real second tick by.
  time_t realSecond = time(nullptr);
  while (time(nullptr) == realSecond) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(Clock::WallSeconds() - wallStart, 10800) << "the wall clock stays frozen";
}

TEST_F(RunLoopTest, RepeatingTimerCancelsItself) {
  UseVirtualTime();
  RunLoop& loop = RunLoop::Main();
  int ticks = 0;
  RunLoop::TimerId id = 0;
  // The lambda takes id by reference because AddTimer returns it only after the lambda exists; the
  // first tick comes later, inside RunFor. The last argument repeats the timer each second.
  id = loop.AddTimer(1, [&] { if (++ticks == 3) loop.CancelTimer(id); }, 1);
  loop.RunFor(10);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(loop.HasTimer(id));
}

TEST_F(RunLoopTest, WorkerPostsReachMainThread) {
  RunLoop& loop = RunLoop::Main();
  std::atomic<bool> onMain{false};
  bool done = false;
  std::thread worker([&] {
    EXPECT_FALSE(loop.IsMainThread());
    loop.Post([&] { onMain = loop.IsMainThread(); done = true; });
  });
  EXPECT_TRUE(loop.RunUntil([&] { return done; }, 5));
  worker.join();
  EXPECT_TRUE(onMain);
}

TEST_F(RunLoopTest, ExternalWorkHoldsVirtualTimeUntilItPostsBack) {
  UseVirtualTime();
  RunLoop& loop = RunLoop::Main();
  bool timedOut = false, replied = false;
  loop.AddTimer(30, [&] { timedOut = true; });
  // Declared before the thread starts, so there is no gap in which virtual time could jump to the
  // 30 second timer during the worker's 100 real milliseconds.
  loop.BeginExternalWork();
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // real work takes real time
    // The reply is posted before the work is ended; the other way round, the loop could find
    // nothing outstanding and jump ahead of the reply.
    loop.Post([&] { replied = true; });
    loop.EndExternalWork();
  });
  EXPECT_TRUE(loop.RunUntil([&] { return replied; }, 60));
  worker.join();
  EXPECT_FALSE(timedOut);
}

TEST_F(RunLoopTest, RunUntilTimesOutOnRealTime) {
  bool never = false;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunLoop::Main().RunUntil([&] { return never; }, 0.2));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
}

// While a worker's result is due the idle loop may spin briefly, but a wait with nothing
// coming must still sleep: 0.3 s of real time with outstanding work and a timer waking the
// loop every 5 ms costs far less than 0.3 s of processor time.
TEST_F(RunLoopTest, WaitForExternalWorkSleepsWhenNothingComes) {
  RunLoop& loop = RunLoop::Main();
  int ticks = 0;
  RunLoop::TimerId timer = loop.AddTimer(0.005, [&] { ++ticks; }, 0.005);
  loop.BeginExternalWork();
  timespec cpu0, cpu1;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
  loop.RunFor(0.3);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
  loop.EndExternalWork();
  loop.CancelTimer(timer);
  // The nanosecond part may be negative and the sum still holds: from 1.9 s to 2.1 s it is 1 - 0.8
  // = 0.2.
  const double used = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9;
  // A 5 ms timer could tick about 60 times in 0.3 s; asking for more than 10 leaves room for a
  // slow machine.
  EXPECT_GT(ticks, 10);
  EXPECT_LT(used, 0.1);

  // A reply that comes while the loop waits still ends the wait at once.
  bool replied = false;
  loop.BeginExternalWork();
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop.Post([&] { replied = true; });
    loop.EndExternalWork();
  });
  EXPECT_TRUE(loop.RunUntil([&] { return replied; }, 5));
  worker.join();
}

TEST_F(RunLoopTest, OuterLoopSeesWhenWorkIsDueAndIsToldOfPosts) {
  UseVirtualTime();
  RunLoop& loop = RunLoop::Main();
  EXPECT_EQ(loop.SecondsUntilDue(), -1) << "nothing queued";
  RunLoop::TimerId t = loop.AddTimer(2.5, [] {});
  EXPECT_DOUBLE_EQ(loop.SecondsUntilDue(), 2.5);
  // Moves the clock without running the loop, so the timer stays queued, 0.5 s overdue. That is
  // reported as 0, since -1 means nothing is queued.
  Clock::Advance(3);
  EXPECT_EQ(loop.SecondsUntilDue(), 0) << "an overdue timer";
  loop.CancelTimer(t);
  EXPECT_EQ(loop.SecondsUntilDue(), -1);

  std::atomic<int> told{0};
  loop.SetPostObserver([&] { told.fetch_add(1); });
  std::thread worker([&] { loop.Post([] {}); });
  worker.join();
  EXPECT_EQ(told.load(), 1);
  EXPECT_EQ(loop.SecondsUntilDue(), 0) << "a posted task waits";
  // The observer refers to told, a local, so it must be taken off the shared loop before the test
  // ends.
  loop.SetPostObserver(nullptr);
  EXPECT_EQ(loop.RunPending(), 1);
  loop.Post([] {});
  EXPECT_EQ(told.load(), 1) << "a removed observer hears nothing";
  loop.RunPending();
}

}  // namespace
}  // namespace qx

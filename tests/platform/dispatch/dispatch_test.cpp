// Dispatch: tasks run off the main thread under their queue's name, the pool stays bounded
// under a flood, main-loop hand-offs keep their order, and virtual time waits for workers.
#include "platform/dispatch/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"

namespace qx::test {
namespace {

class DispatchTest : public LoopTest {};

// The queue name and the thread check are read on the worker and handed over by value. The
// captured locals are then written on the main loop only, so they need no lock, and "back" is set
// last to end the wait.
TEST_F(DispatchTest, TasksRunOffMainUnderTheirQueueName) {
  struct Case { const char* name; const char* queue; };
  const Case kCases[] = {
      {"list pages", "com.plov.loadDataQueue"},
      {"covers", "com.plov.cellQueue"},
      {"details", "com.plov.loadItemDataQueue"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string seen;
    bool onMain = true;
    bool back = false;
    dispatch::Async(dispatch::CreateConcurrentQueue(c.queue), [&] {
      std::string name = dispatch::CurrentQueueName();
      bool main = RunLoop::Main().IsMainThread();
      dispatch::AsyncMain([&, name, main] {
        seen = name;
        onMain = main;
        back = true;
      });
    });
    ASSERT_TRUE(RunLoop::Main().RunUntil([&] { return back; }, 10));
    EXPECT_EQ(c.queue, seen);
    EXPECT_FALSE(onMain);
    // The name belongs to the running task: on the main thread, outside any task, it is empty.
    EXPECT_EQ("", dispatch::CurrentQueueName());
  }
}

// Each of the 500 tasks gets a queue object of its own, so a pool that grew with the queues would
// exceed kMaxWorkers. The set of thread ids needs the lock because tasks insert at the same time.
TEST_F(DispatchTest, AFloodOfTasksRunsOnABoundedPool) {
  std::atomic<int> ran{0};
  std::mutex lock;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 500; ++i) {
    dispatch::Async(dispatch::CreateConcurrentQueue("flood"), [&] {
      {
        std::lock_guard<std::mutex> g(lock);
        threads.insert(std::this_thread::get_id());
      }
      ++ran;
    });
  }
  // All tasks must be done before the set is read without the lock and before the captured locals
  // go out of scope.
  dispatch::WaitIdle();
  EXPECT_EQ(500, ran.load());
  EXPECT_LE(threads.size(), dispatch::kMaxWorkers);
  EXPECT_LE(dispatch::PeakWorkerCount(), dispatch::kMaxWorkers);
}

TEST_F(DispatchTest, MainHandOffsKeepTheirOrderAndDelaysFollowTheClock) {
  UseVirtualTime();
  std::vector<std::string> order;
  dispatch::After(2, [&] { order.push_back("after 2"); });
  dispatch::After(1, [&] { order.push_back("after 1"); });
  dispatch::AsyncMain([&] { order.push_back("first"); });
  dispatch::AsyncMain([&] { order.push_back("second"); });
  EXPECT_TRUE(order.empty());  // never inline
  RunLoop::Main().RunFor(1.5);
  EXPECT_EQ((std::vector<std::string>{"first", "second", "after 1"}), order);
  RunLoop::Main().RunFor(1);
  EXPECT_EQ(4u, order.size());
}

// A virtual clock could jump to the 5-second timer while the worker is still computing, and a
// timeout would fire that real time would not have shown. The clock must hold until the worker's
// answer is in.
TEST_F(DispatchTest, VirtualTimeDoesNotOvertakeAWorker) {
  UseVirtualTime();
  bool answered = false;
  dispatch::Async(dispatch::CreateConcurrentQueue("slow"), [&] {
    // volatile keeps the compiler from dropping a loop whose result is not used.
    volatile unsigned h = 0;  // real work: the loop has no reason to wait but the hold
    for (unsigned i = 0; i < 20000000; ++i) h = h * 31 + i;
    dispatch::AsyncMain([&] { answered = true; });
  });
  bool timedOut = false;
  dispatch::After(5, [&] { timedOut = !answered; });
  ASSERT_TRUE(RunLoop::Main().RunUntil([&] { return answered; }, 30));
  // Six more seconds take the clock past the 5-second mark, so the timeout check has run before
  // its result is read.
  RunLoop::Main().RunFor(6);
  EXPECT_FALSE(timedOut);
}

}  // namespace
}  // namespace qx::test

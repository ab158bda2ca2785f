// The serial operation queue: cancelled or unwanted work never runs, higher priorities go
// first, and waiting returns once everything added has finished.
#include "NuvraKit/Source/Shared/QXKOperation.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "NuvraKit/Source/Shared/QXKLock.h"

namespace {

// Tests the serial operation queue and the shared pair of locks. The queue tests first park the
// queue on an operation that blocks, then add, cancel or reorder the others, and only then let it
// go, since otherwise the worker could run them too early. This delegate refuses a single target
// by address, which stands for work no longer wanted by the time its turn comes.
class Wanted : public QXKOperationDelegate {
 public:
  explicit Wanted(const void* unwanted) : unwanted_(unwanted) {}
  bool isNeedLoading(const void* target) override { return target != unwanted_; }

 private:
  const void* unwanted_;
};

TEST(QXKOperation, CancelledOrUnwantedNeverRuns) {
  int a = 0, b = 0, c = 0;
  std::vector<int> ran;
  std::mutex mu;
  auto record = [&](int n) {
    return [&, n] {
      std::lock_guard<std::mutex> hold(mu);
      ran.push_back(n);
    };
  };
  // Declared before the queue, so it is destroyed after it and stays valid for the operations that
  // point to it.
  Wanted delegate(&b);
  QXKOperationQueue queue;
  std::mutex gate;
  gate.lock();  // holds the queue on its first operation while the others are added
  queue.addOperation(std::make_shared<QXKOperation>(nullptr, [&] { std::lock_guard<std::mutex> g(gate); }));
  auto cancelled = std::make_shared<QXKOperation>(&a, record(1));
  auto unwanted = std::make_shared<QXKOperation>(&b, record(2));
  unwanted->setOperationDelegate(&delegate);
  auto low = std::make_shared<QXKOperation>(&c, record(3), 0);
  auto high = std::make_shared<QXKOperation>(&c, record(4), 5);
  for (auto& op : {cancelled, unwanted, low, high}) queue.addOperation(op);
  cancelled->cancel();
  gate.unlock();
  queue.waitUntilAllOperationsAreFinished();
  // Operation 4 has priority 5 and overtakes 3, which was added earlier with priority 0. Reading
  // without the mutex is fine here, because the wait has returned and nothing writes any more.
  EXPECT_EQ((std::vector<int>{4, 3}), ran);
  for (auto& op : {cancelled, unwanted, low, high}) {
    // Skipped operations count as finished too, not just those that ran.
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->isExecuting());
  }
  EXPECT_EQ(0u, queue.operationCount());
}

TEST(QXKOperation, CancelAllDropsWaitingWork) {
  // Lives outside the inner block, so it outlasts the queue and can be read once the queue is
  // gone.
  int runs = 0;
  {
    QXKOperationQueue queue;
    std::mutex gate;
    gate.lock();
    queue.addOperation(std::make_shared<QXKOperation>(nullptr, [&] { std::lock_guard<std::mutex> g(gate); }));
    for (int i = 0; i < 5; ++i)
      queue.addOperation(std::make_shared<QXKOperation>(nullptr, [&] { ++runs; }));
    queue.cancelAllOperations();
    gate.unlock();
  }  // the queue's end waits for the running one
  EXPECT_EQ(0, runs);
}

TEST(QXKOperation, AWaitingOperationMovesWithItsNewPriority) {
  std::vector<int> ran;
  std::mutex mu;
  auto record = [&](int n) {
    return [&, n] {
      std::lock_guard<std::mutex> hold(mu);
      ran.push_back(n);
    };
  };
  QXKOperationQueue queue;
  std::promise<void> started, release;
  // A shared_future can be copied into the operation's function, which a plain future, being
  // movable only, would not allow.
  std::shared_future<void> go = release.get_future().share();
  auto first = std::make_shared<QXKOperation>(nullptr, [&started, go] {
    started.set_value();
    go.wait();
  });
  queue.addOperation(first);
  started.get_future().wait();  // the first one runs: the rest wait behind it
  auto a = std::make_shared<QXKOperation>(nullptr, record(1), 0);
  auto b = std::make_shared<QXKOperation>(nullptr, record(2), 8);
  auto c = std::make_shared<QXKOperation>(nullptr, record(3), 8);
  for (auto& op : {a, b, c}) queue.addOperation(op);
  using Ops = std::vector<std::shared_ptr<QXKOperation>>;
  EXPECT_EQ((Ops{first, b, c, a}), queue.operations()) << "the running one first";
  // Dropping from 8 to 0 puts c after a, which already waits at 0: equals keep the order of
  // arrival.
  queue.setPriority(c, 0);
  EXPECT_EQ((Ops{first, b, a, c}), queue.operations()) << "behind its new equals";
  // 9 beats b's 8, so a moves to the front of the waiting ones but not ahead of the running
  // operation.
  queue.setPriority(a, 9);
  EXPECT_EQ((Ops{first, a, b, c}), queue.operations());
  queue.setPriority(first, 0);  // running: it just keeps going
  release.set_value();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ((std::vector<int>{1, 2, 3}), ran);
  EXPECT_TRUE(queue.operations().empty());
}

TEST(QXKLock, OneSharedPairOfLocks) {
  QXKLock& lock = QXKLock::sharedInstance();
  EXPECT_EQ(&lock, &QXKLock::sharedInstance());
  lock.lockAction();
  lock.lockEPUBAction();  // render first, then EPUB
  EXPECT_FALSE(lock.renderPageLock().try_lock());
  lock.unlockEPUBAction();
  lock.unlockAction();
  EXPECT_TRUE(lock.renderPageLock().try_lock());
  // The instance is shared by the whole process, so the lock taken by the check above has to be
  // given back.
  lock.renderPageLock().unlock();
}

}  // namespace

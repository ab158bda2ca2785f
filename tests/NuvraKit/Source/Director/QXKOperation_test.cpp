// The serial operation queue: cancelled or unwanted work never runs, higher priorities go
// first, and waiting returns once everything added has finished.
#include "NuvraKit/Source/Director/QXKOperation.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "NuvraKit/Source/Director/QXKLock.h"

namespace {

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
  EXPECT_EQ((std::vector<int>{4, 3}), ran);
  for (auto& op : {cancelled, unwanted, low, high}) {
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->isExecuting());
  }
  EXPECT_EQ(0u, queue.operationCount());
}

TEST(QXKOperation, CancelAllDropsWaitingWork) {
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

TEST(QXKLock, OneSharedPairOfLocks) {
  QXKLock& lock = QXKLock::sharedInstance();
  EXPECT_EQ(&lock, &QXKLock::sharedInstance());
  lock.lockAction();
  lock.lockEPUBAction();  // render first, then EPUB
  EXPECT_FALSE(lock.renderPageLock().try_lock());
  lock.unlockEPUBAction();
  lock.unlockAction();
  EXPECT_TRUE(lock.renderPageLock().try_lock());
  lock.renderPageLock().unlock();
}

}  // namespace

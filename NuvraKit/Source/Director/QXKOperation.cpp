/*
 * One worker thread runs the queued operations one at a time, highest priority first. The mutex
 * guards the waiting list, the running count and the stop flag, and a single condition variable
 * wakes both the worker and anyone waiting for the queue to drain. Cancelled operations stay
 * queued until the worker takes them and finishes them without running their action.
 */
#include "NuvraKit/Source/Director/QXKOperation.h"

#include <algorithm>

QXKOperation::QXKOperation(const void* target, std::function<void()> action, int priority)
    : target_(target), action_(std::move(action)), priority_(priority) {}

bool QXKOperation::wanted() const {
  return !cancelled_ && (!delegate_ || delegate_->isNeedLoading(target_));
}

void QXKOperation::main() {
  if (!wanted() || !action_) {
    finished_ = true;
    return;
  }
  doAction();
}

void QXKOperation::doAction() {
  if (wanted()) {
    executing_ = true;
    action_();
    executing_ = false;
  }
  finished_ = true;
}

QXKOperationQueue::QXKOperationQueue() : worker_([this] { run(); }) {}

QXKOperationQueue::~QXKOperationQueue() {
  {
    std::lock_guard<std::mutex> hold(mu_);
    for (auto& op : waiting_) op->cancel();
    stopping_ = true;
  }
  cv_.notify_all();
  worker_.join();
}

void QXKOperationQueue::addOperation(std::shared_ptr<QXKOperation> op) {
  if (!op) return;
  {
    std::lock_guard<std::mutex> hold(mu_);
    // Stable: after every waiting operation of the same or a higher priority.
    auto at = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& w) {
      return w->priority() < op->priority();
    });
    // With 5, 3, 3 waiting, a new 4 goes between the 5 and the first 3.
    waiting_.insert(at, std::move(op));
  }
  cv_.notify_all();
}

void QXKOperationQueue::cancelAllOperations() {
  std::lock_guard<std::mutex> hold(mu_);
  for (auto& op : waiting_) op->cancel();
}

// Must not be called from an action: running_ would stay 1 and the wait would never end.
void QXKOperationQueue::waitUntilAllOperationsAreFinished() {
  std::unique_lock<std::mutex> hold(mu_);
  cv_.wait(hold, [this] { return waiting_.empty() && running_ == 0; });
}

size_t QXKOperationQueue::operationCount() {
  std::lock_guard<std::mutex> hold(mu_);
  return waiting_.size() + running_;
}

void QXKOperationQueue::run() {
  std::unique_lock<std::mutex> hold(mu_);
  for (;;) {
    cv_.wait(hold, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping with nothing left
    std::shared_ptr<QXKOperation> op = std::move(waiting_.front());
    waiting_.pop_front();
    // Counted under the same lock as the pop, so a waiter cannot see an idle queue in between.
    ++running_;
    hold.unlock();
    op->main();
    op.reset();
    hold.lock();
    --running_;
    cv_.notify_all();
  }
}

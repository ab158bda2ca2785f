/*
 * A single worker thread pops operations from a deque kept sorted by priority and runs each with
 * the queue's mutex released, so other threads can add, reorder or cancel meanwhile. The mutex
 * guards the deque, the current operation, the running count and the stop flag. One condition
 * variable serves both the idle worker and the threads waiting for the queue to drain. Cancelling
 * takes nothing out of the deque: the worker still pops the operation and marks it finished
 * without calling its action.
 */
#include "NuvraKit/Source/Shared/QXKOperation.h"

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
  // main has just asked the same, so the delegate can be asked twice for one run; a cancel that
  // lands in between still counts.
  if (wanted()) {
    executing_ = true;
    action_();
    executing_ = false;
  }
  finished_ = true;
}

// worker_ is declared last, so the mutex, condition variable and deque exist before run starts
// using them.
QXKOperationQueue::QXKOperationQueue() : worker_([this] { run(); }) {}

QXKOperationQueue::~QXKOperationQueue() {
  {
    std::lock_guard<std::mutex> hold(mu_);
    for (auto& op : waiting_) op->cancel();
    stopping_ = true;
  }
  cv_.notify_all();
  // Joined with mu_ released, since run needs it to pop the cancelled operations before it
  // returns.
  worker_.join();
}

namespace {
// Stable: after every waiting operation of the same or a higher priority.
void InsertByPriority(std::deque<std::shared_ptr<QXKOperation>>& waiting,
                      std::shared_ptr<QXKOperation> op) {
  // With 5, 3, 3, 1 waiting, a new 3 stops at the 1 and goes in before it, behind its equals.
  auto at = std::find_if(waiting.begin(), waiting.end(),
                         [&](const auto& w) { return w->priority() < op->priority(); });
  waiting.insert(at, std::move(op));
}
}  // namespace

void QXKOperationQueue::addOperation(std::shared_ptr<QXKOperation> op) {
  if (!op) return;
  {
    std::lock_guard<std::mutex> hold(mu_);
    InsertByPriority(waiting_, std::move(op));
  }
  cv_.notify_all();
}

std::vector<std::shared_ptr<QXKOperation>> QXKOperationQueue::operations() {
  std::lock_guard<std::mutex> hold(mu_);
  std::vector<std::shared_ptr<QXKOperation>> all;
  if (current_) all.push_back(current_);
  all.insert(all.end(), waiting_.begin(), waiting_.end());
  return all;
}

void QXKOperationQueue::setPriority(const std::shared_ptr<QXKOperation>& op, int priority) {
  std::lock_guard<std::mutex> hold(mu_);
  auto at = std::find(waiting_.begin(), waiting_.end(), op);
  if (at == waiting_.end()) {
    if (op) op->setQueuePriority(priority);
    return;
  }
  waiting_.erase(at);
  // The priority changes while the operation is out of the deque, so the search below meets a
  // sorted one.
  op->setQueuePriority(priority);
  InsertByPriority(waiting_, op);
}

void QXKOperationQueue::cancelAllOperations() {
  std::lock_guard<std::mutex> hold(mu_);
  for (auto& op : waiting_) op->cancel();
}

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
    // Counted under the same lock as the pop; otherwise a waiter could see an empty deque and
    // nothing running before the action starts.
    ++running_;
    current_ = op;
    hold.unlock();
    op->main();
    op.reset();
    hold.lock();
    current_.reset();
    --running_;
    cv_.notify_all();
  }
}

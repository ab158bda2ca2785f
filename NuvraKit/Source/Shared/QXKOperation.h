// QXKOperation and QXKOperationQueue: background page work (drawing, loading neighbour pages)
// run one at a time on a worker thread, highest priority first, in order of adding within a
// priority. An operation checks before it starts whether it was cancelled or whether its owner
// still wants it (isNeedLoading), so stale work is dropped instead of run.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QXKOperationDelegate {
 public:
  virtual ~QXKOperationDelegate() = default;
  /// Asked on the worker thread just before the action runs: NO drops it.
  virtual bool isNeedLoading(const void* target) = 0;
};

class QXKOperation {
 public:
  /// `target` only identifies the work to the delegate; `action` is the work.
  QXKOperation(const void* target, std::function<void()> action, int priority = 0);
  void setOperationDelegate(QXKOperationDelegate* delegate) { delegate_ = delegate; }
  QXKOperationDelegate* operationDelegate() const { return delegate_; }

  /// Runs the action unless cancelled or no longer wanted; always ends finished.
  void main();
  /// Only marks it: an action already running completes.
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }
  bool isFinished() const { return finished_; }
  bool isExecuting() const { return executing_; }
  int priority() const { return priority_; }
  /// Before adding; a queued operation changes through QXKOperationQueue::setPriority.
  void setQueuePriority(int priority) { priority_ = priority; }

 private:
  void doAction();
  bool wanted() const;

  const void* target_;
  std::function<void()> action_;
  int priority_;
  QXKOperationDelegate* delegate_ = nullptr;  // borrowed
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> executing_{false};
};

class QXKOperationQueue {
 public:
  QXKOperationQueue();
  /// Cancels what waits and waits for the running operation.
  ~QXKOperationQueue();
  QXKOperationQueue(const QXKOperationQueue&) = delete;
  QXKOperationQueue& operator=(const QXKOperationQueue&) = delete;

  void addOperation(std::shared_ptr<QXKOperation> op);
  /// The running operation, then the waiting ones in the order they will run.
  std::vector<std::shared_ptr<QXKOperation>> operations();
  /// Moves a waiting operation to its place for the new priority; a running one keeps going.
  void setPriority(const std::shared_ptr<QXKOperation>& op, int priority);
  void cancelAllOperations();
  /// Blocks until every added operation has finished (cancelled ones finish unrun).
  void waitUntilAllOperationsAreFinished();
  size_t operationCount();

 private:
  void run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<QXKOperation>> waiting_;
  std::shared_ptr<QXKOperation> current_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

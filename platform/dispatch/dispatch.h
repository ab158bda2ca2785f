// Dispatch: named concurrent queues whose tasks run on one small, bounded pool of worker
// threads, plus hand-offs to the main run loop (at once or after a delay). Each queued task
// holds a qx::ExternalWork until it has run, so virtual time waits for background work.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace qx::dispatch {

/// A concurrent queue: a name and nothing else. Its tasks may run side by side and in any
/// order; a queue released while tasks wait does not cancel them.
class Queue {
 public:
  explicit Queue(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};
using QueuePtr = std::shared_ptr<Queue>;

/// A new concurrent queue named `name` ("com.plov.loadDataQueue", ...).
QueuePtr CreateConcurrentQueue(const std::string& name);
/// The process-wide concurrent queue.
QueuePtr GlobalQueue();

/// Any thread. Runs `task` on a worker; the task keeps the queue alive until it ends.
void Async(const QueuePtr& queue, std::function<void()> task);
/// Any thread. Runs `task` on the main run loop's next turn (never inline).
void AsyncMain(std::function<void()> task);
/// Main thread. Runs `task` on the main loop after `seconds` of Clock time.
void After(double seconds, std::function<void()> task);

/// The name of the queue whose task runs on this thread; "" on any other thread.
std::string CurrentQueueName();

/// Workers never exceed this, however many queues and tasks there are.
constexpr size_t kMaxWorkers = 4;
/// Tests and benchmarks: the most workers that ever existed at once.
size_t PeakWorkerCount();
/// Blocks until every task queued so far has run (tests; never on a worker).
void WaitIdle();

}  // namespace qx::dispatch

// Dispatch: one FIFO of tasks served by at most kMaxWorkers threads, started on demand and
// kept for the process. Queues only name their tasks: the phone's concurrent queues give no
// ordering either, so one shared pool is the same contract with a bounded thread count.
#include "platform/dispatch/dispatch.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/runloop.h"

namespace qx::dispatch {
namespace {

thread_local const Queue* tCurrent = nullptr;

struct Job {
  QueuePtr queue;
  std::function<void()> task;
  std::unique_ptr<ExternalWork> hold;  // ends after the task ran
};

class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void Push(Job job) {
    std::unique_lock<std::mutex> g(lock_);
    jobs_.push_back(std::move(job));
    ++pending_;
    if (idle_ == 0 && threads_.size() < kMaxWorkers) {
      threads_.emplace_back([this] { Work(); });
      if (threads_.size() > peak_) peak_ = threads_.size();
    }
    g.unlock();
    wake_.notify_one();
  }

  size_t Peak() {
    std::lock_guard<std::mutex> g(lock_);
    return peak_;
  }

  void WaitIdle() {
    std::unique_lock<std::mutex> g(lock_);
    done_.wait(g, [this] { return pending_ == 0; });
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
      ++idle_;
      wake_.wait(g, [this] { return stop_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;  // stopping
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      g.unlock();
      tCurrent = job.queue.get();
      job.task();
      tCurrent = nullptr;
      job = Job();  // the task's captures and its hold go before the count drops
      g.lock();
      if (--pending_ == 0) done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::deque<Job> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  size_t pending_ = 0;
  size_t peak_ = 0;
  bool stop_ = false;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

QueuePtr CreateConcurrentQueue(const std::string& name) { return std::make_shared<Queue>(name); }

QueuePtr GlobalQueue() {
  static const QueuePtr global = CreateConcurrentQueue("com.apple.root.default-priority");
  return global;
}

void Async(const QueuePtr& queue, std::function<void()> task) {
  if (!task) return;
  Job job{queue ? queue : GlobalQueue(), std::move(task), std::make_unique<ExternalWork>()};
  ThePool().Push(std::move(job));
}

void AsyncMain(std::function<void()> task) {
  if (task) RunLoop::Main().Post(std::move(task));
}

void After(double seconds, std::function<void()> task) {
  if (task) RunLoop::Main().AddTimer(seconds < 0 ? 0 : seconds, std::move(task));
}

std::string CurrentQueueName() { return tCurrent ? tCurrent->name() : std::string(); }

size_t PeakWorkerCount() { return ThePool().Peak(); }

void WaitIdle() { ThePool().WaitIdle(); }

}  // namespace qx::dispatch

// Design: one queue of posted tasks (a mutex and a counter to sleep on; any thread may post)
// and a timer table ordered by (due, id) touched only on the main thread. A run step takes one task
// at a time and runs it without the lock, so tasks may post, add timers or run nested loops.
//
// Waiting when idle: with real time the loop sleeps on that counter until the next
// timer or a post. While a worker's result is due (external work outstanding) it first spins
// a little: a reply on loopback comes within microseconds, and waking a sleeping main thread
// from another core costs more than the whole reply on a virtual machine. Spins that catch
// nothing shorten the next one; a post soon after the sleep began restores it.
// With virtual time it first waits a short real slice for posts from workers; when nothing
// comes and no external work is outstanding, it jumps the clock to the next timer (or to the
// end of the run), which is what makes a 10,800-second wait cost nothing.
#include "platform/foundation/runloop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/foundation/clock.h"
#include "platform/foundation/spin.h"

#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#endif

namespace qx {
namespace {

// The idle loop's sleep. A condition variable costs a wasted system call on every wake-up
// (glibc marks its mutex contended when a waiter takes it back), and a worker's result wakes
// the loop once or twice per request; on Linux the sleep is one futex on a counter instead.
class Waker {
 public:
  /// Read before checking for work (under the queue's lock): a Wake after it ends the Wait.
  uint32_t Ticket() const { return seq_.load(std::memory_order_seq_cst); }

  /// Sleeps until a Wake after `ticket` or `seconds` (> 0) have passed.
  void Wait(uint32_t ticket, double seconds) {
#ifdef __linux__
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    if (seq_.load(std::memory_order_seq_cst) == ticket) {
      timespec ts;
      ts.tv_sec = static_cast<time_t>(seconds);
      ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
      syscall(SYS_futex, &seq_, FUTEX_WAIT_PRIVATE, ticket, &ts, nullptr, 0);
    }
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
#else
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return Ticket() != ticket; });
#endif
  }

  void Wake() {
#ifdef __linux__
    seq_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0)
      syscall(SYS_futex, &seq_, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#else
    {
      std::lock_guard<std::mutex> lock(mu_);
      seq_.fetch_add(1, std::memory_order_seq_cst);
    }
    cv_.notify_all();
#endif
  }

 private:
  std::atomic<uint32_t> seq_{0};
#ifdef __linux__
  std::atomic<int> sleepers_{0};
#else
  std::mutex mu_;
  std::condition_variable cv_;
#endif
};

constexpr double kSpinSeconds = 100e-6;  // the longest spin before a real-time sleep

// A guard in real time besides the Clock's deadline, so a nested run in virtual time that
// waits on stuck external work (virtual time cannot jump past it) still ends.
std::chrono::steady_clock::time_point RealGuard(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(std::max(seconds, 1.0) + 30.0));
}

}  // namespace

struct RunLoop::Impl {
  mutable std::mutex mu;
  Waker waker;
  std::deque<Task> tasks;
  std::thread::id owner = std::this_thread::get_id();
  std::atomic<int> external{0};
  bool quit = false;
  Task postObserver;  // guarded by mu; called outside it

  struct Timer {
    Task task;
    double interval;
  };
  std::map<std::pair<double, TimerId>, Timer> timers;  // main thread only
  std::map<TimerId, double> dueOf;                     // id -> due, main thread only
  TimerId nextId = 1;
  double spin = kSpinSeconds;  // main thread only: the next real-time spin

  bool TakeTask(Task& out) {
    std::lock_guard<std::mutex> lock(mu);
    if (tasks.empty()) return false;
    out = std::move(tasks.front());
    tasks.pop_front();
    return true;
  }

  // Fires the earliest timer that is due; answers whether one fired.
  bool FireDueTimer() {
    if (timers.empty()) return false;
    auto it = timers.begin();
    if (it->first.first > Clock::Now()) return false;
    TimerId id = it->first.second;
    Timer t = std::move(it->second);
    timers.erase(it);
    dueOf.erase(id);
    if (t.interval > 0) {
      double due = Clock::Now() + t.interval;
      timers.emplace(std::make_pair(due, id), Timer{t.task, t.interval});
      dueOf[id] = due;
    }
    t.task();
    return true;
  }

  double NextDue() const { return timers.empty() ? -1 : timers.begin()->first.first; }

  // Runs one task or one due timer; answers whether anything ran.
  bool Step() {
    Task task;
    if (TakeTask(task)) {
      task();
      return true;
    }
    return FireDueTimer();
  }

  // Nothing is ready: wait for a post, a timer, or `deadline` (Clock time, < 0 for none).
  void Idle(double deadline) {
    double next = NextDue();
    double until = deadline;
    if (next >= 0 && (until < 0 || next < until)) until = next;
    uint32_t ticket;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (!tasks.empty() || quit) return;
      ticket = waker.Ticket();
    }
    if (!Clock::IsVirtual()) {
      const double wait = until < 0 ? 0.1 : std::min(until - Clock::Now(), 0.1);
      if (wait <= 0) return;
      // The loop waits for a worker that waits for its peer (a server, a decoder's input):
      // on fewer processors than the three a spin takes one of theirs.
      if (external.load() == 0 || !SpinCanHelp(3)) {
        waker.Wait(ticket, wait);
        return;
      }
      const double start = Clock::RealNow();
      auto posted = [&] { return waker.Ticket() != ticket; };
      if (spin > 0 && SpinUntil(posted, std::min(spin, wait))) return;
      waker.Wait(ticket, wait);
      spin = NextSpin(spin, kSpinSeconds, posted(), Clock::RealNow() - start);
      return;
    }
    // Virtual time: give workers a real moment to post before time jumps.
    waker.Wait(ticket, external.load() > 0 ? 0.005 : 0.001);
    {
      std::lock_guard<std::mutex> lock(mu);
      if (!tasks.empty()) return;
    }
    if (external.load() > 0) return;
    if (until >= 0) {
      double now = Clock::Now();
      if (until > now) Clock::Advance(until - now);
    }
  }
};

RunLoop::RunLoop() : impl_(new Impl) {}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::Main() {
  static RunLoop* loop = new RunLoop();  // never destroyed: workers may post during exit
  return *loop;
}

void RunLoop::BindToCurrentThread() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->owner = std::this_thread::get_id();
}

bool RunLoop::IsMainThread() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->owner == std::this_thread::get_id();
}

void RunLoop::Post(Task task) {
  Task observer;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->tasks.push_back(std::move(task));
    observer = impl_->postObserver;
  }
  impl_->waker.Wake();
  if (observer) observer();
}

double RunLoop::SecondsUntilDue() const {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (!impl_->tasks.empty()) return 0;
  }
  double next = impl_->NextDue();
  if (next < 0) return -1;
  return std::max(0.0, next - Clock::Now());
}

void RunLoop::SetPostObserver(Task observer) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->postObserver = std::move(observer);
}

void RunLoop::PerformOnMain(Task task) {
  if (IsMainThread()) {
    task();
  } else {
    Post(std::move(task));
  }
}

RunLoop::TimerId RunLoop::AddTimer(double delay, Task task, double interval) {
  TimerId id = impl_->nextId++;
  double due = Clock::Now() + std::max(0.0, delay);
  impl_->timers.emplace(std::make_pair(due, id), Impl::Timer{std::move(task), interval});
  impl_->dueOf[id] = due;
  impl_->waker.Wake();
  return id;
}

void RunLoop::CancelTimer(TimerId id) {
  auto it = impl_->dueOf.find(id);
  if (it == impl_->dueOf.end()) return;
  impl_->timers.erase(std::make_pair(it->second, id));
  impl_->dueOf.erase(it);
}

bool RunLoop::HasTimer(TimerId id) const { return impl_->dueOf.count(id) != 0; }

void RunLoop::RunFor(double seconds) {
  double deadline = Clock::Now() + std::max(0.0, seconds);
  const auto realDeadline = RealGuard(seconds);
  for (;;) {
    while (impl_->Step()) {
      if (Clock::Now() >= deadline) break;
    }
    if (Clock::Now() >= deadline || std::chrono::steady_clock::now() >= realDeadline) return;
    impl_->Idle(deadline);
  }
}

bool RunLoop::RunUntil(const std::function<bool()>& done, double timeout) {
  double deadline = Clock::Now() + std::max(0.0, timeout);
  const auto realDeadline = RealGuard(timeout);
  if (done()) return true;
  for (;;) {
    while (impl_->Step()) {
      if (done()) return true;
      if (Clock::Now() >= deadline) break;
    }
    if (done()) return true;
    if (Clock::Now() >= deadline || std::chrono::steady_clock::now() >= realDeadline) return false;
    impl_->Idle(deadline);
  }
}

int RunLoop::RunPending() {
  int n = 0;
  while (impl_->Step()) ++n;
  return n;
}

void RunLoop::Run() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->quit = false;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(impl_->mu);
      if (impl_->quit) return;
    }
    if (!impl_->Step()) impl_->Idle(-1);
  }
}

void RunLoop::Quit() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->quit = true;
  }
  impl_->waker.Wake();
}

void RunLoop::BeginExternalWork() { impl_->external.fetch_add(1); }

bool RunLoop::HasExternalWork() const { return impl_->external.load() > 0; }

void RunLoop::EndExternalWork() {
  // Only a virtual-time wait reads the count (time may jump once it is zero). A real-time
  // wait is woken by the post carrying the work's result; waking it here as well would cost
  // the worker and the main thread two more switches per transfer.
  if (impl_->external.fetch_sub(1) == 1 && Clock::IsVirtual()) impl_->waker.Wake();
}

void RunLoop::Reset() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->tasks.clear();
    impl_->quit = false;
  }
  impl_->timers.clear();
  impl_->dueOf.clear();
}

}  // namespace qx

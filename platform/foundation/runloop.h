// RunLoop: the main thread's loop of posted tasks and timers. Every listener call, UI change
// and reply parse runs here; workers hand results back with Post.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace qx {

class RunLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;

  /// The process's main loop, bound to the first thread that asks for it.
  static RunLoop& Main();

  /// Rebinds the loop to the calling thread (a program whose main work starts elsewhere).
  void BindToCurrentThread();
  bool IsMainThread() const;

  /// Any thread. Tasks run in the order posted, each once, on the main thread.
  void Post(Task task);
  /// Main thread: runs the task now when called on the main thread, else posts it.
  void PerformOnMain(Task task);

  /// Main thread. Fires after `delay` seconds of Clock time, then every `interval` seconds
  /// when interval > 0. Timers due at one instant fire in the order they were added.
  TimerId AddTimer(double delay, Task task, double interval = 0);
  /// Cancelling an unknown or fired one-shot timer is harmless; a timer may cancel itself.
  void CancelTimer(TimerId id);
  bool HasTimer(TimerId id) const;

  /// Nested run: runs tasks and timers until `seconds` of Clock time have passed.
  void RunFor(double seconds);
  /// Nested run until `done` answers true (checked after every task) or `timeout` seconds of
  /// Clock time pass. Answers whether `done` became true.
  bool RunUntil(const std::function<bool()>& done, double timeout);
  /// Runs everything already due (tasks and timers) without waiting; answers how many ran.
  int RunPending();
  /// Outer loop: runs until Quit.
  void Run();
  void Quit();

  // ---- For an outer loop that waits on something else (a window's event queue) and runs
  // this one's due work with RunPending in between.
  /// Seconds of Clock time until the earliest timer is due (0 when a task waits or a timer is
  /// overdue); -1 when nothing is queued or scheduled.
  double SecondsUntilDue() const;
  /// Called on the posting thread after every Post, so the outer wait can be woken; must be
  /// cheap and thread-safe. Set it before other threads post; null removes it.
  void SetPostObserver(Task observer);

  /// Work outside the loop that will post back (an HTTP transfer, a decode). While any is
  /// outstanding, virtual time does not jump ahead, so virtual time-outs cannot overtake real
  /// work. Any thread; Begin and End must pair.
  void BeginExternalWork();
  void EndExternalWork();
  /// Whether any external work is outstanding (tests drain it before a case ends).
  bool HasExternalWork() const;

  /// Drops every task and timer (tests, between cases).
  void Reset();

  ~RunLoop();

 private:
  RunLoop();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Holds one unit of external work for its lifetime.
class ExternalWork {
 public:
  ExternalWork() { RunLoop::Main().BeginExternalWork(); }
  ~ExternalWork() { RunLoop::Main().EndExternalWork(); }
  ExternalWork(const ExternalWork&) = delete;
  ExternalWork& operator=(const ExternalWork&) = delete;
};

}  // namespace qx

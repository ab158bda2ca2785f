// QXKLock: the kit's two process-wide locks. The render lock guards page rendering that uses
// shared engine state and the release of a scene; the EPUB lock guards the EPUB book. Both are
// non-recursive; whoever needs both takes the render lock first and releases it last.
// QXKLocked: a small value read and set whole from any thread, under a lock of its own.
#pragma once
#include <mutex>

class QXKLock {
 public:
  /// Made once on first use (thread-safe).
  static QXKLock& sharedInstance() {
    static QXKLock lock;
    return lock;
  }
  void lockAction() { renderPageLock_.lock(); }
  void unlockAction() { renderPageLock_.unlock(); }
  void lockEPUBAction() { ePUBLock_.lock(); }
  void unlockEPUBAction() { ePUBLock_.unlock(); }
  std::mutex& renderPageLock() { return renderPageLock_; }
  std::mutex& ePUBLock() { return ePUBLock_; }

 private:
  QXKLock() = default;
  std::mutex renderPageLock_;
  std::mutex ePUBLock_;
};

template <class T>
class QXKLocked {
 public:
  QXKLocked() = default;
  explicit QXKLocked(const T& value) : value_(value) {}
  T get() const {
    std::lock_guard<std::mutex> hold(lock_);
    return value_;
  }
  void set(const T& value) {
    std::lock_guard<std::mutex> hold(lock_);
    value_ = value;
  }

 private:
  mutable std::mutex lock_;
  T value_{};
};

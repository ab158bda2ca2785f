// RecordLog: what a loopback peer saw, appended on its serving threads while a test reads it
// and waits for it to grow.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace qx::test {

template <typename T>
class RecordLog {
 public:
  void Add(T item) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      items_.push_back(std::move(item));
    }
    cv_.notify_all();
  }
  std::vector<T> All() const {
    std::lock_guard<std::mutex> lock(mu_);
    return items_;
  }
  size_t Size() const {
    std::lock_guard<std::mutex> lock(mu_);
    return items_.size();
  }
  /// A default T when nothing has been recorded yet.
  T Last() const {
    std::lock_guard<std::mutex> lock(mu_);
    return items_.empty() ? T() : items_.back();
  }
  bool WaitFor(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return items_.size() >= count; });
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    items_.clear();
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<T> items_;
};

}  // namespace qx::test

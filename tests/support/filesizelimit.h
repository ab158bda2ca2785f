// A disk that fills up, for one stretch of a test: while a FileSizeLimit lives, no file of the
// process grows past its size (writes beyond it fail with EFBIG, SIGXFSZ is ignored).
#pragma once
#include <signal.h>
#include <sys/resource.h>

namespace qx::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    old_ = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() { Lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  /// False when the limit could not be set (the test then shows nothing).
  bool Set() const { return set_; }
  /// The disk has room again.
  void Lift() {
    if (!set_) return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_);
    set_ = false;
  }

 private:
  rlimit saved_{};
  void (*old_)(int) = SIG_DFL;
  bool set_ = false;
};

}  // namespace qx::test

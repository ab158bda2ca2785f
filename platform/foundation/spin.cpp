// Whether busy waits can pay on this machine.
#include "platform/foundation/spin.h"

#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace qx {

bool SpinCanHelp(int threads) {
  static const int processors = [] {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
  }();
  return processors >= threads;
}

}  // namespace qx

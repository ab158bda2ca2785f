// Whether busy waits can pay on this machine.
#include "platform/foundation/spin.h"

#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace qx {

bool SpinCanHelp() {
  static const bool can = [] {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 1;
#endif
    return std::thread::hardware_concurrency() > 1;
  }();
  return can;
}

}  // namespace qx

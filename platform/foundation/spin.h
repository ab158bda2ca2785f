// Bounded busy waits for hand-offs between threads that usually complete within microseconds.
// On a virtual machine a sleeping thread's wake-up from another core costs tens of
// microseconds (the idle core has left the guest); a waiter that spins briefly is not asleep.
#pragma once
#include "platform/foundation/clock.h"

namespace qx {

/// False when this process may run on fewer processors than `threads`, the spinner and the
/// threads whose work it waits for: there a spin only holds back one of them.
bool SpinCanHelp(int threads = 2);

/// One step of a busy wait: tells the processor that this core spins.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

/// The length of a waiter's next spin, so spins that keep catching nothing fade out: back to
/// `longest` when the wait that followed a spin ended by its event within four longest spins
/// of the spin's start (`waited` seconds), else half of `last` (none once below 2 µs).
inline double NextSpin(double last, double longest, bool came, double waited) {
  if (came && waited < 4 * longest) return longest;
  return last < 2e-6 ? 0 : last / 2;
}

/// Spins until `ready()` answers true or `seconds` pass; answers ready()'s last answer.
/// Reads the clock only every 64 steps.
template <typename Ready>
bool SpinUntil(const Ready& ready, double seconds) {
  if (ready()) return true;
  const double end = Clock::RealNow() + seconds;
  for (unsigned n = 1;; ++n) {
    CpuRelax();
    if (ready()) return true;
    if ((n & 63) == 0 && Clock::RealNow() >= end) return false;
  }
}

}  // namespace qx

// Clock: the one source of time for run-loop timers, time-outs and cache ages, so tests can
// switch the whole process to virtual time and skip seconds, minutes or hours at no cost.
#pragma once
#include <cstdint>

namespace qx {

class Clock {
 public:
  /// Monotonic seconds since an arbitrary start; virtual when virtual time is on.
  static double Now();
  /// Monotonic seconds in real time, whatever virtual time says: for spins and for silences
  /// measured on worker threads. Takes no lock.
  static double RealNow();
  /// Seconds since 1970 (time()); in virtual time frozen at its start and moved only by advances.
  static int64_t WallSeconds();

  /// Tests: freeze time at its current reading; from now on only Advance and the run loop's
  /// idle jumps move it. Turning it off returns to real time (the wall offset is dropped).
  static void SetVirtual(bool on);
  static bool IsVirtual();
  /// Virtual time only: moves the clock forward (negative values are ignored).
  static void Advance(double seconds);
};

}  // namespace qx

// HeapMeter: what a piece of work costs the heap, for the growth checks of readers of outside
// bytes: how many blocks it allocated, how many bytes in all, and how far the live heap rose
// above where it stood when the meter started. Every allocation of the process counts (C++
// new, malloc, and the C libraries' own: expat, FreeType, SQLite, zlib), on every thread.
//
// It works in the optimised build only, where the test binary's malloc stands in front of the
// C library's; under the sanitizers (which own malloc) Available() is false and a growth check
// skips. Counts are not a clock: the same work gives the same figures on a loaded machine.
#pragma once
#include <functional>
#include <string>

namespace qx::test {

struct HeapCost {
  long long allocations = 0;  // blocks allocated (realloc counts as one)
  long long bytes = 0;        // bytes of all of them (usable sizes)
  long long peak = 0;         // highest live heap above the start, in bytes
  long long held = 0;         // live heap above the start now, in bytes
};

class HeapMeter {
 public:
  /// Whether this build counts at all.
  static bool Available();
  /// Starts counting from now: the live heap at this moment is the zero of `peak`.
  HeapMeter();
  /// What was allocated since the start (the meter keeps running).
  HeapCost Read() const;

 private:
  long long startLive_, startAllocations_, startBytes_;
};

/// The cost of one call of `work`.
HeapCost MeasureHeap(const std::function<void()>& work);

/// A growth check: the work at three sizes, a base one (the fixed costs: fonts, caches),
/// `small` and `large` (at least ten times small). Each figure minus the base's must grow
/// no more than `maxFactor` times from small to large: a cost in proportion to the input
/// grows about large / small times. Answers a description of any figure that grew more
/// (empty when none), with every figure, for the test's failure message.
struct GrowthLimit {
  double maxFactor = 15;
  bool allocations = true, bytes = true, peak = true;
};
std::string GrowthFault(const char* what, long long base, long long small, long long large,
                        const std::function<void(long long size)>& work,
                        GrowthLimit limit = GrowthLimit());

}  // namespace qx::test

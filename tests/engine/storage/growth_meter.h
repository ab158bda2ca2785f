// GrowthMeter: what an operation allocates, counted by this binary's own operator new and
// delete: how many blocks, how many bytes in all, and the most it held at once. Growth checks
// run a reader over one structure at two sizes and compare what it cost, so they say whether
// cost follows the input without timing anything. For the optimised build: the sanitizers
// have operator new of their own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace growth_test {

struct Cost {
  uint64_t allocations = 0;  // blocks allocated
  uint64_t bytes = 0;        // bytes allocated in all (freed or not)
  uint64_t peak = 0;         // most bytes held at once above what was held at the start
};

/// Runs work on the calling thread and answers what it allocated (other threads not counted).
Cost Measure(const std::function<void()>& work);

/// How many times the larger run cost the smaller one, the worst of the three measures.
double WorstRatio(const Cost& small, const Cost& large);
std::string Describe(const Cost& c);
/// What a reader may hold at once for an input of that size: 256 times it, above a fixed
/// 16 MiB. A reader past it keeps far more than it was given.
inline uint64_t HeldBound(uint64_t inputBytes) { return 256 * inputBytes + (16u << 20); }

}  // namespace growth_test

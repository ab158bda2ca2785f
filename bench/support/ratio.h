// Runs the registered benchmarks and prints, for each (ours, anchor) pair of benchmark names,
// the ratio of their real times: the number a benchmark here is read by.
#pragma once
#include <utility>
#include <vector>

namespace qx::bench {

using RatioPairs = std::vector<std::pair<const char*, const char*>>;

/// benchmark::Initialize must have run. Prints "ratio <ours> / <anchor> = x.xx" for every
/// pair whose two runs both took place (a filter may leave some out).
void RunWithRatios(const RatioPairs& pairs);

}  // namespace qx::bench

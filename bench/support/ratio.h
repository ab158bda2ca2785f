// Runs the registered benchmarks and prints, for each (ours, anchor) pair of benchmark names,
// the ratio of their real times: the number a benchmark here is read by.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qx::bench {

using RatioPairs = std::vector<std::pair<const char*, const char*>>;

/// Which of a name's runs stands for it: the fastest, or the median (of an odd count, the
/// middle run; of an even count, the mean of the two middle ones).
enum class RatioOf { kFastest, kMedian };

/// benchmark::Initialize must have run. Prints "ratio <ours> / <anchor> = x.xx" for every
/// pair whose two runs both took place (a filter may leave some out), and one machine-readable
/// line per pair, "QXRATIO<TAB>ours<TAB>anchor<TAB>ours ns<TAB>anchor ns<TAB>ratio", that
/// scripts/bench gathers into its closing table. False when a run ended with an error (a
/// wrong result): the caller exits non-zero.
///
/// With rounds > 1, every pair then runs rounds - 1 more times, ours and its anchor back to
/// back, and each side keeps its fastest run (or its median): a machine whose speed drifts
/// over seconds (a shared host) then moves both sides of a ratio alike instead of whichever
/// ran later. With the median, the line also names the rounds and the range of the ratios
/// of each round's pair.
bool RunWithRatios(const RatioPairs& pairs, int rounds = 1, RatioOf of = RatioOf::kFastest);

}  // namespace qx::bench

namespace qx::bench {

/// Runs a shell command as an anchor: true when it exits 0 and prints nothing (stderr is
/// folded into what it prints), else false with the reason in *error.
bool RunSilentCommand(const std::string& command, std::string* error);

}  // namespace qx::bench

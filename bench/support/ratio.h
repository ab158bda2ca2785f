// Runs the registered benchmarks and prints, for each (ours, anchor) pair of benchmark names,
// the ratio of their real times: the number a benchmark here is read by.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qx::bench {

using RatioPairs = std::vector<std::pair<const char*, const char*>>;

/// benchmark::Initialize must have run. Prints "ratio <ours> / <anchor> = x.xx" for every
/// pair whose two runs both took place (a filter may leave some out), and one machine-readable
/// line per pair, "QXRATIO<TAB>ours<TAB>anchor<TAB>ours ns<TAB>anchor ns<TAB>ratio", that
/// scripts/bench gathers into its closing table. False when a run ended with an error (a
/// wrong result): the caller exits non-zero.
bool RunWithRatios(const RatioPairs& pairs);

}  // namespace qx::bench

namespace qx::bench {

/// Runs a shell command as an anchor: true when it exits 0 and prints nothing (stderr is
/// folded into what it prints), else false with the reason in *error.
bool RunSilentCommand(const std::string& command, std::string* error);

}  // namespace qx::bench

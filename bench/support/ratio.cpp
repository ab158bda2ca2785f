// The ratio runner: a console reporter that also keeps every run's real time and error.
#include "bench/support/ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace qx::bench {
namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) {
        failed = true;
        continue;
      }
      times[r.benchmark_name()] = r.GetAdjustedRealTime() * Nanoseconds(r.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static double Nanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }
  std::map<std::string, double> times;  // ns
  bool failed = false;
};

}  // namespace

bool RunWithRatios(const RatioPairs& pairs) {
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& p : pairs) {
    auto a = reporter.times.find(p.first), b = reporter.times.find(p.second);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
    const double ratio = a->second / b->second;
    std::printf("ratio %s / %s = %.3f\n", p.first, p.second, ratio);
    std::printf("QXRATIO\t%s\t%s\t%.0f\t%.0f\t%.3f\n", p.first, p.second, a->second, b->second, ratio);
  }
  std::fflush(stdout);
  return !reporter.failed;
}

}  // namespace qx::bench

namespace qx::bench {

bool RunSilentCommand(const std::string& command, std::string* error) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    *error = "cannot run: " + command;
    return false;
  }
  char line[512];
  bool printed = std::fgets(line, sizeof line, p) != nullptr;
  int status = pclose(p);
  if (status != 0 || printed) {
    *error = "the anchor failed: " + command;
    return false;
  }
  return true;
}

}  // namespace qx::bench

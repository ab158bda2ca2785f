// The ratio runner: a console reporter that also keeps every run's real time and error.
#include "bench/support/ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace qx::bench {
namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  bool ReportContext(const Context& context) override {
    // Later rounds run the same binary on the same machine: one header is enough.
    if (reported_context_) return true;
    reported_context_ = true;
    return ConsoleReporter::ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) {
        failed = true;
        continue;
      }
      if (r.run_type == Run::RT_Aggregate) continue;
      const double ns = r.GetAdjustedRealTime() * Nanoseconds(r.time_unit);
      auto [it, fresh] = times.emplace(r.benchmark_name(), ns);
      if (!fresh && ns < it->second) it->second = ns;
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
  std::map<std::string, double> times;  // ns, the fastest run of each name
  bool failed = false;

 private:
  bool reported_context_ = false;
};

// A filter matching exactly this benchmark name.
std::string ExactFilter(const std::string& name) {
  std::string f = "^";
  for (char c : name) {
    if (std::strchr("\\^$.|?*+()[]{}", c)) f += '\\';
    f += c;
  }
  return f + "$";
}

}  // namespace

bool RunWithRatios(const RatioPairs& pairs, int rounds) {
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int round = 1; round < rounds && !reporter.failed; ++round) {
    for (const auto& p : pairs) {
      // Only pairs the first pass ran: a filter given on the command line still holds.
      if (!reporter.times.count(p.first) || !reporter.times.count(p.second)) continue;
      benchmark::RunSpecifiedBenchmarks(&reporter, ExactFilter(p.first));
      benchmark::RunSpecifiedBenchmarks(&reporter, ExactFilter(p.second));
    }
  }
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

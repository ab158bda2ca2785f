// The ratio runner: a console reporter that also keeps every run's real time and error.
#include "bench/support/ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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
      times[r.benchmark_name()].push_back(r.GetAdjustedRealTime() * Nanoseconds(r.time_unit));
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
  std::map<std::string, std::vector<double>> times;  // ns, every run of each name in order
  bool failed = false;

 private:
  bool reported_context_ = false;
};

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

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

bool RunWithRatios(const RatioPairs& pairs, int rounds, RatioOf of) {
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
    if (a == reporter.times.end() || b == reporter.times.end()) continue;
    const std::vector<double>& ours = a->second;
    const std::vector<double>& anchor = b->second;
    const double na = of == RatioOf::kMedian ? Median(ours) : Fastest(ours);
    const double nb = of == RatioOf::kMedian ? Median(anchor) : Fastest(anchor);
    if (nb <= 0) continue;
    const double ratio = na / nb;
    if (of == RatioOf::kMedian) {
      // The rounds ran ours and the anchor back to back: each round's own ratio.
      std::vector<double> each;
      for (size_t i = 0; i < ours.size() && i < anchor.size(); ++i)
        if (anchor[i] > 0) each.push_back(ours[i] / anchor[i]);
      std::sort(each.begin(), each.end());
      std::printf("ratio %s / %s = %.3f (median of %zu rounds; rounds %.3f to %.3f)\n",
                  p.first, p.second, ratio, ours.size(), each.empty() ? 0 : each.front(),
                  each.empty() ? 0 : each.back());
    } else {
      std::printf("ratio %s / %s = %.3f\n", p.first, p.second, ratio);
    }
    std::printf("QXRATIO\t%s\t%s\t%.0f\t%.0f\t%.3f\n", p.first, p.second, na, nb, ratio);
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

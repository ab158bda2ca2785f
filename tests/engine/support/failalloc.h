// FailAlloc: the engine's nothrow allocations (operator new and new[] with std::nothrow) made to
// fail on purpose, so a test can walk an operation through every out-of-memory exit it has;
// and FailLoop, which runs an operation once per failure point.
#pragma once
#include <cstddef>
#include <functional>
#include <set>
#include <string>

namespace qx::test {

class FailAlloc {
 public:
  /// Arms the calling thread only: its nth nothrow allocation from now answers null (n >= 1;
  /// n <= 0 counts without failing). Allocations of other threads are never counted.
  static void Arm(long n);
  /// Stops counting on this thread; the allocations counted since Arm.
  static long Disarm();
  /// Whether the armed failure has been delivered.
  static bool Hit();
  /// Return addresses of every allocation counted while armed, process-wide; each is one
  /// call site as compiled (an inlined site may appear more than once).
  static std::set<const void*> Sites();
  static void ClearSites();
  /// The sites as "module+offset" lines, for a symboliser.
  static std::string DescribeSites();
};

/// Arms for one scope.
class ScopedFailAlloc {
 public:
  explicit ScopedFailAlloc(long n) { FailAlloc::Arm(n); }
  ~ScopedFailAlloc() { FailAlloc::Disarm(); }
  ScopedFailAlloc(const ScopedFailAlloc&) = delete;
  ScopedFailAlloc& operator=(const ScopedFailAlloc&) = delete;
};

/// Which failure points a loop visits once a clean run has counted `total` of them: every
/// one up to kExhaustive, then `sampled` more drawn with a fixed seed; every one when
/// QX_LONG_TESTS=1 or in an optimised build.
struct FailPlan {
  static constexpr long kExhaustive = 200;
  static constexpr long kSampled = 60;
  static std::set<long> Points(long total);
};

/// How a loop treats a fault it finds (a wrong code, a temporary left, a partial result
/// answered as success): kStrict fails the test; kReport, for an area whose faults are still
/// being mended, prints a "FAULT:" line instead unless QX_FAULTS_STRICT=1. Crashes, leaks and
/// damaged files always fail.
enum class FaultMode { kStrict, kReport };
void Fault(const std::string& message, FaultMode mode = FaultMode::kStrict);

/// Whether the sanitizer's leak checker finds unreachable blocks now (false without it).
bool LeaksNow();

/// What one run of an operation did with its armed failure.
struct FailOutcome {
  long rc = 0;        // the operation's answer
  long counted = 0;   // allocations (or I/O steps) counted while armed
  bool hit = false;   // the armed failure was delivered
};

/// The loop over an operation's failure points. runOnce(n) prepares, runs the operation with
/// failure point n armed (0: none, only counting), checks what it can see (files on disk,
/// the result when rc is 0), cleans up and answers the outcome. A run without failure must
/// answer 0; a run whose failure was delivered must answer 0 or one of `expected` (any other
/// answer is a Fault of the given mode); none may leak. Mismatches are test failures naming
/// the failure point.
void RunFailLoop(const char* what, const std::function<FailOutcome(long n)>& runOnce,
                 const std::set<long>& expected, FaultMode mode = FaultMode::kStrict);

}  // namespace qx::test

// Replacements of the nothrow allocation operators: when the calling thread is armed they count,
// and the chosen call answers null; every other call goes to the throwing operator (the
// sanitizer's, when there is one), so its bookkeeping of new against new[] and its leak checker
// see every block as usual.
#include "tests/engine/support/failalloc.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <mutex>
#include <new>
#include <random>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces AddressSanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__. The
// one macro both lead to switches on the leak checker and makes FailPlan::Points sample long runs
// instead of visiting every point.
#define QX_FAILALLOC_LSAN 1
#endif
#endif
#if !defined(QX_FAILALLOC_LSAN) && defined(__SANITIZE_ADDRESS__)
#define QX_FAILALLOC_LSAN 1
#endif
#ifdef QX_FAILALLOC_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Constant-initialised, so reading them inside operator new needs no thread-local set-up.
thread_local bool t_armed = false;
thread_local long t_count = 0;
// Compared with a count that is at least 1, so zero or a negative value never matches and the run
// only counts.
thread_local long t_failAt = 0;
thread_local bool t_hit = false;
thread_local bool t_inside = false;  // the site set allocates too

// Allocated once and never deleted, so an allocation counted while static objects are being
// destroyed still finds a live mutex. The set below is kept the same way.
std::mutex& SitesLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::set<const void*>& SiteSet() {
  static auto* s = new std::set<const void*>;
  return *s;
}

// Counts one allocation and decides its fate. Armed with 3, the first two calls answer false, the
// third sets t_hit and answers true, and the fourth goes through again because the test is for
// equality: one Arm delivers at most one failure.
bool Take(const void* site) {
  if (!t_armed || t_inside) return false;
  ++t_count;
  t_inside = true;
  {
    // The counters belong to a thread but the set belongs to the process, so only the set needs
    // the lock.
    std::lock_guard<std::mutex> lock(SitesLock());
    SiteSet().insert(site);
  }
  t_inside = false;
  if (t_count == t_failAt) {
    t_hit = true;
    return true;
  }
  return false;
}

}  // namespace

// The return address is taken here, not in Take, so that it names the caller of the operator.
// Since the function is noexcept, an exception from the throwing operator has to become null
// before it leaves.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (Take(__builtin_return_address(0))) return nullptr;
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (Take(__builtin_return_address(0))) return nullptr;
  try {
    return ::operator new[](n);
  } catch (...) {
    return nullptr;
  }
}

namespace qx::test {

// Clears the count and the hit flag of the previous run; both stay readable after Disarm until
// this is called again.
void FailAlloc::Arm(long n) {
  t_count = 0;
  t_failAt = n;
  t_hit = false;
  t_armed = true;
}

long FailAlloc::Disarm() {
  t_armed = false;
  return t_count;
}

bool FailAlloc::Hit() { return t_hit; }

std::set<const void*> FailAlloc::Sites() {
  std::lock_guard<std::mutex> lock(SitesLock());
  return SiteSet();
}

void FailAlloc::ClearSites() {
  std::lock_guard<std::mutex> lock(SitesLock());
  SiteSet().clear();
}

// Works on a copy, so the module lookups and the string building run without the lock.
std::string FailAlloc::DescribeSites() {
  const std::set<const void*> copy = Sites();
  std::string out;
  for (const void* site : copy) {
    Dl_info info{};
    char line[512];
    // The offset is relative to the module's load base: a return address of 0x1235 in a module
    // loaded at 0x1000 prints as 0x234.
    if (dladdr(site, &info) && info.dli_fname) {
      // The call instruction ends just before the return address.
      std::snprintf(line, sizeof line, "%s 0x%lx\n", info.dli_fname,
                    static_cast<unsigned long>(static_cast<const char*>(site) -
                                               static_cast<const char*>(info.dli_fbase) - 1));
    } else {
      std::snprintf(line, sizeof line, "? %p\n", site);
    }
    out += line;
  }
  return out;
}

// With the sanitizer and without QX_LONG_TESTS=1, a total of 1000 gives points 1 to 200, up to 60
// drawn from 201 to 1000, and 1000 itself: at most 261, fewer when draws coincide.
std::set<long> FailPlan::Points(long total) {
  std::set<long> points;
  bool full = false;
  if (const char* env = std::getenv("QX_LONG_TESTS")) full = std::string(env) == "1";
#ifndef QX_FAILALLOC_LSAN
  full = true;
#endif
  const long exhaustive = full ? total : std::min(total, kExhaustive);
  for (long n = 1; n <= exhaustive; ++n) points.insert(n);
  if (total > exhaustive) {
    // The fixed seed makes a failing point come up again on the next run with the same total and
    // standard library.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<long> pick(exhaustive + 1, total);
    for (long i = 0; i < kSampled; ++i) points.insert(pick(rng));
    points.insert(total);
  }
  return points;
}

void Fault(const std::string& message, FaultMode mode) {
  const char* env = std::getenv("QX_FAULTS_STRICT");
  if (mode == FaultMode::kStrict || (env && std::string(env) == "1")) ADD_FAILURE() << message;
  else std::printf("FAULT: %s\n", message.c_str());
}

bool LeaksNow() {
#ifdef QX_FAILALLOC_LSAN
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

void RunFailLoop(const char* what, const std::function<FailOutcome(long n)>& runOnce,
                 const std::set<long>& expected, FaultMode mode) {
  // The clean run supplies the number of points. It must count something, or the loop below would
  // have nothing to visit and pass without testing.
  const FailOutcome clean = runOnce(0);
  ASSERT_EQ(0, clean.rc) << what << ": the operation fails without any injected failure";
  ASSERT_GT(clean.counted, 0) << what << ": nothing counted";
  ASSERT_FALSE(LeaksNow()) << what << ": leaks before any failure";
  const std::set<long> points = FailPlan::Points(clean.counted);
  std::map<long, long> wrong;  // answer -> first failure point that gave it
  long absorbed = 0;
  for (long n : points) {
    SCOPED_TRACE(std::string(what) + ", failure point " + std::to_string(n));
    const FailOutcome o = runOnce(n);
    // A fatal assertion in a helper only leaves that helper, so the loop has to look for it and
    // stop by itself.
    if (::testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << what << ": stopped at failure point " << n;
      return;
    }
    // This run made fewer allocations than the clean one, so nothing failed in it and only success
    // is acceptable.
    if (!o.hit) {
      EXPECT_EQ(0, o.rc) << what << ": point " << n << " was not reached, yet the run failed";
      continue;
    }
    // Success despite a delivered failure is accepted even when 0 is not in expected. For other
    // answers emplace keeps the first entry, and as points ascend that is the lowest failure
    // point.
    if (o.rc == 0) ++absorbed;
    else if (!expected.count(o.rc)) wrong.emplace(o.rc, n);
    // Stops at the first leak, because the lost block would still be found at later points and
    // blamed on them.
    if (LeaksNow()) {
      ADD_FAILURE() << what << ": leak after failure point " << n;
      return;
    }
  }
  for (const auto& [rc, n] : wrong)
    Fault(std::string(what) + ": answered " + std::to_string(rc) + " (first at failure point " +
              std::to_string(n) + ")",
          mode);
  std::printf("%s: %ld points, %zu run, %ld absorbed, %zu allocation sites so far\n", what,
              clean.counted, points.size(), absorbed, FailAlloc::Sites().size());
}

}  // namespace qx::test

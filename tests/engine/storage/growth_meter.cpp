// Replacements of the global allocation operators that count on the measuring thread: each
// block's usable size (glibc's malloc_usable_size) is added when allocated and taken back when
// freed, so the peak is what the operation held at once.
#include "tests/engine/storage/growth_meter.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Funnels the new and delete forms defined here through Allocate and Release, which update
// thread-local counters while t_counting is set. Measure zeroes the counters, sets the flag around
// the work and copies them into a Cost, which WorstRatio compares and Describe prints. Because
// each thread has its own counters and flag, no locking is needed.
thread_local bool t_counting = false;
thread_local uint64_t t_allocations = 0;
thread_local uint64_t t_bytes = 0;
// Signed, since the work may free blocks allocated before counting began, which takes this below
// zero.
thread_local int64_t t_live = 0;
thread_local int64_t t_peak = 0;

void* Allocate(std::size_t n) {
  // malloc(0) may answer null, which operator new would take for a failure, so an empty request
  // asks for one byte.
  void* p = std::malloc(n ? n : 1);
  if (p && t_counting) {
    const std::size_t size = malloc_usable_size(p);
    ++t_allocations;
    t_bytes += size;
    t_live += static_cast<int64_t>(size);
    t_peak = std::max(t_peak, t_live);
  }
  return p;
}

void Release(void* p) {
  if (!p) return;
  // The size has to be read before free, while the block is still valid.
  if (t_counting) t_live -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = Allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) {
  void* p = Allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace growth_test {

Cost Measure(const std::function<void()>& work) {
  t_allocations = t_bytes = 0;
  t_live = t_peak = 0;
  t_counting = true;
  work();
  t_counting = false;
  Cost c;
  c.allocations = t_allocations;
  c.bytes = t_bytes;
  c.peak = static_cast<uint64_t>(std::max<int64_t>(t_peak, 0));
  return c;
}

// A zero in the smaller run is divided as 1. Allocations going from 10 to 50, bytes from 1000 to
// 12000 and peak from 400 to 800 give 5, 12 and 2, so the answer is 12.
double WorstRatio(const Cost& small, const Cost& large) {
  auto ratio = [](uint64_t a, uint64_t b) {
    return static_cast<double>(b) / static_cast<double>(std::max<uint64_t>(a, 1));
  };
  return std::max({ratio(small.allocations, large.allocations), ratio(small.bytes, large.bytes),
                   ratio(small.peak, large.peak)});
}

std::string Describe(const Cost& c) {
  char text[160];
  std::snprintf(text, sizeof text, "%llu allocations, %llu bytes, peak %llu",
                static_cast<unsigned long long>(c.allocations),
                static_cast<unsigned long long>(c.bytes), static_cast<unsigned long long>(c.peak));
  return text;
}

}  // namespace growth_test

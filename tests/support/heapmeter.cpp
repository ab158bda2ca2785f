// The heap meter's counters, and in the optimised build the malloc family in front of the C
// library's (glibc documents replacing malloc, free, calloc and realloc together with the
// aligned forms; its __libc_* entries are the allocator underneath). Blocks are measured by
// their usable size, so a free needs no table of its own. A block the C library allocated for
// itself before main and frees through us only lowers the live figure a little; the figures
// are differences taken around the work, so that washes out.
#include "tests/support/heapmeter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define QX_HEAPMETER_OFF 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_HEAPMETER_OFF 1
#endif

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};
std::atomic<long long> g_allocations{0};
std::atomic<long long> g_bytes{0};

}  // namespace

#ifndef QX_HEAPMETER_OFF

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

inline void Added(void* p) {
  if (!p) return;
  const long long n = static_cast<long long>(malloc_usable_size(p));
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_bytes.fetch_add(n, std::memory_order_relaxed);
  const long long live = g_live.fetch_add(n, std::memory_order_relaxed) + n;
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak &&
         !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

inline void Removed(void* p) {
  if (p) g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(size_t n) noexcept {
  void* p = __libc_malloc(n);
  Added(p);
  return p;
}

void free(void* p) noexcept {
  Removed(p);
  __libc_free(p);
}

void* calloc(size_t count, size_t size) noexcept {
  void* p = __libc_calloc(count, size);
  Added(p);
  return p;
}

void* realloc(void* old, size_t n) noexcept {
  if (!old) return malloc(n);
  if (n == 0) {
    free(old);
    return nullptr;
  }
  const long long before = static_cast<long long>(malloc_usable_size(old));
  void* p = __libc_realloc(old, n);
  if (!p) return nullptr;  // the old block stands
  g_live.fetch_sub(before, std::memory_order_relaxed);
  Added(p);
  return p;
}

void* memalign(size_t alignment, size_t n) noexcept {
  void* p = __libc_memalign(alignment, n);
  Added(p);
  return p;
}

void* aligned_alloc(size_t alignment, size_t n) noexcept { return memalign(alignment, n); }

int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t n) noexcept { return memalign(4096, n); }

void* pvalloc(size_t n) noexcept { return memalign(4096, (n + 4095) & ~static_cast<size_t>(4095)); }

}  // extern "C"

#endif  // QX_HEAPMETER_OFF

namespace qx::test {

bool HeapMeter::Available() {
#ifdef QX_HEAPMETER_OFF
  return false;
#else
  return true;
#endif
}

HeapMeter::HeapMeter()
    : startLive_(g_live.load()),
      startAllocations_(g_allocations.load()),
      startBytes_(g_bytes.load()) {
  g_peak.store(startLive_);
}

HeapCost HeapMeter::Read() const {
  HeapCost c;
  c.allocations = g_allocations.load() - startAllocations_;
  c.bytes = g_bytes.load() - startBytes_;
  c.peak = g_peak.load() - startLive_;
  c.held = g_live.load() - startLive_;
  return c;
}

HeapCost MeasureHeap(const std::function<void()>& work) {
  HeapMeter meter;
  work();
  return meter.Read();
}

std::string GrowthFault(const char* what, long long base, long long small, long long large,
                        const std::function<void(long long size)>& work, GrowthLimit limit) {
  work(base);  // what the first use of anything loads (fonts, caches) stays out of the figures
  const HeapCost b = MeasureHeap([&] { work(base); });
  const HeapCost s = MeasureHeap([&] { work(small); });
  const HeapCost l = MeasureHeap([&] { work(large); });
  const double allowed =
      limit.maxFactor * static_cast<double>(large) / static_cast<double>(small) / 10.0;
  std::ostringstream out;
  // QX_GROWTH_FIGURES=1 prints every figure, for a note on what a change did.
  const char* figures = std::getenv("QX_GROWTH_FIGURES");
  if (figures && *figures == '1')
    std::printf("growth %s: sizes %lld/%lld/%lld allocations %lld/%lld/%lld bytes %lld/%lld/%lld "
                "peak %lld/%lld/%lld\n",
                what, base, small, large, b.allocations, s.allocations, l.allocations, b.bytes,
                s.bytes, l.bytes, b.peak, s.peak, l.peak);
  auto check = [&](bool on, const char* name, long long fb, long long fs, long long fl) {
    const long long smallCost = fs - fb > 0 ? fs - fb : 1;
    const long long largeCost = fl - fb;
    const double factor = static_cast<double>(largeCost) / static_cast<double>(smallCost);
    if (on && factor > allowed) {
      out << what << ": " << name << " grew " << factor << " times (allowed " << allowed
          << ") from size " << small << " to " << large << "; base " << fb << ", small " << fs
          << ", large " << fl << "\n";
    }
  };
  check(limit.allocations, "allocations", b.allocations, s.allocations, l.allocations);
  check(limit.bytes, "bytes allocated", b.bytes, s.bytes, l.bytes);
  check(limit.peak, "peak heap", b.peak, s.peak, l.peak);
  return out.str();
}

}  // namespace qx::test

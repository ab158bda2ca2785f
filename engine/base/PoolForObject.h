// PoolForObject: a named allocator for objects of one size that counts allocations, releases
// and the peak of live objects; every pool is listed process-wide for diagnostics.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <atomic>
#include <cstddef>

class PoolForObject {
 public:
  /// Registers the pool at the head of the process-wide list; objectsPerBlock 0 becomes
  /// 4096 / objectSize (at least 1). The pool leaves the list when destroyed.
  PoolForObject(size_t objectSize, const wchar_t* name, size_t objectsPerBlock);
  ~PoolForObject();
  PoolForObject(const PoolForObject&) = delete;
  PoolForObject& operator=(const PoolForObject&) = delete;

  /// One object from the C heap. Throws std::invalid_argument("invalid size") for a size other
  /// than the pool's, std::bad_alloc when the heap is exhausted. Any thread.
  void* op_new(size_t size);
  /// Gives an object back (null is ignored). Any thread.
  void free(void* object);

  size_t GetObjectSize() const { return m_nObjectSize; }
  size_t GetObjectsPerBlock() const { return m_nObjectsPerBlock; }
  const CUnicodeString& GetName() const { return m_strName; }
  long long GetAllocCount() const { return m_nAllocs.load(); }
  long long GetReleaseCount() const { return m_nReleases.load(); }
  long long GetPeakCount() const { return m_nPeak.load(); }
  long GetLimit() const { return m_nLimit; }
  /// The list of live pools, newest first; walking it races with pools being made or
  /// destroyed on other threads.
  static PoolForObject* First();
  PoolForObject* Next() const { return m_pNext; }

 private:
  // Recorded for the diagnostics only: allocation is one heap block per object.
  static constexpr long kLimit = 10000;

  std::atomic<long long> m_nAllocs{0};
  std::atomic<long long> m_nReleases{0};
  size_t m_nObjectsPerBlock;
  size_t m_nObjectSize;
  CUnicodeString m_strName;
  PoolForObject* m_pNext = nullptr;
  long m_nLimit = kLimit;
  std::atomic<long long> m_nPeak{0};
};

// Object pools: counters are atomics so objects of one pool may come and go on any thread;
// the process-wide list is guarded by its own mutex.
#include "engine/base/PoolForObject.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>

namespace {
std::mutex& ListMutex() {
  static std::mutex* m = new std::mutex;  // pools may outlive static destruction
  return *m;
}
PoolForObject* g_first = nullptr;
}  // namespace

PoolForObject::PoolForObject(size_t objectSize, const wchar_t* name, size_t objectsPerBlock)
    : m_nObjectsPerBlock(objectsPerBlock), m_nObjectSize(objectSize), m_strName(name) {
  if (m_nObjectsPerBlock == 0) {
    m_nObjectsPerBlock = objectSize ? 4096 / objectSize : 1;
    if (m_nObjectsPerBlock == 0) m_nObjectsPerBlock = 1;
  }
  std::lock_guard<std::mutex> lock(ListMutex());
  m_pNext = g_first;
  g_first = this;
}

PoolForObject::~PoolForObject() {
  std::lock_guard<std::mutex> lock(ListMutex());
  for (PoolForObject** p = &g_first; *p; p = &(*p)->m_pNext) {
    if (*p == this) {
      *p = m_pNext;
      break;
    }
  }
}

PoolForObject* PoolForObject::First() {
  std::lock_guard<std::mutex> lock(ListMutex());
  return g_first;
}

void* PoolForObject::op_new(size_t size) {
  if (size != m_nObjectSize) throw std::invalid_argument("invalid size");
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  long long live = ++m_nAllocs - m_nReleases.load();
  long long peak = m_nPeak.load();
  while (live > peak && !m_nPeak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void PoolForObject::free(void* object) {
  if (!object) return;
  std::free(object);
  ++m_nReleases;
}

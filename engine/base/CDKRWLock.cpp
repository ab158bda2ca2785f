// Scoped reader/writer lock over pthread_rwlock_t. glibc's default lock prefers readers, so a
// thread may read a handle it already reads; a write request under its own read lock would
// wait for itself for ever, which is why each thread keeps a record of the handles it holds
// and checks it before every request.
#include "engine/base/CDKRWLock.h"

#include "engine/base/DKLog.h"

#include <pthread.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct Held {
  DK_RWLOCK_HANDLE handle;
  DK_RWLOCK_MODE mode;
};

// Innermost last. Only the owning thread touches it.
thread_local std::vector<Held> t_held;

int FindHeld(DK_RWLOCK_HANDLE handle) {
  int mode = -1;
  for (const Held& h : t_held) {
    if (h.handle != handle) continue;
    if (h.mode == DK_RWLOCK_WRITE) return DK_RWLOCK_WRITE;
    mode = DK_RWLOCK_READ;
  }
  return mode;
}

}  // namespace

CDKRWLock::CDKRWLock(DK_RWLOCK_HANDLE handle, DK_RWLOCK_MODE mode) {
  if (!handle || (mode != DK_RWLOCK_READ && mode != DK_RWLOCK_WRITE)) return;
  int held = FindHeld(handle);
  if (held == DK_RWLOCK_WRITE) return;  // the thread's write lock already covers this scope
  if (held == DK_RWLOCK_READ && mode == DK_RWLOCK_WRITE) {
    assert(!"write lock asked under the same thread's read lock");
    DKLogError("lock %p: write lock refused under the same thread's read lock", handle);
    m_bFailed = true;
    return;
  }
  auto* lock = static_cast<pthread_rwlock_t*>(handle);
  int rc = mode == DK_RWLOCK_READ ? pthread_rwlock_rdlock(lock) : pthread_rwlock_wrlock(lock);
  if (rc != 0) {
    DKLogError("lock %p: %s lock failed: %s", handle, mode == DK_RWLOCK_READ ? "read" : "write",
               std::strerror(rc));
    m_bFailed = true;
    return;
  }
  t_held.push_back(Held{handle, mode});
  m_hLock = handle;
}

CDKRWLock::~CDKRWLock() {
  if (!m_hLock) return;
  for (size_t i = t_held.size(); i-- > 0;) {
    if (t_held[i].handle == m_hLock) {
      t_held.erase(t_held.begin() + static_cast<long>(i));
      break;
    }
  }
  pthread_rwlock_unlock(static_cast<pthread_rwlock_t*>(m_hLock));
}

int CDKRWLock::HeldMode(DK_RWLOCK_HANDLE handle) { return handle ? FindHeld(handle) : -1; }

long CDKRWLock::InitializeLock(DK_RWLOCK_HANDLE& handle) {
  auto* lock = new (std::nothrow) pthread_rwlock_t;
  if (!lock) {
    DKLogError("lock: no memory for a new lock");
    return DKR_OUTOFMEMORY;
  }
  const int rc = pthread_rwlock_init(lock, nullptr);
  if (rc != 0) {
    delete lock;
    DKLogError("lock: init failed: %s", std::strerror(rc));
    return rc == ENOMEM ? DKR_OUTOFMEMORY : DKR_LOCK_FAILED;
  }
  handle = lock;
  return DKR_OK;
}

void CDKRWLock::DestroyLock(DK_RWLOCK_HANDLE& handle) {
  if (!handle) return;
  auto* lock = static_cast<pthread_rwlock_t*>(handle);
  pthread_rwlock_destroy(lock);
  delete lock;
  handle = nullptr;
}

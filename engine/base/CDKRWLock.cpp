// Scoped reader/writer lock over pthread_rwlock_t (reader-preferring, so a reader may take a
// handle it already reads again).
#include "engine/base/CDKRWLock.h"

#include <pthread.h>

#include <new>

CDKRWLock::CDKRWLock(DK_RWLOCK_HANDLE handle, DK_RWLOCK_MODE mode) {
  if (!handle) return;
  auto* lock = static_cast<pthread_rwlock_t*>(handle);
  int rc = -1;
  if (mode == DK_RWLOCK_READ) rc = pthread_rwlock_rdlock(lock);
  else if (mode == DK_RWLOCK_WRITE) rc = pthread_rwlock_wrlock(lock);
  if (rc == 0) m_hLock = handle;
}

CDKRWLock::~CDKRWLock() {
  if (m_hLock) pthread_rwlock_unlock(static_cast<pthread_rwlock_t*>(m_hLock));
}

bool CDKRWLock::InitializeLock(DK_RWLOCK_HANDLE& handle) {
  auto* lock = new (std::nothrow) pthread_rwlock_t;
  if (lock && pthread_rwlock_init(lock, nullptr) == 0) {
    handle = lock;
  } else {
    delete lock;
  }
  return handle != nullptr;
}

void CDKRWLock::DestroyLock(DK_RWLOCK_HANDLE& handle) {
  if (!handle) return;
  auto* lock = static_cast<pthread_rwlock_t*>(handle);
  pthread_rwlock_destroy(lock);
  delete lock;
  handle = nullptr;
}

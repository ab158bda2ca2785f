// CDKRWLock: a reader/writer lock taken as a scoped object over a handle that the protected
// object owns (made by InitializeLock, freed by DestroyLock).
#pragma once
#include "engine/base/DKBaseTypes.h"

typedef void* DK_RWLOCK_HANDLE;

class CDKRWLock {
 public:
  /// A null handle or a mode other than read/write takes nothing.
  CDKRWLock(DK_RWLOCK_HANDLE handle, DK_RWLOCK_MODE mode);
  ~CDKRWLock();
  CDKRWLock(const CDKRWLock&) = delete;
  CDKRWLock& operator=(const CDKRWLock&) = delete;

  /// Stores a new lock in the handle; returns whether the handle is set. On failure the
  /// handle is left as it was.
  static bool InitializeLock(DK_RWLOCK_HANDLE& handle);
  static void DestroyLock(DK_RWLOCK_HANDLE& handle);

 private:
  DK_RWLOCK_HANDLE m_hLock = nullptr;  // the lock this object took, or null
};

// CDKRWLock: a reader/writer lock taken as a scoped object over a handle that the protected
// object owns (made by InitializeLock, freed by DestroyLock).
//
// Rule: a thread never upgrades. Asking for the write lock on a handle the same thread holds
// for reading is a programming error: a debug build stops on an assertion, a release build
// refuses the lock (logged, Failed()) rather than hang for ever. A read or write request on a
// handle the thread already holds for writing is covered by that write lock and takes nothing.
// A read request on a handle the thread reads already takes it again.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKResult.h"

typedef void* DK_RWLOCK_HANDLE;

class CDKRWLock {
 public:
  /// A null handle or a mode other than read/write takes nothing (and is no failure).
  CDKRWLock(DK_RWLOCK_HANDLE handle, DK_RWLOCK_MODE mode);
  ~CDKRWLock();
  CDKRWLock(const CDKRWLock&) = delete;
  CDKRWLock& operator=(const CDKRWLock&) = delete;

  /// True when the lock was asked for and could not be had (logged). The caller answers its
  /// operation with DKR_LOCK_FAILED and touches nothing the lock protects.
  bool Failed() const { return m_bFailed; }

  /// Stores a new lock in the handle: DKR_OK, or DKR_OUTOFMEMORY / DKR_LOCK_FAILED (logged)
  /// with the handle left as it was. An object without its lock must refuse its operations
  /// rather than run them unlocked.
  [[nodiscard]] static long InitializeLock(DK_RWLOCK_HANDLE& handle);
  static void DestroyLock(DK_RWLOCK_HANDLE& handle);
  /// How the calling thread holds the handle: -1 not at all, else DK_RWLOCK_READ or _WRITE.
  static int HeldMode(DK_RWLOCK_HANDLE handle);

 private:
  DK_RWLOCK_HANDLE m_hLock = nullptr;  // the lock this object took, or null
  bool m_bFailed = false;
};

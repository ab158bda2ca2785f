// File-handle cache: every operation runs under the cache's lock in write mode, so the maps
// and idle lists are never seen half-changed.
#include "engine/base/CIOSFileCache.h"

#include "engine/base/DKFile.h"

// Lends out C file handles by path and takes them back, holding for each path a map of handles in
// use and a list of spare ones. A handle comes from the spare list or DKOpenFile into the map, and
// on return goes to the list or to DKCloseFile. It must be given back under the path it was opened
// with, because the path finds its entry.
CIOSFileCache::CIOSFileCache() : m_nLockResult(CDKRWLock::InitializeLock(m_hLock)) {}

CIOSFileCache& CIOSFileCache::Instance() {
  static CIOSFileCache* cache = new CIOSFileCache;
  return *cache;
}

FILE* CIOSFileCache::OpenCacheFile(const CUnicodeString& path, DK_STREAM_OPENMODE_TYPE mode,
                                   bool skipLocking) {
  if (path.IsEmpty() || m_nLockResult != DKR_OK) return nullptr;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return nullptr;
  CIOSFileCacheITEM& item = m_mItems[path];
  DKIOSFILESTATUS status;
  if (mode == DK_OPENMODE_READ && !item.idle.empty()) {
    status = item.idle.back();
    item.idle.pop_back();
  } else {
    FILE* f = DKOpenFile(path.GetBuffer(), mode, skipLocking);
    if (!f) {
      // The lookup above already made an entry for a new path, so a failed open must remove it or
      // PathCount would count a path without handles.
      if (item.inUse.empty() && item.idle.empty()) m_mItems.erase(path);
      return nullptr;
    }
    status = {f, skipLocking, mode};
  }
  item.inUse[status.file] = status;
  return status.file;
}

void CIOSFileCache::CloseCachedFile(const CUnicodeString& path, FILE* file) {
  if (!file || path.IsEmpty()) return;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  auto it = m_mItems.find(path);
  if (it == m_mItems.end()) return;
  CIOSFileCacheITEM& item = it->second;
  auto used = item.inUse.find(file);
  if (used != item.inUse.end()) {
    DKIOSFILESTATUS status = used->second;
    item.inUse.erase(used);
    if (status.mode == DK_OPENMODE_READ && item.idle.size() < kMaxIdlePerPath) {
      item.idle.push_back(status);
    } else {
      DKCloseFile(status.file, status.skipLocking);
    }
  }
  // With two read handles out, returning the first parks it; returning the second parks that too,
  // then closes both here.
  if (item.inUse.empty()) {
    for (const DKIOSFILESTATUS& s : item.idle) DKCloseFile(s.file, s.skipLocking);
    m_mItems.erase(it);
  }
}

size_t CIOSFileCache::PathCount() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  return lock.Failed() ? 0 : m_mItems.size();
}

// CIOSFileCache: the process-wide pool of C file handles under every file stream. Read handles
// of a path given back while another handle of that path is in use stay open (at most 3) for
// reuse; when the last handle in use of a path is given back, all of them are closed.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/base/CUnicodeString.h"

#include <cstdio>
#include <map>
#include <vector>

struct DKIOSFILESTATUS {
  FILE* file;
  bool skipLocking;
  DK_STREAM_OPENMODE_TYPE mode;
};

struct CIOSFileCacheITEM {
  std::map<FILE*, DKIOSFILESTATUS> inUse;
  std::vector<DKIOSFILESTATUS> idle;  // most recently given back last
};

class CIOSFileCache {
 public:
  /// The one cache of the process (never destroyed, so streams that outlive static
  /// destruction can still give their handles back; the system closes the rest at exit).
  static CIOSFileCache& Instance();

  /// A handle for the path: for mode 1 an idle handle when there is one, else a new one
  /// opened (and locked unless skipLocking) by DKOpenFile. Null on failure, and always when
  /// the cache could not make its lock.
  FILE* OpenCacheFile(const CUnicodeString& path, DK_STREAM_OPENMODE_TYPE mode, bool skipLocking);
  void CloseCachedFile(const CUnicodeString& path, FILE* file);
  /// Paths holding a handle, in use or idle: a path whose last handle went is forgotten, so
  /// a process that opens ever new files keeps no record of each.
  size_t PathCount();

  static constexpr size_t kMaxIdlePerPath = 3;

 private:
  CIOSFileCache();
  DK_RWLOCK_HANDLE m_hLock = nullptr;
  long m_nLockResult = DKR_OK;  // of making m_hLock
  std::map<CUnicodeString, CIOSFileCacheITEM, CompareWString> m_mItems;
};

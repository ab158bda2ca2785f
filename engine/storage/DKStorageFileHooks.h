// The storage area's file steps behind one seam: opening a package or output file as a stream,
// fsync and rename. Null hooks (always, outside tests) mean the plain calls; a test installs
// hooks to decorate the streams and to make a chosen step fail.
#pragma once
#include "engine/base/IEosStream.h"

#include <cstdio>
#include <unistd.h>

struct DKStorageFileHooks {
  /// Takes a file stream just made (and opened as asked) and answers the one to use instead,
  /// which then owns it.
  IEosStream* (*wrapFile)(IEosStream* made) = nullptr;
  int (*fsync)(int fd) = nullptr;
  int (*rename)(const char* from, const char* to) = nullptr;
};

/// Installed by tests only, while no storage call runs.
inline DKStorageFileHooks* g_storageFileHooks = nullptr;

/// IEosStream::CreateEosStream of the file kind, decorated when a test asks.
inline long DKStorageCreateFileStream(IEosStream*& out, DK_FILESTREAM_PARAM* param,
                                      DK_STREAM_OPENMODE_TYPE mode) {
  long rc = IEosStream::CreateEosStream(out, DK_STREAM_FILE, param, mode);
  if (rc == 0 && out && g_storageFileHooks && g_storageFileHooks->wrapFile)
    out = g_storageFileHooks->wrapFile(out);
  return rc;
}

inline int DKStorageFsync(int fd) {
  return g_storageFileHooks && g_storageFileHooks->fsync ? g_storageFileHooks->fsync(fd)
                                                         : ::fsync(fd);
}

inline int DKStorageRename(const char* from, const char* to) {
  return g_storageFileHooks && g_storageFileHooks->rename ? g_storageFileHooks->rename(from, to)
                                                          : std::rename(from, to);
}

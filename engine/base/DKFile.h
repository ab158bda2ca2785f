// The engine's file layer: opening files with whole-file advisory locks, folders, temporary
// files and folders, package-location helpers and small file utilities.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <cstdint>
#include <cstdio>

#define DK_SYS_PATH_SEPARATOR L"/"

/// A file carried in memory; data is new[] and freed by whoever releases the record.
struct __DKFILEINFO {
  wchar_t name[32] = {0};
  int32_t length = 0;
  unsigned char* data = nullptr;
};

// Paths convert to the system code set without allocating, so no call here fails for low
// memory; a path the code set cannot carry, or of PATH_MAX bytes or more, names no file.

/// Opens with "rb", "wb", "ab", "r+b" or "w+b" (modes 1 to 5). Unless noLock, the file is
/// locked as a whole without waiting: shared for mode 1, exclusive otherwise. The lock
/// belongs to the process and lasts while any handle of the file opened with locking is
/// open, so closing one handle never unlocks the file for the others. Opens within the
/// process do not exclude each other. Null on a bad argument, an open failure, or a lock
/// held by another process.
FILE* DKOpenFile(const wchar_t* path, DK_STREAM_OPENMODE_TYPE mode, bool noLock);
/// Releases this handle's share of the lock (unless noLock), then closes.
void DKCloseFile(FILE* file, bool noLock);

bool DKDeleteFile(const wchar_t* path);
/// One folder, mode 0775; an existing folder is a failure.
bool DKCreateDirectory(const wchar_t* path);
bool DKFileExists(const wchar_t* path);
/// Size in bytes; -1 when missing.
int64_t DKGetFileSize(const wchar_t* path);

/// What tells a file from its later versions: device, inode, size, and the modification and
/// change times that every write sets.
struct DKFileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const DKFileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modifiedNs == o.modifiedNs && changedNs == o.changedNs;
  }
};
/// The file's identity now; false when it cannot be taken. The narrow form takes the path as
/// the system does.
bool DKGetFileIdentity(const wchar_t* path, DKFileIdentity& out);
bool DKGetFileIdentity(const char* path, DKFileIdentity& out);
/// Whether the file was last changed clearly before now. File times come from a clock that
/// ticks every few milliseconds: a file changed in the tick it was looked at could change
/// again unseen, while a settled one cannot change without getting later times. What is
/// remembered of a file by its identity is remembered only once it is settled.
bool DKFileIdentitySettled(const DKFileIdentity& identity);
/// Deletes a folder and its contents without following symbolic links and without changing
/// the working folder; true when the folder itself was removed.
bool SafeDeleteDirectory(const wchar_t* path);
bool SafeDeleteLinuxDirectory(const char* path);

/// The temporary folder: $TMPDIR when set and absolute, else "/tmp". Returns its length; 0
/// for a null buffer or a capacity below 1.
long DKGetTempFilePath(unsigned long capacity, wchar_t* path);
/// Creates a new empty file (mode 0600) with a unique name "<folder>/<prefix>XXXXXX" and
/// writes that name; the caller opens it (mode 2 or 5 truncates). Returns the name's length,
/// 0 when capacity is below 2, a text is null, the folder is empty, the name does not fit or
/// the file cannot be made.
long DKGetTempFileName(unsigned long capacity, wchar_t* name, const wchar_t* folder,
                       const wchar_t* prefix);
/// Creates a new folder (mode 0700) with a unique name under folder; the path in out.
bool DKCreateTempDirectory(const wchar_t* folder, const wchar_t* prefix, CUnicodeString& out);

/// DKR_OK, or DKR_OUTOFMEMORY when the data cannot be allocated (the name is then not copied).
long CloneDKFileInfo(const __DKFILEINFO& source, __DKFILEINFO& target);
/// Hands data (new[], length bytes) to info with the extension of the file from names, cut to
/// what the record holds (empty without one).
void FillDKFileInfo(const CUnicodeString& from, unsigned char* data, long long length,
                    __DKFILEINFO& info);
unsigned char GetXorByte(const unsigned char* bytes, long length);

// Package locations ('/' and '\' both separate).
void GetFileExtName(const CUnicodeString& location, CUnicodeString& extension);
void GetMaxPath(const CUnicodeString& location, CUnicodeString& folder);
CUnicodeString DKReplacePathInRes(const CUnicodeString& location, const CUnicodeString& folder);
/// Resolves location against base into an absolute location in place; false, with the
/// location untouched, when ".." climbs above the root.
bool RelToAbsLoc(CUnicodeString& location, const CUnicodeString& base);

// COCFContainer: an EPUB (OCF zip) file read through its local file headers: an index of entries
// by exact path, entries served as streams, copied into files, or kept as temporary files.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/base/CUnicodeString.h"
#include "engine/storage/DKZPRTypes.h"

#include <map>
#include <memory>

class IEosStream;

struct OCF_CONTAINER_PARAM {
  const wchar_t* tempFolder = nullptr;  // null or empty: the engine's temporary folder
  void* reserved = nullptr;             // must be null (Load refuses with DKR_OCF_REFUSED)
};

struct OCF_PACKAGEFILEINFO {
  uint16_t method = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
};

class COCFContainer {
 public:
  explicit COCFContainer(const OCF_CONTAINER_PARAM& param);
  ~COCFContainer();
  COCFContainer(const COCFContainer&) = delete;
  COCFContainer& operator=(const COCFContainer&) = delete;

  long Load(const wchar_t* path);
  /// stream null: receives the entry's stream, unopened and owned by the container (give it
  /// back with ReleaseCachedData); it is a COCFCheckedStream, so a read through from the start
  /// fails with DKR_OCF_BADCRC at its last read when the CRC-32 is wrong, and never yields more
  /// than the stated size. Otherwise the entry is copied into the caller's stream, which always
  /// checks (DKR_OCF_BADCRC; DKR_OCF_COPY_SIZE when the data is longer or shorter than stated).
  /// Encrypted entries give DKR_OCF_ENCRYPTED, other methods DKR_OCF_METHOD.
  long ExtractFile(const wchar_t* path, IEosStream*& stream);
  /// file null: receives a container-owned temporary file's path; else copies into it.
  long ExtractFile(const wchar_t* path, const wchar_t*& file);
  bool FileExists(const wchar_t* path);
  long GetFileInfo(const wchar_t* path, OCF_PACKAGEFILEINFO& info);
  void ReleaseCachedData(const wchar_t* path);

 private:
  struct Entry;
  struct Header;
  long DoLoad(DKStreamPtr source);
  void DoUnload();
  long ReadEntryHeader(Header& header);
  long AutoSkipEntry(Header& header, long long dataOffset);
  long DoExtractStream(Entry& entry);
  long CopyChecked(Entry& entry, IEosStream* target);
  long CopyToFile(const wchar_t* target, Entry& entry);
  Entry* Find(const wchar_t* path);

  void* m_reserved;
  DK_RWLOCK_HANDLE m_hLock = nullptr;
  long m_nLockResult = DKR_OK;  // of making m_hLock; Load answers it
  DKStreamPtr m_pSource;
  CUnicodeString m_strTempFolder;
  CUnicodeString m_strPath;
  std::map<CUnicodeString, std::unique_ptr<Entry>, CompareWString> m_entries;
};

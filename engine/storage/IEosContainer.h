// IEosContainer: the document engine's package container interface (paths, revisions,
// extraction, recorded changes, saving), its factory and the records it fills.
#pragma once
#include "engine/storage/DKZPRTypes.h"

#include <list>
#include <vector>

class IEosNode;

typedef unsigned KTVF_VERSION;  // document format version, 0x0100 .. 0x0102 (0 = not set)
typedef int KTVF_SUBSET;        // 1 A, 2 P, 4 I, 8 M, 16 Full

typedef int DK_CONTAINER_TYPE;
enum : int { DK_CONTAINER_ZPR = 1 };

// What GetPathStatus finds at a path.
enum : int { DK_PATH_ABSENT = 0, DK_PATH_FOLDER = 1, DK_PATH_FILE = 2 };

/// Parameters of CreateContainer.
struct EOS_CONTAINER_PARAM {
  const wchar_t* tempFolder = nullptr;  // parent of the container's own temporary folder
  const wchar_t* schemaFolder = nullptr;
  uint8_t defaultEntryCompress = 3;     // entry-block compression flags, 0..3
  bool noTempFolder = false;            // temporary data in memory only
  bool noPathTree = false;
};

/// Filled by GetDetails.
struct __ZPR_NODEDETAILS {
  CUnicodeString name;
  uint8_t folder = 0;
  uint8_t deleted = 0;
  CUnicodeString absoluteLoc;
  int64_t position = 0;
  int64_t size = 0;          // size of the current base's stored data
  int64_t totalSize = 0;     // stored size of every admitted data item
  std::vector<int32_t> revisions;  // every revision index that touched the path, newest first
  std::vector<uint8_t> decorationCodes;
  uint8_t skippable = 0;
};

/// Every operation returns 0 or a result code and never throws. Operations take the
/// container's reader/writer lock for their whole run; do not call them from inside one.
///
/// Who owns extracted data: ExtractFile streams and temporary file paths are lent by the
/// container's cache. They stay valid only until the path changes, its cache entry or the
/// whole cache is released, a save completes, or the package is unloaded or destroyed; the
/// same stream object is lent again for the same path and revision, so a borrower closes it
/// before asking again and never keeps it. A holder that must keep the data longer (an image
/// unit caching its picture between draws) asks ExtractFileCopy for a stream of its own.
class IEosContainer {
 public:
  virtual ~IEosContainer() = default;

  /// type 1 only: a package container in a new temporary folder below param->tempFolder.
  static long CreateContainer(DK_CONTAINER_TYPE type, const EOS_CONTAINER_PARAM* param,
                              IEosContainer*& out);

  virtual long Create(const wchar_t* path, KTVF_SUBSET subset, KTVF_VERSION version,
                      DK_BITPARAM offsetWidth, DK_ENTY_NAME_TABLE_TYPE nameTableType) = 0;
  virtual long Load(const wchar_t* path, bool readOnly) = 0;
  /// The stream stays the caller's (closed by a failed load, never deleted).
  virtual long Load(IEosStream* stream, bool readOnly) = 0;
  /// Revision r (1-based) as it was after its first r revisions, read-only; 0 = latest.
  virtual long LoadRevision(const wchar_t* path, uint32_t revision) = 0;
  virtual long LoadRevision(IEosStream* stream, uint32_t revision) = 0;
  /// The bytes stay the caller's and must outlive the load.
  virtual long LoadRevision(const unsigned char* data, long long length, uint32_t revision) = 0;
  virtual long Unload() = 0;

  /// incremental: append the pending revision (merge: fold it into the last saved one);
  /// otherwise rewrite the whole package as one revision. A file is rewritten beside itself
  /// and renamed into place, so a failed save leaves the old package.
  virtual long Save(bool incremental, bool merge) = 0;
  virtual long SaveAs(const wchar_t* path, bool incremental, bool merge) = 0;
  virtual bool GetModify() = 0;
  /// null buffer: size = package length; else size = capacity in, bytes copied out.
  virtual long GetPackageData(unsigned char* buffer, long long& size) = 0;

  /// Decoration steps: codes 1 (binary XML) or 2 (zlib), applied in order, up to 0xFF.
  virtual long InsertFile(const wchar_t* path, const wchar_t* sourceFile,
                          const __DKDECORATIONINFO* steps, int stepCount, bool skippable) = 0;
  virtual long InsertFile(const wchar_t* path, const unsigned char* data, long long length,
                          const __DKDECORATIONINFO* steps, int stepCount, bool skippable) = 0;
  virtual long InsertFile(const wchar_t* path, IEosStream* source,
                          const __DKDECORATIONINFO* steps, int stepCount, bool skippable) = 0;
  virtual long ReplaceFile(const wchar_t* path, const wchar_t* sourceFile,
                           const __DKDECORATIONINFO* steps, int stepCount, bool skippable) = 0;
  virtual long ReplaceFile(const wchar_t* path, const unsigned char* data, long long length,
                           const __DKDECORATIONINFO* steps, int stepCount, bool skippable) = 0;
  virtual long ReplaceFile(const wchar_t* path, IEosStream* source,
                           const __DKDECORATIONINFO* steps, int stepCount, bool skippable) = 0;
  virtual long AppendFile(const wchar_t* path, const wchar_t* sourceFile,
                          const __DKDECORATIONINFO* steps, int stepCount) = 0;
  virtual long AppendFile(const wchar_t* path, const unsigned char* data, long long length,
                          const __DKDECORATIONINFO* steps, int stepCount) = 0;
  virtual long AppendFile(const wchar_t* path, IEosStream* source,
                          const __DKDECORATIONINFO* steps, int stepCount) = 0;
  virtual long DeleteFile(const wchar_t* path) = 0;
  virtual bool GetSkippable(const wchar_t* path) = 0;

  /// request (optional, in and out): null or 0xFF fully decoded, 0 stored bytes, 1 or 2 keep
  /// that coding when it is the item's first. On return it holds what the data actually is:
  /// 0xFF fully decoded, 0 stored as is, 1 or 2 that coding left in place.
  /// The file form: an empty path gives a cache-owned temporary file's path back.
  virtual long ExtractFile(const wchar_t* path, CUnicodeString& filePath, uint32_t revision,
                           __DKDECORATIONINFO* request) = 0;
  /// The stream is closed and cache-owned: open it (mode 1), read, close; never delete it.
  virtual long ExtractFile(const wchar_t* path, IEosStream*& stream, uint32_t revision,
                           __DKDECORATIONINFO* request, bool plain) = 0;
  /// null buffer: size = content length; else size = capacity in, bytes copied out.
  virtual long ExtractFile(const wchar_t* path, unsigned char* buffer, long long& size,
                           uint32_t revision, __DKDECORATIONINFO* request) = 0;
  /// The content as a new stream that belongs to the caller and to no cache: a closed
  /// in-memory copy (open it in mode 1; it allows direct seeking) that stays valid after any
  /// change, release, save or unload of the container, and after its destruction. The stream
  /// goes when out does; request as for ExtractFile.
  virtual long ExtractFileCopy(const wchar_t* path, DKStreamPtr& out, uint32_t revision,
                               __DKDECORATIONINFO* request) = 0;
  /// "*" releases everything.
  virtual long ReleaseExtractCachedData(const wchar_t* path) = 0;

  virtual unsigned GetPackageVersion() = 0;
  virtual uint32_t GetRevisionCount() = 0;
  /// DK_PATH_ABSENT, DK_PATH_FOLDER or DK_PATH_FILE.
  virtual int GetPathStatus(const wchar_t* path) = 0;
  /// Live paths at every depth below a folder path that ends with "/" (else 1).
  virtual long GetAllFileLocs(const wchar_t* folder, std::list<CUnicodeString>& out) = 0;
  /// A node of the path tree (null without one); valid until the next change or load.
  virtual IEosNode* GetNode(const wchar_t* path) = 0;
  virtual long GetDetails(__ZPR_NODEDETAILS& details, IEosNode* node, uint32_t revision) = 0;
  virtual long GetDetails(__ZPR_NODEDETAILS& details, const wchar_t* path, uint32_t revision) = 0;
  virtual long GetDataRangeInPackage(const wchar_t* path, int64_t& start, int64_t& length) = 0;
  /// 0 with the binary-XML schema file in use, 1 when there is none.
  virtual long GetSchemaFilePath(CUnicodeString& out) = 0;
  virtual long SetSubsetAndVersion(KTVF_SUBSET subset, KTVF_VERSION version) = 0;
  virtual long SetFinalDefaultSchemaPath(const wchar_t* path) = 0;
  virtual long SetDefaultEntryCompress(unsigned flags) = 0;
  /// Checks stored check bytes: all = every data item, else each path's current content.
  virtual long ValidateFiles(bool all) = 0;
  virtual long SetLinearizePos(const wchar_t* path) = 0;
  virtual long ClearLinearizePos() = 0;
};

extern const wchar_t* const C5XML_BSG_FILELOC;  // "/__ECSEnv/01/Schema.bsg"

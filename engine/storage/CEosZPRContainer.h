// CEosZPRContainer: the KTVF package container. Holds one "@ZPR" package open as a history of
// entry blocks, answers path queries, hands out entry content through a stream cache, records
// changes in a pending revision and saves them (append, merge or full rewrite).
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/storage/IEosContainer.h"

#include <deque>
#include <map>
#include <set>
#include <vector>

struct DKFileIdentity;

class CEosEntryBlock;
class CEosHeaderBlock;
class CEosZPRNode;
struct __ZPR_ENTRYITEM;

class CEosZPRContainer : public IEosContainer {
 public:
  /// compressFlags: low two bits kept. An empty tempFolder is only valid with noTempFolder.
  CEosZPRContainer(const wchar_t* tempFolder, const wchar_t* schemaFolder, uint8_t compressFlags,
                   bool noTempFolder, bool noPathTree);
  ~CEosZPRContainer() override;
  CEosZPRContainer(const CEosZPRContainer&) = delete;
  CEosZPRContainer& operator=(const CEosZPRContainer&) = delete;

  long Create(const wchar_t* path, KTVF_SUBSET subset, KTVF_VERSION version,
              DK_BITPARAM offsetWidth, DK_ENTY_NAME_TABLE_TYPE nameTableType) override;
  long Load(const wchar_t* path, bool readOnly) override;
  long Load(IEosStream* stream, bool readOnly) override;
  long LoadRevision(const wchar_t* path, uint32_t revision) override;
  long LoadRevision(IEosStream* stream, uint32_t revision) override;
  long LoadRevision(const unsigned char* data, long long length, uint32_t revision) override;
  long Unload() override;
  long Save(bool incremental, bool merge) override;
  long SaveAs(const wchar_t* path, bool incremental, bool merge) override;
  bool GetModify() override;
  long GetPackageData(unsigned char* buffer, long long& size) override;
  long InsertFile(const wchar_t* path, const wchar_t* sourceFile, const __DKDECORATIONINFO* steps,
                  int stepCount, bool skippable) override;
  long InsertFile(const wchar_t* path, const unsigned char* data, long long length,
                  const __DKDECORATIONINFO* steps, int stepCount, bool skippable) override;
  long InsertFile(const wchar_t* path, IEosStream* source, const __DKDECORATIONINFO* steps,
                  int stepCount, bool skippable) override;
  long ReplaceFile(const wchar_t* path, const wchar_t* sourceFile, const __DKDECORATIONINFO* steps,
                   int stepCount, bool skippable) override;
  long ReplaceFile(const wchar_t* path, const unsigned char* data, long long length,
                   const __DKDECORATIONINFO* steps, int stepCount, bool skippable) override;
  long ReplaceFile(const wchar_t* path, IEosStream* source, const __DKDECORATIONINFO* steps,
                   int stepCount, bool skippable) override;
  long AppendFile(const wchar_t* path, const wchar_t* sourceFile, const __DKDECORATIONINFO* steps,
                  int stepCount) override;
  long AppendFile(const wchar_t* path, const unsigned char* data, long long length,
                  const __DKDECORATIONINFO* steps, int stepCount) override;
  long AppendFile(const wchar_t* path, IEosStream* source, const __DKDECORATIONINFO* steps,
                  int stepCount) override;
  long DeleteFile(const wchar_t* path) override;
  bool GetSkippable(const wchar_t* path) override;
  long ExtractFile(const wchar_t* path, CUnicodeString& filePath, uint32_t revision,
                   __DKDECORATIONINFO* request) override;
  long ExtractFile(const wchar_t* path, IEosStream*& stream, uint32_t revision,
                   __DKDECORATIONINFO* request, bool plain) override;
  long ExtractFile(const wchar_t* path, unsigned char* buffer, long long& size, uint32_t revision,
                   __DKDECORATIONINFO* request) override;
  long ExtractFileCopy(const wchar_t* path, DKStreamPtr& out, uint32_t revision,
                       __DKDECORATIONINFO* request) override;
  long ReleaseExtractCachedData(const wchar_t* path) override;
  unsigned GetPackageVersion() override;
  uint32_t GetRevisionCount() override;
  int GetPathStatus(const wchar_t* path) override;
  long GetAllFileLocs(const wchar_t* folder, std::list<CUnicodeString>& out) override;
  IEosNode* GetNode(const wchar_t* path) override;
  long GetDetails(__ZPR_NODEDETAILS& details, IEosNode* node, uint32_t revision) override;
  long GetDetails(__ZPR_NODEDETAILS& details, const wchar_t* path, uint32_t revision) override;
  long GetDataRangeInPackage(const wchar_t* path, int64_t& start, int64_t& length) override;
  long GetSchemaFilePath(CUnicodeString& out) override;
  long SetSubsetAndVersion(KTVF_SUBSET subset, KTVF_VERSION version) override;
  long SetFinalDefaultSchemaPath(const wchar_t* path) override;
  long SetDefaultEntryCompress(unsigned flags) override;
  long ValidateFiles(bool all) override;
  long SetLinearizePos(const wchar_t* path) override;
  long ClearLinearizePos() override;

  /// The schema file for the document version and subset (see the schema rules in the .cpp).
  CUnicodeString GetResourceSchemaFilePath();
  const CUnicodeString& TempFolder() const { return m_strTempFolder; }

  // Called by CEosEntryBlock while the container holds its lock.
  long AddItems(const std::vector<__ZPR_ENTRYITEM*>& items);
  void SetLinearizeID(__ZPR_ENTRYITEM* item);
  /// A stream that applies steps (first step outermost) over record.stream when set, else
  /// over new memory (inMemory) or a new temporary stream. Code 1 needs the binary-XML codec,
  /// which the stream factory reports as 3 until it is registered.
  long CreateDecoratedStreamStruct(__ZPR_DECORATEDSTREAM& record, const __DKDECORATIONINFO* steps,
                                   int count, bool inMemory);
  CEosEntryBlock* BlockOfItem(const __ZPR_ENTRYITEM* item) const;
  /// Records the bytes [start, end) of the package as item's record: DKR_EB_BITS_SHARED when
  /// they lie in another item's record read before. A writer gives every item a record of its
  /// own; items naming one another's bytes would let a small package read as much as its
  /// items name. Claims last until the blocks' places change (a save) or the package goes.
  long ClaimRecord(const __ZPR_ENTRYITEM* item, int64_t start, int64_t end);
  void ForgetRecordClaims() { m_recordClaims.clear(); }
  bool HasTempFolder() const { return !m_bNoTempFolder; }

  static constexpr long long kTempSwitchSize = 1073741824;  // a new shared temporary past 1 GiB

 private:
  typedef std::vector<__ZPR_ENTRYITEM*> ItemVec;
  typedef std::map<CUnicodeString, ItemVec, CompareWString> PathMap;
  struct HistoryRecord;
  struct SaveRun;
  // Where the package stream came from: decides where a save may write. How the stream is
  // let go is the release rule it was taken on with (m_package's deleter).
  enum class PackageOrigin : uint8_t {
    kNone,
    kFile,          // a file opened or created on a path
    kCallerBytes,   // a read-only window on the caller's bytes
    kCallerStream,  // the caller's stream, only borrowed
    kTempFile,      // a package created without a path, in the temporary folder
    kTempMemory,    // the same without a temporary folder
  };

  // Model and loading (CEosZPRContainer.cpp).
  long DoLoadPath(const wchar_t* path, bool readOnly, uint32_t revision);
  long DoLoad(DKStreamPtr stream, bool readOnly, uint32_t revision, const CUnicodeString& path);
  long DoUnload();
  long Resolve(const wchar_t* path, CUnicodeString& out) const;
  void RebuildPathMap();
  long InitPathNode();
  long AddPathNode(const CUnicodeString& path);
  void DeletePathNode(const CUnicodeString& path);
  IEosNode* GetNodeFromPath(const CUnicodeString& path) const;
  long DoGetDetails(__ZPR_NODEDETAILS& details, IEosNode* node, uint32_t revision);
  long EnsureData(__ZPR_ENTRYITEM* item, long rangeSite, long blockSite, long readSite);
  std::vector<int64_t> StructureStarts() const;
  bool LengthCutShort(const __ZPR_ENTRYITEM* item, const std::vector<int64_t>& starts) const;
  static bool IsLive(const ItemVec& history);
  long InitSchemaFilePath();
  CUnicodeString DoGetSchemaFilePath();
  long AddSchemaFile();

  // Changes and saving (CEosZPRContainerSave.cpp).
  long AddFromFile(const wchar_t* path, const wchar_t* sourceFile, int op,
                   const __DKDECORATIONINFO* steps, int stepCount, bool skippable, long site);
  long AddFromBytes(const wchar_t* path, const unsigned char* data, long long length, int op,
                    const __DKDECORATIONINFO* steps, int stepCount, bool skippable);
  long DoAddFileFromStream(const CUnicodeString& path, int op, const __DKDECORATIONINFO* steps,
                           int stepCount, bool skippable, IEosStream* stream, bool coded = false);
  class CodedFiles;
  long AddCodedBytes(const CUnicodeString& abs, const std::vector<unsigned char>& coded, int op,
                     const __DKDECORATIONINFO* steps, int stepCount, bool skippable);
  void KeepCodedBytes(const CUnicodeString& abs, const wchar_t* sourceFile,
                      const DKFileIdentity& identity);
  long InitLastEntryNotSaved();
  void AddItemToMapVec(const CUnicodeString& path, __ZPR_ENTRYITEM* item, int op, bool firstChange,
                       uint32_t pendingIndex, bool skippable);
  // A save, step by step (each fills its part of the run; see the .cpp's design note).
  long DoSaveAs(const wchar_t* path, bool incremental, bool merge, bool ownStream);
  long ChooseSaveTarget(const wchar_t* path, bool ownStream, SaveRun& run);
  long OpenSaveDestination(SaveRun& run, bool incremental, bool& nothingToSave);
  long FinishPendingBlock();
  long WriteIncremental(SaveRun& run, bool merge);
  long WriteRewrite(SaveRun& run);
  long MoveSideFileIntoPlace(SaveRun& run);
  long AdoptSavedPackage(SaveRun& run);
  void RollBackSave(SaveRun& run);
  long LinkLastEntry(CEosEntryBlock* block, IEosStream* stream);
  long SaveLastEntry(SaveRun& run, bool merge);
  long MergeLastEntry(SaveRun& run, int64_t start, int64_t end);
  long InitEntryForLinearize(int type, std::vector<__ZPR_ENTRYITEM*>& items, int32_t& counter);
  /// 0 with a new copy in out; DKR_OUTOFMEMORY, or DKR_ZPR_GATHER when its data is unreadable.
  long CreateEntryItemCopy(__ZPR_ENTRYITEM* item, __ZPR_ENTRYITEM*& out);
  bool HasPendingBlock() const;

  // Extraction and caches (CEosZPRContainerExtract.cpp).
  long ExtractFileDataStream(const wchar_t* path, __ZPR_DECORATEDSTREAM& record, uint32_t revision,
                             __DKDECORATIONINFO* request, bool plain, bool ownTemp);
  long GetRecentAffectItemVec(ItemVec& history, ItemVec& items, uint32_t revision);
  long DoExtractFileByFileName(const wchar_t* path, CUnicodeString& filePath, uint32_t revision,
                               __DKDECORATIONINFO* request);
  long DecorateStreamForExtract(__ZPR_DECORATEDSTREAM& record, __ZPR_ENTRYITEM* item,
                                unsigned request);
  long WriteItemsDecoded(const ItemVec& items, IEosStream* target, unsigned request);
  long CreateTempStreamStruct(__ZPR_DECORATEDSTREAM& record);
  long InitPackageTmpFileInList(std::deque<__ZPR_DECORATEDSTREAM>& list);
  long CacheStream(const __ZPR_DECORATEDSTREAM& record, const CUnicodeString& path);
  long GetCachedStream(__ZPR_DECORATEDSTREAM& record, const CUnicodeString& path, bool plain,
                       bool ownTemp);
  void DestroyCachedStreams(const CUnicodeString& path);
  void DestroyAllCachedStreams();
  void DestroyCachedStreamInPackage();
  /// Leaves the cache: destroyed, or kept until unload when ExtractFile handed it out.
  void DropCachedRecord(__ZPR_DECORATEDSTREAM& record);
  void DestroyRetiredStreams();
  /// True while a lent stream over the package is open: its reader is midway through it.
  bool LentPackageStreamOpen() const;
  static void DestroyRecord(__ZPR_DECORATEDSTREAM& record);
  static void DestroyList(std::deque<__ZPR_DECORATEDSTREAM>& list);

  DKStreamPtr m_package;
  CUnicodeString m_strPackagePath;
  PackageOrigin m_origin = PackageOrigin::kNone;
  uint8_t m_bReadOnly = 1;
  uint8_t m_bModified = 0;
  CEosHeaderBlock* m_pHeader = nullptr;
  uint32_t m_nRevisionCount = 0;
  std::vector<CEosEntryBlock*> m_blocks;
  std::vector<CEosEntryBlock*> m_retiredBlocks;
  CUnicodeString m_strBaseFolder;
  CEosZPRNode* m_pRoot = nullptr;
  PathMap m_pathMap;
  int m_nOffsetWidth = 4;
  int m_nStoredOffsetWidth = 4;
  DK_ENTY_NAME_TABLE_TYPE m_nNameTableType = 0;
  uint8_t m_nDefaultCompress;
  CUnicodeString m_strSchemaFolder;
  CUnicodeString m_strTempFolder;
  uint8_t m_bBinaryXML = 0;
  CUnicodeString m_strSchemaFilePath;
  CUnicodeString m_strFinalDefaultSchemaPath;
  uint8_t m_bPackageHasSchema = 0;
  KTVF_VERSION m_nDocVersion = 0;
  KTVF_SUBSET m_nDocSubset = 0;
  bool m_bNoTempFolder;
  bool m_bNoPathTree;
  std::map<CUnicodeString, std::vector<__ZPR_DECORATEDSTREAM>, CompareWString> m_cache;
  struct RecordClaim {
    int64_t end = 0;
    const __ZPR_ENTRYITEM* item = nullptr;
  };
  std::map<int64_t, RecordClaim> m_recordClaims;  // records read, by where they begin
  std::deque<__ZPR_DECORATEDSTREAM> m_pendingTemps;
  std::deque<__ZPR_DECORATEDSTREAM> m_extractTemps;
  // A stream ExtractFile hands out is read by its caller (perhaps on another thread) for as
  // long as it likes: a save or a replace that empties the cache must not free it under the
  // reader. Such streams, and the shared temporaries their windows read, wait for unload.
  std::set<IEosStream*> m_handedOut;
  std::vector<__ZPR_DECORATEDSTREAM> m_retired;
  std::deque<__ZPR_DECORATEDSTREAM> m_retiredTemps;
  std::map<int32_t, int32_t> m_linearizeCounters;
  int32_t m_nCurrentGroup = -1;
  int32_t m_nNextGroup = 100;
  DK_RWLOCK_HANDLE m_hLock = nullptr;
  long m_nLockResult = DKR_OK;  // of making m_hLock; Create and every Load answer it
};

// Package container: construction, the factory, creating and loading packages, the path map and
// path tree, path queries, validation, and the binary-XML schema rules.
//
// Lock rule: every public operation takes the container's lock for its whole run and calls only
// unlocked helpers. The path tree is built while the write lock is held (after a load, create or
// save, and kept current by every recorded change), so read-locked queries never change state.
#include "engine/storage/CEosZPRContainer.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"
#include "engine/base/IEosStream.h"
#include "engine/storage/CEosEntryBlock.h"
#include "engine/storage/CEosHeaderBlock.h"
#include "engine/storage/CEosZPRNode.h"
#include "engine/storage/DKStorageFileHooks.h"
#include "engine/storage/DKZPRUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <set>
#include <string>

// Creates and loads packages, indexes their items by path and answers queries about them. Create
// or a load fills m_blocks, one block per revision, and m_pathMap keeps the items of each path
// from oldest to newest; InitPathNode then derives the folder tree from the live paths. Path
// queries use the tree, or the map when the container has no tree. Item data is read from its
// block when EnsureData first needs it. DoUnload drops the package state, and both Create and
// DoLoad run it before they start and again on failure.
const wchar_t* const C5XML_BSG_FILELOC = L"/__ECSEnv/01/Schema.bsg";

namespace {
const wchar_t* const kBsgBegin = L"Resource/BinarySchema/KTVF";
const wchar_t* const kBsgEnd = L".bsg";

// The values are single bits. A combination such as 3 has no file name of its own and yields null,
// which sends GetResourceSchemaFilePath to its fallbacks.
const wchar_t* SubsetPart(KTVF_SUBSET subset) {
  switch (subset) {
    case 1: return L"_A";
    case 2: return L"_P";
    case 4: return L"_I";
    case 8: return L"_M";
    case 16: return L"_Full";
    default: return nullptr;
  }
}

// Exact versions match and nothing else does: 0x0101 gives _v1.1, while 0x0103 gives null and so
// no exact schema file.
const wchar_t* VersionPart(KTVF_VERSION version) {
  switch (version) {
    case 0x0100: return L"_v1.0";
    case 0x0101: return L"_v1.1";
    case 0x0102: return L"_v1.2";
    default: return nullptr;
  }
}

bool EndsWithSlash(const CUnicodeString& s) { return !s.IsEmpty() && s[s.Length() - 1] == L'/'; }

bool StartsWith(const CUnicodeString& s, const CUnicodeString& prefix) {
  // The length check keeps wmemcmp from reading past the end of s. A string equal to the prefix
  // counts as starting with it.
  if (s.Length() < prefix.Length()) return false;
  return std::wmemcmp(s.GetBuffer(), prefix.GetBuffer(), prefix.Length()) == 0;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Factory, construction

long IEosContainer::CreateContainer(DK_CONTAINER_TYPE type, const EOS_CONTAINER_PARAM* param,
                                    IEosContainer*& out) {
  // Cleared first, so that every failing return leaves the caller with a null pointer.
  out = nullptr;
  if (type != DK_CONTAINER_ZPR || !param) return DKR_INVALIDARG;
  if (param->defaultEntryCompress > 3) return DKR_ZPR_FACTORY_BADCOMPRESS;
  CUnicodeString tempFolder;
  if (!param->noTempFolder) {
    std::string base;
    if (param->tempFolder && *param->tempFolder) {
      CUnicodeString given(param->tempFolder);
      while (given.Length() > 1 && given[given.Length() - 1] == L'/') given.Delete(given.Length() - 1, 1);
      char* mb = dk::WCharToChar(given.GetBuffer(), DK_MULTIBYTE_SYSTEM);
      if (mb && *mb) base = std::string(mb) + "/";
      delete[] mb;
    }
    struct stat st;
    // A missing folder is created one level deep, since mkdir makes no parents. If that fails,
    // base is cleared and the temporary folder goes under /tmp/ instead.
    if (!base.empty() && stat(base.c_str(), &st) != 0 && mkdir(base.c_str(), 0775) != 0) base.clear();
    if (base.empty()) base = "/tmp/";
    std::string made;
    long now = static_cast<long>(std::time(nullptr));
    for (int attempt = 0; attempt < 10000; ++attempt) {
      char name[64];
      std::snprintf(name, sizeof name, "~ZPRPAC%ld_%d/", now, attempt);
      std::string candidate = base + name;
      // mkdir fails on a name that exists, so one call both tests and reserves the name. If
      // another container took _0 in the same second, _1 is tried next.
      if (mkdir(candidate.c_str(), 0775) == 0) {
        made = candidate;
        break;
      }
    }
    if (made.empty()) return DKR_ZPR_FACTORY_NOTEMPFOLDER;
    tempFolder = CUnicodeString(made.c_str(), DK_MULTIBYTE_SYSTEM);
  }
  // The temporary folder already exists at this point and no container owns it yet, so both schema
  // folder failures have to remove it themselves.
  if (!param->schemaFolder) {
    if (!tempFolder.IsEmpty()) SafeDeleteDirectory(tempFolder.GetBuffer());
    return DKR_ZPR_FACTORY_NOSCHEMAFOLDER;
  }
  if (!*param->schemaFolder) {
    if (!tempFolder.IsEmpty()) SafeDeleteDirectory(tempFolder.GetBuffer());
    return DKR_INVALIDARG;
  }
  CUnicodeString schema(param->schemaFolder);
  if (!EndsWithSlash(schema)) schema += L"/";
  out = new (std::nothrow) CEosZPRContainer(tempFolder.GetBuffer(), schema.GetBuffer(),
                                            param->defaultEntryCompress, param->noTempFolder,
                                            param->noPathTree);
  return out ? 0L : static_cast<long>(DKR_OUTOFMEMORY);
}

CEosZPRContainer::CEosZPRContainer(const wchar_t* tempFolder, const wchar_t* schemaFolder,
                                   uint8_t compressFlags, bool noTempFolder, bool noPathTree)
    : m_strBaseFolder(L"/"),
      m_nDefaultCompress(compressFlags & 3),
      m_strSchemaFolder(schemaFolder),
      m_bNoTempFolder(noTempFolder),
      m_bNoPathTree(noPathTree) {
  if (!noTempFolder && tempFolder) {
    m_strTempFolder = tempFolder;
    if (!m_strTempFolder.IsEmpty() && !EndsWithSlash(m_strTempFolder)) m_strTempFolder += L"/";
  }
  // A constructor cannot return an error, so the result is kept, and Create and the load methods
  // return it before they use the lock.
  m_nLockResult = CDKRWLock::InitializeLock(m_hLock);
}

// No lock is taken, so no other thread may still be using the container. DoUnload has to come
// first, because it releases the streams before the temporary folder, which the container owns, is
// deleted.
CEosZPRContainer::~CEosZPRContainer() {
  DoUnload();
  if (!m_bNoTempFolder && !m_strTempFolder.IsEmpty()) {
    CUnicodeString folder = m_strTempFolder;
    folder.TrimRight(L'/');
    SafeDeleteDirectory(folder.GetBuffer());
  }
  CDKRWLock::DestroyLock(m_hLock);
}

// Relative paths are taken against m_strBaseFolder, which DoUnload sets back to the root. The
// result is the form used to look up m_pathMap.
long CEosZPRContainer::Resolve(const wchar_t* path, CUnicodeString& out) const {
  if (!path) return DKR_INVALIDARG;
  return GetAbsoluteFileLoc(out, CUnicodeString(path), m_strBaseFolder);
}

// Reserves the half-open byte range from start to end for one item and refuses a range that
// overlaps a neighbouring claim of another item. With 100 to 150 claimed, 140 to 160 is refused
// because 150 > 140, while 150 to 170 is accepted. The map is ordered by start, so the neighbours
// are the first claim starting after start and the one just before it.
long CEosZPRContainer::ClaimRecord(const __ZPR_ENTRYITEM* item, int64_t start, int64_t end) {
  auto after = m_recordClaims.upper_bound(start);
  if (after != m_recordClaims.end() && after->first < end && after->second.item != item)
    return DKR_EB_BITS_SHARED;
  if (after != m_recordClaims.begin()) {
    auto before = std::prev(after);
    if (before->second.end > start && before->second.item != item) return DKR_EB_BITS_SHARED;
  }
  try {
    // An item claiming the same start again replaces its own earlier end.
    RecordClaim& claim = m_recordClaims[start];
    claim.end = end;
    claim.item = item;
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  return 0;
}

// An item's revisionIndex is the zero-based position of its block in m_blocks. An index beyond the
// loaded blocks gives null.
CEosEntryBlock* CEosZPRContainer::BlockOfItem(const __ZPR_ENTRYITEM* item) const {
  if (!item || item->revisionIndex >= m_blocks.size()) return nullptr;
  return m_blocks[item->revisionIndex];
}

// The newest item alone decides: a path whose last item is a deletion is not live, however much
// data its older items hold.
bool CEosZPRContainer::IsLive(const ItemVec& history) {
  if (history.empty() || !history.back()) return false;
  const __ZPR_ENTRYITEM* newest = history.back();
  return newest->enabled && DKIsDataOp(newest->opType);
}

// ---------------------------------------------------------------------------------------------
// Create, load, unload

long CEosZPRContainer::Create(const wchar_t* path, KTVF_SUBSET subset, KTVF_VERSION version,
                              DK_BITPARAM offsetWidth, DK_ENTY_NAME_TABLE_TYPE nameTableType) {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  // The old package is dropped before the arguments are checked, so a refused Create leaves the
  // container empty. The settings below must come after this call, because DoUnload resets the
  // read-only flag and the document version and subset.
  DoUnload();
  m_bReadOnly = 0;
  // Width 0 asks for the default of 4; m_nStoredOffsetWidth keeps the 0.
  m_nOffsetWidth = offsetWidth == 0 ? 4 : offsetWidth;
  m_nStoredOffsetWidth = offsetWidth;
  m_nNameTableType = nameTableType;
  m_nDocVersion = version;
  m_nDocSubset = subset;
  m_bModified = 1;
  long rc = 0;
  auto fail = [this](long code) {
    DoUnload();
    return code;
  };
  if ((m_strTempFolder.IsEmpty() && !m_bNoTempFolder) || m_strSchemaFolder.IsEmpty() ||
      nameTableType != 0 || !DKIsValidOffsetWidth(m_nOffsetWidth))
    return fail(DKR_ZPR_SETUP);
  m_pHeader = new (std::nothrow) CEosHeaderBlock(nameTableType, m_nOffsetWidth);
  if (!m_pHeader) return fail(DKR_OUTOFMEMORY);
  // Documents up to 0x0101 get a 1.0 package and later ones a 1.1 package, the same split that
  // SetSubsetAndVersion enforces. Version 0 leaves the header at its default of 1.1.
  if (version != 0 &&
      (rc = m_pHeader->SetVersion(version > 0x0101 ? DK_PACKAGE_VERSION_1_1 : DK_PACKAGE_VERSION_1_0)) != 0)
    return fail(DKSiteCode(rc, DKR_ZPR_CREATE_VERSION));
  if (!path || !*path) {
    __ZPR_DECORATEDSTREAM temp;
    if ((rc = CreateTempStreamStruct(temp)) != 0)
      return fail(DKSiteCode(rc, DKR_ZPR_CREATE_TEMPSTREAM));
    if ((rc = temp.stream->Open(DK_OPENMODE_RECREATE)) != 0) {
      // No holder owns the stream until DKHoldStream below, so DoUnload would not release it and
      // it has to be destroyed here.
      temp.stream->Destroy();
      return fail(DKSiteCode(rc, DKR_ZPR_CREATE_TEMPOPEN));
    }
    m_package = DKHoldStream(temp.stream, DKStreamRelease::kDestroy);
    m_strPackagePath = temp.filePath;
    m_origin = m_bNoTempFolder ? PackageOrigin::kTempMemory : PackageOrigin::kTempFile;
  } else {
    DK_FILESTREAM_PARAM p;
    p.path = path;
    p.skipFileLocking = 1;
    IEosStream* s = nullptr;
    rc = IEosStream::CreateEosStream(s, DK_STREAM_FILE, &p, DK_OPENMODE_RECREATE);
    if (rc != 0) return fail(DKR_ZPR_CANNOTWRITE);
    if (!s) return fail(DKR_ZPR_CREATE_NOFILESTREAM);
    m_package = DKHoldStream(s, DKStreamRelease::kDelete);
    m_strPackagePath = path;
    m_origin = PackageOrigin::kFile;
  }
  // No block position is known yet, so the header goes out with position 0, which
  // CEosHeaderBlock::Read accepts as having no first block.
  if ((rc = m_pHeader->Save(m_package.get())) != 0)
    return fail(DKSiteCode(rc, DKR_ZPR_CREATE_HEADER));
  CEosEntryBlock* block = new (std::nothrow) CEosEntryBlock(
      this, static_cast<uint32_t>(m_blocks.size()), m_pHeader->version, m_nOffsetWidth,
      m_nNameTableType, m_nDefaultCompress);
  if (!block) return fail(DKR_OUTOFMEMORY);
  if ((rc = block->AutoSaveBegin(m_package.get())) != 0) {
    // The block is not in m_blocks yet, so the DoUnload inside fail would not free it.
    delete block;
    return fail(DKSiteCode(rc, DKR_ZPR_CREATE_FIRSTBLOCK));
  }
  m_blocks.push_back(block);
  m_bPackageHasSchema = 0;
  m_strSchemaFilePath.Empty();
  InitSchemaFilePath();
  InitPathNode();
  return 0;
}

long CEosZPRContainer::Load(const wchar_t* path, bool readOnly) {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  return DoLoadPath(path, readOnly, 0);
}

long CEosZPRContainer::Load(IEosStream* stream, bool readOnly) {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  // The stream stays the caller's property: kBorrowed means that unloading closes it but does not
  // delete it.
  return DoLoad(DKHoldStream(stream, DKStreamRelease::kBorrowed), readOnly, 0, CUnicodeString());
}

// The revision is a count starting at 1: 3 loads the blocks with indexes 0 to 2, while 0, or a
// number beyond the chain, loads every block. The package is opened read-only in each case.
long CEosZPRContainer::LoadRevision(const wchar_t* path, uint32_t revision) {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  return DoLoadPath(path, true, revision);
}

long CEosZPRContainer::LoadRevision(IEosStream* stream, uint32_t revision) {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  return DoLoad(DKHoldStream(stream, DKStreamRelease::kBorrowed), true, revision, CUnicodeString());
}

long CEosZPRContainer::LoadRevision(const unsigned char* data, long long length, uint32_t revision) {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  // Bad arguments return before DoLoad runs, so the package loaded earlier stays in place.
  if (!data || length <= 0) return DKR_INVALIDARG;
  DK_MEMSTREAM_PARAM p;
  p.buffer = const_cast<unsigned char*>(data);  // opened for reading only
  p.capacity = p.length = length;
  IEosStream* s = nullptr;
  long rc = IEosStream::CreateEosStream(s, DK_STREAM_MEMORY, &p, DK_OPENMODE_READ);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_LOADBYTES_STREAM);
  if (!s) return DKR_ZPR_NOPACKAGESTREAM;
  rc = DoLoad(DKHoldStream(s, DKStreamRelease::kDelete), true, revision, CUnicodeString());
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_LOADBYTES_LOAD);
  // Set after the load, because DoLoad itself records kCallerStream.
  m_origin = PackageOrigin::kCallerBytes;
  return 0;
}

// A missing path or a stream that cannot be created returns before DoLoad, and the current package
// survives. Once DoLoad is entered, the old package is gone whether or not the new one loads.
long CEosZPRContainer::DoLoadPath(const wchar_t* path, bool readOnly, uint32_t revision) {
  if (!path || !*path) return DKR_INVALIDARG;
  DK_FILESTREAM_PARAM p;
  p.path = path;
  IEosStream* s = nullptr;
  // The stream is created without being opened; DoLoad opens it for reading once m_package owns
  // it.
  long rc = DKStorageCreateFileStream(s, &p, DK_OPENMODE_NONE);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_LOADPATH_STREAM);
  if (!s) return DKR_ZPR_NOPACKAGESTREAM;
  rc = DoLoad(DKHoldStream(s, DKStreamRelease::kDelete), readOnly, revision, CUnicodeString(path));
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_LOADPATH_LOAD);
  m_origin = PackageOrigin::kFile;
  return 0;
}

// The stream is released by its own rule when the load fails (a borrowed one is only closed).
long CEosZPRContainer::DoLoad(DKStreamPtr package, bool readOnly, uint32_t revision,
                              const CUnicodeString& path) {
  if ((!m_bNoTempFolder && m_strTempFolder.IsEmpty()) || m_strSchemaFolder.IsEmpty()) {
    package.reset();
    DoUnload();
    return DKR_ZPR_SETUP;
  }
  // This must run before m_package takes the new stream, since DoUnload releases whatever
  // m_package holds.
  DoUnload();
  m_bReadOnly = readOnly ? 1 : 0;
  if (!package) return DKR_ZPR_NOPACKAGESTREAM;
  auto fail = [this](long code) {
    DoUnload();
    m_bReadOnly = 1;
    return code;
  };
  IEosStream* stream = package.get();
  // Ownership moves before the stream is opened, so fail can release it on any later error through
  // DoUnload. The raw pointer is taken first because the move empties package.
  m_package = std::move(package);
  m_origin = PackageOrigin::kCallerStream;  // the callers name their own origins
  long rc = stream->Open(DK_OPENMODE_READ);
  if (rc != 0) return fail(DKOrOutOfMemory(rc, DKR_ZPR_NOPACKAGESTREAM));
  m_strPackagePath = path;
  m_pHeader = new (std::nothrow) CEosHeaderBlock(0, 0);
  if (!m_pHeader) return fail(DKR_OUTOFMEMORY);
  rc = m_pHeader->Read(stream);
  if (rc != 0) return fail(DKSiteCode(rc, DKR_ZPR_LOAD_HEADER));
  m_nStoredOffsetWidth = m_pHeader->storedOffsetWidth;
  m_nOffsetWidth = m_pHeader->offsetWidth;
  // This is the count from the header, even when an earlier revision is asked for and fewer blocks
  // are read.
  m_nRevisionCount = static_cast<uint32_t>(m_pHeader->revisionCount);
  m_nNameTableType = m_pHeader->nameTableType;
  uint32_t toRead = m_nRevisionCount;
  // With 5 revisions in the header, asking for 3 reads three blocks, while asking for 0 or 9 reads
  // all five.
  if (revision != 0 && revision < toRead) toRead = revision;
  int64_t pos = m_pHeader->firstEntryBlockPos;
  long long fileLength = stream->GetLength();
  std::set<int64_t> seen;  // a looping chain is a broken chain
  CEosEntryBlock::BlockRanges ranges;  // and so is one whose blocks lie in one another
  for (uint32_t i = 0; i < toRead; ++i) {
    // A position must be positive, new to this chain and inside the file. If blocks start at 26
    // and 400 and the second points back to 26, the third step finds 26 in seen and reports a
    // broken chain. A position at or past the end gets its own code; that test is skipped when the
    // length is unknown (negative).
    if (pos <= 0 || seen.count(pos) || (fileLength >= 0 && pos >= fileLength))
      return fail(pos <= 0 || seen.count(pos) ? DKR_ZPR_CHAINBROKEN : DKR_ZPR_BASICINFO);
    seen.insert(pos);
    CEosEntryBlock* block = new (std::nothrow)
        CEosEntryBlock(this, i, m_pHeader->version, m_nOffsetWidth, m_nNameTableType, m_nDefaultCompress);
    if (!block) return fail(DKR_OUTOFMEMORY);
    m_blocks.push_back(block);  // so that a failure releases the items the block handed over
    rc = block->Read(stream, pos, &ranges);
    if (rc != 0) return fail(DKSiteCode(rc, DKR_ZPR_LOAD_BLOCK));
    pos = block->NextBlockPos();
  }
  m_bPackageHasSchema = 0;
  m_strSchemaFilePath.Empty();
  // Both calls consult m_pathMap, so they have to wait until the blocks have been read.
  InitSchemaFilePath();
  InitPathNode();
  return 0;
}

long CEosZPRContainer::Unload() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  return DoUnload();
}

// Returns the container to its empty, read-only state and can be called when nothing is loaded.
// The caller must hold the write lock, except in the destructor. The temporary and schema folders,
// the default compression and the final default schema path are kept for the next package.
long CEosZPRContainer::DoUnload() {
  m_recordClaims.clear();
  DestroyAllCachedStreams();
  DestroyRetiredStreams();
  m_package.reset();
  m_origin = PackageOrigin::kNone;
  DestroyList(m_pendingTemps);
  delete m_pRoot;
  m_pRoot = nullptr;
  delete m_pHeader;
  m_pHeader = nullptr;
  // The map holds plain pointers to items that are released with their blocks, so it is emptied
  // before the blocks are deleted.
  m_pathMap.clear();
  for (CEosEntryBlock* b : m_blocks) delete b;
  for (CEosEntryBlock* b : m_retiredBlocks) delete b;
  m_blocks.clear();
  m_retiredBlocks.clear();
  m_bReadOnly = 1;
  m_bModified = 0;
  m_strBaseFolder = L"/";
  m_nRevisionCount = 0;
  m_bBinaryXML = 0;
  m_strSchemaFilePath.Empty();
  m_strPackagePath.Empty();
  m_bPackageHasSchema = 0;
  m_nDocVersion = 0;
  m_nDocSubset = 0;
  // New groups are numbered from 100 again, which leaves lower ids such as the 1 used by
  // AddSchemaFile ahead of them.
  m_nNextGroup = 100;
  m_linearizeCounters.clear();
  m_nCurrentGroup = -1;
  return 0;
}

// Appends each item to the history of its path, so callers must pass items from oldest to newest;
// the last one is taken as the current state. Disabled items are skipped. A null item stops the
// loop, and the items before it stay in the map.
long CEosZPRContainer::AddItems(const std::vector<__ZPR_ENTRYITEM*>& items) {
  for (__ZPR_ENTRYITEM* item : items) {
    if (!item) return DKR_FAILED;
    if (!item->enabled) continue;
    m_pathMap[item->name].push_back(item);
  }
  return 0;
}

// Walks the blocks in revision order, which is what keeps the newest item at the back of each
// history.
void CEosZPRContainer::RebuildPathMap() {
  m_pathMap.clear();
  for (CEosEntryBlock* b : m_blocks) AddItems(b->Items());
}

// Gives an item the group and sequence by which InitPathNode orders paths. With no current group
// each item gets a group of its own, such as 100 then 101, with sequence 0. Inside group 102 the
// items share that id and count up from a fresh counter as 1, 2, 3.
void CEosZPRContainer::SetLinearizeID(__ZPR_ENTRYITEM* item) {
  if (!item) return;
  if (m_nCurrentGroup < 0) {
    item->linearizeId = m_nNextGroup++;
    item->linearizeSeq = 0;
  } else {
    item->linearizeId = m_nCurrentGroup;
    item->linearizeSeq = ++m_linearizeCounters[m_nCurrentGroup];
  }
}

// ---------------------------------------------------------------------------------------------
// Path tree

long CEosZPRContainer::InitPathNode() {
  delete m_pRoot;
  m_pRoot = nullptr;
  // A container without a tree or a package ends up with a null root, and that counts as success.
  if (m_bNoPathTree || !m_pHeader) return 0;
  m_pRoot = new (std::nothrow) CEosZPRNode(nullptr, L"/", true);
  if (!m_pRoot) return DKR_OUTOFMEMORY;
  // Paths in the order they first appeared (group, sequence, revision of their first item).
  struct Entry {
    // Both pointers refer into m_pathMap, so the map must not change while the live list is in
    // use.
    const __ZPR_ENTRYITEM* first;
    const CUnicodeString* path;
  };
  std::vector<Entry> live;
  for (auto& kv : m_pathMap)
    if (IsLive(kv.second)) live.push_back({kv.second.front(), &kv.first});
  // Group is compared first, then sequence, then revision: (100, 2) comes before (101, 0). The
  // sort is stable, so full ties keep the map's path order.
  std::stable_sort(live.begin(), live.end(), [](const Entry& a, const Entry& b) {
    if (a.first->linearizeId != b.first->linearizeId) return a.first->linearizeId < b.first->linearizeId;
    if (a.first->linearizeSeq != b.first->linearizeSeq) return a.first->linearizeSeq < b.first->linearizeSeq;
    return a.first->revisionIndex < b.first->revisionIndex;
  });
  for (const Entry& e : live)
    if (!e.path->IsEmpty()) AddPathNode(*e.path);
  return 0;
}

// Walks the path one segment at a time and creates the nodes it does not find. For /a/b.xml, the
// segment a ends at a slash and becomes a folder, and b.xml has none after it and becomes a file.
// A path that ends in a slash therefore creates folders only.
long CEosZPRContainer::AddPathNode(const CUnicodeString& path) {
  if (m_bNoPathTree) return DKR_FAILED;
  if (!m_pRoot) return DKR_ZPR_TREE_NOROOT;
  if (path.IsEmpty() || path[0] != L'/') return DKR_ZPR_BADPATH;
  IEosNode* node = m_pRoot;
  unsigned i = 1;
  const unsigned n = path.Length();
  while (i < n) {
    int slash = path.Find(L'/', i);
    unsigned end = slash < 0 ? n : static_cast<unsigned>(slash);
    CUnicodeString segment = path.Mid(i, end - i);
    bool last = slash < 0;
    // A child that exists is reused, so adding the same path twice changes nothing.
    IEosNode* child = node->FindChild(segment.GetBuffer());
    if (!child) {
      long rc = last ? node->AddFileChild(segment.GetBuffer(), child)
                     : node->AddFolderChild(segment.GetBuffer(), child);
      if (rc != 0) return DKSiteCode(rc, last ? DKR_ZPR_TREE_FILE : DKR_ZPR_TREE_FOLDER);
      if (!child) return DKR_ZPR_NODEMISSING;
    }
    node = child;
    i = end + 1;
  }
  return 0;
}

// Uses the same segment walk as AddPathNode but creates nothing, and stops at the first segment
// that is missing. The path / has no segments and gives the root; /a/ and /a give the same node.
IEosNode* CEosZPRContainer::GetNodeFromPath(const CUnicodeString& path) const {
  if (m_bNoPathTree || !m_pHeader || !m_pRoot) return nullptr;
  if (path.IsEmpty() || path[0] != L'/') return nullptr;
  IEosNode* node = m_pRoot;
  unsigned i = 1;
  const unsigned n = path.Length();
  while (i < n && node) {
    int slash = path.Find(L'/', i);
    unsigned end = slash < 0 ? n : static_cast<unsigned>(slash);
    node = node->FindChild(path.Mid(i, end - i).GetBuffer());
    i = end + 1;
  }
  return node;
}

// Removes file nodes only. A folder, the root or a path that is not in the tree is left alone.
void CEosZPRContainer::DeletePathNode(const CUnicodeString& path) {
  IEosNode* node = GetNodeFromPath(path);
  if (!node || node->IsFolder() || !node->GetParent()) return;
  IEosNode* parent = node->GetParent();
  CUnicodeString name = node->GetName();
  parent->DeleteChild(name.GetBuffer());
  // Folders left empty are removed on the way up. If /a/b/c.xml was the only file, b goes first
  // and then a; the root stays because it has no parent.
  while (parent->GetParent() && !parent->HasChild()) {
    IEosNode* up = parent->GetParent();
    name = parent->GetName();
    up->DeleteChild(name.GetBuffer());
    parent = up;
  }
}

// ---------------------------------------------------------------------------------------------
// Queries

bool CEosZPRContainer::GetModify() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return false;
  return m_bModified != 0;
}

unsigned CEosZPRContainer::GetPackageVersion() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return 0;
  return m_pHeader ? m_pHeader->version : 0;
}

uint32_t CEosZPRContainer::GetRevisionCount() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return 0;
  return m_nRevisionCount;
}

bool CEosZPRContainer::GetSkippable(const wchar_t* path) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return false;
  // Packages of version 1.0 or lower report every path as not skippable, whatever the item itself
  // says.
  if (!m_pHeader || m_pHeader->version <= DK_PACKAGE_VERSION_1_0) return false;
  CUnicodeString abs;
  if (Resolve(path, abs) != 0) return false;
  auto it = m_pathMap.find(abs);
  return it != m_pathMap.end() && !it->second.empty() && it->second.back()->skippable;
}

int CEosZPRContainer::GetPathStatus(const wchar_t* path) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return DK_PATH_ABSENT;
  CUnicodeString abs;
  if (Resolve(path, abs) != 0 || !m_pHeader) return DK_PATH_ABSENT;
  if (!m_bNoPathTree) {
    IEosNode* node = GetNodeFromPath(abs);
    if (!node) return DK_PATH_ABSENT;
    return node->IsFolder() ? DK_PATH_FOLDER : DK_PATH_FILE;
  }
  auto it = m_pathMap.find(abs);
  if (it != m_pathMap.end() && IsLive(it->second)) return DK_PATH_FILE;
  // Without a tree, a folder is recognised only when the path ends in a slash: /Doc is reported
  // absent where /Doc/ is a folder. With a tree, both are folders.
  if (!EndsWithSlash(abs)) return DK_PATH_ABSENT;
  // The map is ordered by path, so everything under the folder sits together from lower_bound on.
  // One live path is enough, and the first key without the prefix ends the search.
  for (auto p = m_pathMap.lower_bound(abs); p != m_pathMap.end() && StartsWith(p->first, abs); ++p)
    if (IsLive(p->second)) return DK_PATH_FOLDER;
  return DK_PATH_ABSENT;
}

long CEosZPRContainer::GetAllFileLocs(const wchar_t* folder, std::list<CUnicodeString>& out) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  CUnicodeString abs;
  long rc = Resolve(folder, abs);
  if (rc != 0) return rc;
  // The folder must end in a slash, otherwise /Doc would also match /Document.xml. The check comes
  // before out is cleared, so a refused call leaves the caller's list as it was.
  if (!EndsWithSlash(abs)) return DKR_FAILED;
  out.clear();
  auto p = abs == L"/" ? m_pathMap.begin() : m_pathMap.lower_bound(abs);
  for (; p != m_pathMap.end() && StartsWith(p->first, abs); ++p) {
    if (p->second.empty()) continue;
    const __ZPR_ENTRYITEM* newest = p->second.back();
    if (newest && DKIsDataOp(newest->opType)) out.push_back(p->first);
  }
  return 0;
}

// The node belongs to the tree. InitPathNode and DoUnload delete the tree, so the pointer must not
// be kept across a create, load or unload.
IEosNode* CEosZPRContainer::GetNode(const wchar_t* path) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return nullptr;
  CUnicodeString abs;
  if (m_bNoPathTree || Resolve(path, abs) != 0) return nullptr;
  return GetNodeFromPath(abs);
}

// Reads the item's data from its block unless it is already there. A deletion has no data and
// returns 0 with dataStream still null, so callers test the operation type first. The three site
// codes let each caller report a bad index, a missing block and a failed read in its own terms.
long CEosZPRContainer::EnsureData(__ZPR_ENTRYITEM* item, long rangeSite, long blockSite,
                                  long readSite) {
  if (item->dataStream || !DKIsDataOp(item->opType)) return 0;
  if (item->revisionIndex >= m_blocks.size()) return rangeSite;
  CEosEntryBlock* block = m_blocks[item->revisionIndex];
  if (!block) return blockSite;
  return DKSiteCode(block->ReadBitStream(item), readSite);
}

long CEosZPRContainer::GetDetails(__ZPR_NODEDETAILS& details, IEosNode* node, uint32_t revision) {
  // This is a query, yet it takes the write lock, because DoGetDetails may load item data through
  // EnsureData.
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  return DoGetDetails(details, node, revision);
}

long CEosZPRContainer::GetDetails(__ZPR_NODEDETAILS& details, const wchar_t* path, uint32_t revision) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  CUnicodeString abs;
  if (m_bNoPathTree || Resolve(path, abs) != 0) return DKR_FAILED;
  IEosNode* node = GetNodeFromPath(abs);
  if (!node) return DKR_FAILED;
  return DoGetDetails(details, node, revision);
}

// Walks the history of a file from newest to oldest. A folder, or a path with no entry in the map,
// succeeds with only the name, location and folder flag filled in.
long CEosZPRContainer::DoGetDetails(__ZPR_NODEDETAILS& d, IEosNode* node, uint32_t revision) {
  if (m_bNoPathTree) return DKR_FAILED;
  if (!node) return DKR_INVALIDARG;
  d = __ZPR_NODEDETAILS();
  d.name = node->GetName();
  node->GetAbsoluteFileLoc(d.absoluteLoc);
  d.folder = node->IsFolder() ? 1 : 0;
  if (d.folder) return 0;
  auto it = m_pathMap.find(d.absoluteLoc);
  if (it == m_pathMap.end()) return 0;
  ItemVec& history = it->second;
  if (history.empty()) return DKR_ZPR_DETAILS_EMPTYHISTORY;
  bool baseSeen = false;
  for (auto r = history.rbegin(); r != history.rend(); ++r) {
    __ZPR_ENTRYITEM* item = *r;
    if (!item) return DKR_ZPR_DETAILS_NULLITEM;
    if (!item->enabled) continue;
    int32_t index = static_cast<int32_t>(item->revisionIndex);
    // Records the revision numbers newest first, and several items from one revision give one
    // entry. This happens before the limit below, so later revisions are listed even when their
    // data is left out.
    if (d.revisions.empty() || d.revisions.back() != index) d.revisions.push_back(index);
    // The limit is a count, so a revision of 3 uses the items with indexes 0 to 2.
    if (revision != 0 && item->revisionIndex >= revision) continue;
    if (item->opType == DK_ITEM_OP_DELETE) {
      d.deleted = 1;
    } else if (DKIsDataOp(item->opType)) {
      long rc = EnsureData(item, DKR_ZPR_DETAILS_BLOCKINDEX, DKR_ZPR_DETAILS_NOBLOCK,
                           DKR_ZPR_DETAILS_READ);
      if (rc != 0) return rc;
      CEosEntryBlock* block = m_blocks[item->revisionIndex];
      d.position = item->srcDataOffset + block->SrcBitStreamPos();
      d.deleted = 0;
      long long length = item->dataStream->GetLength();
      d.totalSize += length;
      // The size, decoration codes and skippable flag come from the newest item that is not an
      // append. For an insert of 100 bytes followed by an append of 20, size is 100 and totalSize
      // is 120.
      if (!baseSeen && item->opType != DK_ITEM_OP_APPEND) {
        baseSeen = true;
        d.size = length;
        d.decorationCodes.assign(item->decorationCodes, item->decorationCodes + item->codeCount);
        d.skippable = item->skippable;
      }
    }
  }
  return 0;
}

// Where the structures of the whole chain begin (blocks, bit streams, records) and the end of
// the file; empty when that cannot be known (an earlier revision loaded, a width of 8).
std::vector<int64_t> CEosZPRContainer::StructureStarts() const {
  std::vector<int64_t> starts;
  if (m_nOffsetWidth >= 8 || !m_pHeader || !m_package) return starts;
  size_t saved = 0;
  for (const CEosEntryBlock* b : m_blocks)
    if (b && !b->IsNotSaved()) ++saved;
  // Every saved revision has to be loaded. The bytes of a block that was not read would otherwise
  // look unclaimed, and LengthCutShort could blame the record in front of them.
  if (saved != static_cast<size_t>(m_pHeader->revisionCount)) return starts;
  const bool wasOpen = m_package->IsOpen();
  // A closed package is opened just to learn its length and closed again, so its state is
  // unchanged for the caller.
  if (!wasOpen && m_package->Open(DK_OPENMODE_READ) != 0) return starts;
  const long long fileLength = m_package->GetLength();
  if (!wasOpen) m_package->Close();
  if (fileLength < 0) return starts;
  for (const CEosEntryBlock* b : m_blocks) {
    if (!b || b->IsNotSaved()) continue;
    starts.push_back(b->SrcBlockPos());
    starts.push_back(b->SrcBitStreamPos());
    for (const __ZPR_ENTRYITEM* item : b->Items())
      if (item && item->enabled && DKIsDataOp(item->opType))
        starts.push_back(b->SrcBitStreamPos() + item->srcDataOffset);
  }
  starts.push_back(fileLength);
  // LengthCutShort searches this list with lower_bound, which needs it sorted.
  std::sort(starts.begin(), starts.end());
  return starts;
}

// A record of width N spans less than 2^(8N) data bytes. One followed by that many bytes or
// more that no block, bit stream or record of the package begins in, up to the end of the file,
// is a record whose length the width cut short: its data was stored whole after it.
bool CEosZPRContainer::LengthCutShort(const __ZPR_ENTRYITEM* item,
                                      const std::vector<int64_t>& starts) const {
  // An empty list means the layout is not fully known, so no record can be judged.
  if (starts.empty() || item->revisionIndex >= m_blocks.size()) return false;
  const CEosEntryBlock* block = m_blocks[item->revisionIndex];
  if (!block || block->IsNotSaved() || !item->dataStream) return false;
  const long long length = item->dataStream->GetLength();
  if (length < 0) return false;
  // A record is 2 bytes, a length field of m_nOffsetWidth bytes, the decoration codes and then the
  // data. With the bit stream at 100, offset 0, width 4, 2 codes and 10 data bytes, it ends at 100
  // + 0 + 2 + 4 + 2 + 10 = 118.
  const int64_t end = block->SrcBitStreamPos() + item->srcDataOffset + 2 + m_nOffsetWidth +
                      item->codeCount + length;
  auto next = std::lower_bound(starts.begin(), starts.end(), end);
  // When nothing begins at or after end, the last known position is used; it lies before end, so
  // the difference is negative and the result is false.
  const int64_t following = next == starts.end() ? starts.back() : *next;
  // Data of 2^32 + 10 bytes under a 4-byte length field is recorded as 10, which leaves 2^32
  // unclaimed bytes after the record, one more than the field can express.
  return following - end > DKOffsetFieldMax(m_nOffsetWidth);
}

long CEosZPRContainer::ValidateFiles(bool all) {
  // The write lock is needed because EnsureData can load data into the items.
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  if (m_blocks.empty()) return 0;
  std::vector<int64_t> starts;
  try {
    starts = StructureStarts();
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  for (auto& kv : m_pathMap) {
    ItemVec& history = kv.second;
    if (history.empty()) continue;
    size_t first = 0;
    // Without all, only the items that make up the current content are checked. The search goes
    // back over appends to the item they build on: for insert, replace, append, append it stops at
    // index 1 and checks 1 to 3.
    if (!all) {
      size_t i = history.size() - 1;
      for (;;) {
        __ZPR_ENTRYITEM* item = history[i];
        if (!item || !item->enabled) return DKR_ZPR_BROKENHISTORY;
        if (item->opType != DK_ITEM_OP_APPEND || i == 0) break;
        --i;
      }
      first = i;
    }
    for (size_t i = first; i < history.size(); ++i) {
      __ZPR_ENTRYITEM* item = history[i];
      if (!item) return DKR_ZPR_BROKENHISTORY;
      // A deletion carries no data to check.
      if (item->opType == DK_ITEM_OP_DELETE) continue;
      if (!DKIsDataOp(item->opType)) return DKR_ZPR_BROKENHISTORY;
      long rc =
          EnsureData(item, DKR_ZPR_BROKENHISTORY, DKR_ZPR_BROKENHISTORY, DKR_ZPR_VALIDATE_READ);
      if (rc != 0) return rc;
      if (!item->dataStream) return DKR_ZPR_DATAUNREADABLE;
      IEosStream* s = item->dataStream.get();
      if ((rc = s->Open(DK_OPENMODE_READ)) != 0) return DKOrOutOfMemory(rc, DKR_ZPR_DATAUNREADABLE);
      unsigned char sum = 0;
      std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[65536]);
      if (!buf) {
        s->Close();
        return DKR_OUTOFMEMORY;
      }
      long long expected = s->GetLength(), total = 0, got = 0;
      bool ok = true;
      // The stream is read to its end in 64 KB pieces, so large items are not held in memory at
      // once by this loop.
      while (!s->CheckReachedEOF()) {
        if (s->GetData(buf.get(), 65536, got) != 0) {
          ok = false;
          break;
        }
        // An empty read ends the loop even if the stream does not report its end; the comparison
        // with the expected length then decides.
        if (got == 0) break;
        // The check byte is the XOR of all data bytes: 0x12 and 0x34 give 0x26, and empty data
        // gives 0.
        for (long long k = 0; k < got; ++k) sum ^= buf[k];
        total += got;
      }
      s->Close();
      if (!ok || total != expected) return DKR_ZPR_DATAUNREADABLE;
      if (sum != item->checkByte) return DKR_ZPR_CHECKSUM;
      if (LengthCutShort(item, starts)) return DKR_ZPR_DATAUNREADABLE;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Schema file and format settings

CUnicodeString CEosZPRContainer::GetResourceSchemaFilePath() {
  // Tries the schema for the exact subset and version, then the configured default, then the full
  // schema of the nearest version. Subset 2 with version 0x0101 looks for KTVF_P_v1.1.bsg under
  // Resource/BinarySchema in the schema folder.
  const wchar_t* subset = SubsetPart(m_nDocSubset);
  const wchar_t* version = VersionPart(m_nDocVersion);
  if (!m_strSchemaFolder.IsEmpty() && m_nDocVersion != 0 && subset && version) {
    CUnicodeString candidate = m_strSchemaFolder + kBsgBegin + subset + version + kBsgEnd;
    if (DKFileExists(candidate.GetBuffer())) return candidate;
  }
  if (!m_strFinalDefaultSchemaPath.IsEmpty() && DKFileExists(m_strFinalDefaultSchemaPath.GetBuffer()))
    return m_strFinalDefaultSchemaPath;
  // Versions up to 0x0100, including 0 for unset, use 1.0, and anything above 0x0101 uses 1.2.
  // This last choice is returned without checking that the file exists, so whoever opens it has to
  // handle a missing file.
  const wchar_t* nearest = m_nDocVersion <= 0x0100 ? L"_v1.0" : m_nDocVersion == 0x0101 ? L"_v1.1" : L"_v1.2";
  return m_strSchemaFolder + kBsgBegin + L"_Full" + nearest + kBsgEnd;
}

long CEosZPRContainer::InitSchemaFilePath() {
  // A choice already made is kept. Callers that want a new one must first clear both
  // m_bPackageHasSchema and m_strSchemaFilePath, as SetSubsetAndVersion does.
  if (m_bPackageHasSchema || !m_strSchemaFilePath.IsEmpty()) return 0;
  CUnicodeString loc;
  long rc = Resolve(C5XML_BSG_FILELOC, loc);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_SCHEMAPATH_RESOLVE);
  // A schema inside the package wins, but only the flag is set here; DoGetSchemaFilePath extracts
  // it when a path is needed. That takes a temporary folder, so containers without one skip this.
  // The count test keeps the subscript from adding an empty history.
  if (!m_bNoTempFolder && m_pathMap.count(loc) && IsLive(m_pathMap[loc])) {
    m_bPackageHasSchema = 1;
    return 0;
  }
  if (m_strSchemaFolder.IsEmpty()) return 0;
  // With neither a document version nor a default path there is nothing to choose by, so the path
  // stays empty and the call still succeeds.
  if (m_nDocVersion == 0 && m_strFinalDefaultSchemaPath.IsEmpty()) return 0;
  m_strSchemaFilePath = GetResourceSchemaFilePath();
  if (m_strSchemaFilePath.IsEmpty()) return DKR_ZPR_SCHEMAPATH_EMPTY;
  m_bPackageHasSchema = 0;
  return 0;
}

// Needs the write lock, since it may extract the package's schema and store the resulting path.
// Later calls return the stored path.
CUnicodeString CEosZPRContainer::DoGetSchemaFilePath() {
  InitSchemaFilePath();
  if (m_bPackageHasSchema && m_strSchemaFilePath.IsEmpty()) {
    CUnicodeString extracted;
    long rc = m_bNoTempFolder ? DKR_FAILED
                              : DoExtractFileByFileName(C5XML_BSG_FILELOC, extracted, 0, nullptr);
    if (rc == 0 && !extracted.IsEmpty()) {
      m_strSchemaFilePath = extracted;
    } else {
      // If extraction fails, a schema from the schema folder is used and the flag is cleared, so
      // extraction is not tried again on the next call.
      m_strSchemaFilePath = GetResourceSchemaFilePath();
      m_bPackageHasSchema = 0;
    }
  }
  return m_strSchemaFilePath;
}

long CEosZPRContainer::GetSchemaFilePath(CUnicodeString& out) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);  // may extract the package's schema into the cache
  if (lock.Failed()) return DKR_LOCK_FAILED;
  out = DoGetSchemaFilePath();
  return out.IsEmpty() ? static_cast<long>(DKR_FAILED) : 0L;
}

long CEosZPRContainer::SetSubsetAndVersion(KTVF_SUBSET subset, KTVF_VERSION version) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  if (!m_pHeader || !m_package) return DKR_ZPR_SUBSET_NOPACKAGE;
  // Documents below 0x0102 need a package of exactly version 1.0, and later ones need at least
  // 1.1. The package version is fixed by the header, so a mismatch is refused before any setting
  // changes.
  if (version < 0x0102 && m_pHeader->version != DK_PACKAGE_VERSION_1_0)
    return DKR_ZPR_SUBSET_OLDDOCNEWPACKAGE;
  if (version >= 0x0102 && m_pHeader->version < DK_PACKAGE_VERSION_1_1)
    return DKR_ZPR_SUBSET_NEWDOCOLDPACKAGE;
  m_nDocSubset = subset;
  m_nDocVersion = version;
  // Without clearing both values, InitSchemaFilePath would return early and keep the schema of the
  // previous subset and version.
  m_bPackageHasSchema = 0;
  m_strSchemaFilePath.Empty();
  InitSchemaFilePath();
  return 0;
}

// Sets the fallback used by GetResourceSchemaFilePath. It stays set across unloads, and a schema
// path already chosen for the current package is not replaced by it.
long CEosZPRContainer::SetFinalDefaultSchemaPath(const wchar_t* path) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  if (!path || !*path) return DKR_INVALIDARG;
  if (!DKFileExists(path)) return DKR_ZPR_NOSCHEMA;
  m_strFinalDefaultSchemaPath = path;
  return 0;
}

long CEosZPRContainer::SetDefaultEntryCompress(unsigned flags) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  if (flags > 3) return DKR_ZPR_COMPRESS_FLAGS;
  m_nDefaultCompress = static_cast<uint8_t>(flags);
  // A block still waiting to be saved takes the new flags too; otherwise they would apply only to
  // blocks created later.
  if (HasPendingBlock()) m_blocks.back()->SetEntryCompress(flags);
  return 0;
}

// Embeds the schema file in a binary XML package that does not already have a live one. It takes
// no lock, so the caller must hold the write lock while the map and history are changed.
long CEosZPRContainer::AddSchemaFile() {
  if (!m_bBinaryXML) return 0;
  CUnicodeString loc;
  if (Resolve(C5XML_BSG_FILELOC, loc) != 0) return DKR_ZPR_SCHEMAEMBED;
  auto found = m_pathMap.find(loc);
  if (found != m_pathMap.end() && IsLive(found->second)) return 0;
  CUnicodeString schema = DoGetSchemaFilePath();
  if (schema.IsEmpty()) return DKR_ZPR_NOSCHEMA;
  // The schema is stored with zlib compression, and the list of steps is closed by an end marker
  // that counts as one of the two entries.
  __DKDECORATIONINFO steps[2];
  steps[0].code = DK_DECORATION_ZLIB;
  steps[1].code = DK_DECORATION_END;
  if (AddFromFile(C5XML_BSG_FILELOC, schema.GetBuffer(), DK_ITEM_OP_INSERT, steps, 2, false, 0) != 0)
    return DKR_ZPR_SCHEMAEMBED;
  ItemVec& history = m_pathMap[loc];
  if (history.empty() || !history.back()) return DKR_ZPR_SCHEMA_NOITEM;
  __ZPR_ENTRYITEM* newest = history.back();
  // Group 1 is below the 100 at which SetLinearizeID starts numbering, so InitPathNode places the
  // schema ahead of those groups.
  newest->linearizeId = 1;
  // The item becomes the only one in its history, so it has to stand as an insert and not depend
  // on an earlier item.
  newest->opType = DK_ITEM_OP_INSERT;
  // The older items stay in their blocks after they leave the history. Disabling them makes
  // AddItems skip them if RebuildPathMap runs later, and it has to happen before assign drops the
  // pointers.
  for (size_t i = 0; i + 1 < history.size(); ++i) history[i]->Disable();
  history.assign(1, newest);
  m_bModified = 1;
  return 0;
}

// Package container: recording changes in the pending revision and saving.
//
// Saves keep the package openable at every moment:
//  - append (incremental): the new block and its bit stream go after the end of the file and
//    are flushed before the previous block's next field and then the header's revision count
//    are patched, so a crash leaves the old chain (a block past the count is ignored);
//  - merge: the merged block is written to a temporary, copied past the end, linked, copied to
//    its final place, linked again, and the file is cut: the chain always leads to a whole block;
//  - a failed append or merge in place puts back the links it patched and cuts the file to its
//    old length, so the file is the old one byte for byte; a merge can do so only until its
//    far copy is linked, after which the file holds the new revision whole;
//  - full rewrite and every save to another file: the new package is written beside the
//    target, flushed and renamed over it, so a crash or a full disk leaves the old file.
#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"
#include "engine/base/IEosStream.h"
#include "engine/storage/CEosEntryBlock.h"
#include "engine/storage/CEosHeaderBlock.h"
#include "engine/storage/CEosZPRContainer.h"
#include "engine/storage/CEosZPRNode.h"
#include "engine/storage/DKStorageFileHooks.h"
#include "engine/storage/DKZPRUtil.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

struct CEosZPRContainer::HistoryRecord {
  int32_t revision = 0;
  int32_t group = 0;
  int32_t sequence = 0;
  uint8_t skippable = 0;
  std::vector<__ZPR_ENTRYITEM*> items;
};

// Files added zlib-coded whose stored bytes are kept by the file's identity: the package's
// schema, above all, goes into every package saved, and coding it at level 9 took a fair part
// of a save. A file unchanged since is stored again without being coded again.
class CEosZPRContainer::CodedFiles {
 public:
  static constexpr int64_t kMaxFileSize = 4 << 20;
  static CodedFiles& Instance() {
    static CodedFiles* files = new CodedFiles;  // outlives every container at exit
    return *files;
  }
  bool Find(const wchar_t* file, const DKFileIdentity& identity, std::vector<unsigned char>& out) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_files.find(file);
    if (found == m_files.end() || !(found->second.identity == identity)) return false;
    try {
      out = found->second.coded;
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  void Keep(const wchar_t* file, const DKFileIdentity& identity, std::vector<unsigned char> coded) {
    std::lock_guard<std::mutex> hold(m_lock);
    try {
      if (m_files.size() >= kMaxFiles && !m_files.count(file)) m_files.clear();
      m_files[file] = Entry{identity, std::move(coded)};
    } catch (const std::bad_alloc&) {
      m_files.clear();
    }
  }

 private:
  static constexpr size_t kMaxFiles = 8;
  struct Entry {
    DKFileIdentity identity;
    std::vector<unsigned char> coded;
  };
  std::mutex m_lock;
  std::map<std::wstring, Entry> m_files;
};

namespace {

// Non-skippable records first, then by group, sequence and revision.
bool LessHistory(int32_t ra, int32_t ga, int32_t sa, uint8_t ka,
                 int32_t rb, int32_t gb, int32_t sb, uint8_t kb) {
  if (ka != kb) return ka < kb;
  if (ga != gb) return ga < gb;
  if (sa != sb) return sa < sb;
  return ra < rb;
}

// Paths for the last steps of a save convert on the stack: a save that wrote every byte must
// not fail for want of memory at the rename.
bool SystemPath(const CUnicodeString& path, char (&out)[PATH_MAX]) {
  return !path.IsEmpty() &&
         DKConvertWideToMultiInto(path.GetBuffer(), path.Length(), DK_MULTIBYTE_SYSTEM, out,
                                  sizeof out) > 0;
}

// fsync of a file by name: the rename that follows must not become visible before the data,
// so a file that cannot be synced is not renamed.
bool SyncFile(const CUnicodeString& path) {
  char mb[PATH_MAX];
  if (!SystemPath(path, mb)) return false;
  int fd = open(mb, O_RDONLY);
  if (fd < 0) return false;
  const bool synced = DKStorageFsync(fd) == 0;
  close(fd);
  return synced;
}

// Starts the disk on what the file holds so far (its stream's own buffer aside), so that the
// fsync before the rename has less left to wait for. Only a hint: whatever it answers, the
// fsync is what makes the file whole.
void StartWriteback(const CUnicodeString& path) {
  char mb[PATH_MAX];
  if (!SystemPath(path, mb)) return;
  int fd = open(mb, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  close(fd);
}

bool RenameFile(const CUnicodeString& from, const CUnicodeString& to) {
  char src[PATH_MAX], dst[PATH_MAX];
  return SystemPath(from, src) && SystemPath(to, dst) && DKStorageRename(src, dst) == 0;
}

}  // namespace

bool CEosZPRContainer::HasPendingBlock() const {
  return !m_blocks.empty() && m_blocks.back()->IsNotSaved();
}

// ---------------------------------------------------------------------------------------------
// Recording changes

long CEosZPRContainer::AddFromFile(const wchar_t* path, const wchar_t* sourceFile, int op,
                                   const __DKDECORATIONINFO* steps, int stepCount, bool skippable,
                                   long site) {
  CUnicodeString abs;
  if (!sourceFile || !*sourceFile) return DKR_ZPR_BADSOURCE;
  long rc = Resolve(path, abs);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_ADD_PATH);
  // A file zlib-coded before and unchanged since is stored as it was coded then.
  DKFileIdentity identity;
  const bool zlibOnly = stepCount >= 1 && steps && steps[0].code == DK_DECORATION_ZLIB &&
                        (stepCount == 1 || steps[1].code == DK_DECORATION_END);
  const bool known = zlibOnly && DKGetFileIdentity(sourceFile, identity) &&
                     identity.size <= CodedFiles::kMaxFileSize;
  std::vector<unsigned char> coded;
  if (known && CodedFiles::Instance().Find(sourceFile, identity, coded)) {
    rc = AddCodedBytes(abs, coded, op, steps, stepCount, skippable);
    return site ? DKSiteCode(rc, site) : rc;
  }
  DK_FILESTREAM_PARAM p;
  p.path = sourceFile;
  IEosStream* s = nullptr;
  if (IEosStream::CreateEosStream(s, DK_STREAM_FILE, &p, DK_OPENMODE_NONE) != 0 || !s)
    return DKR_ZPR_SOURCESTREAM;
  rc = DoAddFileFromStream(abs, op, steps, stepCount, skippable, s);
  delete s;
  if (rc == 0 && known && DKFileIdentitySettled(identity))
    KeepCodedBytes(abs, sourceFile, identity);
  return site ? DKSiteCode(rc, site) : rc;
}

long CEosZPRContainer::AddCodedBytes(const CUnicodeString& abs,
                                     const std::vector<unsigned char>& coded, int op,
                                     const __DKDECORATIONINFO* steps, int stepCount,
                                     bool skippable) {
  DK_MEMSTREAM_PARAM p;
  p.buffer = const_cast<unsigned char*>(coded.data());  // only read
  p.capacity = p.length = static_cast<long long>(coded.size());
  IEosStream* s = nullptr;
  if (IEosStream::CreateEosStream(s, DK_STREAM_MEMORY, &p, DK_OPENMODE_NONE) != 0 || !s)
    return DKR_ZPR_SOURCESTREAM;
  const long rc = DoAddFileFromStream(abs, op, steps, stepCount, skippable, s, true);
  delete s;
  return rc;
}

// The stored bytes of the item just added at abs, kept for the file it came from. Nothing is
// kept when they cannot be read.
void CEosZPRContainer::KeepCodedBytes(const CUnicodeString& abs, const wchar_t* sourceFile,
                                      const DKFileIdentity& identity) {
  auto found = m_pathMap.find(abs);
  if (found == m_pathMap.end() || found->second.empty() || !found->second.back()) return;
  IEosStream* data = found->second.back()->dataStream.get();
  if (!data || data->Open(DK_OPENMODE_READ) != 0) return;
  std::vector<unsigned char> coded;
  const long long length = data->GetLength();
  long long read = 0;
  bool whole = false;
  try {
    if (length > 0 && length <= CodedFiles::kMaxFileSize) {
      coded.resize(static_cast<size_t>(length));
      whole = data->GetData(coded.data(), length, read) == 0 && read == length;
    }
  } catch (const std::bad_alloc&) {
    whole = false;
  }
  data->Close();
  if (whole) CodedFiles::Instance().Keep(sourceFile, identity, std::move(coded));
}

long CEosZPRContainer::AddFromBytes(const wchar_t* path, const unsigned char* data,
                                    long long length, int op, const __DKDECORATIONINFO* steps,
                                    int stepCount, bool skippable) {
  if (!data || length < 0) return DKR_ZPR_BADSOURCE;
  CUnicodeString abs;
  long rc = Resolve(path, abs);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_ADD_PATH);
  DK_MEMSTREAM_PARAM p;
  static unsigned char kNothing = 0;
  p.buffer = length ? const_cast<unsigned char*>(data) : &kNothing;  // only read
  p.capacity = p.length = length;
  IEosStream* s = nullptr;
  if (IEosStream::CreateEosStream(s, DK_STREAM_MEMORY, &p, DK_OPENMODE_NONE) != 0 || !s)
    return DKR_ZPR_SOURCESTREAM;
  rc = DoAddFileFromStream(abs, op, steps, stepCount, skippable, s);
  delete s;
  return DKSiteCode(rc, DKR_ZPR_ADD_FROMBYTES);
}

#define QX_ZPR_FORWARD(Name, Op)                                                                 \
  long CEosZPRContainer::Name(const wchar_t* path, const wchar_t* sourceFile,                    \
                              const __DKDECORATIONINFO* steps, int stepCount, bool skippable) {  \
    CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);                                                    \
    if (lock.Failed()) return DKR_LOCK_FAILED;                                                   \
    return AddFromFile(path, sourceFile, Op, steps, stepCount, skippable, DKR_ZPR_ADD_FROMFILE); \
  }                                                                                              \
  long CEosZPRContainer::Name(const wchar_t* path, const unsigned char* data, long long length,  \
                              const __DKDECORATIONINFO* steps, int stepCount, bool skippable) {  \
    CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);                                                    \
    if (lock.Failed()) return DKR_LOCK_FAILED;                                                   \
    return AddFromBytes(path, data, length, Op, steps, stepCount, skippable);                    \
  }                                                                                              \
  long CEosZPRContainer::Name(const wchar_t* path, IEosStream* source,                           \
                              const __DKDECORATIONINFO* steps, int stepCount, bool skippable) {  \
    CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);                                                    \
    if (lock.Failed()) return DKR_LOCK_FAILED;                                                   \
    CUnicodeString abs;                                                                          \
    long rc = Resolve(path, abs);                                                                \
    if (rc != 0) return DKSiteCode(rc, DKR_ZPR_ADD_PATH);                                        \
    return DoAddFileFromStream(abs, Op, steps, stepCount, skippable, source);                    \
  }
QX_ZPR_FORWARD(InsertFile, DK_ITEM_OP_INSERT)
QX_ZPR_FORWARD(ReplaceFile, DK_ITEM_OP_REPLACE)
#undef QX_ZPR_FORWARD

long CEosZPRContainer::AppendFile(const wchar_t* path, const wchar_t* sourceFile,
                                  const __DKDECORATIONINFO* steps, int stepCount) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  return AddFromFile(path, sourceFile, DK_ITEM_OP_APPEND, steps, stepCount, false,
                     DKR_ZPR_ADD_FROMFILE);
}

long CEosZPRContainer::AppendFile(const wchar_t* path, const unsigned char* data, long long length,
                                  const __DKDECORATIONINFO* steps, int stepCount) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  return AddFromBytes(path, data, length, DK_ITEM_OP_APPEND, steps, stepCount, false);
}

long CEosZPRContainer::AppendFile(const wchar_t* path, IEosStream* source,
                                  const __DKDECORATIONINFO* steps, int stepCount) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  CUnicodeString abs;
  long rc = Resolve(path, abs);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_ADD_PATH);
  return DoAddFileFromStream(abs, DK_ITEM_OP_APPEND, steps, stepCount, false, source);
}

long CEosZPRContainer::DoAddFileFromStream(const CUnicodeString& path, int op,
                                           const __DKDECORATIONINFO* steps, int stepCount,
                                           bool skippable, IEosStream* stream, bool coded) {
  if (stepCount != 0) {
    if (stepCount < 0 || stepCount > 8 || !steps) return DKR_ZPR_ADD_BADSTEPS;
    unsigned first = steps[0].code;
    if (first != DK_DECORATION_SXC && first != DK_DECORATION_ZLIB && first != DK_DECORATION_END)
      return DKR_ZPR_ADD_BADSTEPS;
  }
  if (m_nDocVersion < 0x0102) skippable = false;
  auto found = m_pathMap.find(path);
  bool exists = found != m_pathMap.end() && !found->second.empty() &&
                found->second.back()->opType != DK_ITEM_OP_DELETE;
  int effective = op;
  if (!exists) effective = DK_ITEM_OP_INSERT;
  else if (op == DK_ITEM_OP_INSERT) effective = DK_ITEM_OP_REPLACE;
  long rc = InitLastEntryNotSaved();
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_ADD_PENDINGBLOCK);
  CEosEntryBlock* pending = m_blocks.back();
  uint32_t pendingIndex = static_cast<uint32_t>(m_blocks.size() - 1);
  bool firstChange = found == m_pathMap.end() || found->second.empty() ||
                     found->second.back()->revisionIndex != pendingIndex;
  if ((rc = InitPackageTmpFileInList(m_pendingTemps)) != 0)
    return DKSiteCode(rc, DKR_ZPR_ADD_TEMPORARY);
  if (!stream) return DKR_ZPR_ADD_NOSOURCE;
  if ((rc = stream->Open(DK_OPENMODE_READ)) != 0) return DKSiteCode(rc, DKR_ZPR_ADD_SOURCEOPEN);
  __ZPR_ENTRYITEM* item = nullptr;
  rc = pending->AddFile(path, item, m_pendingTemps, stream, steps, stepCount, effective, coded);
  stream->Close();
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_ADD_ITEM);
  for (int i = 0; i < stepCount; ++i) {
    if (steps[i].code == DK_DECORATION_END) break;
    if (steps[i].code == DK_DECORATION_SXC) m_bBinaryXML = 1;
  }
  DestroyCachedStreams(path);
  AddItemToMapVec(path, item, effective, firstChange, pendingIndex, skippable);
  if (!m_bNoPathTree && m_pRoot && !GetNodeFromPath(path)) AddPathNode(path);
  m_bModified = 1;
  return 0;
}

long CEosZPRContainer::DeleteFile(const wchar_t* path) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  CUnicodeString abs;
  long rc = Resolve(path, abs);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_DELETE_PATH);
  auto found = m_pathMap.find(abs);
  if (found == m_pathMap.end() || found->second.empty()) return 0;
  if ((rc = InitLastEntryNotSaved()) != 0) return DKSiteCode(rc, DKR_ZPR_DELETE_PENDINGBLOCK);
  uint32_t pendingIndex = static_cast<uint32_t>(m_blocks.size() - 1);
  __ZPR_ENTRYITEM* item = nullptr;
  if ((rc = m_blocks.back()->DeleteFile(abs, item)) != 0)
    return DKSiteCode(rc, DKR_ZPR_DELETE_ITEM);
  DestroyCachedStreams(abs);
  if (!m_bNoPathTree) DeletePathNode(abs);
  bool firstChange = found->second.back()->revisionIndex != pendingIndex;
  AddItemToMapVec(abs, item, DK_ITEM_OP_DELETE, firstChange, pendingIndex, false);
  m_bModified = 1;
  return 0;
}

long CEosZPRContainer::InitLastEntryNotSaved() {
  if (!m_pHeader) return DKR_ZPR_PENDING_NOHEADER;
  if (HasPendingBlock()) return 0;
  CEosEntryBlock* block = new (std::nothrow)
      CEosEntryBlock(this, static_cast<uint32_t>(m_blocks.size()), m_pHeader->version,
                     m_nOffsetWidth, m_nNameTableType, m_nDefaultCompress);
  if (!block) return DKR_OUTOFMEMORY;
  m_blocks.push_back(block);
  return 0;
}

void CEosZPRContainer::AddItemToMapVec(const CUnicodeString& path, __ZPR_ENTRYITEM* item, int op,
                                       bool firstChange, uint32_t pendingIndex, bool skippable) {
  auto found = m_pathMap.find(path);
  if (found == m_pathMap.end()) {
    item->skippable = skippable;
    m_pathMap[path].push_back(item);
    return;
  }
  ItemVec& history = found->second;
  item->skippable = skippable;
  if (firstChange) {
    history.push_back(item);
    return;
  }
  if (op == DK_ITEM_OP_APPEND && !history.empty()) {
    item->skippable = history.back()->skippable;
    history.push_back(item);
    return;
  }
  // A new base in the pending revision supersedes what the pending revision held for the path,
  // and takes its place in the linearisation order.
  bool removed = false;
  int32_t group = 0, sequence = 0;
  while (!history.empty() && history.back()->revisionIndex == pendingIndex) {
    group = history.back()->linearizeId;
    sequence = history.back()->linearizeSeq;
    history.back()->Disable();
    history.pop_back();
    removed = true;
  }
  if (removed) {
    item->linearizeId = group;
    item->linearizeSeq = sequence;
  }
  if (history.empty() || history.back()->opType == DK_ITEM_OP_DELETE) {
    if (item->opType == DK_ITEM_OP_DELETE) {
      item->Disable();  // deleting what only the pending revision held leaves nothing
      if (history.empty()) m_pathMap.erase(found);
      return;
    }
    item->opType = DK_ITEM_OP_INSERT;
  }
  history.push_back(item);
}

long CEosZPRContainer::SetLinearizePos(const wchar_t* path) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  CUnicodeString abs;
  long rc = Resolve(path, abs);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_LINEARIZE_PATH);
  auto found = m_pathMap.find(abs);
  if (found == m_pathMap.end() || found->second.empty() || !found->second.front())
    return DKR_ZPR_LINEARIZE_NOPATH;
  m_nCurrentGroup = found->second.front()->linearizeId;
  return 0;
}

long CEosZPRContainer::ClearLinearizePos() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  m_nCurrentGroup = -1;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Saving

long CEosZPRContainer::Save(bool incremental, bool merge) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  return DoSaveAs(nullptr, incremental, merge, true);
}

long CEosZPRContainer::SaveAs(const wchar_t* path, bool incremental, bool merge) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  return DoSaveAs(path, incremental, merge, false);
}

// One save: where it goes, the streams it writes through, and what a failure must undo.
struct CEosZPRContainer::SaveRun {
  CUnicodeString target;            // the file the package ends up in (empty for a stream)
  bool toPackage = false;           // into the package stream itself, or copied back to it
  PackageOrigin newOrigin = PackageOrigin::kNone;
  bool isFile = false;              // the package stream is a file (its own or a temporary)
  IEosStream* dest = nullptr;       // where the bytes go
  DKStreamPtr sideFile;             // beside the target until renamed over it
  CUnicodeString sidePath;
  __ZPR_DECORATEDSTREAM memoryTemp; // a package in memory is rewritten here and copied back
  bool copyBack = false;
  bool switchedToDest = false;      // saved blocks read from dest now
  std::unique_ptr<CEosEntryBlock> rewritten;
  // A rewrite: the header as it was, and what the package takes once the file is in place.
  struct Rewrite {
    bool armed = false;
    bool written = false;
    bool taken = false;  // the package's blocks are the rewritten one now
    int32_t counter = 0;
    int32_t revisions = 0;
    int64_t firstBlock = 0;
    int storedWidth = 0;
  } rewrite;
  // An append or merge into the package itself: what it held where the save may write, put
  // back by a failed save while undo.armed.
  struct Undo {
    bool armed = false;
    int64_t length = 0;
    int32_t revisions = 0;
    int64_t firstBlock = 0;
    std::vector<std::pair<CEosEntryBlock*, int64_t>> links;  // saved blocks' next fields
  } undo;
};

long CEosZPRContainer::DoSaveAs(const wchar_t* path, bool incremental, bool merge, bool ownStream) {
  SaveRun run;
  long rc = ChooseSaveTarget(path, ownStream, run);
  if (rc != 0) return rc;
  if (!m_pHeader || !DKIsValidPackageVersion(m_pHeader->version)) return DKR_ZPR_SAVE_NOHEADER;
  bool nothingToSave = false;
  if ((rc = OpenSaveDestination(run, incremental, nothingToSave)) != 0 || nothingToSave) return rc;
  rc = FinishPendingBlock();
  if (rc == 0) rc = incremental ? WriteIncremental(run, merge) : WriteRewrite(run);
  if (rc == 0 && run.dest->Flush() != 0) rc = DKR_ZPR_CANNOTWRITE;
  if (rc == 0 && run.sideFile) rc = MoveSideFileIntoPlace(run);
  if (rc == 0 && run.rewrite.written) {
    // Only now does the rewritten block stand for the package: a rewrite that fails before
    // leaves the blocks read from the package as they were, to save again.
    for (CEosEntryBlock* b : m_blocks) m_retiredBlocks.push_back(b);
    m_blocks.clear();
    if (run.rewritten) m_blocks.push_back(run.rewritten.release());
    m_nNextGroup = run.rewrite.counter + 1;
    m_linearizeCounters.clear();
    m_nCurrentGroup = -1;
    run.rewrite.taken = true;
  }
  if (rc == 0) rc = AdoptSavedPackage(run);
  if (rc != 0) RollBackSave(run);
  if (run.memoryTemp.stream) DestroyRecord(run.memoryTemp);
  if (m_package) m_package->Open(DK_OPENMODE_READ);
  m_bPackageHasSchema = 0;
  m_strSchemaFilePath.Empty();
  InitSchemaFilePath();
  return rc;
}

// Save writes into its own package (append and merge in place, a rewrite beside it) or to
// another file; a package that is no file on disk is rewritten in place or saved to a file.
long CEosZPRContainer::ChooseSaveTarget(const wchar_t* pathArg, bool ownStream, SaveRun& run) {
  CUnicodeString path(pathArg ? pathArg : L"");
  run.newOrigin = m_origin;
  switch (m_origin) {
    case PackageOrigin::kFile:
    case PackageOrigin::kTempFile:
      run.target = (ownStream && !m_strPackagePath.IsEmpty()) ? m_strPackagePath : path;
      if (run.target.IsEmpty()) return DKR_ZPR_SAVE_NOTARGET;
      run.toPackage = m_package && run.target == m_strPackagePath;
      run.isFile = true;
      break;
    case PackageOrigin::kCallerBytes:
    case PackageOrigin::kCallerStream:
      if (!m_package) return DKR_ZPR_SAVE_NOSTREAM;
      run.toPackage = ownStream || path.IsEmpty();
      run.target = run.toPackage ? m_strPackagePath : path;
      break;
    case PackageOrigin::kTempMemory:
      run.toPackage = ownStream || path.IsEmpty() || path == m_strPackagePath;
      run.target = run.toPackage ? m_strPackagePath : path;
      break;
    case PackageOrigin::kNone:
      run.target = path;
      break;
  }
  if (!run.toPackage) run.newOrigin = PackageOrigin::kFile;
  return 0;
}

// Where the bytes go: the package stream itself (append and merge in place), a file beside
// the target that is renamed over it, or (for packages in memory) a temporary copied back.
long CEosZPRContainer::OpenSaveDestination(SaveRun& run, bool incremental, bool& nothingToSave) {
  if (run.toPackage) {
    if (m_bReadOnly) return DKR_ZPR_READONLY;
    if (incremental && (!m_bModified || m_blocks.empty() || !HasPendingBlock())) {
      nothingToSave = true;
      return 0;
    }
    if (incremental) {
      if (m_package->GetQualification() == DK_QUALIFY_READONLY || !m_package->IsOpen()) {
        DestroyCachedStreamInPackage();
        long long pos = m_package->IsOpen() ? m_package->GetPos() : 0;
        const long rc = m_package->Open(DK_OPENMODE_READWRITE);
        if (rc != 0) return DKOrOutOfMemory(rc, DKR_ZPR_CANNOTWRITE);
        if (pos > 0) m_package->SetPos(pos, DK_SEEK_BEGIN);
      }
      run.dest = m_package.get();
      // An append links from the last saved block, a merge from the one before it.
      run.undo.length = m_package->GetLength();
      run.undo.revisions = m_pHeader ? m_pHeader->revisionCount : 0;
      run.undo.firstBlock = m_pHeader ? m_pHeader->firstEntryBlockPos : 0;
      for (size_t back = 2; back <= 3 && back <= m_blocks.size(); ++back) {
        CEosEntryBlock* b = m_blocks[m_blocks.size() - back];
        if (b && !b->IsNotSaved()) run.undo.links.emplace_back(b, b->NextBlockPos());
      }
      run.undo.armed = m_pHeader && run.undo.length > 0;
      return 0;
    }
    if (!run.isFile) {
      long rc = CreateTempStreamStruct(run.memoryTemp);
      if (rc != 0) return rc;
      rc = run.memoryTemp.stream->Open(DK_OPENMODE_RECREATE);
      if (rc != 0) {
        DestroyRecord(run.memoryTemp);
        return DKSiteCode(rc, DKR_ZPR_SAVE_TEMPOPEN);
      }
      run.dest = run.memoryTemp.stream;
      run.copyBack = true;
      return 0;
    }
  }
  if (run.target.IsEmpty()) return DKR_ZPR_SAVE_NOSIDEFILE;
  wchar_t name[1024];
  CUnicodeString folder = run.target;
  int slash = folder.ReverseFind(L'/');
  folder = slash > 0 ? folder.Left(static_cast<unsigned>(slash)) : CUnicodeString(slash == 0 ? L"/" : L".");
  CUnicodeString prefix =
      (slash >= 0 ? run.target.Mid(slash + 1, run.target.Length()) : run.target) + L".~save";
  if (DKGetTempFileName(1024, name, folder.GetBuffer(), prefix.GetBuffer()) == 0)
    return DKR_ZPR_CANNOTWRITE;
  run.sidePath = name;
  DK_FILESTREAM_PARAM p;
  p.path = run.sidePath.GetBuffer();
  IEosStream* side = nullptr;
  const long rc = DKStorageCreateFileStream(side, &p, DK_OPENMODE_RECREATE);
  if (rc != 0 || !side) {
    DKDeleteFile(run.sidePath.GetBuffer());
    return DKOrOutOfMemory(rc, DKR_ZPR_CANNOTWRITE);
  }
  run.sideFile = DKHoldStream(side, DKStreamRelease::kDestroy);  // a failed save deletes it
  run.dest = side;
  return 0;
}

// Drops an empty pending block and completes one written in auto-save mode.
long CEosZPRContainer::FinishPendingBlock() {
  if (!HasPendingBlock()) return 0;
  CEosEntryBlock* last = m_blocks.back();
  if (last->IsBlankEntry()) {
    m_blocks.pop_back();
    m_retiredBlocks.push_back(last);
    return 0;
  }
  long rc = last->AutoSaveEnd();
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_SAVE_AUTOSAVEEND);
  if (!last->IsNotSaved()) {
    if ((rc = LinkLastEntry(last, m_package.get())) != 0)
      return DKSiteCode(rc, DKR_ZPR_SAVE_AUTOSAVELINK);
    m_package->Flush();
  }
  return 0;
}

// Append (or merge) the pending revision. Into another file, the saved package is copied
// first, so every saved block keeps its position there.
long CEosZPRContainer::WriteIncremental(SaveRun& run, bool merge) {
  IEosStream* dest = run.dest;
  long rc = 0;
  if (dest != m_package.get()) {
    if (m_package) {
      if (m_package->GetQualification() != DK_QUALIFY_READONLY) m_package->Flush();
      if (!m_package->IsOpen() && (rc = m_package->Open(DK_OPENMODE_READ)) != 0)
        return DKOrOutOfMemory(rc, DKR_ZPR_NOPACKAGESTREAM);
      if ((rc = IEosStream::CopyStreamData(dest, m_package.get(), nullptr, DK_SEEK_BEGIN,
                                           DK_SEEK_BEGIN, 0, 0)) != 0)
        return DKSiteCode(rc, DKR_ZPR_APPEND_COPY);
      if ((rc = dest->Flush()) != 0) return DKSiteCode(rc, DKR_ZPR_APPEND_COPY);
      // The copy holds every saved block at the same positions: link and read there now.
      for (CEosEntryBlock* b : m_blocks)
        if (!b->IsNotSaved()) b->SwitchDstSrc(dest, -1, -1);
      run.switchedToDest = true;
    } else if ((rc = m_pHeader->Save(dest)) != 0) {
      return DKSiteCode(rc, DKR_ZPR_APPEND_HEADER);
    }
  }
  if (m_blocks.empty())
    return DKSiteCode(m_pHeader->SaveModify(dest, 0, 0), DKR_ZPR_APPEND_EMPTYHEADER);
  if ((rc = AddSchemaFile()) != 0) return rc;
  if (HasPendingBlock() && (rc = SaveLastEntry(run, merge)) != 0)
    return DKSiteCode(rc, DKR_ZPR_APPEND_BLOCK);
  return 0;
}

// Full rewrite: one block holding the current content of every live path.
long CEosZPRContainer::WriteRewrite(SaveRun& run) {
  IEosStream* dest = run.dest;
  run.rewrite.armed = true;
  run.rewrite.revisions = m_pHeader->revisionCount;
  run.rewrite.firstBlock = m_pHeader->firstEntryBlockPos;
  run.rewrite.storedWidth = m_pHeader->storedOffsetWidth;
  long rc = m_pHeader->Save(dest);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_REWRITE_HEADER);
  if (m_blocks.empty())
    return DKSiteCode(m_pHeader->SaveModify(dest, 0, 0), DKR_ZPR_REWRITE_EMPTYHEADER);
  if ((rc = AddSchemaFile()) != 0) return rc;
  std::vector<__ZPR_ENTRYITEM*> items;
  int32_t counter = 100;
  if ((rc = InitEntryForLinearize(1, items, counter)) != 0)
    return DKSiteCode(rc, DKR_ZPR_REWRITE_GATHER);
  if (items.empty()) {
    if ((rc = m_pHeader->SaveModify(dest, 0, 0)) != 0)
      return DKSiteCode(rc, DKR_ZPR_REWRITE_NOITEMS);
    counter = 100;
  } else {
    run.rewritten.reset(new (std::nothrow) CEosEntryBlock(this, 0, m_pHeader->version, m_nOffsetWidth,
                                                          m_nNameTableType, m_nDefaultCompress));
    if (!run.rewritten) {
      for (__ZPR_ENTRYITEM* it : items) delete it;
      return DKR_OUTOFMEMORY;
    }
    run.rewritten->AddItems(items);
    if ((rc = run.rewritten->SaveBegin(dest, true)) != 0)
      return DKSiteCode(rc, DKR_ZPR_REWRITE_BLOCKBEGIN);
    if ((rc = run.rewritten->SaveEnd(nullptr)) != 0)
      return DKSiteCode(rc, DKR_ZPR_REWRITE_BLOCKEND);
    // The block is written: the disk takes it while the header is linked and the file closed.
    if (run.sideFile && dest == run.sideFile.get()) StartWriteback(run.sidePath);
    if ((rc = m_pHeader->SaveModify(dest, 1, run.rewritten->DstBlockPos())) != 0)
      return DKSiteCode(rc, DKR_ZPR_REWRITE_LINK);
  }
  run.rewrite.counter = counter;
  run.rewrite.written = true;
  return 0;
}

// Into place: the side file replaces the target only once it is complete on disk.
long CEosZPRContainer::MoveSideFileIntoPlace(SaveRun& run) {
  if (run.sideFile->Close() != 0 || !SyncFile(run.sidePath)) return DKR_ZPR_CANNOTWRITE;
  if (m_package && run.isFile && run.target == m_strPackagePath) {
    DestroyCachedStreamInPackage();
    m_package->Close();
  }
  if (!RenameFile(run.sidePath, run.target)) return DKR_ZPR_CANNOTWRITE;
  run.sideFile.get_deleter().rule = DKStreamRelease::kDelete;  // its file is the target now
  return 0;
}

// The saved bytes become the package: reopened from the target, or copied back into a
// package held in memory; blocks, caches and the path model follow.
long CEosZPRContainer::AdoptSavedPackage(SaveRun& run) {
  if (run.sideFile) {
    DK_FILESTREAM_PARAM p;
    p.path = run.target.GetBuffer();
    IEosStream* fresh = nullptr;
    if (DKStorageCreateFileStream(fresh, &p, DK_OPENMODE_NONE) != 0 || !fresh)
      return DKR_ZPR_CANNOTWRITE;  // the file is saved; only reopening it failed
    DestroyCachedStreamInPackage();
    // A package file saved over itself was replaced by the rename: its old stream must not
    // take the new file with it, even when it is a temporary.
    if (m_package && run.isFile && run.target == m_strPackagePath &&
        m_package.get_deleter().rule == DKStreamRelease::kDestroy)
      m_package.get_deleter().rule = DKStreamRelease::kDelete;
    m_origin = run.newOrigin;
    m_package = DKHoldStream(fresh, m_origin == PackageOrigin::kTempFile ? DKStreamRelease::kDestroy
                                                                        : DKStreamRelease::kDelete);
  } else if (run.copyBack) {
    DestroyCachedStreamInPackage();
    long rc = 0;
    if (run.memoryTemp.stream->Open(DK_OPENMODE_READ) != 0 || m_package->Open(DK_OPENMODE_WRITE) != 0 ||
        IEosStream::CopyStreamData(m_package.get(), run.memoryTemp.stream, nullptr, DK_SEEK_BEGIN,
                                   DK_SEEK_BEGIN, 0, 0) != 0 ||
        m_package->Flush() != 0)
      rc = DKR_ZPR_CANNOTWRITE;
    run.memoryTemp.stream->Close();
    if (rc != 0) return rc;
  }
  IEosStream* package = m_package.get();
  for (CEosEntryBlock* b : m_blocks) b->SwitchDstSrc(package, -1, -1);
  run.sideFile.reset();
  package->Close();
  DestroyList(m_pendingTemps);
  DestroyAllCachedStreams();
  for (CEosEntryBlock* b : m_retiredBlocks) delete b;
  m_retiredBlocks.clear();
  RebuildPathMap();
  InitPathNode();
  m_strPackagePath = run.target;
  m_bReadOnly = 0;
  m_bModified = 0;
  m_nRevisionCount = static_cast<uint32_t>(m_blocks.size());
  return 0;
}

// A failed save leaves the old package: blocks read from it again, and the side file not yet
// renamed is destroyed with its half-written bytes.
void CEosZPRContainer::RollBackSave(SaveRun& run) {
  if (run.rewrite.armed && !run.rewrite.taken) {
    m_pHeader->revisionCount = run.rewrite.revisions;
    m_pHeader->firstEntryBlockPos = run.rewrite.firstBlock;
    m_pHeader->storedOffsetWidth = run.rewrite.storedWidth;
  }
  if (run.undo.armed) {
    IEosStream* package = m_package.get();
    for (const auto& [block, next] : run.undo.links) block->ModifyNextField(next);
    m_pHeader->SaveModify(package, run.undo.revisions, run.undo.firstBlock);
    package->SetLength(run.undo.length);
    package->Flush();
  }
  if (run.switchedToDest)
    for (CEosEntryBlock* b : m_blocks)
      if (!b->IsNotSaved() || b->SrcStream() == run.dest) b->SwitchDstSrc(m_package.get(), -1, -1);
  run.sideFile.reset();
  run.rewritten.reset();
}

long CEosZPRContainer::LinkLastEntry(CEosEntryBlock* block, IEosStream* stream) {
  long rc;
  if (m_blocks.size() == 1) {
    rc = m_pHeader->SaveModify(stream, 1, block->DstBlockPos());
    return DKSiteCode(rc, DKR_ZPR_LINK_HEADER);
  }
  CEosEntryBlock* previous = m_blocks[m_blocks.size() - 2];
  if (!previous) return DKR_ZPR_BROKENHISTORY;
  if ((rc = previous->ModifyNextField(block->DstBlockPos())) != 0) return rc;
  if ((rc = stream->Flush()) != 0) return DKSiteCode(rc, DKR_ZPR_LINK_COUNT);
  rc = m_pHeader->SaveModify(stream, static_cast<int32_t>(m_blocks.size()), -1);
  return DKSiteCode(rc, DKR_ZPR_LINK_COUNT);
}

long CEosZPRContainer::SaveLastEntry(SaveRun& run, bool merge) {
  IEosStream* dest = run.dest;
  CEosEntryBlock* pending = m_blocks.back();
  if (merge && m_blocks.size() >= 2) {
    CEosEntryBlock* previous = m_blocks[m_blocks.size() - 2];
    int64_t start = std::min(previous->DstBlockPos(), previous->DstBitStreamPos());
    if (dest->SetPos(0, DK_SEEK_END) != 0) return DKR_ZPR_LASTENTRY_SEEKEND;
    int64_t end = dest->GetPos();
    bool possible = end > start && start > 0;
    // A merge writes over the last block, which an open lent stream may still be reading:
    // the revision is appended instead.
    if (dest == m_package.get() && LentPackageStreamOpen()) possible = false;
    for (size_t i = 0; possible && i + 2 < m_blocks.size(); ++i)
      if (m_blocks[i]->DstBlockPos() >= start || m_blocks[i]->DstBitStreamPos() >= start) possible = false;
    if (possible) return MergeLastEntry(run, start, end);
  }
  long rc = pending->SaveBegin(dest, false);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_LASTENTRY_BEGIN);
  if ((rc = pending->SaveEnd(nullptr)) != 0) return DKSiteCode(rc, DKR_ZPR_LASTENTRY_END);
  if ((rc = dest->Flush()) != 0)
    return DKSiteCode(rc, DKR_ZPR_LASTENTRY_END);  // whole before it is linked
  if (run.sideFile && dest == run.sideFile.get()) StartWriteback(run.sidePath);
  if ((rc = LinkLastEntry(pending, dest)) != 0) return DKSiteCode(rc, DKR_ZPR_LASTENTRY_LINK);
  return DKSiteCode(dest->Flush(), DKR_ZPR_LASTENTRY_LINK);
}

long CEosZPRContainer::MergeLastEntry(SaveRun& run, int64_t start, int64_t end) {
  IEosStream* dest = run.dest;
  const size_t previousIndex = m_blocks.size() - 2;
  CEosEntryBlock* previous = m_blocks[previousIndex];
  std::vector<__ZPR_ENTRYITEM*> items;
  int32_t counter = 100;
  long rc = InitEntryForLinearize(2, items, counter);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_MERGE_GATHER);
  std::unique_ptr<CEosEntryBlock> merged(new (std::nothrow) CEosEntryBlock(
      this, previous->RevisionIndex(), m_pHeader->version, m_nOffsetWidth, m_nNameTableType,
      m_nDefaultCompress));
  if (!merged) {
    for (__ZPR_ENTRYITEM* it : items) delete it;
    return DKR_OUTOFMEMORY;
  }
  merged->AddItems(items);
  __ZPR_DECORATEDSTREAM temp;
  if ((rc = CreateTempStreamStruct(temp)) != 0) return rc;
  m_pendingTemps.push_back(temp);
  IEosStream* t = temp.stream;
  if ((rc = t->Open(DK_OPENMODE_RECREATE)) != 0) return DKSiteCode(rc, DKR_ZPR_MERGE_TEMPOPEN);
  if ((rc = merged->SaveBegin(t, true)) != 0) return DKSiteCode(rc, DKR_ZPR_MERGE_BEGIN);
  if ((rc = merged->SaveEnd(nullptr)) != 0) return DKSiteCode(rc, DKR_ZPR_MERGE_END);
  int64_t blockAt = merged->DstBlockPos(), bitsAt = merged->DstBitStreamPos();
  if (blockAt < 0 || bitsAt <= 0) return DKR_ZPR_MERGE_POSITIONS;
  if ((rc = t->Flush()) != 0) return DKSiteCode(rc, DKR_ZPR_MERGE_END);
  const int64_t length = t->GetLength();
  // The far copy never overlaps the old block, which stays linked until the far copy is.
  int64_t far = std::max(start + length, end);
  // Both copies are linked by their positions: a far copy the width cannot reach is refused
  // before the file is touched.
  if (!DKFitsOffsetField(far + blockAt, m_nOffsetWidth) ||
      !DKFitsOffsetField(far + bitsAt, m_nOffsetWidth))
    return DKR_ZPR_FIELDWIDTH;
  if (far > end) {
    static const unsigned char kZeros[512] = {0};
    if ((rc = dest->SetPos(0, DK_SEEK_END)) != 0) return DKSiteCode(rc, DKR_ZPR_MERGE_SEEKEND);
    for (int64_t at = end; at < far;) {
      int64_t piece = std::min<int64_t>(512, far - at);
      if ((rc = dest->WriteData(kZeros, piece)) != 0) return DKSiteCode(rc, DKR_ZPR_MERGE_PAD);
      at += piece;
    }
  }
  const int64_t places[2] = {far, start};
  for (int k = 0; k < 2; ++k) {
    int64_t p = places[k];
    if ((rc = dest->SetPos(p, DK_SEEK_BEGIN)) != 0) return DKSiteCode(rc, DKR_ZPR_MERGE_SEEK);
    if ((rc = IEosStream::CopyStreamData(dest, t, nullptr, DK_SEEK_CURRENT, DK_SEEK_BEGIN, 0, 0)) != 0)
      return DKSiteCode(rc, DKR_ZPR_MERGE_COPY);
    // The merged block joins the history only once its far copy is linked: until then a
    // failure leaves the old blocks, and the old file, in place.
    CEosEntryBlock* block = k == 0 ? merged.get() : m_blocks[previousIndex];
    block->SwitchDstSrc(dest, p + blockAt, p + bitsAt);
    if ((rc = block->ModifyDstBSOffset(p + bitsAt)) != 0)
      return DKSiteCode(rc, DKR_ZPR_MERGE_BSOFFSET);
    if ((rc = dest->Flush()) != 0) return DKSiteCode(rc, DKR_ZPR_MERGE_FLUSHBLOCK);
    const int32_t revisions = static_cast<int32_t>(previousIndex + 1);
    if (previousIndex == 0) {
      if ((rc = m_pHeader->SaveModify(dest, revisions, p + blockAt)) != 0)
        return DKSiteCode(rc, DKR_ZPR_MERGE_LINKHEADER);
    } else if ((rc = m_blocks[previousIndex - 1]->ModifyNextField(p + blockAt)) != 0) {
      return DKSiteCode(rc, DKR_ZPR_MERGE_LINKPREVIOUS);
    }
    if ((rc = dest->Flush()) != 0) return DKSiteCode(rc, DKR_ZPR_MERGE_FLUSHLINK);
    if (k == 0) {
      m_retiredBlocks.push_back(m_blocks.back());
      m_retiredBlocks.push_back(previous);
      m_blocks.pop_back();
      m_blocks[previousIndex] = merged.release();
      run.undo.armed = false;  // the second copy overwrites the old blocks
    }
  }
  if ((rc = dest->SetLength(start + length)) != 0) return DKSiteCode(rc, DKR_ZPR_MERGE_CUT);
  return DKSiteCode(dest->Flush(), DKR_ZPR_MERGE_FLUSHCUT);
}

// ---------------------------------------------------------------------------------------------
// Gathering items for a rewrite (type 1) or a merge (type 2)

long CEosZPRContainer::CreateEntryItemCopy(__ZPR_ENTRYITEM* item, __ZPR_ENTRYITEM*& out) {
  out = nullptr;
  if (!item->dataStream && DKIsDataOp(item->opType)) {
    // The item's own record is read first (claimed, as every record is, by the item it belongs
    // to, and giving the item its codes and check byte); the copy reads it through a copy of
    // that window.
    CEosEntryBlock* block = BlockOfItem(item);
    const long rc = block ? block->ReadBitStream(item) : DKR_ZPR_GATHER;
    if (rc == DKR_EB_BITS_SHARED) return rc;
    if (rc != 0 || !item->dataStream) return DKOrOutOfMemory(rc, DKR_ZPR_GATHER);
  }
  std::unique_ptr<__ZPR_ENTRYITEM> copy(new (std::nothrow) __ZPR_ENTRYITEM);
  if (!copy) return DKR_OUTOFMEMORY;
  copy->Init();
  copy->revisionIndex = item->revisionIndex;
  copy->linearizeId = item->linearizeId;
  copy->linearizeSeq = item->linearizeSeq;
  copy->spare = item->spare;
  copy->enabled = item->enabled;
  copy->opType = item->opType;
  std::copy(item->decorationCodes, item->decorationCodes + 8, copy->decorationCodes);
  copy->codeCount = item->codeCount;
  copy->name = item->name;
  copy->srcDataOffset = item->srcDataOffset;
  copy->dstDataOffset = item->dstDataOffset;
  copy->checkByte = item->checkByte;
  copy->skippable = item->skippable;
  if (item->dataStream) {
    // Data streams are windows over package, temporary or memory streams, which copy unless
    // memory runs out.
    copy->dataStream.reset(item->dataStream->CreateCopy());
    if (!copy->dataStream) return DKR_OUTOFMEMORY;
  }
  out = copy.release();
  return 0;
}

long CEosZPRContainer::InitEntryForLinearize(int type, std::vector<__ZPR_ENTRYITEM*>& items,
                                             int32_t& counter) {
  items.clear();
  counter = 100;
  if (m_blocks.empty()) return 0;
  if (type < 1 || type > 2) return DKR_ZPR_GATHER_TYPE;
  std::vector<HistoryRecord> records;
  auto freeAll = [&records]() {
    for (HistoryRecord& r : records)
      for (__ZPR_ENTRYITEM* it : r.items) delete it;
    records.clear();
  };
  const uint32_t P = static_cast<uint32_t>(m_blocks.size() >= 2 ? m_blocks.size() - 2 : 0);
  const uint32_t Q = static_cast<uint32_t>(m_blocks.size() - 1);
  for (auto& kv : m_pathMap) {
    ItemVec& history = kv.second;
    if (history.empty()) continue;
    for (__ZPR_ENTRYITEM* it : history)
      if (!it || !it->enabled) {
        freeAll();
        return DKR_ZPR_GATHER;
      }
    std::vector<__ZPR_ENTRYITEM*> chosen;
    bool firstBecomesInsert = false;
    if (type == 1) {
      // The current content: the base and the appends after it.
      for (auto r = history.rbegin(); r != history.rend(); ++r) {
        if (!DKIsDataOp((*r)->opType)) break;
        chosen.insert(chosen.begin(), *r);
        if ((*r)->opType != DK_ITEM_OP_APPEND) break;
      }
      firstBecomesInsert = true;
    } else {
      std::vector<__ZPR_ENTRYITEM*> inP, inQ;
      for (__ZPR_ENTRYITEM* it : history) {
        if (it->revisionIndex == P) inP.push_back(it);
        else if (it->revisionIndex == Q) inQ.push_back(it);
      }
      if (inP.empty() && inQ.empty()) continue;
      if (!inP.empty() && !inQ.empty()) {
        int qFirst = inQ.front()->opType, pFirst = inP.front()->opType;
        if (qFirst == DK_ITEM_OP_APPEND) {
          chosen = inP;
          chosen.insert(chosen.end(), inQ.begin(), inQ.end());
        } else if (qFirst == DK_ITEM_OP_DELETE && pFirst == DK_ITEM_OP_INSERT) {
          continue;  // the path never existed outside these two revisions
        } else {
          chosen = inQ;
          if (qFirst == DK_ITEM_OP_REPLACE &&
              (pFirst == DK_ITEM_OP_INSERT || pFirst == DK_ITEM_OP_DELETE))
            firstBecomesInsert = true;
        }
      } else {
        chosen = inP.empty() ? inQ : inP;
      }
    }
    if (chosen.empty()) continue;
    const __ZPR_ENTRYITEM* first = history.front();
    bool previousSkippable = false;
    for (size_t i = 0; i < chosen.size(); ++i) {
      __ZPR_ENTRYITEM* source = chosen[i];
      if (source->opType > DK_ITEM_OP_DELETE) {
        freeAll();
        return DKR_ZPR_GATHER;
      }
      __ZPR_ENTRYITEM* copy = nullptr;
      const long rc = CreateEntryItemCopy(source, copy);
      if (rc != 0) {
        freeAll();
        return rc;
      }
      if (type == 2) copy->revisionIndex = P;
      bool startsRecord = i == 0 || (copy->skippable && !previousSkippable);
      if (startsRecord) {
        HistoryRecord r;
        r.revision = static_cast<int32_t>(first->revisionIndex);
        r.group = first->linearizeId;
        r.sequence = first->linearizeSeq;
        r.skippable = copy->skippable;
        records.push_back(std::move(r));
        if (firstBecomesInsert && DKIsDataOp(copy->opType) && i == 0)
          copy->opType = DK_ITEM_OP_INSERT;
      }
      previousSkippable = copy->skippable;
      records.back().items.push_back(copy);
    }
  }
  // Lay the records out: the schema first (group 1), then by first appearance, skippable last.
  std::stable_sort(records.begin(), records.end(), [](const HistoryRecord& a, const HistoryRecord& b) {
    return LessHistory(a.revision, a.group, a.sequence, a.skippable, b.revision, b.group,
                       b.sequence, b.skippable);
  });
  int64_t offset = 4;
  for (HistoryRecord& r : records) {
    for (__ZPR_ENTRYITEM* copy : r.items) {
      copy->linearizeId = counter++;
      copy->linearizeSeq = 0;
      if (type == 1) copy->revisionIndex = 0;
      if (DKIsDataOp(copy->opType)) {
        copy->dstDataOffset = offset;
        long long length = copy->dataStream ? copy->dataStream->GetLength() : 0;
        offset += length + 1 + m_nOffsetWidth + copy->codeCount + 1;
      } else {
        copy->dstDataOffset = 0;
      }
      items.push_back(copy);
    }
    r.items.clear();
  }
  return 0;
}

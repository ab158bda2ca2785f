// Package container: handing out content. A path's content is its base item and the appends
// after it, each decoded separately through its decoration codes. Results are cached per path,
// revision and extraction request; a request is answered with what the data really holds, so
// a caller that asks for binary XML is never handed text it would misread (or the reverse).
#include "engine/base/DKFile.h"
#include "engine/base/IEosStream.h"
#include "engine/storage/CEosEntryBlock.h"
#include "engine/storage/CEosZPRContainer.h"
#include "engine/storage/CEosZPRNode.h"
#include "engine/storage/DKZPRUtil.h"

#include <cstring>
#include <new>

namespace {

// A null request and any code other than the three tested become DK_DECORATION_END, which stands
// for fully decoded content. The cache is keyed on this result, so equivalent requests share one
// entry.
unsigned NormalizeRequest(const __DKDECORATIONINFO* request) {
  if (!request) return DK_DECORATION_END;
  unsigned c = request->code;
  return (c == DK_DECORATION_NONE || c == DK_DECORATION_SXC || c == DK_DECORATION_ZLIB) ? c
                                                                                        : DK_DECORATION_END;
}

// The codes to undo for an item under a request, and what the result then holds.
void ChooseSteps(const __ZPR_ENTRYITEM* item, unsigned request, __DKDECORATIONINFO* steps,
                 int& count, unsigned& delivered) {
  // Codes are listed outermost first, and "from" is the first one to undo. With codes {SXC, ZLIB}
  // and a request for SXC, from is 1, the steps are {ZLIB, END} and the result still holds SXC. A
  // request for NONE undoes nothing. An item without codes reports END even then, because its
  // stored bytes are already the plain content.
  count = 0;
  uint32_t from = 0;
  if (request == DK_DECORATION_NONE) {
    delivered = item->codeCount ? DK_DECORATION_NONE : DK_DECORATION_END;
    from = item->codeCount;
  } else if ((request == DK_DECORATION_SXC || request == DK_DECORATION_ZLIB) && item->codeCount > 0 &&
             item->decorationCodes[0] == request) {
    delivered = request;
    from = 1;
  } else {
    delivered = DK_DECORATION_END;
  }
  // At most eight codes plus the terminator are written, nine entries in all, so the callers'
  // arrays of ten hold them.
  for (uint32_t i = from; i < item->codeCount && i < 8; ++i) steps[count++].code = item->decorationCodes[i];
  steps[count++].code = DK_DECORATION_END;
}

}  // namespace

// The base stream is not destroyed separately: it is either the same object as the stream or lies
// beneath it in the stack. The file is deleted by name here when the record has a path but no
// stream.
void CEosZPRContainer::DestroyRecord(__ZPR_DECORATEDSTREAM& record) {
  if (record.stream) {
    record.stream->Destroy();
  } else if (!record.filePath.IsEmpty()) {
    DKDeleteFile(record.filePath.GetBuffer());
  }
  record.Clear();
}

void CEosZPRContainer::DestroyList(std::deque<__ZPR_DECORATEDSTREAM>& list) {
  for (__ZPR_DECORATEDSTREAM& r : list) DestroyRecord(r);
  list.clear();
}

// Makes the stream but does not open it, so callers open it with DK_OPENMODE_RECREATE before
// writing. The record gets a path when a temporary folder is in use. Without one the stream lives
// in memory and the path stays empty, which later code tests to tell the two apart.
long CEosZPRContainer::CreateTempStreamStruct(__ZPR_DECORATEDSTREAM& record) {
  record.Clear();
  IEosStream* s = nullptr;
  if (!m_bNoTempFolder) {
    wchar_t name[260];
    if (m_strTempFolder.IsEmpty() ||
        DKGetTempFileName(260, name, m_strTempFolder.GetBuffer(), L"~~ZPR") == 0)
      return DKR_ZPR_TEMPSTREAM;
    DK_FILESTREAM_PARAM p;
    p.path = name;
    p.skipFileLocking = 1;
    const long rc = IEosStream::CreateEosStream(s, DK_STREAM_FILE, &p, DK_OPENMODE_NONE);
    if (rc != 0 || !s) {
      // No record holds the name yet, so the file has to be removed here or nothing would remember
      // it.
      DKDeleteFile(name);
      return DKOrOutOfMemory(rc, DKR_ZPR_TEMPSTREAM);
    }
    record.filePath = name;
  } else {
    const long rc = IEosStream::CreateEosStream(s, DK_STREAM_DYNAMICMEMORY, nullptr, DK_OPENMODE_NONE);
    if (rc != 0 || !s) return DKOrOutOfMemory(rc, DKR_ZPR_TEMPSTREAM);
  }
  record.stream = record.baseStream = s;
  return 0;
}

// The front of the list is the shared temporary being filled, and older ones stay behind it
// because cached windows may still read them. The size is tested before writing: a front of
// exactly 1073741824 bytes is used again, one byte more starts a new one, and a single large
// content can carry a file past the limit.
long CEosZPRContainer::InitPackageTmpFileInList(std::deque<__ZPR_DECORATEDSTREAM>& list) {
  bool fresh = list.empty() || !list.front().baseStream || !list.front().baseStream->IsOpen() ||
               list.front().baseStream->GetLength() > kTempSwitchSize;
  // The caller takes the position after this call as the start of its own content, so it must be
  // the end of what is already there.
  if (!fresh)
    return DKSiteCode(list.front().baseStream->SetPos(0, DK_SEEK_END), DKR_ZPR_SHAREDTEMP_SEEKEND);
  __ZPR_DECORATEDSTREAM record;
  long rc = CreateTempStreamStruct(record);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_SHAREDTEMP_CREATE);
  if (!list.empty() && list.front().baseStream) list.front().baseStream->Close();
  // The list owns the record before it is opened. If the open fails, the next call finds a front
  // that is not open and makes another, and this one is still released with the list.
  list.push_front(record);
  return DKSiteCode(record.baseStream->Open(DK_OPENMODE_RECREATE), DKR_ZPR_SHAREDTEMP_OPEN);
}

// Takes over record.stream. When a layer cannot be made, the stack built so far is released and
// the record is left empty, so the caller must not destroy the stream it passed in.
long CEosZPRContainer::CreateDecoratedStreamStruct(__ZPR_DECORATEDSTREAM& record,
                                                   const __DKDECORATIONINFO* steps, int count,
                                                   bool inMemory) {
  IEosStream* current = nullptr;
  // The path is saved because record.Clear() below wipes it, and the finished record still has to
  // name its file.
  CUnicodeString filePath = record.filePath;
  if (record.stream) {
    current = record.stream;
    current->Close();
  } else if (inMemory) {
    const long rc = IEosStream::CreateEosStream(current, DK_STREAM_DYNAMICMEMORY, nullptr, DK_OPENMODE_NONE);
    if (rc != 0) return DKOrOutOfMemory(rc, DKR_ZPR_TEMPSTREAM);
  } else {
    __ZPR_DECORATEDSTREAM temp;
    const long rc = CreateTempStreamStruct(temp);
    if (rc != 0) return rc;
    current = temp.stream;
    filePath = temp.filePath;
  }
  record.Clear();
  IEosStream* base = current;
  int n = 0;
  while (n < count && steps && steps[n].code != DK_DECORATION_END) ++n;
  // Works from the last step to the first, so that the first ends up outermost. For {SXC, ZLIB}
  // the zip layer is put on the base stream, then the SXC layer on the zip layer, and a reader of
  // the top gets both undone.
  for (int i = n - 1; i >= 0; --i) {
    unsigned code = steps[i].code;
    IEosStream* wrapped = nullptr;
    long rc = 0;
    if (code == DK_DECORATION_ZLIB) {
      DK_ZIPSTREAM_PARAM p;
      p.stream = current;
      p.raw = 0;
      rc = IEosStream::CreateEosStream(wrapped, DK_STREAM_ZIP, &p, DK_OPENMODE_NONE);
      if (rc != 0) {
        if (p.stream) p.stream->Destroy();  // a factory that failed before taking it
        return DKSiteCode(rc, DKR_ZPR_STACK_ZIP);
      }
    } else if (code == DK_DECORATION_SXC) {
      // The binary-XML codec belongs to the XML layer; until it registers itself with the
      // stream factory, the factory answers DKR_NOTSUPPORTED here.
      CUnicodeString schema = DoGetSchemaFilePath();
      if (m_bNoTempFolder || m_strTempFolder.IsEmpty())
        rc = DKR_ZPR_STACK_NOTEMPFOLDER;
      else if (schema.IsEmpty()) rc = DKR_ZPR_NOSCHEMA;
      if (rc != 0) {
        // The record was cleared above, so this pointer is the last hold on the stack.
        current->Destroy();
        return rc;
      }
      DK_SXCSTREAM_PARAM p;
      p.stream = current;
      p.schemaPath = schema.GetBuffer();
      p.tempFolder = m_strTempFolder.GetBuffer();
      rc = IEosStream::CreateEosStream(wrapped, DK_STREAM_SXC, &p, DK_OPENMODE_NONE);
      if (rc != 0) {
        if (p.stream) p.stream->Destroy();  // a factory that failed before taking it
        return DKSiteCode(rc, DKR_ZPR_STACK_SXC);
      }
    } else {
      continue;  // other codes are carried through unchanged
    }
    current = wrapped;
  }
  record.stream = current;
  // Stream and base differ exactly when a layer was added. GetCachedStream relies on this to
  // refuse stacked streams to callers that want a plain one.
  record.baseStream = base;
  record.filePath = filePath;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Cache

long CEosZPRContainer::CacheStream(const __ZPR_DECORATEDSTREAM& record, const CUnicodeString& path) {
  // The cache takes over the stream, and the caller's record becomes an alias of it. A path can
  // have several records, for different revisions, requests or kinds of storage.
  if (!record.stream) return DKR_ZPR_CACHE_NOSTREAM;
  record.stream->Close();
  m_cache[path].push_back(record);
  return 0;
}

// On entry, record.revision and record.requestCode are the key; on a hit the whole record is
// overwritten with the cached one. The caller takes any non-zero result as a miss and builds the
// content again.
long CEosZPRContainer::GetCachedStream(__ZPR_DECORATEDSTREAM& record, const CUnicodeString& path,
                                       bool plain, bool ownTemp) {
  auto found = m_cache.find(path);
  if (found == m_cache.end()) return DKR_FAILED;
  std::vector<__ZPR_DECORATEDSTREAM>& list = found->second;
  auto test = [&](__ZPR_DECORATEDSTREAM& c) {
    // Revisions are compared as given, so content cached for revision 0 (the latest) is not found
    // under the latest revision's own number.
    if (c.unusable || !c.stream || c.revision != record.revision) return false;
    if (c.requestCode != record.requestCode) return false;
    if (plain && c.baseStream && c.stream != c.baseStream) return false;
    // A caller wanting its own temporary needs a file it can name, which windows and memory
    // streams cannot offer.
    if (ownTemp && c.filePath.IsEmpty()) return false;
    // A trial open. A stream that cannot be opened is marked and passed over from then on, so its
    // content is built anew instead of failing each time.
    if (c.stream->Open(DK_OPENMODE_READ) != 0) {
      c.unusable = 1;
      return false;
    }
    c.stream->Close();
    record = c;
    return true;
  };
  if (ownTemp) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (test(*it)) return 0;
  } else {
    for (__ZPR_DECORATEDSTREAM& c : list)
      if (test(c)) return 0;
  }
  return DKR_ZPR_CACHE_MISS;
}

void CEosZPRContainer::DropCachedRecord(__ZPR_DECORATEDSTREAM& record) {
  // A lent stream moves to m_retired and leaves m_handedOut, since being on the retired list
  // already marks it as lent. The record is cleared afterwards so that nobody destroys the stream
  // through it.
  auto held = record.stream ? m_handedOut.find(record.stream) : m_handedOut.end();
  if (held == m_handedOut.end()) {
    DestroyRecord(record);
    return;
  }
  m_handedOut.erase(held);
  try {
    m_retired.push_back(record);
  } catch (const std::bad_alloc&) {
    // Lost rather than freed under its reader.
  }
  record.Clear();
}

// The retired streams go before the temporaries that their windows read. Once m_handedOut is
// empty, a lent stream still in the cache would be destroyed when dropped rather than retired, so
// this must not run while callers are still reading.
void CEosZPRContainer::DestroyRetiredStreams() {
  for (__ZPR_DECORATEDSTREAM& r : m_retired) DestroyRecord(r);
  m_retired.clear();
  DestroyList(m_retiredTemps);
  m_handedOut.clear();
}

bool CEosZPRContainer::LentPackageStreamOpen() const {
  const auto open = [](const __ZPR_DECORATEDSTREAM& r) {
    // Only streams marked inPackage count, because a window on a shared temporary does not read
    // the package.
    return r.inPackage && r.stream && r.stream->IsOpen();
  };
  for (const __ZPR_DECORATEDSTREAM& r : m_retired)
    if (open(r)) return true;
  // Cached records need the look-up in m_handedOut, as many of them were never lent; retired ones
  // were lent before they got there.
  for (const auto& kv : m_cache)
    for (const __ZPR_DECORATEDSTREAM& r : kv.second)
      if (m_handedOut.count(r.stream) && open(r)) return true;
  return false;
}

// Frees the streams of one path. The room its content took in a shared temporary stays taken until
// DestroyAllCachedStreams, because windows of other paths may lie in the same file.
void CEosZPRContainer::DestroyCachedStreams(const CUnicodeString& path) {
  auto found = m_cache.find(path);
  if (found == m_cache.end()) return;
  for (__ZPR_DECORATEDSTREAM& r : found->second) DropCachedRecord(r);
  m_cache.erase(found);
}

void CEosZPRContainer::DestroyAllCachedStreams() {
  for (auto& kv : m_cache)
    for (__ZPR_DECORATEDSTREAM& r : kv.second) DropCachedRecord(r);
  m_cache.clear();
  // A kept window on the shared temporary reads its file by name: the file stays with it.
  bool windowsKept = false;
  // A window has neither the inPackage mark nor a path of its own. Records do not say which
  // temporary they read, so one such record keeps all of them.
  for (const __ZPR_DECORATEDSTREAM& r : m_retired)
    if (!r.inPackage && r.filePath.IsEmpty()) windowsKept = true;
  if (windowsKept) {
    try {
      m_retiredTemps.insert(m_retiredTemps.end(), m_extractTemps.begin(), m_extractTemps.end());
    } catch (const std::bad_alloc&) {
      // Left on disk rather than deleted under a reader.
    }
    // Cleared without destroying: the records now belong to m_retiredTemps.
    m_extractTemps.clear();
  } else {
    DestroyList(m_extractTemps);
  }
  m_strSchemaFilePath.Empty();
}

// Drops the streams that read the package's own bytes and leaves decoded copies in temporaries,
// which do not depend on the package stream. A path may be left with an empty list, which
// GetCachedStream treats as a miss.
void CEosZPRContainer::DestroyCachedStreamInPackage() {
  for (auto& kv : m_cache) {
    auto& list = kv.second;
    for (auto it = list.begin(); it != list.end();) {
      if (it->inPackage) {
        DropCachedRecord(*it);
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
}

long CEosZPRContainer::ReleaseExtractCachedData(const wchar_t* path) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  // An asterisk releases everything, including the shared temporaries; other paths release just
  // their own streams.
  if (path && std::wcscmp(path, L"*") == 0) {
    DestroyAllCachedStreams();
    return 0;
  }
  CUnicodeString abs;
  long rc = Resolve(path, abs);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_RELEASE_PATH);
  DestroyCachedStreams(abs);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Content

long CEosZPRContainer::GetRecentAffectItemVec(ItemVec& history, ItemVec& items, uint32_t revision) {
  // Collects items newest first, walking back until a base item, a delete or the start of the
  // history. For an insert at index 0 and appends at 1 and 2, revision 2 skips index 2 and gives
  // {append 1, insert 0}. Revision numbers count from 1 while revisionIndex counts from 0, hence
  // the >= test; revision 0 means no limit.
  items.clear();
  for (auto r = history.rbegin(); r != history.rend(); ++r) {
    __ZPR_ENTRYITEM* item = *r;
    if (!item) return DKR_ZPR_BROKENHISTORY;
    if (!item->enabled) continue;
    if (revision != 0 && item->revisionIndex >= revision) continue;
    // If the delete is the newest item, the list stays empty and the caller reports the path as
    // not found. Appends after a delete are content by themselves.
    if (!DKIsDataOp(item->opType)) return 0;  // a delete (or an operation 0) ends the content
    // Data is read from the block on first use and kept on the item, so even an extraction changes
    // the model.
    if (!item->dataStream) {
      if (item->revisionIndex >= m_blocks.size() || !m_blocks[item->revisionIndex])
        return DKR_ZPR_BROKENHISTORY;
      long rc = m_blocks[item->revisionIndex]->ReadBitStream(item);
      if (rc != 0) return DKSiteCode(rc, DKR_ZPR_CONTENT_READ);
      if (!item->dataStream) return DKR_ZPR_BROKENHISTORY;
    }
    items.push_back(item);
    // An insert or replace supplies the whole content up to that point, so older items no longer
    // matter.
    if (item->opType != DK_ITEM_OP_APPEND) break;
  }
  return 0;
}

long CEosZPRContainer::DecorateStreamForExtract(__ZPR_DECORATEDSTREAM& record,
                                                __ZPR_ENTRYITEM* item, unsigned request) {
  record.Clear();
  if (!item) return DKR_ZPR_DECORATE_NOITEM;
  // A disabled item gives success with no stream, and WriteItemsDecoded passes over it.
  if (!item->enabled) return 0;
  if (!item->dataStream) return DKR_ZPR_DECORATE_NODATA;
  __DKDECORATIONINFO steps[10];
  int count = 0;
  unsigned delivered = DK_DECORATION_END;
  ChooseSteps(item, request, steps, count, delivered);
  // The layers go on a copy, because they take over the stream beneath them and the item must keep
  // its own.
  record.stream = item->dataStream->CreateCopy();
  item->dataStream->Close();
  if (!record.stream) return DKR_ZPR_DECORATE_NODATA;
  // The in-memory flag has no effect here, as record.stream is already set.
  long rc = CreateDecoratedStreamStruct(record, steps, count, true);
  if (rc != 0) {
    record.Clear();  // the failed stacking has released the copy
    return DKSiteCode(rc, DKR_ZPR_DECORATE_STACK);
  }
  record.deliveredCode = delivered;
  return 0;
}

long CEosZPRContainer::WriteItemsDecoded(const ItemVec& items, IEosStream* target, unsigned request) {
  // The list is newest first, so it is walked backwards to write the base before its appends. Each
  // piece is decoded alone, since each was coded alone and may carry different codes.
  for (auto r = items.rbegin(); r != items.rend(); ++r) {
    __ZPR_DECORATEDSTREAM decoded;
    long rc = DecorateStreamForExtract(decoded, *r, request);
    if (rc != 0) return DKSiteCode(rc, DKR_ZPR_DECODE_DECORATE);
    if (!decoded.stream) continue;
    if ((rc = decoded.stream->Open(DK_OPENMODE_READ)) != 0) {
      DestroyRecord(decoded);
      return DKSiteCode(rc, DKR_ZPR_DECODE_OPEN);
    }
    rc = IEosStream::CopyStreamData(target, decoded.stream, nullptr, DK_SEEK_CURRENT, DK_SEEK_BEGIN, 0, 0);
    DestroyRecord(decoded);
    if (rc != 0) return DKSiteCode(rc, DKR_ZPR_DECODE_COPY);
    // Windows on a shared temporary read its file by name, so bytes still held in this stream's
    // buffer would be missing for them.
    if ((rc = target->Flush()) != 0) return DKSiteCode(rc, DKR_ZPR_DECODE_FLUSH);
  }
  return 0;
}

// Tries the cache, then the cheapest form that meets the request: a view of the package for a
// single item, a window on the shared temporary, or a separate temporary when ownTemp is set. The
// result is cached, and the record returned is an alias that the caller must not destroy. The
// caller holds the write lock.
long CEosZPRContainer::ExtractFileDataStream(const wchar_t* path, __ZPR_DECORATEDSTREAM& record,
                                             uint32_t revision, __DKDECORATIONINFO* request,
                                             bool plain, bool ownTemp) {
  CUnicodeString abs;
  long rc = Resolve(path, abs);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_EXTRACT_PATH);
  record.Clear();
  record.revision = revision;
  unsigned want = NormalizeRequest(request);
  record.requestCode = want;
  if (GetCachedStream(record, abs, plain, ownTemp) == 0) {
    // A hit also has to report what the data holds, which may differ from what was asked.
    if (request) request->code = record.deliveredCode;
    return 0;
  }
  auto found = m_pathMap.find(abs);
  if (found == m_pathMap.end()) return DKR_ZPR_NOTFOUND;
  ItemVec items;
  if ((rc = GetRecentAffectItemVec(found->second, items, revision)) != 0)
    return DKSiteCode(rc, DKR_ZPR_EXTRACT_CONTENT);
  if (items.empty()) return DKR_ZPR_NOTFOUND;

  // What the whole content will hold: a request for a coding that not every piece carries
  // first is answered fully decoded.
  unsigned use = want;
  unsigned delivered = DK_DECORATION_END;
  {
    // If SXC is wanted and the base has {SXC, ZLIB} but an append has {ZLIB}, the append cannot
    // deliver SXC. Both are then decoded fully and END is reported, so the result never mixes
    // codings.
    bool allKeep = true, anyCoded = false;
    for (const __ZPR_ENTRYITEM* it : items) {
      __DKDECORATIONINFO steps[10];
      int count = 0;
      unsigned d = DK_DECORATION_END;
      ChooseSteps(it, want, steps, count, d);
      if (d != want) allKeep = false;
      if (it->codeCount) anyCoded = true;
    }
    if (want == DK_DECORATION_NONE) {
      delivered = anyCoded ? DK_DECORATION_NONE : DK_DECORATION_END;
    } else if (want != DK_DECORATION_END && allKeep) {
      delivered = want;
    } else {
      use = DK_DECORATION_END;
      delivered = DK_DECORATION_END;
    }
  }
  __ZPR_DECORATEDSTREAM built;
  built.revision = revision;
  // Keyed on what was asked, not on what was delivered, so repeating a request that had to be
  // answered decoded still hits the cache.
  built.requestCode = want;
  built.deliveredCode = delivered;
  bool done = false;
  if (!ownTemp && items.size() == 1) {
    __ZPR_ENTRYITEM* item = items[0];
    // True when there is nothing to undo: no codes, raw bytes wanted, or a single code that is the
    // one to keep. An item with just {ZLIB} and a use of ZLIB can be served as it stands.
    bool asStored = item->codeCount == 0 || use == DK_DECORATION_NONE ||
                    (item->codeCount == 1 && item->decorationCodes[0] == use);
    if (asStored) {
      IEosStream* copy = item->dataStream->CreateCopy();
      if (copy) {
        built.stream = built.baseStream = copy;
        built.inPackage = 1;
        done = true;
      }
    } else if (!plain) {
      __ZPR_DECORATEDSTREAM decorated;
      // A failure here is not reported at once. The content is decoded into the shared temporary
      // instead, and an error that persists comes back from there.
      if (DecorateStreamForExtract(decorated, item, use) == 0 && decorated.stream) {
        built.stream = decorated.stream;
        built.baseStream = decorated.baseStream;
        built.inPackage = 1;
        done = true;
      }
    }
  }
  if (!done && !ownTemp) {
    if ((rc = InitPackageTmpFileInList(m_extractTemps)) != 0)
      return DKSiteCode(rc, DKR_ZPR_EXTRACT_SHAREDTEMP);
    IEosStream* shared = m_extractTemps.front().baseStream;
    // If the shared temporary holds 5000 bytes and the content decodes to 1200, the window is
    // start 5000, length 1200. Bytes left by a failed write do no harm to later windows, because
    // the next content starts after them.
    int64_t start = shared->GetPos();
    if ((rc = WriteItemsDecoded(items, shared, use)) != 0) return rc;
    int64_t length = shared->GetPos() - start;
    IEosStream* sub = nullptr;
    if ((rc = DKMakeSubRange(shared, start, length, sub, DKR_ZPR_EXTRACT_NOCOPY,
                             DKR_ZPR_EXTRACT_WINDOW)) != 0)
      return rc;
    built.stream = built.baseStream = sub;
    built.inPackage = 0;
    done = true;
  }
  if (!done) {
    __ZPR_DECORATEDSTREAM temp;
    if ((rc = CreateTempStreamStruct(temp)) != 0) return DKSiteCode(rc, DKR_ZPR_EXTRACT_OWNTEMP);
    if ((rc = temp.stream->Open(DK_OPENMODE_RECREATE)) != 0) {
      DestroyRecord(temp);
      return DKSiteCode(rc, DKR_ZPR_EXTRACT_OWNTEMPOPEN);
    }
    if ((rc = WriteItemsDecoded(items, temp.stream, use)) != 0) {
      DestroyRecord(temp);
      return rc;
    }
    built.stream = built.baseStream = temp.stream;
    built.filePath = temp.filePath;
    built.inPackage = 0;
  }
  built.stream->Close();
  if ((rc = CacheStream(built, abs)) != 0) {
    DestroyRecord(built);
    return rc;
  }
  // From here the cache owns the stream.
  record = built;
  if (request) request->code = delivered;
  return 0;
}

long CEosZPRContainer::ExtractFile(const wchar_t* path, IEosStream*& stream, uint32_t revision,
                                   __DKDECORATIONINFO* request, bool plain) {
  // Extraction takes the write lock because it loads item data, fills the cache and extends the
  // shared temporaries. The other extraction calls do so for the same reason.
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  stream = nullptr;
  __ZPR_DECORATEDSTREAM record;
  long rc = ExtractFileDataStream(path, record, revision, request, plain, false);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_TOSTREAM_EXTRACT);
  if (!record.stream) return DKR_ZPR_TOSTREAM_NOSTREAM;
  record.stream->Close();
  try {
    // The stream stays owned by the container and the caller must not destroy it. This entry makes
    // DropCachedRecord retire it instead of freeing it. If the insert fails, the stream remains
    // cached but is not handed out.
    m_handedOut.insert(record.stream);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  stream = record.stream;
  return 0;
}

long CEosZPRContainer::ExtractFile(const wchar_t* path, unsigned char* buffer, long long& size,
                                   uint32_t revision, __DKDECORATIONINFO* request) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  __ZPR_DECORATEDSTREAM record;
  long rc = ExtractFileDataStream(path, record, revision, request, true, false);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_TOBUFFER_EXTRACT);
  IEosStream* s = record.stream;
  long long length = s->GetLength();
  // A stream may not know its length until it is opened, so a negative length is asked for once
  // more after opening.
  if (length < 0) {
    if ((rc = s->Open(DK_OPENMODE_READ)) != 0) return DKSiteCode(rc, DKR_ZPR_TOBUFFER_OPENLENGTH);
    length = s->GetLength();
    if (length < 0) {
      s->Close();
      return DKR_ZPR_TOBUFFER_NOLENGTH;
    }
  }
  // A null buffer asks for the length alone. Otherwise size is the capacity on entry and the bytes
  // read on return: with a capacity of 100 and 250 bytes of content, 100 are copied and the call
  // succeeds, so callers wanting everything ask for the length first.
  if (!buffer) {
    s->Close();
    size = length;
    return 0;
  }
  if (size > 0) {
    if (!s->IsOpen() && (rc = s->Open(DK_OPENMODE_READ)) != 0)
      return DKSiteCode(rc, DKR_ZPR_TOBUFFER_OPEN);
    long long want = size < length ? size : length;
    long long got = 0;
    rc = s->GetData(buffer, want, got);
    s->Close();
    if (rc != 0) return DKSiteCode(rc, DKR_ZPR_TOBUFFER_READ);
    size = got;
  } else {
    size = 0;
  }
  s->Close();
  return 0;
}

long CEosZPRContainer::ExtractFileCopy(const wchar_t* path, DKStreamPtr& out, uint32_t revision,
                                       __DKDECORATIONINFO* request) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  out.reset();
  __ZPR_DECORATEDSTREAM record;
  long rc = ExtractFileDataStream(path, record, revision, request, true, false);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_COPY_EXTRACT);
  if (!record.stream) return DKR_ZPR_COPY_NOSTREAM;
  if ((rc = record.stream->Open(DK_OPENMODE_READ)) != 0) return DKSiteCode(rc, DKR_ZPR_COPY_OPEN);
  // A copy in memory: a window over the package or a temporary would die with the cache.
  DKStreamPtr copy = DKHoldStream(IEosStream::NewBufferStreamForStreamData(record.stream),
                                  DKStreamRelease::kDestroy);
  // Closed before the copy is checked, so the cached stream is not left open when memory runs out.
  record.stream->Close();
  if (!copy) return DKR_OUTOFMEMORY;
  copy->Close();
  out = std::move(copy);
  return 0;
}

long CEosZPRContainer::ExtractFile(const wchar_t* path, CUnicodeString& filePath, uint32_t revision,
                                   __DKDECORATIONINFO* request) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  return DoExtractFileByFileName(path, filePath, revision, request);
}

long CEosZPRContainer::DoExtractFileByFileName(const wchar_t* path, CUnicodeString& filePath,
                                               uint32_t revision, __DKDECORATIONINFO* request) {
  __ZPR_DECORATEDSTREAM record;
  // A path passed in is a destination to write to. An empty one asks for a temporary file, whose
  // path is returned while the container's cache keeps hold of the file.
  bool given = !filePath.IsEmpty();
  long rc = ExtractFileDataStream(path, record, revision, request, true, !given);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_TOFILE_EXTRACT);
  if (given) {
    DK_FILESTREAM_PARAM p;
    p.path = filePath.GetBuffer();
    IEosStream* out = nullptr;
    if (IEosStream::CreateEosStream(out, DK_STREAM_FILE, &p, DK_OPENMODE_WRITE) != 0)
      return DKR_ZPR_CANNOTWRITE;
    if (!out) return DKR_ZPR_NOSTREAMMADE;
    if ((rc = record.stream->Open(DK_OPENMODE_READ)) != 0) {
      delete out;
      return DKSiteCode(rc, DKR_ZPR_TOFILE_OPEN);
    }
    rc = IEosStream::CopyStreamData(out, record.stream, nullptr, DK_SEEK_BEGIN, DK_SEEK_BEGIN, 0, 0);
    record.stream->Close();
    // Closing can fail as well as writing, so its result counts; an error from the copy itself is
    // reported first.
    long closeRc = out->Close();
    delete out;
    if (rc != 0 || closeRc != 0) return DKSiteCode(rc ? rc : closeRc, DKR_ZPR_TOFILE_COPY);
    return 0;
  }
  if (!record.filePath.IsEmpty()) {
    filePath = record.filePath;
    return 0;
  }
  // A temporary of its own that has no path lives in memory, so there is no file to name.
  if (m_bNoTempFolder) return DKR_ZPR_TOFILE_NOTEMPFOLDER;
  __ZPR_DECORATEDSTREAM temp;
  if ((rc = CreateTempStreamStruct(temp)) != 0) return DKSiteCode(rc, DKR_ZPR_TOFILE_TEMPSTREAM);
  if ((rc = record.stream->Open(DK_OPENMODE_READ)) != 0) {
    DestroyRecord(temp);
    return DKSiteCode(rc, DKR_ZPR_TOFILE_OPENSOURCE);
  }
  if ((rc = temp.stream->Open(DK_OPENMODE_RECREATE)) != 0 ||
      (rc = IEosStream::CopyStreamData(temp.stream, record.stream, nullptr, DK_SEEK_BEGIN,
                                       DK_SEEK_BEGIN, 0, 0)) != 0) {
    record.stream->Close();
    DestroyRecord(temp);
    return DKSiteCode(rc, DKR_ZPR_TOFILE_TEMPCOPY);
  }
  record.stream->Close();
  if (temp.filePath.IsEmpty()) {
    DestroyRecord(temp);
    return DKR_ZPR_TOFILE_NOTEMPPATH;
  }
  // These fields are what GetCachedStream compares and returns, so the same request later finds
  // this file.
  temp.revision = revision;
  temp.requestCode = record.requestCode;
  temp.deliveredCode = record.deliveredCode;
  filePath = temp.filePath;
  CUnicodeString abs;
  Resolve(path, abs);
  return CacheStream(temp, abs);
}

// ---------------------------------------------------------------------------------------------
// Whole package and data ranges

long CEosZPRContainer::GetPackageData(unsigned char* buffer, long long& size) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  if (!m_package) return DKR_ZPR_PACKAGEDATA_NOSTREAM;
  bool wasOpen = m_package->IsOpen();
  if (!wasOpen && m_package->Open(DK_OPENMODE_READ) != 0) return DKR_ZPR_PACKAGEDATA_NOSTREAM;
  long long length = m_package->GetLength();
  if (!buffer) {
    size = length;
    return 0;
  }
  // A short buffer is refused here, unlike in ExtractFile, because part of a package is of no use.
  if (size < length) return DKR_ZPR_PACKAGEDATA_CAPACITY;
  long long pos = m_package->GetPos();
  long rc = m_package->SetPos(0, DK_SEEK_BEGIN);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_PACKAGEDATA_SEEK);
  long long got = 0;
  rc = m_package->GetData(buffer, size, got);
  // The package stream is shared with the rest of the container, so its position is put back even
  // when the read failed.
  m_package->SetPos(pos, DK_SEEK_BEGIN);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_PACKAGEDATA_READ);
  if (got < 0 || got > size) return DKR_ZPR_PACKAGEDATA_COUNT;
  size = got;
  return 0;
}

long CEosZPRContainer::GetDataRangeInPackage(const wchar_t* path, int64_t& start, int64_t& length) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  CUnicodeString abs;
  long rc = Resolve(path, abs);
  if (rc != 0) return DKSiteCode(rc, DKR_ZPR_RANGE_PATH);
  auto found = m_pathMap.find(abs);
  if (found == m_pathMap.end()) return DKR_ZPR_NOTFOUND;
  if (found->second.empty()) return DKR_ZPR_RANGE_EMPTYHISTORY;
  // The range describes the first item of the history, the oldest one; later replaces and appends
  // are not looked at.
  __ZPR_ENTRYITEM* item = found->second.front();
  if (item->opType == DK_ITEM_OP_DELETE) return DKR_ZPR_RANGE_DELETED;
  if ((rc = EnsureData(item, DKR_ZPR_RANGE_BLOCKINDEX, DKR_ZPR_RANGE_NOBLOCK,
                       DKR_ZPR_RANGE_READ)) != 0)
    return rc;
  CEosEntryBlock* block = m_blocks[item->revisionIndex];
  // Item offsets count from the start of their block's data. An offset of 300 in a block whose
  // data begins at 4096 gives 4396 in the package.
  start = item->srcDataOffset + block->SrcBitStreamPos();
  // This is the stored length, before any decoding, so it can differ from the size ExtractFile
  // reports.
  length = item->dataStream ? item->dataStream->GetLength() : 0;
  return 0;
}

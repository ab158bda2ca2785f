// EPUB zip container. The index comes from the local headers, front to back; the central
// directory is never read. Sizes from outside bytes are checked against the file before use:
// an entry whose data runs past the end is indexed but cannot be extracted.
#include "engine/storage/COCFContainer.h"
#include "engine/storage/COCFCheckedStream.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"
#include "engine/base/IEosStream.h"
#include "engine/storage/DKStorageFileHooks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

struct COCFContainer::Header {
  uint32_t signature = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
};

struct COCFContainer::Entry {
  CUnicodeString path;
  long long dataOffset = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  CUnicodeString cachedFile;
  IEosStream* cachedStream = nullptr;
};

namespace {
uint32_t LE32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t LE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
const wchar_t* SkipSlashes(const wchar_t* p) {
  while (p && *p == L'/') ++p;
  return p;
}
}  // namespace

COCFContainer::COCFContainer(const OCF_CONTAINER_PARAM& param) : m_reserved(param.reserved) {
  m_nLockResult = CDKRWLock::InitializeLock(m_hLock);
  if (param.tempFolder && *param.tempFolder) {
    m_strTempFolder = param.tempFolder;
  } else {
    wchar_t buf[260];
    if (DKGetTempFilePath(260, buf) > 0) m_strTempFolder = buf;
  }
  if (!m_strTempFolder.IsEmpty() && m_strTempFolder[m_strTempFolder.Length() - 1] != L'/')
    m_strTempFolder += DK_SYS_PATH_SEPARATOR;
}

COCFContainer::~COCFContainer() {
  DoUnload();
  CDKRWLock::DestroyLock(m_hLock);
}

COCFContainer::Entry* COCFContainer::Find(const wchar_t* path) {
  if (!path) return nullptr;
  auto it = m_entries.find(CUnicodeString(SkipSlashes(path)));
  return it == m_entries.end() ? nullptr : it->second.get();
}

long COCFContainer::Load(const wchar_t* path) {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  if (m_reserved) return DKR_OCF_REFUSED;
  if (!path || !*path) return DKR_INVALIDARG;
  DK_FILESTREAM_PARAM p;
  p.path = path;
  IEosStream* s = nullptr;
  long rc = DKStorageCreateFileStream(s, &p, DK_OPENMODE_READ);
  if (rc != 0) return DKSiteCode(rc, DKR_OCF_LOAD_STREAM);
  rc = DoLoad(DKHoldStream(s, DKStreamRelease::kDelete));
  if (rc != 0) return DKSiteCode(rc, DKR_OCF_LOAD_SCAN);
  m_strPath = path;
  return 0;
}

long COCFContainer::DoLoad(DKStreamPtr source) {
  if (m_strTempFolder.IsEmpty()) return DKR_OCF_NOTEMPFOLDER;
  DoUnload();
  m_pSource = std::move(source);
  long rc = m_pSource->Open(DK_OPENMODE_READ);
  if (rc != 0) {
    DoUnload();
    return DKSiteCode(rc, DKR_OCF_SCAN_OPEN);
  }
  const long long fileLength = m_pSource->GetLength();
  for (;;) {
    Header h;
    rc = ReadEntryHeader(h);
    if (rc == DKR_OCF_NOMOREHEADER) break;
    if (rc != 0) {
      DoUnload();
      return DKSiteCode(rc, DKR_OCF_SCAN_HEADER);
    }
    std::vector<char> name(h.nameLength + 1u, 0);
    long long got = 0;
    rc = m_pSource->GetData(reinterpret_cast<unsigned char*>(name.data()), h.nameLength, got);
    if (rc != 0 || got < h.nameLength) {
      DoUnload();
      if (rc != 0) return DKSiteCode(rc, DKR_OCF_SCAN_NAMEREAD);
      return DKR_OCF_SCAN_NAMESHORT;
    }
    wchar_t* wide = nullptr;
    const long chars = UTF8ToWChar(wide, name.data(), h.nameLength);
    if (chars <= 0 || !wide) {
      delete[] wide;
      DoUnload();
      if (chars == DK_UTF8_NOMEMORY) return DKR_OUTOFMEMORY;
      return DKR_OCF_SCAN_NAMEUTF8;
    }
    CUnicodeString key(wide);
    delete[] wide;
    std::unique_ptr<Entry>& slot = m_entries[key];
    if (!slot) {
      slot.reset(new (std::nothrow) Entry);
      if (!slot) {
        m_entries.erase(key);  // the unloading walk takes every slot as filled
        DoUnload();
        return DKR_OUTOFMEMORY;
      }
      slot->path = key;
    }
    Entry& e = *slot;
    e.dataOffset = m_pSource->GetPos() + h.extraLength;
    bool lastEntry = false;
    if (h.flags & 8) {
      rc = AutoSkipEntry(h, e.dataOffset);
      if (rc != 0) {
        DoUnload();
        return DKSiteCode(rc, DKR_OCF_SCAN_AUTOSKIP);
      }
    } else {
      long long next = m_pSource->GetPos() + h.extraLength + h.compressedSize;
      if (next > fileLength) lastEntry = true;  // cut inside its data: indexed, not readable
      else if ((rc = m_pSource->SetPos(next, DK_SEEK_BEGIN)) != 0) {
        DoUnload();
        return DKSiteCode(rc, DKR_OCF_SCAN_SEEK);
      }
    }
    e.method = h.method;
    e.flags = h.flags;
    e.crc = h.crc;
    e.compressedSize = h.compressedSize;
    e.uncompressedSize = h.uncompressedSize;
    if (lastEntry) break;
  }
  return 0;
}

long COCFContainer::ReadEntryHeader(Header& h) {
  if (!m_pSource || !m_pSource->IsOpen()) return DKR_OCF_HEADER_NOSOURCE;
  unsigned char b[30];
  long long got = 0;
  if (m_pSource->GetData(b, 30, got) != 0 || got != 30) return DKR_OCF_NOMOREHEADER;
  h.signature = LE32(b);
  if (h.signature != 0x04034b50) return DKR_OCF_NOMOREHEADER;
  h.flags = LE16(b + 6);
  h.method = LE16(b + 8);
  h.crc = LE32(b + 14);
  h.compressedSize = LE32(b + 18);
  h.uncompressedSize = LE32(b + 22);
  h.nameLength = LE16(b + 26);
  h.extraLength = LE16(b + 28);
  if (h.method == 0 && h.compressedSize != h.uncompressedSize) h.compressedSize = h.uncompressedSize;
  if (h.nameLength == 0) return DKR_OCF_EMPTYNAME;
  return 0;
}

long COCFContainer::AutoSkipEntry(Header& h, long long dataOffset) {
  // Pieces of 1,008 bytes after 16 carried over, so a descriptor across two pieces is whole.
  const long long kCarry = 16, kPiece = 1008;
  unsigned char buf[1024];
  long long have = 0;         // valid bytes in buf
  long long bufPos = m_pSource->GetPos();  // file position of buf[0]
  long long examined = 0;     // bytes of buf already examined as match starts
  for (;;) {
    long long got = 0;
    if (m_pSource->GetData(buf + have, kPiece, got) != 0) return DKR_OCF_SCANREAD;
    if (got == 0) return DKR_OCF_SKIP_END;
    have += got;
    for (; examined + 16 <= have; ++examined) {
      if (LE32(buf + examined) != 0x08074b50) continue;
      uint32_t crc = LE32(buf + examined + 4);
      uint32_t csize = LE32(buf + examined + 8);
      uint32_t usize = LE32(buf + examined + 12);
      if (csize == 0) csize = usize;
      if (bufPos + examined != dataOffset + static_cast<long long>(csize)) continue;
      h.crc = crc;
      h.compressedSize = csize;
      h.uncompressedSize = usize;
      return DKSiteCode(m_pSource->SetPos(bufPos + examined + 16, DK_SEEK_BEGIN),
                        DKR_OCF_SCAN_AUTOSKIP);
    }
    if (have > kCarry) {
      long long drop = have - kCarry;
      std::memmove(buf, buf + drop, static_cast<size_t>(kCarry));
      bufPos += drop;
      examined -= drop;
      if (examined < 0) examined = 0;
      have = kCarry;
    }
  }
}

long COCFContainer::DoExtractStream(Entry& e) {
  if (e.cachedStream) return 0;
  if (e.flags & 1) return DKR_OCF_ENCRYPTED;
  long long window;
  if (e.method == 0) window = e.uncompressedSize;
  else if (e.method == 8) window = e.compressedSize;
  else return DKR_OCF_METHOD;
  IEosStream* copy = m_pSource->CreateCopy();
  if (!copy) return DKR_OUTOFMEMORY;  // a file stream copies unless memory runs out
  DK_SUBSTREAM_PARAM sp;
  sp.stream = copy;
  sp.start = e.dataOffset;
  sp.length = window;
  IEosStream* sub = nullptr;
  long rc = IEosStream::CreateEosStream(sub, DK_STREAM_READONLYSUB, &sp, DK_OPENMODE_NONE);
  if (rc != 0) {
    if (sp.stream) sp.stream->Destroy();  // a factory that failed before taking it
    return DKSiteCode(rc, DKR_OCF_STREAM_WINDOW);
  }
  IEosStream* out = sub;
  if (e.method == 8) {
    DK_ZIPSTREAM_PARAM zp;
    zp.stream = sub;
    zp.raw = 1;
    rc = IEosStream::CreateEosStream(out, DK_STREAM_ZIP, &zp, DK_OPENMODE_NONE);
    if (rc != 0) {
      if (zp.stream) zp.stream->Destroy();
      return DKSiteCode(rc, DKR_OCF_STREAM_INFLATE);
    }
  }
  if (!out) return DKR_OCF_NOSTREAM;
  try {
    e.cachedStream = new COCFCheckedStream(out, e.crc, e.uncompressedSize);
  } catch (...) {
    delete out;
    return DKR_OCF_NOSTREAM;
  }
  return 0;
}

// Copies the whole entry into an open target. One read from the start to the end is a checked
// pass of the entry stream: a wrong CRC-32 fails it with DKR_OCF_BADCRC, data longer or shorter
// than stated with 1, and nothing past the stated size reaches the target.
long COCFContainer::CopyChecked(Entry& e, IEosStream* target) {
  IEosStream* s = e.cachedStream;
  long rc = s->Open(DK_OPENMODE_READ);
  if (rc != 0) return DKSiteCode(rc, DKR_OCF_COPY_OPEN);
  std::vector<unsigned char> buf(65536);
  long long total = 0;
  for (;;) {
    long long got = 0;
    rc = s->GetData(buf.data(), 65536, got);
    if (rc != 0 || got == 0) break;
    total += got;
    if ((rc = target->WriteData(buf.data(), got)) != 0) break;
  }
  s->Close();
  if (rc != 0) return DKSiteCode(rc, DKR_OCF_COPY_SIZE);
  if (total != e.uncompressedSize) return DKR_OCF_COPY_SIZE;
  return 0;
}

long COCFContainer::ExtractFile(const wchar_t* path, IEosStream*& stream) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  Entry* e = Find(path);
  if (!e) return DKR_OCF_NOTFOUND;
  long rc = DoExtractStream(*e);
  if (rc != 0) return DKSiteCode(rc, DKR_OCF_TOSTREAM_EXTRACT);
  if (!stream) {
    stream = e->cachedStream;
    return 0;
  }
  if ((rc = stream->Open(DK_OPENMODE_WRITE)) != 0) return DKSiteCode(rc, DKR_OCF_TOSTREAM_OPEN);
  rc = CopyChecked(*e, stream);
  long crc = stream->Close();
  if (rc != 0) return rc;
  return DKSiteCode(crc, DKR_OCF_TOSTREAM_CLOSE);
}

long COCFContainer::CopyToFile(const wchar_t* target, Entry& e) {
  // Named before anything is written, so a failed copy can always remove what it wrote.
  std::unique_ptr<char[]> narrow(dk::WCharToChar(target, DK_MULTIBYTE_SYSTEM));
  if (!narrow) return DKR_OUTOFMEMORY;
  DK_FILESTREAM_PARAM p;
  p.path = target;
  IEosStream* out = nullptr;
  long rc = DKStorageCreateFileStream(out, &p, DK_OPENMODE_WRITE);
  if (rc != 0) {
    std::remove(narrow.get());  // the open may have made the file before failing
    return DKSiteCode(rc, DKR_OCF_TOFILE_CREATE);
  }
  rc = CopyChecked(e, out);
  long closeRc = out->Close();
  delete out;
  if (rc == 0 && closeRc != 0) rc = DKSiteCode(closeRc, DKR_OCF_TOFILE_CLOSE);
  if (rc != 0) std::remove(narrow.get());
  return rc;
}

long COCFContainer::ExtractFile(const wchar_t* path, const wchar_t*& file) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  Entry* e = Find(path);
  if (!e) return DKR_OCF_NOTFOUND;
  if (!e->cachedFile.IsEmpty() && DKFileExists(e->cachedFile.GetBuffer())) {
    if (!file) {
      file = e->cachedFile.GetBuffer();
      return 0;
    }
    if (!*file) return DKR_INVALIDARG;
  }
  long rc = DoExtractStream(*e);
  if (rc != 0) return DKSiteCode(rc, DKR_OCF_FILE_EXTRACT);
  if (file) {
    if (!*file) return DKR_INVALIDARG;
    rc = CopyToFile(file, *e);
    if (rc != 0) return DKSiteCode(rc, DKR_OCF_FILE_COPY);
  } else {
    wchar_t name[260];
    if (DKGetTempFileName(260, name, m_strTempFolder.GetBuffer(), L"") == 0) return DKR_OCF_NOTEMPNAME;
    rc = CopyToFile(name, *e);
    if (rc != 0) return DKSiteCode(rc, DKR_OCF_FILE_TEMPCOPY);
    if (!e->cachedFile.IsEmpty()) DKDeleteFile(e->cachedFile.GetBuffer());
    e->cachedFile = name;
    file = e->cachedFile.GetBuffer();
  }
  return 0;
}

bool COCFContainer::FileExists(const wchar_t* path) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return false;
  return Find(path) != nullptr;
}

long COCFContainer::GetFileInfo(const wchar_t* path, OCF_PACKAGEFILEINFO& info) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  Entry* e = Find(path);
  if (!e) return DKR_OCF_INFO_NOTFOUND;
  info.method = e->method;
  info.compressedSize = e->compressedSize;
  info.uncompressedSize = e->uncompressedSize;
  return 0;
}

void COCFContainer::ReleaseCachedData(const wchar_t* path) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return;
  Entry* e = Find(path);
  if (!e) return;
  if (e->cachedStream) e->cachedStream->Destroy();
  e->cachedStream = nullptr;
  if (!e->cachedFile.IsEmpty()) DKDeleteFile(e->cachedFile.GetBuffer());
  e->cachedFile.Empty();
}

void COCFContainer::DoUnload() {
  for (auto& kv : m_entries) {
    Entry& e = *kv.second;
    if (e.cachedStream) e.cachedStream->Destroy();
    if (!e.cachedFile.IsEmpty()) DKDeleteFile(e.cachedFile.GetBuffer());
  }
  m_entries.clear();
  m_pSource.reset();
  m_strPath.Empty();
}

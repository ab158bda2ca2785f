// File stream. The buffer is one window of the file [bufPos, bufPos + dataEnd); a dirty window
// is written back as a whole before the window moves, so writing inside existing content first
// loads that part of the file and a flush always writes consistent bytes.
//
// The window is the only buffer: the stream reads and writes the handle's descriptor at
// explicit offsets (pread, pwrite) and takes sizes with fstat, so that a part read or flushed
// costs one system call instead of stdio's seeks, read ahead and copy.
#include "engine/base/CEosFileStream.h"

#include "engine/base/CIOSFileCache.h"
#include "engine/base/DKFile.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// The file's size, -1 when it cannot be taken.
long long FileSize(FILE* file) {
  struct stat st;
  return fstat(fileno(file), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Up to n bytes at offset; fewer only at the end of the file or on an error.
size_t ReadAt(FILE* file, unsigned char* to, size_t n, long long offset) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fileno(file), to + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool WriteAt(FILE* file, const unsigned char* from, size_t n, long long offset) {
  size_t done = 0;
  while (done < n) {
    const ssize_t put = pwrite(fileno(file), from + done, n - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

CEosFileStream::CEosFileStream(const wchar_t* path, bool skipLocking)
    : m_strPath(path), m_bSkipLock(skipLocking) {
  if (!path || !*path) throw std::runtime_error("CEosFileStream -- Cannot open file!");
}

CEosFileStream::~CEosFileStream() { Close(); }

// The bytes are not cleared: only [0, data end) is ever read or written back, and clearing
// 64 KiB for every part opened cost more than reading the part.
void CEosFileStream::ResetBuffer() {
  m_nCursor = m_nDataEnd = m_nBufPos = 0;
  m_bDirty = false;
}

void CEosFileStream::ReleaseHandle() {
  if (m_pFile) CIOSFileCache::Instance().CloseCachedFile(m_strPath, m_pFile);
  m_pFile = nullptr;
}

long CEosFileStream::Open(DK_STREAM_OPENMODE_TYPE mode) {
  if (!IsValidOpenMode(mode)) {
    Close();
    return DKR_STREAM_INVALIDOPENMODE;
  }
  Close();
  if (mode == DK_OPENMODE_NONE) return 0;
  m_pFile = CIOSFileCache::Instance().OpenCacheFile(m_strPath, mode, m_bSkipLock);
  if (!m_pFile) {
    Close();
    return DKR_STREAM_OPENFILEFAILED;
  }
  m_nMode = mode;
  m_nQualify = GetDefaultQuallifyMode(mode);
  if (!m_pBuffer) m_pBuffer = DKTakeStreamBlock().release();
  if (!m_pBuffer) {
    Close();
    return DKR_OUTOFMEMORY;
  }
  ResetBuffer();
  m_nPos = m_nBase = 0;
  const long long size = FileSize(m_pFile);
  if (size < 0) {
    Close();
    return DKR_FILE_OPEN_SEEKEND;
  }
  if (mode == DK_OPENMODE_APPEND) {
    m_nBase = size;
    m_nLength = 0;
  } else {
    m_nLength = size;
  }
  long rc = Reset();
  if (rc != 0) {
    Close();
    return DKSiteCode(rc, DKR_FILE_OPEN_POSITION);
  }
  return 0;
}

long CEosFileStream::Close() {
  if (!m_pFile) return 0;
  long rc = 0;
  if (m_nQualify != DK_QUALIFY_READONLY) rc = Flush();
  ReleaseHandle();
  DKGiveBackStreamBlock(std::unique_ptr<unsigned char[]>(m_pBuffer));
  m_pBuffer = nullptr;
  m_nCursor = m_nDataEnd = m_nBufPos = 0;
  m_bDirty = false;
  m_nLength = -1;
  m_nBase = 0;
  m_nPos = 0;
  m_nMode = DK_OPENMODE_NONE;
  m_nQualify = DK_QUALIFY_READONLY;
  return DKSiteCode(rc, DKR_FILE_CLOSE_FLUSH);
}

long CEosFileStream::Clear() {
  if (!m_pFile) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  ResetBuffer();
  m_nLength = m_nPos = m_nBase = 0;
  ReleaseHandle();
  DK_STREAM_OPENMODE_TYPE reopen = m_nMode == DK_OPENMODE_READWRITE ? DK_OPENMODE_RECREATE : m_nMode;
  m_pFile = CIOSFileCache::Instance().OpenCacheFile(m_strPath, reopen, m_bSkipLock);
  if (!m_pFile) {
    Close();
    return DKR_STREAM_OPENFILEFAILED;
  }
  m_nQualify = GetDefaultQuallifyMode(m_nMode);
  return DKSiteCode(Reset(), DKR_FILE_CLEAR_RESET);
}

void CEosFileStream::Destroy() {
  Close();
  DKDeleteFile(m_strPath.GetBuffer());
  delete this;
}

long CEosFileStream::FlushFile() {
  if (!m_pFile) return DKR_STREAM_NOTOPEN;
  if (!m_bDirty) return 0;
  const long long end = FileSize(m_pFile);
  if (end < 0 || m_nBufPos > end - m_nBase) return DKR_FILE_FLUSHFILE_SIZE;
  if (m_nDataEnd > 0 &&
      !WriteAt(m_pFile, m_pBuffer, static_cast<size_t>(m_nDataEnd), m_nBase + m_nBufPos))
    return DKR_FILE_FLUSHFILE_WRITE;
  m_bDirty = false;
  return 0;
}

long CEosFileStream::ApplyFlushRule(bool forWrite) {
  if (!m_bDirty) return 0;
  bool flush;
  long long windowEnd = m_nBufPos + m_nDataEnd;
  if (forWrite && m_nCursor >= kBufferSize) flush = true;
  else if (m_nPos < m_nBufPos) flush = true;
  else if (m_nPos < windowEnd) flush = false;
  else if (m_nDataEnd >= kBufferSize) flush = true;
  else if (windowEnd >= m_nLength) flush = false;
  else flush = true;
  return flush ? FlushFile() : 0;
}

long CEosFileStream::CheckFillBuffer() {
  long long windowEnd = m_nBufPos + m_nDataEnd;
  if (m_nPos >= m_nBufPos && m_nPos < windowEnd) {
    m_nCursor = m_nPos - m_nBufPos;
    return 0;
  }
  if (m_nPos == windowEnd && m_nDataEnd < kBufferSize && windowEnd >= m_nLength) {
    m_nCursor = m_nDataEnd;
    return 0;
  }
  if (!m_pFile || m_bDirty || m_nPos > m_nLength) return DKR_FILE_FILL_SEEK;
  long long want = m_nLength - m_nPos;
  if (want > kBufferSize) want = kBufferSize;
  // A sub-range's own copy reads nothing past the range.
  if (m_nReadEnd > m_nPos && want > m_nReadEnd - m_nPos) want = m_nReadEnd - m_nPos;
  size_t got = 0;
  // A write-only handle cannot read: the window then starts empty.
  if (want > 0) got = ReadAt(m_pFile, m_pBuffer, static_cast<size_t>(want), m_nBase + m_nPos);
  m_nCursor = 0;
  m_nDataEnd = static_cast<long long>(got);
  m_nBufPos = m_nPos;
  return 0;
}

long CEosFileStream::PeekChar(int& ch) {
  if (!m_pFile) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_WRITEONLY) return DKR_STREAM_WRITEONLY;
  long rc = ApplyFlushRule(false);
  if (rc != 0) return DKSiteCode(rc, DKR_FILE_PEEK_FLUSHRULE);
  rc = CheckFillBuffer();
  if (rc != 0) return DKSiteCode(rc, DKR_FILE_PEEK_FILL);
  ch = m_nCursor < m_nDataEnd ? m_pBuffer[m_nCursor] : -1;
  return 0;
}

long CEosFileStream::GetData(unsigned char* buffer, long long size, long long& read) {
  if (!m_pFile) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_WRITEONLY) return DKR_STREAM_WRITEONLY;
  if (!buffer || size < 0) return DKR_FILE_GETDATA_BADARG;
  read = 0;
  while (read < size) {
    long rc = ApplyFlushRule(false);
    if (rc != 0) return DKSiteCode(rc, DKR_FILE_GETDATA_FLUSHRULE);
    rc = CheckFillBuffer();
    if (rc != 0) return DKSiteCode(rc, DKR_FILE_GETDATA_FILL);
    long long n = m_nDataEnd - m_nCursor;
    if (n > size - read) n = size - read;
    if (n <= 0) break;
    std::memcpy(buffer + read, m_pBuffer + m_nCursor, static_cast<size_t>(n));
    read += n;
    m_nPos += n;
    m_nCursor += n;
  }
  return 0;
}

long CEosFileStream::WriteData(const unsigned char* data, long long count) {
  if (!m_pFile) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  if (!data || count < 0) return DKR_INVALIDARG;
  long long done = 0;
  while (done < count) {
    long rc = ApplyFlushRule(true);
    if (rc != 0) return DKSiteCode(rc, DKR_FILE_WRITE_FLUSHRULE);
    rc = CheckFillBuffer();
    if (rc != 0) return DKSiteCode(rc, DKR_FILE_WRITE_BUFFER);
    long long n = kBufferSize - m_nCursor;
    if (n > count - done) n = count - done;
    if (n <= 0) return DKR_FILE_WRITE_BUFFER;
    std::memcpy(m_pBuffer + m_nCursor, data + done, static_cast<size_t>(n));
    m_nCursor += n;
    if (m_nCursor > m_nDataEnd) m_nDataEnd = m_nCursor;
    m_nPos += n;
    done += n;
    m_bDirty = true;
    if (m_nPos > m_nLength) m_nLength = m_nPos;
  }
  return 0;
}

long CEosFileStream::Flush() {
  if (!m_pFile) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  return DKSiteCode(FlushFile(), DKR_FILE_FLUSH);
}

long CEosFileStream::SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) {
  if (!m_pFile) return DKR_STREAM_NOTOPEN;
  return DKSeekTarget(origin, offset, 0, m_nPos, m_nLength, DKR_FILE_SETPOS_OUTOFRANGE, m_nPos);
}

long CEosFileStream::SetLength(long long length) {
  if (!m_pFile) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  if (length < 0 || length == m_nLength) return 0;
  if (length == 0) return DKSiteCode(Clear(), DKR_FILE_SETLENGTH_CLEAR);
  if (length < m_nLength && m_bDirty) {
    // Bytes waiting at or past the new end are cut anyway. Written first, they may not fit
    // (a full disk, a size limit): the cut would fail and the file stay longer than asked,
    // as after a failed save that puts a package back as it was.
    if (m_nBufPos >= length) {
      ResetBuffer();
    } else if (m_nBufPos + m_nDataEnd > length) {
      m_nDataEnd = length - m_nBufPos;
      if (m_nCursor > m_nDataEnd) m_nCursor = m_nDataEnd;
    }
  }
  long rc = FlushFile();
  if (rc != 0) return DKSiteCode(rc, DKR_FILE_SETLENGTH_FLUSH);
  long long remembered = m_nPos;
  if (length < m_nLength) {
    if (ftruncate(fileno(m_pFile), static_cast<off_t>(m_nBase + length)) != 0)
      return DKR_FILE_SETLENGTH_TRUNCATE;
    ResetBuffer();
    m_nLength = length;
    return DKSiteCode(SetPos(remembered < length ? remembered : length, DK_SEEK_BEGIN),
                      DKR_FILE_SETLENGTH_CLAMPPOS);
  }
  rc = SetPos(0, DK_SEEK_END);
  if (rc != 0) return DKSiteCode(rc, DKR_FILE_SETLENGTH_SEEKEND);
  static const unsigned char kZeros[512] = {0};
  while (m_nLength < length) {
    long long n = length - m_nLength;
    if (n > 512) n = 512;
    rc = WriteData(kZeros, n);
    if (rc != 0) return DKSiteCode(rc, DKR_FILE_SETLENGTH_EXTEND);
  }
  return DKSiteCode(SetPos(remembered, DK_SEEK_BEGIN), DKR_FILE_SETLENGTH_RESTOREPOS);
}

IEosStream* CEosFileStream::CreateCopy() {
  return new (std::nothrow) CEosFileStream(m_strPath.GetBuffer(), m_bSkipLock);
}

long CEosFileStream::SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) {
  if (!m_pFile) return DKR_FILE_QUALIFY_NOTOPEN;
  if (mode == m_nQualify) return 0;
  if (!CanSetToQualifyMode(mode)) return DKR_FILE_QUALIFY_WIDEN;
  m_nQualify = mode;
  return 0;
}

// Buffered decorator. Reading state: the buffer holds the latest decoded piece; m_nPos counts
// decoded bytes, and the piece [m_nTotal - dataEnd, m_nTotal) is what the cursor walks.
// Writing state: a non-caching kind encodes each full block (FlushBuffer(false)); a caching kind
// keeps every block until the final encoding.
#include "engine/base/CEosStreamDecorator.h"

#include <cstring>
#include <new>
#include <stdexcept>

// Runs the buffer and position bookkeeping for streams whose derived class supplies the coding
// through FillBuffer and FlushBuffer. Reads, peeks and forward seeks go through EnsureData, which
// decodes a new piece once the buffer is used up; WriteData fills blocks and passes a full one on
// when more bytes arrive. The cursor and m_nPos move together, so m_nPos - m_nCursor is the stream
// position of the buffer's first byte. Open comes first, and a writer's encoding is finished by
// Flush, which Close calls.
CEosStreamDecorator::CEosStreamDecorator(IEosStream*& inner) : m_pInner(inner) {
  inner = nullptr;
  if (!m_pInner)
    throw std::runtime_error(
        "CEosStreamDecorator -- Cannot Decorate Stream - Stream arguments error!");
  if (m_pInner->IsOpen()) m_pInner->Close();
}

// Does not flush: the derived part is already gone here, so FlushBuffer can no longer be reached.
// A derived class has to call Close() in its own destructor, or bytes still buffered are dropped.
CEosStreamDecorator::~CEosStreamDecorator() {
  for (unsigned char* b : m_vBlocks) DKGiveBackStreamBlock(std::unique_ptr<unsigned char[]>(b));
  m_vBlocks.clear();
  if (m_pInner) {
    m_pInner->Close();
    delete m_pInner;
  }
}

void CEosStreamDecorator::ClearBuffer() {
  for (unsigned char* b : m_vBlocks) DKGiveBackStreamBlock(std::unique_ptr<unsigned char[]>(b));
  m_vBlocks.clear();
  m_pStart = nullptr;
  m_nCursor = m_nDataEnd = m_nCapacity = 0;
  m_bFirstFillComplete = m_bEnded = m_bUnflushed = false;
  m_nFillError = 0;
  m_nPos = m_nTotal = 0;
}

DK_STREAM_QUALIFYMODE_TYPE CEosStreamDecorator::GetQualification() const {
  return m_pInner ? m_pInner->GetQualification() : DK_QUALIFY_READONLY;
}

long CEosStreamDecorator::SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) {
  if (!IsValidQualifyMode(mode)) return DKR_FAILED;
  return m_pInner->SetQualification(mode);
}

long CEosStreamDecorator::Open(DK_STREAM_OPENMODE_TYPE mode) {
  if (!IsValidOpenMode(mode)) {
    Close();
    return DKR_STREAM_INVALIDOPENMODE;
  }
  Close();
  if (mode == DK_OPENMODE_NONE) return 0;
  long rc = m_pInner->Open(mode);
  if (rc != 0) {
    Close();
    return DKSiteCode(rc, DKR_DECO_OPEN_INNER);
  }
  // The qualification set here is what IsReader() answers from, so it fixes the direction until
  // the next Open.
  rc = m_pInner->SetQualification(GetDefaultQuallifyMode(mode));
  if (rc != 0) {
    Close();
    return DKSiteCode(rc, DKR_DECO_OPEN_QUALIFY);
  }
  ClearBuffer();
  return 0;
}

long CEosStreamDecorator::Close() {
  if (!m_pInner) {
    ClearBuffer();
    return 0;
  }
  long rc = 0;
  if (IsOpen()) {
    // Encoding writes into the inner stream, so it has to happen before that stream closes. A
    // failed flush does not stop the close, and if both fail the close error is the one returned.
    if (!IsReader()) rc = Flush();
    long crc = m_pInner->Close();
    rc = crc != 0 ? DKSiteCode(crc, DKR_DECO_CLOSE_INNER) : DKSiteCode(rc, DKR_DECO_CLOSE_FLUSH);
  }
  ClearBuffer();
  return rc;
}

void CEosStreamDecorator::Destroy() {
  Close();
  IEosStream* inner = m_pInner;
  // Cleared so that the destructor run by delete this does not delete the inner stream a second
  // time.
  m_pInner = nullptr;
  if (inner) inner->Destroy();
  delete this;
}

long CEosStreamDecorator::Clear() {
  if (!IsOpen()) return DKR_STREAM_NOTOPEN;
  if (IsReader()) return DKR_DECO_CLEAR_READER;
  ClearBuffer();
  return DKSiteCode(m_pInner->Clear(), DKR_DECO_CLEAR_INNER);
}

// Rewinds the inner stream first and drops the buffers only if that worked. ClearBuffer also
// forgets a kept fill error and puts m_nPos at 0, so decoding begins afresh.
long CEosStreamDecorator::RestartReading(long site) {
  long rc = m_pInner->Reset();
  if (rc != 0) return DKSiteCode(rc, site);
  ClearBuffer();
  return 0;
}

long CEosStreamDecorator::Reset() {
  if (!IsOpen()) return DKR_STREAM_NOTOPEN;
  if (IsReader()) {
    // When one fill decoded the whole content, the buffer still starts at position 0, and moving
    // the cursor back is enough without decoding again.
    if (m_bFirstFillComplete && m_bEnded && m_pStart && !m_nFillError) {
      m_nPos = 0;
      m_nCursor = 0;
      return 0;
    }
    return RestartReading(DKR_DECO_RESTART);
  }
  if (m_nTotal == 0) return RestartReading(DKR_DECO_RESET_EMPTY);
  // A rewind needs the first block still in memory; without caching its bytes may already have
  // been encoded.
  if (!IsCacheAllWriteData() || m_vBlocks.empty()) return DKR_NOTSUPPORTED;
  m_pStart = m_vBlocks[0];
  m_nCapacity = kBlockSize;
  m_nCursor = 0;
  m_nDataEnd = m_nTotal < kBlockSize ? m_nTotal : kBlockSize;
  m_nPos = 0;
  return 0;
}

long long CEosStreamDecorator::GetLength() {
  if (!IsOpen()) return -1;
  if (!IsReader()) return m_nTotal;
  return (m_bEnded && !m_nFillError) ? m_nTotal : -1;
}

bool CEosStreamDecorator::HasData() const {
  return m_pStart && m_nCursor < m_nDataEnd && m_nPos < m_nTotal;
}

bool CEosStreamDecorator::CheckReachedEOF() const {
  if (!IsOpen()) return true;
  // Looks only at what has been decoded so far: before the first fill even an empty content
  // answers false, and the next read then returns 0 bytes.
  if (IsReader()) return HasData() ? false : m_bEnded;
  return m_nPos >= m_nTotal;
}

// Bytes already in the buffer are served before a kept error or the end is reported. A failed fill
// is remembered, so later calls get the same code instead of running the decoder on from a broken
// state.
long CEosStreamDecorator::EnsureData(bool& atEnd) {
  atEnd = false;
  if (HasData()) return 0;
  if (m_nFillError) return m_nFillError;
  if (m_bEnded) {
    atEnd = true;
    return 0;
  }
  long rc = FillBuffer();
  if (rc != 0) {
    m_nFillError = rc;
    return rc;
  }
  // A fill that yields nothing counts as the end, which keeps the loops in GetData and SetPos from
  // spinning.
  atEnd = !HasData();
  return 0;
}

long CEosStreamDecorator::PeekChar(int& ch) {
  if (!IsOpen()) return DKR_STREAM_NOTOPEN;
  if (!IsReader()) return DKR_STREAM_WRITEONLY;
  bool atEnd;
  long rc = EnsureData(atEnd);
  if (rc != 0) return rc == DKR_FAILED ? DKR_DECO_PEEK_FILL : rc;
  ch = atEnd ? -1 : m_pStart[m_nCursor];
  return 0;
}

long CEosStreamDecorator::GetData(unsigned char* buffer, long long size, long long& read) {
  if (!IsOpen()) return DKR_STREAM_NOTOPEN;
  if (!IsReader()) return DKR_STREAM_WRITEONLY;
  if (!buffer) return DKR_INVALIDARG;
  if (size < 0) return DKR_DECO_GETDATA_NEGATIVESIZE;
  read = 0;
  // A request for 100 bytes with 30 left in the buffer copies 30, fills, then copies 70. On an
  // error, read keeps the count already copied.
  while (read < size) {
    bool atEnd;
    long rc = EnsureData(atEnd);
    if (rc != 0) return rc;
    if (atEnd) break;
    long long n = m_nDataEnd - m_nCursor;
    if (n > size - read) n = size - read;
    std::memcpy(buffer + read, m_pStart + m_nCursor, static_cast<size_t>(n));
    m_nCursor += n;
    m_nPos += n;
    read += n;
  }
  return 0;
}

// Moves a caching writer on to the next block once the cursor has reached the end of the current
// one. m_nPos is then a multiple of the block size: 65536 gives index 1, which is either a block
// written before a seek back or a new one to append.
long CEosStreamDecorator::CacheWriteBuffer() {
  size_t index = static_cast<size_t>(m_nPos / kBlockSize);
  if (index > m_vBlocks.size()) return DKR_DECO_CACHE_GAP;
  if (index == m_vBlocks.size()) {
    // Appending is allowed only from the last block, so that block i keeps holding the bytes from
    // i * kBlockSize on.
    if (m_vBlocks.empty() || m_pStart != m_vBlocks.back()) return DKR_DECO_CACHE_NOTLAST;
    unsigned char* block = DKTakeStreamBlock().release();
    if (!block) return DKR_OUTOFMEMORY;
    std::memset(block, 0, kBlockSize);
    m_vBlocks.push_back(block);
    m_pStart = block;
    m_nCapacity = kBlockSize;
    m_nCursor = 0;
    if (static_cast<size_t>(m_nTotal / kBlockSize) != index) return DKR_DECO_CACHE_MISALIGNED;
    m_nDataEnd = m_nTotal % kBlockSize;
    return 0;
  }
  m_pStart = m_vBlocks[index];
  m_nCapacity = kBlockSize;
  m_nCursor = 0;
  m_nDataEnd = kBlockSize;
  return 0;
}

long CEosStreamDecorator::WriteData(const unsigned char* data, long long count) {
  if (!IsOpen()) return DKR_STREAM_NOTOPEN;
  if (IsReader()) return DKR_STREAM_READONLY;
  if (!data || count < 0) return DKR_DECO_WRITE_BADARG;
  if (count == 0) return 0;
  // Written bytes with nothing unflushed mean the encoding was finished, and only some kinds can
  // take more after that.
  if (!m_bUnflushed && m_nTotal != 0 && !AllowWriteAfterFlush()) return DKR_DECO_WRITE_AFTERFLUSH;
  if (!m_pStart) {
    ClearBuffer();
    unsigned char* block = DKTakeStreamBlock().release();
    if (!block) return DKR_OUTOFMEMORY;
    m_vBlocks.push_back(block);
    m_pStart = block;
    m_nCapacity = kBlockSize;
    m_nCursor = m_nDataEnd = 0;
  }
  long long done = 0;
  while (done < count) {
    // A full block is passed on only when another byte needs room. After exactly 65536 bytes the
    // block therefore stays here for Flush to encode as the final one.
    if (m_nCursor >= m_nCapacity) {
      long rc = IsCacheAllWriteData() ? DKSiteCode(CacheWriteBuffer(), DKR_DECO_WRITE_CACHE)
                                      : DKSiteCode(FlushBuffer(false), DKR_DECO_WRITE_FLUSH);
      if (rc != 0) return rc;
      // The cursor need not be 0 after the call, since a kind may keep bytes back at the start of
      // the buffer, but it must lie within the valid data.
      if (!m_pStart || m_nCursor > m_nDataEnd || m_nDataEnd > m_nCapacity)
        return DKR_DECO_WRITE_BADBUFFER;
    }
    long long n = m_nCapacity - m_nCursor;
    if (n > count - done) n = count - done;
    std::memcpy(m_pStart + m_nCursor, data + done, static_cast<size_t>(n));
    m_nCursor += n;
    m_nPos += n;
    done += n;
    // Overwriting after a seek back does not grow the total: with 1000 bytes written, 100 more at
    // position 200 leave it at 1000.
    if (m_nPos > m_nTotal) m_nTotal = m_nPos;
    if (m_nCursor > m_nDataEnd) m_nDataEnd = m_nCursor;
    m_bUnflushed = true;
  }
  return 0;
}

long CEosStreamDecorator::Flush() {
  if (!IsOpen()) return DKR_STREAM_NOTOPEN;
  if (IsReader()) return DKR_STREAM_READONLY;
  // A writer that got no bytes skips the encoder, so nothing is encoded for it. Clearing
  // m_bUnflushed is left to FlushBuffer.
  if (m_bUnflushed) {
    long rc = FlushBuffer(true);
    if (rc != 0) return DKSiteCode(rc, DKR_DECO_FLUSH_BUFFER);
  }
  return DKSiteCode(m_pInner->Flush(), DKR_DECO_FLUSH_INNER);
}

long CEosStreamDecorator::SetLength(long long) {
  if (!IsOpen()) return DKR_STREAM_NOTOPEN;
  if (IsReader()) return DKR_STREAM_READONLY;
  return DKR_NOTSUPPORTED;
}

long CEosStreamDecorator::SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) {
  if (!IsOpen()) return DKR_STREAM_NOTOPEN;
  long long base;
  switch (origin) {
    case DK_SEEK_BEGIN: base = 0; break;
    case DK_SEEK_CURRENT: base = m_nPos; break;
    case DK_SEEK_END:
      if (IsReader()) return DKR_READONLY_NOTALLOWED;
      base = m_nTotal;
      break;
    default: return DKR_INVALIDARG;
  }
  long long target;
  if (!DKAddOffset(base, offset, target)) return DKR_DECO_SETPOS_OUTOFRANGE;
  if (target == m_nPos) return 0;
  // Position 70000 with cursor 4464 means the buffer starts at 65536, so target 66000 gives 464
  // and needs no decoding. Landing exactly on m_nDataEnd is allowed; the next read fills.
  long long moved = m_nCursor + (target - m_nPos);
  if (m_pStart && moved >= 0 && moved <= m_nDataEnd) {
    m_nCursor = moved;
    m_nPos = target;
    return 0;
  }
  if (target < 0) return DKR_DECO_SETPOS_OUTOFRANGE;
  if (!IsReader()) {
    if (!IsCacheAllWriteData()) return DKR_DECO_SETPOS_NOTCACHED;
    if (target > m_nTotal) return DKR_DECO_SETPOS_BEYONDWRITTEN;
    size_t index = static_cast<size_t>(target / kBlockSize);
    long long offsetIn = target % kBlockSize;
    // At a block boundary the next block may not exist yet. With 131072 bytes written, target
    // 131072 gives index 2, offset 0, and becomes the end of block 1; the next write then appends.
    if (target == m_nTotal && offsetIn == 0 && index > 0) {
      --index;
      offsetIn = kBlockSize;
    }
    if (index >= m_vBlocks.size()) return DKR_DECO_SETPOS_BEYONDWRITTEN;
    m_pStart = m_vBlocks[index];
    m_nCapacity = kBlockSize;
    m_nCursor = offsetIn;
    bool last = index == static_cast<size_t>((m_nTotal - 1) / kBlockSize);
    // With a total of 70000, block 1 is the last and holds 4464 valid bytes, while block 0 is
    // full.
    m_nDataEnd = last ? m_nTotal - static_cast<long long>(index) * kBlockSize : kBlockSize;
    m_nPos = target;
    return 0;
  }
  if (target < m_nPos) {
    long rc = RestartReading(DKR_DECO_RESTART);
    if (rc != 0) return rc;
  }
  // Computed after a possible restart, which set m_nPos to 0, so a backward seek skips target
  // bytes from the start.
  long long distance = target - m_nPos;
  while (distance > 0) {
    bool atEnd;
    long rc = EnsureData(atEnd);
    if (rc != 0) return DKSiteCode(rc, DKR_DECO_SETPOS_SKIP);
    if (atEnd) break;
    long long n = m_nDataEnd - m_nCursor;
    if (n > distance) n = distance;
    m_nCursor += n;
    m_nPos += n;
    distance -= n;
  }
  // The seek fails, but the position has already moved and stays at the end of the data.
  if (distance > 0) return DKR_DECO_SETPOS_PASTEND;
  return DKR_OK;
}

// Dynamic memory stream. Positions are kept as absolute offsets into the block chain; blocks
// double from 1 KiB to 64 KiB, so appending never copies content.
#include "engine/base/CEosDynamicMemoryStream.h"

#include <cstring>
#include <new>
#include <stdexcept>

// Maps one run of absolute offsets onto heap blocks: Locate turns an offset into a block and a
// place inside it, and reads, writes and length changes go through it. Close resets position, base
// and access mode but leaves m_nTotal and the blocks alone, which is how content outlasts it.
// While the stream is open the methods keep m_nBase <= m_nPos <= m_nTotal <= m_nCapacity;
// WriteData and SetLength call AddNewBuffer before they touch offsets beyond the capacity.
// Locate's remembered block is shared state, changed even by reads, so two threads cannot read one
// stream without outside locking.
CEosDynamicMemoryStream::CEosDynamicMemoryStream() = default;

CEosDynamicMemoryStream::~CEosDynamicMemoryStream() { FreeBlocks(); }

// Leaves m_nTotal as it is, so a caller that goes on using the stream must zero it too, as Clear
// does. Locate's remembered block is dropped with the blocks it pointed into.
void CEosDynamicMemoryStream::FreeBlocks() {
  for (__DK_DMSBUFFERITEM& b : m_vBlocks) delete[] b.data;
  m_vBlocks.clear();
  m_nCapacity = 0;
  m_nLastBlock = 0;
  m_nLastStart = 0;
}

long long CEosDynamicMemoryStream::Capacity() const { return m_nCapacity; }

// Walks forward adding up block sizes until abs falls inside one. With blocks of 1024, 2048 and
// 4096 bytes, offset 3500 passes starts 0 and 1024 and lands in block 2 (start 3072) at offset
// 428.
size_t CEosDynamicMemoryStream::Locate(long long abs, unsigned& offset) const {
  // Most calls land in the block of the last one, or after it (a part written piece by piece).
  size_t i = 0;
  long long start = 0;
  // An offset before the remembered block cannot use the shortcut, as the walk only goes forward;
  // it starts again at block 0.
  if (m_nLastBlock < m_vBlocks.size() && abs >= m_nLastStart) {
    i = m_nLastBlock;
    start = m_nLastStart;
  }
  for (; i < m_vBlocks.size(); ++i) {
    if (abs - start < m_vBlocks[i].size) break;
    start += m_vBlocks[i].size;
  }
  // An offset at or past the capacity runs off the chain and gives an index equal to the block
  // count; it is not remembered, and callers must not index with it.
  if (i < m_vBlocks.size()) {
    m_nLastBlock = i;
    m_nLastStart = start;
  }
  offset = static_cast<unsigned>(abs - start);
  return i;
}

long CEosDynamicMemoryStream::AddNewBuffer() {
  // Sizes run 1024, 2048, 4096 and so on; the seventh block reaches 65536 and later ones stay
  // there.
  unsigned size = m_vBlocks.empty() ? kFirstBlock : m_vBlocks.back().size * 2;
  if (size > kMaxBlock) size = kMaxBlock;
  unsigned char* data = new (std::nothrow) unsigned char[size];
  if (!data) return DKR_OUTOFMEMORY;
  std::memset(data, 0, size);
  try {
    // The vector may throw while growing. The block is not yet owned by the chain then, so it is
    // freed here and the failure becomes a return code.
    m_vBlocks.push_back({data, size});
  } catch (...) {
    delete[] data;
    return DKR_OUTOFMEMORY;
  }
  m_nCapacity += size;
  return 0;
}

long CEosDynamicMemoryStream::Open(DK_STREAM_OPENMODE_TYPE mode) {
  if (!IsValidOpenMode(mode)) {
    Close();
    return DKR_STREAM_INVALIDOPENMODE;
  }
  Close();
  if (mode == DK_OPENMODE_NONE) return 0;
  m_bOpen = true;
  m_nMode = mode;
  m_nQualify = GetDefaultQuallifyMode(mode);
  // Close has just zeroed m_nBase but not m_nTotal, so append mode can start behind the old
  // content. With 5000 bytes held, position 0 becomes absolute offset 5000 and GetLength starts at
  // 0.
  m_nBase = mode == DK_OPENMODE_APPEND ? m_nTotal : 0;
  m_nPos = m_nBase;
  long rc = InitOpenStreamPos(mode);
  if (rc != 0) {
    Close();
    return DKSiteCode(rc, DKR_DYNMEM_OPEN_POSITION);
  }
  return 0;
}

long CEosDynamicMemoryStream::Close() {
  m_bOpen = false;
  m_nBase = 0;
  m_nPos = 0;
  m_nMode = DK_OPENMODE_NONE;
  m_nQualify = DK_QUALIFY_READONLY;
  return 0;
}

long CEosDynamicMemoryStream::Clear() {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  FreeBlocks();
  // The base goes to 0 as well, so clearing in append mode also discards the content from before
  // the Open.
  m_nTotal = m_nBase = m_nPos = 0;
  return DKSiteCode(Reset(), DKR_DYNMEM_CLEAR_RESET);
}

long long CEosDynamicMemoryStream::GetPos() const {
  if (!m_bOpen || m_nPos < m_nBase) return -1;
  return m_nPos - m_nBase;
}

long CEosDynamicMemoryStream::PeekChar(int& ch) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_WRITEONLY) return DKR_STREAM_WRITEONLY;
  // Must come before Locate: when the content fills the last block exactly, the end offset belongs
  // to no block.
  if (m_nPos >= m_nTotal) {
    ch = -1;
    return 0;
  }
  unsigned off;
  size_t i = Locate(m_nPos, off);
  ch = m_vBlocks[i].data[off];
  return 0;
}

long CEosDynamicMemoryStream::GetData(unsigned char* buffer, long long size, long long& read) {
  if (!buffer) return DKR_INVALIDARG;
  if (size < 0) return DKR_DYNMEM_GETDATA_NEGATIVESIZE;
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_WRITEONLY) return DKR_STREAM_WRITEONLY;
  read = 0;
  if (size == 0) return 0;
  while (read < size && m_nPos < m_nTotal) {
    unsigned off;
    size_t i = Locate(m_nPos, off);
    // The piece is cut to the smallest of three: the rest of the block, of the content and of the
    // request. Reading 100 bytes from offset 1000 takes 24 from the first block, then 76 from the
    // second.
    long long n = m_vBlocks[i].size - off;
    if (n > m_nTotal - m_nPos) n = m_nTotal - m_nPos;
    if (n > size - read) n = size - read;
    std::memcpy(buffer + read, m_vBlocks[i].data + off, static_cast<size_t>(n));
    read += n;
    m_nPos += n;
  }
  // The extra byte stays inside the caller's buffer because read is below size here; a full read
  // adds none.
  if (read < size) buffer[read] = 0;
  return 0;
}

long CEosDynamicMemoryStream::WriteData(const unsigned char* data, long long count) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  if (!data || count < 0) return DKR_DYNMEM_WRITE_BADARG;
  if (count == 0) return 0;
  long long done = 0;
  while (done < count) {
    // The position is at most equal to the capacity, so one new block is enough to give Locate a
    // valid target.
    if (m_nPos >= Capacity()) {
      long rc = AddNewBuffer();
      // Pieces copied before a failed allocation stay in the stream, with position and total
      // already moved past them.
      if (rc != 0)
        return DKSiteCode(rc, m_vBlocks.empty() ? DKR_DYNMEM_WRITE_FIRSTBLOCK
                                                : DKR_DYNMEM_WRITE_NEXTBLOCK);
    }
    unsigned off;
    size_t i = Locate(m_nPos, off);
    long long n = m_vBlocks[i].size - off;
    if (n > count - done) n = count - done;
    std::memcpy(m_vBlocks[i].data + off, data + done, static_cast<size_t>(n));
    done += n;
    m_nPos += n;
    // Overwriting inside existing content leaves the total alone; only passing the old end raises
    // it.
    if (m_nPos > m_nTotal) m_nTotal = m_nPos;
  }
  return 0;
}

long CEosDynamicMemoryStream::SkipChar() {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_vBlocks.empty()) return 0;
  if (m_nPos >= m_nTotal) return DKR_DYNMEM_SKIP_ATEND;
  ++m_nPos;
  return 0;
}

long CEosDynamicMemoryStream::SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  long long base;
  if (!DKSeekBase(origin, m_nBase, m_nPos, m_nTotal, base)) return DKR_INVALIDARG;
  // Without blocks the sole position is the start, so offset 0 succeeds for any accepted origin
  // and every other offset is refused.
  if (m_vBlocks.empty()) {
    if (offset == 0) return DKR_OK;
    return DKR_DYNMEM_SETPOS_EMPTY;
  }
  long long target;
  if (!DKAddOffset(base, offset, target))
    return offset < 0 ? DKR_DYNMEM_SETPOS_BEFORESTART : DKR_DYNMEM_SETPOS_PASTEND;
  if (target < m_nBase) return DKR_DYNMEM_SETPOS_BEFORESTART;
  // The end itself is a valid target, as appending starts there. The error code tells whether the
  // content fills the chain exactly.
  if (target > m_nTotal)
    return m_nTotal == Capacity() ? DKR_DYNMEM_SETPOS_PASTFULL : DKR_DYNMEM_SETPOS_PASTEND;
  m_nPos = target;
  return 0;
}

long CEosDynamicMemoryStream::SetLength(long long length) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  if (length < 0) return DKR_INVALIDARG;
  if (length == m_nTotal - m_nBase) return 0;
  // The length counts from m_nBase, the target from the first block.
  long long target;
  if (!DKAddOffset(length, m_nBase, target)) return DKR_INVALIDARG;
  if (m_vBlocks.empty()) {
    long rc = AddNewBuffer();
    if (rc != 0) return DKSiteCode(rc, DKR_DYNMEM_SETLENGTH_GROW);
  }
  while (Capacity() < target) {
    long rc = AddNewBuffer();
    if (rc != 0) return DKSiteCode(rc, DKR_DYNMEM_SETLENGTH_GROW);
  }
  // The block holding the target's last byte becomes the last one.
  unsigned off;
  // Looks up the last byte, not the end: for target 3072 offset 3071 lies in block 1, while 3072
  // would keep block 2 for nothing. Growing first guarantees that the byte has a block. Target 0
  // keeps the first block.
  size_t keep = target == 0 ? 0 : Locate(target - 1, off);
  for (size_t i = keep + 1; i < m_vBlocks.size(); ++i) {
    m_nCapacity -= m_vBlocks[i].size;
    delete[] m_vBlocks[i].data;
  }
  m_vBlocks.resize(keep + 1);
  // The remembered index may name a block just dropped.
  m_nLastBlock = 0;
  m_nLastStart = 0;
  // After writing 1000 bytes, cutting to 100 and growing to 500, offsets 100 to 499 still hold the
  // old bytes in the kept block until this clears them.
  if (target > m_nTotal) {
    // Zero what growing exposes, so old bytes never reappear.
    long long p = m_nTotal;
    while (p < target) {
      size_t i = Locate(p, off);
      long long n = m_vBlocks[i].size - off;
      if (n > target - p) n = target - p;
      std::memset(m_vBlocks[i].data + off, 0, static_cast<size_t>(n));
      p += n;
    }
  }
  m_nTotal = target;
  if (m_nPos > m_nTotal) m_nPos = m_nTotal;
  return 0;
}

IEosStream* CEosDynamicMemoryStream::CreateCopy() {
  CEosDynamicMemoryStream* copy = new (std::nothrow) CEosDynamicMemoryStream;
  if (!copy) return nullptr;
  try {
    // Whole blocks are copied, spare room included, so the copy has the same block layout and
    // capacity. Its base stays 0: once opened for reading it also shows bytes that lie before this
    // stream's m_nBase.
    for (const __DK_DMSBUFFERITEM& b : m_vBlocks) {
      if (b.size < 1 || !b.data) throw std::runtime_error("CEosDynamicMemoryStream -- Data Error!");
      unsigned char* data = new (std::nothrow) unsigned char[b.size];
      if (!data) throw std::runtime_error("CEosDynamicMemoryStream -- Memory Operation Failed!");
      std::memcpy(data, b.data, b.size);
      copy->m_vBlocks.push_back({data, b.size});
      copy->m_nCapacity += b.size;
    }
  } catch (...) {
    // The destructor frees the blocks already handed to the copy; the exceptions end here and the
    // caller sees only null.
    delete copy;
    return nullptr;
  }
  copy->m_nTotal = m_nTotal;
  return copy;
}

// The new mode lasts until the next Open or Close, both of which set m_nQualify afresh.
long CEosDynamicMemoryStream::SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) {
  if (!m_bOpen) return DKR_DYNMEM_QUALIFY_NOTOPEN;
  if (mode == m_nQualify) return 0;
  if (!CanSetToQualifyMode(mode)) return DKR_DYNMEM_QUALIFY_WIDEN;
  m_nQualify = mode;
  return 0;
}

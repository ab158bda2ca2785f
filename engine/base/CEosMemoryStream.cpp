// Memory stream over a caller's buffer; mode 3 hides the old content behind a moved window.
#include "engine/base/CEosMemoryStream.h"

#include <cstring>
#include <new>
#include <stdexcept>

// Reads and writes directly in a fixed buffer supplied by the caller, which the methods here
// neither grow nor free, so it must outlive the stream. Position, length and capacity all count
// from m_pWindow; m_pBuffer remembers the true start. Open in append mode moves the window past
// the old content and Close moves it back, adding the hidden part to length and capacity again, so
// the two must stay exact opposites.
CEosMemoryStream::CEosMemoryStream(unsigned char* buffer, long long capacity, long long length)
    : m_pBuffer(buffer), m_pWindow(buffer), m_nCapacity(capacity), m_nLength(length) {
  if (!buffer || length < 0 || capacity < length)
    throw std::runtime_error("CEosMemoryStream -- Cannot create stream - Arguments error!");
}

long CEosMemoryStream::Open(DK_STREAM_OPENMODE_TYPE mode) {
  if (!IsValidOpenMode(mode)) {
    Close();
    return DKR_STREAM_INVALIDOPENMODE;
  }
  // Undoes an earlier append shift first, so the code below measures the full content.
  Close();
  if (mode == DK_OPENMODE_NONE) return 0;
  if (mode == DK_OPENMODE_APPEND && m_nLength > 0) {
    // With capacity 100 and length 30 the window starts at byte 30, with capacity 70 and length 0.
    m_pWindow = m_pBuffer + m_nLength;
    m_nCapacity -= m_nLength;
    m_nLength = 0;
  }
  m_nPos = 0;
  m_bOpen = true;
  m_nMode = mode;
  m_nQualify = GetDefaultQuallifyMode(mode);
  long rc = InitOpenStreamPos(mode);
  if (rc != 0) {
    Close();
    return DKSiteCode(rc, DKR_MEM_OPEN_POSITION);
  }
  return 0;
}

long CEosMemoryStream::Close() {
  if (m_pWindow != m_pBuffer) {
    // Continuing that example, after 20 appended bytes the 30 hidden ones are added back: length
    // 50, capacity 100.
    long long hidden = m_pWindow - m_pBuffer;
    m_nCapacity += hidden;
    m_nLength += hidden;
    m_pWindow = m_pBuffer;
  }
  m_bOpen = false;
  m_nPos = 0;
  m_nMode = DK_OPENMODE_NONE;
  m_nQualify = DK_QUALIFY_READONLY;
  return 0;
}

long CEosMemoryStream::Clear() {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  // In append mode this drops only what lies in the window; the hidden content comes back at
  // Close.
  m_nLength = 0;
  return DKSiteCode(Reset(), DKR_MEM_CLEAR_RESET);
}

long CEosMemoryStream::PeekChar(int& ch) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_WRITEONLY) return DKR_STREAM_WRITEONLY;
  ch = m_nPos >= m_nLength ? -1 : m_pWindow[m_nPos];
  return 0;
}

long CEosMemoryStream::GetData(unsigned char* buffer, long long size, long long& read) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_WRITEONLY) return DKR_STREAM_WRITEONLY;
  if (!buffer || size < 0) return DKR_MEM_GETDATA_BADARG;
  read = 0;
  if (size == 0) return 0;
  // At the end n is 0 and the call succeeds with read at 0. Unlike the dynamic stream, a short
  // read stores no extra 0 byte.
  long long n = m_nLength - m_nPos;
  if (n > size) n = size;
  if (n > 0) {
    std::memcpy(buffer, m_pWindow + m_nPos, static_cast<size_t>(n));
    m_nPos += n;
    read = n;
  }
  return 0;
}

long CEosMemoryStream::WriteData(const unsigned char* data, long long count) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  if (!data || count < 0) return DKR_MEM_WRITE_BADARG;
  if (count == 0) return 0;
  // All or nothing: at position 90 of 100, 10 bytes fit and 11 are refused with nothing written.
  // Subtracting avoids the overflow that adding a huge count to the position could cause.
  if (count > m_nCapacity - m_nPos) return DKR_MEM_WRITE_CAPACITY;
  // The source may itself lie in the caller's buffer and overlap the target, which memcpy does not
  // allow.
  std::memmove(m_pWindow + m_nPos, data, static_cast<size_t>(count));
  m_nPos += count;
  if (m_nPos > m_nLength) m_nLength = m_nPos;
  return 0;
}

// Writes land in the buffer at once, so only the state is checked.
long CEosMemoryStream::Flush() {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  return 0;
}

long CEosMemoryStream::SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  return DKSeekTarget(origin, offset, 0, m_nPos, m_nLength, DKR_MEM_SETPOS_OUTOFRANGE, m_nPos);
}

long CEosMemoryStream::SetLength(long long length) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (m_nQualify == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  if (length < 0 || length >= m_nCapacity) return DKR_MEM_SETLENGTH_CAPACITY;
  if (length == m_nLength) return 0;
  m_nLength = length;
  // Keeps the position within the content after a cut.
  if (m_nPos > length) m_nPos = length;
  return 0;
}

IEosStream* CEosMemoryStream::CreateCopy() {
  try {
    // The copy shares this memory rather than duplicating it, so writes through one show in the
    // other. Taken in append mode, it covers the window only and cannot reach the hidden content.
    return new CEosMemoryStream(m_pWindow, m_nCapacity, m_nLength);
  } catch (...) {
    return nullptr;
  }
}

long CEosMemoryStream::SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) {
  if (!m_bOpen) return DKR_MEM_QUALIFY_NOTOPEN;
  if (mode == m_nQualify) return 0;
  if (!CanSetToQualifyMode(mode)) return DKR_MEM_QUALIFY_WIDEN;
  m_nQualify = mode;
  return 0;
}

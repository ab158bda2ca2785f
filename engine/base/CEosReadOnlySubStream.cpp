// Read-only sub-range: every access is clamped to the window, so a length or offset taken
// from outside bytes can never read beyond it.
#include "engine/base/CEosReadOnlySubStream.h"

#include "engine/base/CEosFileStream.h"

#include <stdexcept>

// Translates positions between the window and the base: SetPos works from m_nStart on the way in
// and GetPos takes it off on the way out, so callers count from 0. Open must succeed before a
// read; it opens the base and lets InitOpenStreamPos place it. The base's own position is the one
// cursor, which reads, peeks and the end check compare with the window at each call.
CEosReadOnlySubStream::CEosReadOnlySubStream(IEosStream*& base, long long start, long long length)
    : m_pBase(base), m_nStart(start), m_nLength(length) {
  base = nullptr;
  long long end;
  if (!m_pBase || start < 0 || length < 0 || !DKAddOffset(start, length, end)) {
    // The destructor does not run when a constructor throws, and the caller's pointer is already
    // null, so the base must be deleted here.
    delete m_pBase;
    throw std::runtime_error("CEosReadOnlySubStream -- Cannot Decorate Stream -- Invalid argument!");
  }
  if (m_pBase->IsOpen()) m_pBase->Close();
  if (auto* file = dynamic_cast<CEosFileStream*>(m_pBase)) file->LimitReadAhead(end);
}

CEosReadOnlySubStream::~CEosReadOnlySubStream() {
  if (m_pBase) {
    m_pBase->Close();
    delete m_pBase;
  }
}

long CEosReadOnlySubStream::Open(DK_STREAM_OPENMODE_TYPE mode) {
  if (!IsValidOpenMode(mode)) {
    Close();
    return DKR_STREAM_INVALIDOPENMODE;
  }
  Close();
  if (mode == DK_OPENMODE_NONE) return 0;
  long rc = m_pBase->Open(mode);
  if (rc != 0) return DKSiteCode(rc, DKR_SUB_OPEN_BASE);
  // Set before the checks below, because Close() leaves the base open while this flag is false.
  m_bOpen = true;
  if (m_pBase->GetQualification() == DK_QUALIFY_WRITEONLY) {
    Close();
    return DKR_SUB_OPEN_WRITEONLYBASE;
  }
  rc = InitOpenStreamPos(mode);
  if (rc != 0) {
    Close();
    return DKSiteCode(rc, DKR_SUB_OPEN_POSITION);
  }
  return 0;
}

long CEosReadOnlySubStream::Close() {
  if (!m_bOpen) return 0;
  m_bOpen = false;
  return m_pBase->Close();
}

bool CEosReadOnlySubStream::CheckReachedEOF() const {
  if (!m_bOpen) return true;
  long long pos = m_pBase->GetPos();
  if (pos < m_nStart || pos >= m_nStart + m_nLength) return true;
  return m_pBase->CheckReachedEOF();
}

long long CEosReadOnlySubStream::GetPos() const {
  if (!m_bOpen) return -1;
  long long pos = m_pBase->GetPos() - m_nStart;
  return pos > m_nLength ? m_nLength : pos;
}

long CEosReadOnlySubStream::PeekChar(int& ch) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (CheckReachedEOF()) {
    ch = -1;
    return 0;
  }
  return DKSiteCode(m_pBase->PeekChar(ch), DKR_SUB_PEEK);
}

long CEosReadOnlySubStream::GetData(unsigned char* buffer, long long size, long long& read) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  if (!buffer || size < 0) return DKR_INVALIDARG;
  read = 0;
  if (size == 0) return 0;
  long long pos = m_pBase->GetPos();
  if (pos < m_nStart) return 0;
  // With start 100, length 50 and the base at 140, left is 10, so a request for 64 bytes asks the
  // base for 10.
  long long left = m_nStart + m_nLength - pos;
  if (left <= 0) return 0;
  return DKSiteCode(m_pBase->GetData(buffer, size < left ? size : left, read), DKR_SUB_GETDATA);
}

long CEosReadOnlySubStream::SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) {
  if (!m_bOpen) return DKR_STREAM_NOTOPEN;
  long long base;
  if (!DKSeekBase(origin, m_nStart, m_pBase->GetPos(), m_nStart + m_nLength, base)) return DKR_INVALIDARG;
  long long target;
  // The window's end is a valid target and reads as end of data: for start 100 and length 50, 150
  // is accepted and 151 refused, with the base left where it was.
  if (!DKAddOffset(base, offset, target) || target < m_nStart || target > m_nStart + m_nLength)
    return DKR_SUB_SETPOS_OUTOFRANGE;
  return DKSiteCode(m_pBase->SetPos(target, DK_SEEK_BEGIN), DKR_SUB_SETPOS_BASE);
}

// The copy starts closed, over its own copy of the base.
IEosStream* CEosReadOnlySubStream::CreateCopy() {
  IEosStream* base = m_pBase ? m_pBase->CreateCopy() : nullptr;
  if (!base) return nullptr;
  try {
    return new CEosReadOnlySubStream(base, m_nStart, m_nLength);
  } catch (...) {
    return nullptr;
  }
}

long CEosReadOnlySubStream::SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) {
  if (mode != DK_QUALIFY_READONLY) return DKR_FAILED;
  return m_pBase->SetQualification(mode);
}

// Checking stream of an EPUB entry. The position is always the inner stream's; the run
// [0, m_nRun) is what has been hashed. Reads are cut at the stated size, so the end of the run
// and the end of the entry meet exactly, and a probe (PeekChar, which does not move) tells a
// deflate stream that would go on from one that ends where its record says.
#include "engine/storage/COCFCheckedStream.h"

#include <zlib.h>

#include <stdexcept>

COCFCheckedStream::COCFCheckedStream(IEosStream*& inner, uint32_t crc, uint32_t size)
    : m_pInner(inner), m_nCrc(crc), m_nSize(size) {
  inner = nullptr;
  if (!m_pInner)
    throw std::runtime_error("COCFCheckedStream -- Cannot Decorate Stream - Stream arguments error!");
  StartRun();
}

COCFCheckedStream::~COCFCheckedStream() {
  if (!m_pInner) return;
  m_pInner->Close();
  delete m_pInner;
}

void COCFCheckedStream::Destroy() {
  Close();
  IEosStream* inner = m_pInner;
  m_pInner = nullptr;
  inner->Destroy();
  delete this;  // the destructor skips the inner stream, already gone
}

void COCFCheckedStream::StartRun() {
  m_nRunCrc = crc32(0L, Z_NULL, 0);
  m_nRun = 0;
  m_bChecked = false;
}

long COCFCheckedStream::Open(DK_STREAM_OPENMODE_TYPE mode) {
  Close();
  if (mode == DK_OPENMODE_NONE) return 0;
  if (mode != DK_OPENMODE_READ) return DKR_STREAM_READONLY;
  long rc = m_pInner->Open(mode);
  if (rc != 0) {
    Close();
    return rc;
  }
  return 0;
}

long COCFCheckedStream::Close() {
  StartRun();
  m_nFailure = 0;
  return m_pInner ? m_pInner->Close() : 0;
}

long COCFCheckedStream::SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) {
  return mode == DK_QUALIFY_READONLY ? 0L : DKR_FAILED;
}

bool COCFCheckedStream::CheckReachedEOF() const {
  if (!IsOpen()) return true;
  return m_pInner->GetPos() >= m_nSize || m_pInner->CheckReachedEOF();
}

long COCFCheckedStream::PeekChar(int& ch) {
  if (!IsOpen()) return DKR_STREAM_NOTOPEN;
  if (m_nFailure) return m_nFailure;
  if (m_pInner->GetPos() >= m_nSize) {
    ch = -1;
    return 0;
  }
  return m_pInner->PeekChar(ch);
}

long COCFCheckedStream::GetChar(int& ch) {
  unsigned char b = 0;
  long long got = 0;
  long rc = GetData(&b, 1, got);
  ch = got == 1 ? b : -1;
  return rc;
}

long COCFCheckedStream::SkipChar() {
  int ch;
  return GetChar(ch);
}

long COCFCheckedStream::CheckAtEnd() {
  m_bChecked = true;
  int next = -1;
  long rc = m_pInner->PeekChar(next);
  if (rc != 0) return m_nFailure = rc;
  if (next != -1) return m_nFailure = DKR_FAILED;  // inflates past its stated size
  if (static_cast<uint32_t>(m_nRunCrc) != m_nCrc) return m_nFailure = 7011;
  return 0;
}

long COCFCheckedStream::GetData(unsigned char* buffer, long long size, long long& read) {
  read = 0;
  if (!IsOpen()) return DKR_STREAM_NOTOPEN;
  if (!buffer || size < 0) return DKR_INVALIDARG;
  if (m_nFailure) return m_nFailure;
  const long long pos = m_pInner->GetPos();
  if (pos < 0) return DKR_FAILED;
  long long want = m_nSize - pos;
  if (want < 0) want = 0;
  if (want > size) want = size;
  long long got = 0;
  if (want > 0) {
    long rc = m_pInner->GetData(buffer, want, got);
    if (got < 0 || got > want) return DKR_FAILED;
    read = got;
    if (rc != 0) return m_nFailure = rc;
  }
  if (pos <= m_nRun && pos + got > m_nRun) {
    long long skip = m_nRun - pos;
    m_nRunCrc = crc32(m_nRunCrc, buffer + skip, static_cast<uInt>(got - skip));
    m_nRun = pos + got;
  }
  if (got < want) return m_nFailure = DKR_FAILED;  // the data ends before its stated size
  if (m_nRun == m_nSize && !m_bChecked) return CheckAtEnd();
  return 0;
}

long COCFCheckedStream::SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) {
  if (!IsOpen()) return DKR_STREAM_NOTOPEN;
  long long base;
  switch (origin) {
    case DK_SEEK_BEGIN: base = 0; break;
    case DK_SEEK_CURRENT: base = m_pInner->GetPos(); break;
    case DK_SEEK_END: base = m_nSize; break;
    default: return DKR_INVALIDARG;
  }
  long long target;
  if (!DKAddOffset(base, offset, target) || target < 0 || target > m_nSize) return DKR_INVALIDARG;
  return m_pInner->SetPos(target, DK_SEEK_BEGIN);
}

IEosStream* COCFCheckedStream::CreateCopy() {
  IEosStream* inner = m_pInner->CreateCopy();
  if (!inner) return nullptr;
  try {
    return new COCFCheckedStream(inner, m_nCrc, static_cast<uint32_t>(m_nSize));
  } catch (...) {
    delete inner;
    return nullptr;
  }
}

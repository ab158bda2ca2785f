// The read-only file operation over an engine stream.
#include "engine/model/base/CXEKStream2FileOp.h"

// A stream given as a DKStreamPtr has m_bOwns false and is released by m_held; deleting it here as
// well would free it twice.
CXEKStream2FileOp::~CXEKStream2FileOp() {
  if (m_bOwns) delete m_pStream;
}

bool CXEKStream2FileOp::Open(bool readOnly) {
  return m_pStream && m_pStream->Open(readOnly ? DK_OPENMODE_READ : 4) == 0;
}

void CXEKStream2FileOp::Close() {
  if (m_pStream) m_pStream->Close();
}

long long CXEKStream2FileOp::GetFileLength() { return m_pStream ? m_pStream->GetLength() : -1; }

long long CXEKStream2FileOp::Seek(long long offset, unsigned origin) {
  // Origins above 2 are refused before the cast, which would let them through.
  if (!m_pStream || origin > 2) return -1;
  if (m_pStream->SetPos(offset, static_cast<DK_STREAM_SEEKORIGIN_TYPE>(origin)) != 0) return -1;
  return m_pStream->GetPos();
}

long long CXEKStream2FileOp::GetPos() { return m_pStream ? m_pStream->GetPos() : -1; }

long long CXEKStream2FileOp::Read(unsigned char* buffer, long long size) {
  if (!m_pStream) return -1;
  long long read = 0;
  // A successful read of nothing gives 0, which keeps it apart from the -1 of a failure.
  return m_pStream->GetData(buffer, size, read) == 0 ? read : -1;
}

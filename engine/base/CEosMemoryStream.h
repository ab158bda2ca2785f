// CEosMemoryStream: a stream over a fixed buffer that the caller owns and keeps alive.
#pragma once
#include "engine/base/IEosStream.h"

class CEosMemoryStream : public IEosStream {
 public:
  /// Throws "CEosMemoryStream -- Cannot create stream - Arguments error!" for a null buffer,
  /// a negative length or a capacity below the length.
  CEosMemoryStream(unsigned char* buffer, long long capacity, long long length);

  long Open(DK_STREAM_OPENMODE_TYPE mode) override;
  long Close() override;
  bool IsOpen() const override { return m_bOpen; }
  long Clear() override;
  void Destroy() override { delete this; }
  long long GetLength() override { return m_nLength; }
  bool CheckReachedEOF() const override { return !m_bOpen || m_nPos >= m_nLength; }
  DK_STREAM_TYPE GetStreamType() const override { return DK_STREAM_MEMORY; }
  long PeekChar(int& ch) override;
  long GetData(unsigned char* buffer, long long size, long long& read) override;
  long WriteData(const unsigned char* data, long long count) override;
  long Flush() override;
  long long GetPos() const override { return m_bOpen ? m_nPos : -1; }
  long SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) override;
  long SetLength(long long length) override;
  bool AllowDirectSeek() const override { return true; }
  /// A closed stream over the same memory; both see each other's writes.
  IEosStream* CreateCopy() override;
  DK_STREAM_QUALIFYMODE_TYPE GetQualification() const override { return m_nQualify; }
  long SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) override;

 private:
  DK_STREAM_QUALIFYMODE_TYPE m_nQualify = DK_QUALIFY_READONLY;
  DK_STREAM_OPENMODE_TYPE m_nMode = DK_OPENMODE_NONE;
  unsigned char* m_pBuffer;
  unsigned char* m_pWindow;  // position 0: the buffer, or after the old content in mode 3
  long long m_nCapacity;     // from the window start
  long long m_nPos = 0;
  long long m_nLength;
  bool m_bOpen = false;
};

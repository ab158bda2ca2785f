// CEosFileStream: a stream over a file named by a wide path, with one 64 KiB window buffer
// for reading and writing; its C handles come from the shared CIOSFileCache.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKStreamBlock.h"
#include "engine/base/IEosStream.h"

#include <cstdio>

class CEosFileStream : public IEosStream {
 public:
  /// Throws "CEosFileStream -- Cannot open file!" for a null or empty path; the file is not
  /// touched until Open. skipLocking: no advisory lock (see DKOpenFile).
  CEosFileStream(const wchar_t* path, bool skipLocking);
  ~CEosFileStream() override;
  CEosFileStream(const CEosFileStream&) = delete;
  CEosFileStream& operator=(const CEosFileStream&) = delete;

  /// DKR_STREAM_OPENFILEFAILED when the file cannot be opened or is locked by another process.
  long Open(DK_STREAM_OPENMODE_TYPE mode) override;
  long Close() override;
  bool IsOpen() const override { return m_pFile != nullptr; }
  long Clear() override;
  /// Closes, deletes the file, deletes this.
  void Destroy() override;
  long long GetLength() override { return m_nLength; }
  bool CheckReachedEOF() const override { return !m_pFile || m_nPos >= m_nLength; }
  DK_STREAM_TYPE GetStreamType() const override { return DK_STREAM_FILE; }
  long PeekChar(int& ch) override;
  long GetData(unsigned char* buffer, long long size, long long& read) override;
  long WriteData(const unsigned char* data, long long count) override;
  long Flush() override;
  long long GetPos() const override { return m_pFile ? m_nPos : -1; }
  long SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) override;
  long SetLength(long long length) override;
  bool AllowDirectSeek() const override { return true; }
  IEosStream* CreateCopy() override;
  DK_STREAM_QUALIFYMODE_TYPE GetQualification() const override { return m_nQualify; }
  long SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) override;

  const CUnicodeString& GetPath() const { return m_strPath; }
  /// Reads fill the window no further than end while the position is before it: a sub-range
  /// over this stream never reads past its own end.
  void LimitReadAhead(long long end) { m_nReadEnd = end; }
  static constexpr long long kBufferSize = kDKStreamBlockSize;  // buffers are pooled blocks

 private:
  long FlushFile();
  long ApplyFlushRule(bool forWrite);
  long CheckFillBuffer();
  void ResetBuffer();
  void ReleaseHandle();

  CUnicodeString m_strPath;
  FILE* m_pFile = nullptr;
  DK_STREAM_OPENMODE_TYPE m_nMode = DK_OPENMODE_NONE;
  DK_STREAM_QUALIFYMODE_TYPE m_nQualify = DK_QUALIFY_READONLY;
  bool m_bSkipLock;
  long long m_nLength = -1;
  long long m_nPos = 0;
  long long m_nBase = 0;       // file offset of position 0 (the old size in mode 3)
  unsigned char* m_pBuffer = nullptr;
  long long m_nCursor = 0;     // offset of the position in the buffer
  long long m_nDataEnd = 0;    // valid bytes in the buffer
  long long m_nBufPos = 0;     // stream position of the buffer's first byte
  long long m_nReadEnd = 0;    // LimitReadAhead's end; 0: none
  bool m_bDirty = false;
};

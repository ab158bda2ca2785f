// CEosReadOnlySubStream: a read-only window [start, start + length) on another stream, which it
// owns and moves (it keeps no position of its own).
#pragma once
#include "engine/base/IEosStream.h"

class CEosReadOnlySubStream : public IEosStream {
 public:
  /// Takes the base (the caller's pointer becomes null). A null base, a negative start or
  /// length, or a window whose end overflows deletes the base and throws
  /// "CEosReadOnlySubStream -- Cannot Decorate Stream -- Invalid argument!".
  CEosReadOnlySubStream(IEosStream*& base, long long start, long long length);
  ~CEosReadOnlySubStream() override;
  CEosReadOnlySubStream(const CEosReadOnlySubStream&) = delete;
  CEosReadOnlySubStream& operator=(const CEosReadOnlySubStream&) = delete;

  long Open(DK_STREAM_OPENMODE_TYPE mode) override;
  long Close() override;
  bool IsOpen() const override { return m_bOpen; }
  long Clear() override { return DKR_READONLY_NOTALLOWED; }
  void Destroy() override { delete this; }
  long long GetLength() override { return m_nLength; }
  bool CheckReachedEOF() const override;
  DK_STREAM_TYPE GetStreamType() const override { return DK_STREAM_READONLYSUB; }
  long PeekChar(int& ch) override;
  /// Reads inside the window only; a base shorter than the window ends the data early.
  long GetData(unsigned char* buffer, long long size, long long& read) override;
  long WriteData(const unsigned char*, long long) override { return DKR_READONLY_NOTALLOWED; }
  long Flush() override { return DKR_READONLY_NOTALLOWED; }
  long long GetPos() const override;
  long SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) override;
  long SetLength(long long) override { return DKR_READONLY_NOTALLOWED; }
  bool AllowDirectSeek() const override { return m_pBase && m_pBase->AllowDirectSeek(); }
  IEosStream* CreateCopy() override;
  DK_STREAM_QUALIFYMODE_TYPE GetQualification() const override { return DK_QUALIFY_READONLY; }
  long SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) override;
  bool IsValidQualifyMode(DK_STREAM_QUALIFYMODE_TYPE mode) const override {
    return mode == DK_QUALIFY_READONLY;
  }
  long Reset() override { return SetPos(0, DK_SEEK_BEGIN); }

 private:
  bool m_bOpen = false;
  IEosStream* m_pBase;
  long long m_nStart;
  long long m_nLength;
};

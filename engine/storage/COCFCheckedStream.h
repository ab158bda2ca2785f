// COCFCheckedStream: the read-only stream of one EPUB zip entry, which never delivers more than
// the entry's stated size and checks its CRC-32 when the entry is read through from the start.
#pragma once
#include "engine/base/IEosStream.h"

#include <cstdint>

/// The checking rule. Bytes are hashed while reads extend the run read contiguously from
/// offset 0 since Open: seeking back (to 0 or inside the run) and reading on neither hashes a
/// byte twice nor stops the check. When the run reaches the stated size, the read that got
/// there is checked, once per Open: a CRC-32 that differs from the entry's record fails it
/// with DKR_OCF_BADCRC; data running on past the stated size fails it with 1. A read that starts
/// past the run's end (after a seek ahead) is not hashed, so that pass goes unchecked; the check
/// resumes when the reader comes back to the run's end or to 0 and reads through. SkipChar and
/// GetChar read, so they never break the run.
///
/// In every pass: nothing past the stated size is delivered (a zip bomb stops there), and data
/// that ends before the stated size fails the read with 1. Any failure of a read sticks: every
/// later read fails with it until the stream is closed. The bytes of a failing read are in
/// the buffer and counted in read.
class COCFCheckedStream : public IEosStream {
 public:
  /// Takes inner (the caller's pointer becomes null), which yields the entry's data from 0.
  /// Throws "COCFCheckedStream -- Cannot Decorate Stream - Stream arguments error!" for null.
  COCFCheckedStream(IEosStream*& inner, uint32_t crc, uint32_t size);
  ~COCFCheckedStream() override;
  COCFCheckedStream(const COCFCheckedStream&) = delete;
  COCFCheckedStream& operator=(const COCFCheckedStream&) = delete;

  /// Read only: modes other than 0 and 1 close it and give DKR_STREAM_READONLY.
  long Open(DK_STREAM_OPENMODE_TYPE mode) override;
  long Close() override;
  bool IsOpen() const override { return m_pInner->IsOpen(); }
  long Clear() override { return DKR_STREAM_READONLY; }
  long Reset() override { return SetPos(0, DK_SEEK_BEGIN); }
  /// Closes, destroys the inner stream, deletes this.
  void Destroy() override;
  /// The stated size while open, -1 when closed.
  long long GetLength() override { return IsOpen() ? m_nSize : -1; }
  bool CheckReachedEOF() const override;
  DK_STREAM_TYPE GetStreamType() const override { return m_pInner->GetStreamType(); }
  long GetChar(int& ch) override;
  long PeekChar(int& ch) override;
  long GetData(unsigned char* buffer, long long size, long long& read) override;
  long WriteData(const unsigned char*, long long) override { return DKR_STREAM_READONLY; }
  long Flush() override { return DKR_STREAM_READONLY; }
  long long GetPos() const override { return IsOpen() ? m_pInner->GetPos() : -1; }
  /// Targets outside [0, stated size] give DKR_INVALIDARG.
  long SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) override;
  long SetLength(long long) override { return DKR_STREAM_READONLY; }
  bool AllowDirectSeek() const override { return m_pInner->AllowDirectSeek(); }
  long SkipChar() override;
  /// A closed checking stream over the inner stream's copy; null when that cannot be made.
  IEosStream* CreateCopy() override;
  DK_STREAM_QUALIFYMODE_TYPE GetQualification() const override { return DK_QUALIFY_READONLY; }
  long SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) override;
  bool IsValidQualifyMode(DK_STREAM_QUALIFYMODE_TYPE mode) const override {
    return mode == DK_QUALIFY_READONLY;
  }

 private:
  void StartRun();
  long CheckAtEnd();

  IEosStream* m_pInner;
  const uint32_t m_nCrc;    // from the entry's record
  const long long m_nSize;  // from the entry's record
  unsigned long m_nRunCrc = 0;
  long long m_nRun = 0;     // bytes [0, m_nRun) read contiguously and hashed
  bool m_bChecked = false;  // the run reached the stated size and was compared
  long m_nFailure = 0;      // sticky until Close
};

// CEosStreamDecorator: base of the streams that transform another stream (zip, SXC). A reader
// decodes the inner stream piece by piece into a buffer; a writer collects bytes in 64 KiB
// blocks and encodes them into the inner stream. A decorator reads or writes, never both.
#pragma once
#include "engine/base/DKStreamBlock.h"
#include "engine/base/IEosStream.h"

#include <vector>

class CEosStreamDecorator : public IEosStream {
 public:
  /// Takes the inner stream (the caller's pointer becomes null) and closes it if open.
  /// Throws "CEosStreamDecorator -- Cannot Decorate Stream - Stream arguments error!" for null.
  explicit CEosStreamDecorator(IEosStream*& inner);
  /// Flushes an open writer, closes and deletes the inner stream. A kind must call Close()
  /// from its own destructor while its encoder still exists.
  ~CEosStreamDecorator() override;
  CEosStreamDecorator(const CEosStreamDecorator&) = delete;
  CEosStreamDecorator& operator=(const CEosStreamDecorator&) = delete;

  long Open(DK_STREAM_OPENMODE_TYPE mode) override;
  long Close() override;
  bool IsOpen() const override { return m_pInner && m_pInner->IsOpen(); }
  long Clear() override;
  long Reset() override;
  /// Closes, destroys the inner stream with its storage, deletes this.
  void Destroy() override;
  /// The total when writing or once decoding has ended cleanly; -1 otherwise.
  long long GetLength() override;
  bool CheckReachedEOF() const override;
  long PeekChar(int& ch) override;
  /// A damaged or truncated encoding is an error (the code of the failed fill), not a short
  /// read; the bytes decoded before it are in the buffer and counted in read.
  long GetData(unsigned char* buffer, long long size, long long& read) override;
  long WriteData(const unsigned char* data, long long count) override;
  long Flush() override;
  long long GetPos() const override { return IsOpen() ? m_nPos : -1; }
  /// Readers seek forward by decoding, backward by decoding again from the start; seeking
  /// from the end is refused with 7.
  long SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) override;
  long SetLength(long long length) override;
  bool AllowDirectSeek() const override { return false; }
  long SkipChar() override { return SetPos(1, DK_SEEK_CURRENT); }
  DK_STREAM_QUALIFYMODE_TYPE GetQualification() const override;
  long SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) override;
  bool IsValidQualifyMode(DK_STREAM_QUALIFYMODE_TYPE mode) const override {
    return mode == DK_QUALIFY_READONLY || mode == DK_QUALIFY_WRITEONLY;
  }

  static constexpr long long kBlockSize = kDKStreamBlockSize;  // pooled blocks

 protected:
  /// Frees every buffer and resets the state (kinds release their own state first).
  virtual void ClearBuffer();
  /// Reading: decodes the next piece into the buffer (SetReadBuffer), adds it to the total,
  /// sets the ended flags at the end of the data.
  virtual long FillBuffer() = 0;
  /// Writing: encodes buffered data into the inner stream; final finishes the encoding.
  virtual long FlushBuffer(bool final) = 0;
  virtual bool IsCacheAllWriteData() const = 0;
  virtual bool AllowWriteAfterFlush() const = 0;

  bool IsReader() const { return GetQualification() == DK_QUALIFY_READONLY; }
  bool HasData() const;

  IEosStream* m_pInner;
  // Current buffer: [m_pStart, m_pStart + m_nDataEnd) valid, room m_nCapacity, cursor offset.
  unsigned char* m_pStart = nullptr;
  long long m_nCursor = 0;
  long long m_nDataEnd = 0;
  long long m_nCapacity = 0;
  bool m_bFirstFillComplete = false;
  bool m_bEnded = false;
  bool m_bUnflushed = false;
  long m_nFillError = 0;  // sticky decode failure until the decoding restarts
  long long m_nPos = 0;
  long long m_nTotal = 0;
  std::vector<unsigned char*> m_vBlocks;  // writing: the written data, 64 KiB each

 private:
  long CacheWriteBuffer();
  long RestartReading(long site);
  long EnsureData(bool& atEnd);
};

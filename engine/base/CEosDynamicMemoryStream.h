// CEosDynamicMemoryStream: a growing in-memory stream held as a chain of blocks (1 KiB doubling
// to 64 KiB) that never moves its content; the content survives Close and reopening.
#pragma once
#include "engine/base/IEosStream.h"

#include <cstddef>
#include <vector>

struct __DK_DMSBUFFERITEM {
  unsigned char* data;
  unsigned int size;
};

class CEosDynamicMemoryStream : public IEosStream {
 public:
  CEosDynamicMemoryStream();
  ~CEosDynamicMemoryStream() override;
  CEosDynamicMemoryStream(const CEosDynamicMemoryStream&) = delete;
  CEosDynamicMemoryStream& operator=(const CEosDynamicMemoryStream&) = delete;

  long Open(DK_STREAM_OPENMODE_TYPE mode) override;
  long Close() override;
  bool IsOpen() const override { return m_bOpen; }
  long Clear() override;
  void Destroy() override { delete this; }
  long long GetLength() override { return m_nTotal - m_nBase; }
  bool CheckReachedEOF() const override { return !m_bOpen || m_nPos >= m_nTotal; }
  DK_STREAM_TYPE GetStreamType() const override { return DK_STREAM_DYNAMICMEMORY; }
  long PeekChar(int& ch) override;
  /// A short read stores a 0 byte right after the bytes read.
  long GetData(unsigned char* buffer, long long size, long long& read) override;
  long WriteData(const unsigned char* data, long long count) override;
  long Flush() override { return 0; }
  long long GetPos() const override;
  long SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) override;
  long SetLength(long long length) override;
  bool AllowDirectSeek() const override { return true; }
  long SkipChar() override;
  /// A deep, closed copy positioned at the start; null when memory runs out.
  IEosStream* CreateCopy() override;
  DK_STREAM_QUALIFYMODE_TYPE GetQualification() const override { return m_nQualify; }
  long SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) override;

  /// Appends one block of the next size; 8 when memory runs out.
  long AddNewBuffer();
  size_t GetBlockCount() const { return m_vBlocks.size(); }
  unsigned GetBlockSize(size_t i) const { return m_vBlocks[i].size; }

 private:
  static constexpr unsigned kFirstBlock = 1024;
  static constexpr unsigned kMaxBlock = 65536;
  long long Capacity() const;
  void FreeBlocks();
  // Block holding absolute offset abs (abs < Capacity()), with the offset inside it.
  size_t Locate(long long abs, unsigned& offset) const;

  DK_STREAM_QUALIFYMODE_TYPE m_nQualify = DK_QUALIFY_READONLY;
  DK_STREAM_OPENMODE_TYPE m_nMode = DK_OPENMODE_NONE;
  std::vector<__DK_DMSBUFFERITEM> m_vBlocks;
  long long m_nCapacity = 0;  // the blocks' sizes added up
  // The block Locate found last and its absolute start: writes and reads go on from there.
  mutable size_t m_nLastBlock = 0;
  mutable long long m_nLastStart = 0;
  bool m_bOpen = false;
  long long m_nTotal = 0;  // bytes held from the first block
  long long m_nPos = 0;    // absolute offset of the position
  long long m_nBase = 0;   // absolute offset of position 0 (the old total in mode 3)
};

// CEosZipStream: deflate over another stream (zlib, level 9): reading expands the inner stream
// 64 KiB at a time, writing compresses as each 64 KiB block fills. Raw: no zlib header/checksum.
// A failed write leaves the writer failed with that code.
#pragma once
#include "engine/base/CEosStreamDecorator.h"

#include <memory>

class CEosZipStream : public CEosStreamDecorator {
 public:
  CEosZipStream(IEosStream*& inner, bool raw);
  ~CEosZipStream() override;

  DK_STREAM_TYPE GetStreamType() const override { return DK_STREAM_ZIP; }
  /// A closed zip stream over the inner stream's copy; null when that cannot be made.
  IEosStream* CreateCopy() override;

 protected:
  void ClearBuffer() override;
  /// Damaged or truncated deflate data gives DKR_STREAM_EXPANDFAILED; the stream then reads
  /// as failed.
  long FillBuffer() override;
  long FlushBuffer(bool final) override;
  bool IsCacheAllWriteData() const override { return false; }
  bool AllowWriteAfterFlush() const override { return false; }

 private:
  struct ZState;
  bool m_bRaw;
  std::unique_ptr<ZState> m_pZ;
};

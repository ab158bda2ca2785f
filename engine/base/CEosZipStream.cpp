// Zip stream over zlib. The writer keeps the last byte of each full block back so that the
// final call always has input to finish the deflate stream with; the reader treats an inner
// stream that ends before the deflate end block as damaged data.
#include "engine/base/CEosZipStream.h"

#include <zlib.h>

#include <cstring>
#include <new>

struct CEosZipStream::ZState {
  z_stream deflater;
  z_stream inflater;
  bool deflating = false;
  bool inflating = false;
  bool started = false;   // reading: the first fill has run since the last ClearBuffer
  bool innerEnded = false;
  unsigned char* in = nullptr;
  unsigned char* out = nullptr;
  ZState() {
    std::memset(&deflater, 0, sizeof deflater);
    std::memset(&inflater, 0, sizeof inflater);
  }
  void End() {
    if (deflating) deflateEnd(&deflater);
    if (inflating) inflateEnd(&inflater);
    deflating = inflating = false;
  }
  void Free() {
    End();
    delete[] in;
    delete[] out;
    in = out = nullptr;
    started = innerEnded = false;
  }
  ~ZState() { Free(); }
};

CEosZipStream::CEosZipStream(IEosStream*& inner, bool raw)
    : CEosStreamDecorator(inner), m_bRaw(raw), m_pZ(new ZState) {}

CEosZipStream::~CEosZipStream() { Close(); }

IEosStream* CEosZipStream::CreateCopy() {
  IEosStream* inner = m_pInner ? m_pInner->CreateCopy() : nullptr;
  if (!inner) return nullptr;
  try {
    return new CEosZipStream(inner, m_bRaw);
  } catch (...) {
    return nullptr;
  }
}

void CEosZipStream::ClearBuffer() {
  if (m_pZ) m_pZ->Free();
  CEosStreamDecorator::ClearBuffer();
}

long CEosZipStream::FillBuffer() {
  ZState& z = *m_pZ;
  if (m_bEnded) return 0;
  bool first = !z.started;
  if (first) {
    // End() leaves the buffers alone; a first fill that failed after this allocation is tried
    // again with the same buffer.
    if (!z.in && !(z.in = new (std::nothrow) unsigned char[kBlockSize])) return DKR_OUTOFMEMORY;
    z.End();
    std::memset(&z.inflater, 0, sizeof z.inflater);
    int zrc = m_bRaw ? inflateInit2(&z.inflater, -MAX_WBITS) : inflateInit(&z.inflater);
    if (zrc == Z_MEM_ERROR) return DKR_OUTOFMEMORY;
    if (zrc != Z_OK) return DKR_ZIP_INFLATEINIT;
    z.inflating = true;
    z.started = true;
    z.innerEnded = m_pInner->CheckReachedEOF();
    z.inflater.avail_in = 0;
  }
  if (!z.out && !(z.out = new (std::nothrow) unsigned char[kBlockSize])) return DKR_OUTOFMEMORY;
  m_pStart = z.out;
  m_nCursor = m_nDataEnd = 0;
  m_nCapacity = kBlockSize;
  z.inflater.next_out = z.out;
  z.inflater.avail_out = static_cast<uInt>(kBlockSize);
  bool sawInput = !first;
  while (z.inflater.avail_out > 0) {
    if (z.inflater.avail_in == 0) {
      long long got = 0;
      if (!z.innerEnded) {
        long rc = m_pInner->GetData(z.in, kBlockSize, got);
        if (rc != 0) return DKSiteCode(rc, DKR_ZIP_READINNER);
        if (got == 0 || m_pInner->CheckReachedEOF()) z.innerEnded = true;
      }
      if (got == 0) {
        if (first && !sawInput && m_nDataEnd == 0) {
          // An empty inner stream is an empty content, not damaged data.
          z.End();
          m_bEnded = m_bFirstFillComplete = true;
          return 0;
        }
        return DKR_STREAM_EXPANDFAILED;  // the data ends before the deflate end block
      }
      sawInput = true;
      z.inflater.next_in = z.in;
      z.inflater.avail_in = static_cast<uInt>(got);
    }
    int zrc = inflate(&z.inflater, Z_SYNC_FLUSH);
    m_nDataEnd = kBlockSize - z.inflater.avail_out;
    if (zrc == Z_STREAM_END) {
      z.End();
      m_bEnded = true;
      if (first) m_bFirstFillComplete = true;
      break;
    }
    if (zrc != Z_OK) return DKR_STREAM_EXPANDFAILED;
  }
  m_nTotal += m_nDataEnd;
  return 0;
}

long CEosZipStream::FlushBuffer(bool final) {
  ZState& z = *m_pZ;
  if (!m_bUnflushed || m_nTotal == 0 || !m_pStart || m_nDataEnd == 0) return 0;
  long long input = final ? m_nDataEnd : m_nDataEnd - 1;
  if (input <= 0) return 0;
  if (!z.deflating) {
    std::memset(&z.deflater, 0, sizeof z.deflater);
    int zrc = m_bRaw ? deflateInit2(&z.deflater, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
                     : deflateInit(&z.deflater, 9);
    if (zrc == Z_MEM_ERROR) return DKR_OUTOFMEMORY;
    if (zrc != Z_OK) return DKR_ZIP_DEFLATEINIT;
    z.deflating = true;
  }
  if (!z.out && !(z.out = new (std::nothrow) unsigned char[kBlockSize])) return DKR_OUTOFMEMORY;
  z.deflater.next_in = m_pStart;
  z.deflater.avail_in = static_cast<uInt>(input);
  for (;;) {
    z.deflater.next_out = z.out;
    z.deflater.avail_out = static_cast<uInt>(kBlockSize);
    int zrc = deflate(&z.deflater, final ? Z_FINISH : Z_SYNC_FLUSH);
    if (zrc != Z_OK && zrc != Z_STREAM_END && zrc != Z_BUF_ERROR) return DKR_STREAM_COMPRESSFAILED;
    long long produced = kBlockSize - z.deflater.avail_out;
    if (produced > 0) {
      long rc = m_pInner->WriteData(z.out, produced);
      if (rc != 0) return DKSiteCode(rc, DKR_ZIP_WRITEINNER);
    }
    if (final ? zrc == Z_STREAM_END : (z.deflater.avail_out != 0 && z.deflater.avail_in == 0))
      break;
    if (zrc == Z_BUF_ERROR && produced == 0) return DKR_STREAM_COMPRESSFAILED;
  }
  if (final) {
    deflateEnd(&z.deflater);
    z.deflating = false;
    m_nCursor = m_nDataEnd = 0;
    m_bUnflushed = false;
  } else {
    m_pStart[0] = m_pStart[m_nDataEnd - 1];
    m_nCursor = m_nDataEnd = 1;
  }
  return 0;
}

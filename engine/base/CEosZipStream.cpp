// Zip stream over zlib. The writer keeps the last byte of each full block back so that the
// final call always has input to finish the deflate stream with; the reader treats an inner
// stream that ends before the deflate end block as damaged data.
#include "engine/base/CEosZipStream.h"

#include "engine/base/DKStreamBlock.h"

#include <zlib.h>

#include <cstring>
#include <new>

namespace {

// Deflate and inflate states of a thread, one idle of each kind kept, reset, for the next zip
// stream: making one allocates a quarter megabyte (deflate at level 9) or a window, and a
// stream is made for every part read or written.
enum StateKind { kDeflateZlib, kDeflateRaw, kInflateZlib, kInflateRaw, kStateKinds };

StateKind KindOf(bool deflating, bool raw) {
  return static_cast<StateKind>((deflating ? kDeflateZlib : kInflateZlib) + (raw ? 1 : 0));
}

void EndState(z_stream* z, bool deflating) {
  if (deflating)
    deflateEnd(z);
  else
    inflateEnd(z);
  delete z;
}

struct IdleStates {
  z_stream* states[kStateKinds] = {};
  ~IdleStates();
};

// Trivially destroyed, so still readable when a stream is let go after the thread's idle
// states were ended (at exit, by a static's destructor).
thread_local bool t_idleGone = false;
thread_local IdleStates t_idle;

IdleStates::~IdleStates() {
  for (int k = 0; k < kStateKinds; ++k)
    if (states[k]) EndState(states[k], k < kInflateZlib);
  t_idleGone = true;
}

// Null with zlib's code in zrc when no state can be had.
z_stream* TakeState(bool deflating, bool raw, int& zrc) {
  const StateKind kind = KindOf(deflating, raw);
  if (!t_idleGone && t_idle.states[kind]) {
    z_stream* z = t_idle.states[kind];
    t_idle.states[kind] = nullptr;
    zrc = deflating ? deflateReset(z) : inflateReset(z);
    if (zrc == Z_OK) return z;
    EndState(z, deflating);
  }
  auto* z = new (std::nothrow) z_stream;
  if (!z) {
    zrc = Z_MEM_ERROR;
    return nullptr;
  }
  std::memset(z, 0, sizeof *z);
  if (deflating)
    zrc = raw ? deflateInit2(z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
              : deflateInit(z, 9);
  else
    zrc = raw ? inflateInit2(z, -MAX_WBITS) : inflateInit(z);
  if (zrc != Z_OK) {
    delete z;  // a failed init leaves nothing to end
    return nullptr;
  }
  return z;
}

void GiveBackState(z_stream* z, bool deflating, bool raw) {
  if (!z) return;
  const StateKind kind = KindOf(deflating, raw);
  if (!t_idleGone && !t_idle.states[kind]) {
    t_idle.states[kind] = z;
    return;
  }
  EndState(z, deflating);
}

}  // namespace

struct CEosZipStream::ZState {
  const bool raw;
  z_stream* deflater = nullptr;  // while deflating
  z_stream* inflater = nullptr;  // while inflating
  bool started = false;   // reading: the first fill has run since the last ClearBuffer
  bool innerEnded = false;
  long writeFailed = 0;   // writing: the first failure, answered to every later write
  unsigned char* in = nullptr;
  unsigned char* out = nullptr;
  explicit ZState(bool raw) : raw(raw) {}
  void End() {
    GiveBackState(deflater, true, raw);
    GiveBackState(inflater, false, raw);
    deflater = inflater = nullptr;
  }
  void Free() {
    End();
    DKGiveBackStreamBlock(std::unique_ptr<unsigned char[]>(in));
    DKGiveBackStreamBlock(std::unique_ptr<unsigned char[]>(out));
    in = out = nullptr;
    started = innerEnded = false;
    writeFailed = 0;
  }
  ~ZState() { Free(); }
};

CEosZipStream::CEosZipStream(IEosStream*& inner, bool raw)
    : CEosStreamDecorator(inner), m_bRaw(raw), m_pZ(new ZState(raw)) {}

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
    if (!z.in && !(z.in = DKTakeStreamBlock().release())) return DKR_OUTOFMEMORY;
    z.End();
    int zrc = Z_OK;
    z.inflater = TakeState(false, m_bRaw, zrc);
    if (zrc == Z_MEM_ERROR) return DKR_OUTOFMEMORY;
    if (!z.inflater) return DKR_ZIP_INFLATEINIT;
    z.started = true;
    z.innerEnded = m_pInner->CheckReachedEOF();
    z.inflater->avail_in = 0;
  }
  if (!z.out && !(z.out = DKTakeStreamBlock().release())) return DKR_OUTOFMEMORY;
  m_pStart = z.out;
  m_nCursor = m_nDataEnd = 0;
  m_nCapacity = kBlockSize;
  z.inflater->next_out = z.out;
  z.inflater->avail_out = static_cast<uInt>(kBlockSize);
  bool sawInput = !first;
  while (z.inflater->avail_out > 0) {
    if (z.inflater->avail_in == 0) {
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
      z.inflater->next_in = z.in;
      z.inflater->avail_in = static_cast<uInt>(got);
    }
    int zrc = inflate(z.inflater, Z_SYNC_FLUSH);
    m_nDataEnd = kBlockSize - z.inflater->avail_out;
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
  if (z.writeFailed) return z.writeFailed;
  if (!m_bUnflushed || m_nTotal == 0 || !m_pStart || m_nDataEnd == 0) return 0;
  long long input = final ? m_nDataEnd : m_nDataEnd - 1;
  if (input <= 0) return 0;
  if (!z.deflater) {
    int zrc = Z_OK;
    z.deflater = TakeState(true, m_bRaw, zrc);
    if (zrc == Z_MEM_ERROR) return DKR_OUTOFMEMORY;
    if (!z.deflater) return DKR_ZIP_DEFLATEINIT;
  }
  if (!z.out && !(z.out = DKTakeStreamBlock().release())) return DKR_OUTOFMEMORY;
  // From here the deflate state has taken input: a failure leaves it past bytes the inner
  // stream never got, so the stream stays failed rather than code them again.
  z.deflater->next_in = m_pStart;
  z.deflater->avail_in = static_cast<uInt>(input);
  for (;;) {
    z.deflater->next_out = z.out;
    z.deflater->avail_out = static_cast<uInt>(kBlockSize);
    int zrc = deflate(z.deflater, final ? Z_FINISH : Z_SYNC_FLUSH);
    if (zrc != Z_OK && zrc != Z_STREAM_END && zrc != Z_BUF_ERROR)
      return z.writeFailed = DKR_STREAM_COMPRESSFAILED;
    long long produced = kBlockSize - z.deflater->avail_out;
    if (produced > 0) {
      long rc = m_pInner->WriteData(z.out, produced);
      if (rc != 0) return z.writeFailed = DKSiteCode(rc, DKR_ZIP_WRITEINNER);
    }
    if (final ? zrc == Z_STREAM_END : (z.deflater->avail_out != 0 && z.deflater->avail_in == 0))
      break;
    if (zrc == Z_BUF_ERROR && produced == 0) return z.writeFailed = DKR_STREAM_COMPRESSFAILED;
  }
  if (final) {
    GiveBackState(z.deflater, true, m_bRaw);
    z.deflater = nullptr;
    m_nCursor = m_nDataEnd = 0;
    m_bUnflushed = false;
  } else {
    m_pStart[0] = m_pStart[m_nDataEnd - 1];
    m_nCursor = m_nDataEnd = 1;
  }
  return 0;
}

// The common part of every stream: inherited operations, open-mode rules, the whole-stream
// helpers and the factory.
#include "engine/base/IEosStream.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/CEosFileStream.h"
#include "engine/base/CEosMemoryStream.h"
#include "engine/base/CEosReadOnlySubStream.h"
#include "engine/base/CEosZipStream.h"

#include <atomic>
#include <memory>
#include <new>

namespace {
// Written by RegisterSXCStreamMaker and read by CreateEosStream; atomic, so registering on one
// thread while another creates a stream is no data race. Null means no maker is registered yet.
std::atomic<IEosStream::SXCStreamMaker> g_sxcMaker{nullptr};
}

bool DKAddOffset(long long base, long long offset, long long& out) {
  // The builtin returns true on overflow, hence the negation. It stores the wrapped sum even then,
  // so callers must test the result before they use out.
  return !__builtin_add_overflow(base, offset, &out);
}

bool DKSeekBase(DK_STREAM_SEEKORIGIN_TYPE origin, long long begin, long long current,
                long long end, long long& base) {
  switch (origin) {
    case DK_SEEK_BEGIN: base = begin; return true;
    case DK_SEEK_CURRENT: base = current; return true;
    case DK_SEEK_END: base = end; return true;
    // An unknown origin leaves base unset, so the caller must check the result before reading it.
    default: return false;
  }
}

long DKSeekTarget(DK_STREAM_SEEKORIGIN_TYPE origin, long long offset, long long begin,
                  long long current, long long end, long outOfRange, long long& target) {
  long long base;
  if (!DKSeekBase(origin, begin, current, end, base)) return DKR_INVALIDARG;
  long long at;
  // The overflow test comes first, so a wrapped sum is never compared with the span. Both ends are
  // valid targets: in the span 10 to 20 with current 15, an offset of 5 lands on 20 and is
  // accepted, while 6 gives outOfRange and leaves target as it was.
  if (!DKAddOffset(base, offset, at) || at < begin || at > end) return outOfRange;
  target = at;
  return 0;
}

long IEosStream::Reset() { return SetPos(0, DK_SEEK_BEGIN); }

long IEosStream::SkipChar() { return SetPos(1, DK_SEEK_CURRENT); }

long IEosStream::WriteChar(unsigned char ch) { return WriteData(&ch, 1); }

long IEosStream::GetChar(int& ch) {
  long rc = PeekChar(ch);
  if (rc != 0) return DKSiteCode(rc, DKR_HELPER_GETCHAR_PEEK);
  // A negative ch marks the end, where there is no byte to step over.
  if (ch >= 0) SkipChar();
  return 0;
}

bool IEosStream::IsValidQualifyMode(DK_STREAM_QUALIFYMODE_TYPE mode) const {
  return mode == DK_QUALIFY_READWRITE || mode == DK_QUALIFY_READONLY ||
         mode == DK_QUALIFY_WRITEONLY;
}

long IEosStream::GetDataExact(unsigned char* buffer, long long size, long long& read) {
  // Zeroed first so that a GetData that fails before setting the count still leaves 0 for the
  // caller.
  read = 0;
  long rc = GetData(buffer, size, read);
  if (rc != 0) return rc;
  // A short read is a success for GetData, so the shortfall has to be turned into an error here.
  return read == size ? 0L : static_cast<long>(DKR_STREAM_UNEXPECTEDEND);
}

bool IEosStream::IsValidOpenMode(DK_STREAM_OPENMODE_TYPE mode) const {
  // The range is tested before the mapping because GetDefaultQuallifyMode turns an unlisted mode
  // into read-only, which would pass the next check.
  if (mode < 0 || mode > DK_OPENMODE_RECREATE) return false;
  // IsValidQualifyMode is virtual, so a stream kind that refuses writing there also refuses the
  // write modes here.
  return IsValidQualifyMode(GetDefaultQuallifyMode(mode));
}

DK_STREAM_QUALIFYMODE_TYPE IEosStream::GetDefaultQuallifyMode(DK_STREAM_OPENMODE_TYPE mode) {
  switch (mode) {
    case DK_OPENMODE_WRITE:
    case DK_OPENMODE_APPEND: return DK_QUALIFY_WRITEONLY;
    case DK_OPENMODE_READWRITE:
    case DK_OPENMODE_RECREATE: return DK_QUALIFY_READWRITE;
    default: return DK_QUALIFY_READONLY;
  }
}

bool IEosStream::CanSetToQualifyMode(DK_STREAM_QUALIFYMODE_TYPE mode) const {
  if (!IsValidQualifyMode(mode)) return false;
  // Access can be narrowed but not widened: from read-write to any valid mode, from read-only or
  // write-only just to itself.
  switch (GetQualification()) {
    case DK_QUALIFY_READWRITE: return true;
    case DK_QUALIFY_READONLY: return mode == DK_QUALIFY_READONLY;
    case DK_QUALIFY_WRITEONLY: return mode == DK_QUALIFY_WRITEONLY;
    default: return false;
  }
}

long IEosStream::InitOpenStreamPos(DK_STREAM_OPENMODE_TYPE mode) {
  switch (mode) {
    case DK_OPENMODE_WRITE:
    case DK_OPENMODE_RECREATE: return DKSiteCode(Clear(), DKR_HELPER_INITPOS_CLEAR);
    case DK_OPENMODE_READ:
    case DK_OPENMODE_APPEND:
    // These modes keep the existing data and reposition through Reset, while the two above empty
    // the stream.
    case DK_OPENMODE_READWRITE: return DKSiteCode(Reset(), DKR_HELPER_INITPOS_RESET);
    default: return DKSiteCode(Reset(), DKR_HELPER_INITPOS_NONE);
  }
}

long IEosStream::CopyStreamData(IEosStream* target, IEosStream* source, unsigned char* xorOut,
                                DK_STREAM_SEEKORIGIN_TYPE targetOrigin,
                                DK_STREAM_SEEKORIGIN_TYPE sourceOrigin, long long offset,
                                long long length) {
  // Arguments, open state and access are checked before either stream is moved, so a refusal here
  // leaves both positions alone.
  if (!target || !source || offset < 0 || length < 0) return DKR_INVALIDARG;
  if (!target->IsOpen() || !source->IsOpen()) return DKR_STREAM_NOTOPEN;
  if (target->GetQualification() == DK_QUALIFY_READONLY) return DKR_STREAM_READONLY;
  if (source->GetQualification() == DK_QUALIFY_WRITEONLY) return DKR_STREAM_WRITEONLY;
  long rc = source->SetPos(offset, sourceOrigin);
  if (rc != 0) return DKSiteCode(rc, DKR_HELPER_COPY_SOURCEPOS);
  rc = target->SetPos(0, targetOrigin);
  if (rc != 0) return DKSiteCode(rc, DKR_HELPER_COPY_TARGETPOS);
  const long long kChunk = 65536;
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[kChunk]);
  if (!buf) return DKR_OUTOFMEMORY;
  // Cleared after the seeks and the allocation: an earlier failure leaves the caller's byte
  // untouched, and copying no bytes gives 0.
  if (xorOut) *xorOut = 0;
  long long left = length;
  try {
    while (!source->CheckReachedEOF()) {
      long long chunk = kChunk;
      if (length != 0) {
        // A limited copy may stop well before the source ends. With length 100000 the chunks are
        // 65536 and 34464, then left is 0 and the loop stops. With length 0 left is ignored and
        // the source's end decides.
        if (left <= 0) break;
        if (left < chunk) chunk = left;
      }
      long long got = 0;
      if ((rc = source->GetData(buf.get(), chunk, got)) != 0)
        return DKOrOutOfMemory(rc, DKR_STREAM_COPYFAILED);
      // Without this a source that delivers nothing yet does not report its end would loop
      // forever.
      if (got == 0) break;
      if (xorOut) {
        for (long long i = 0; i < got; ++i) *xorOut ^= buf[i];
      }
      if ((rc = target->WriteData(buf.get(), got)) != 0)
        return DKOrOutOfMemory(rc, DKR_STREAM_COPYFAILED);
      left -= got;
    }
  } catch (...) {
    return DKR_STREAM_COPYFAILED;
  }
  // A source that ends before length bytes were copied still gives 0, so a caller that needs the
  // exact count must check it separately.
  return 0;
}

long IEosStream::NewBufferForStreamData(IEosStream* stream, unsigned char*& data,
                                        long long& length) {
  data = nullptr;
  length = 0;
  if (!stream) return DKR_INVALIDARG;
  // The caller's stream is rewound and read through; its former position is not restored.
  long rc = stream->Reset();
  if (rc != 0) return DKSiteCode(rc, DKR_HELPER_BUFFER_RESET);
  IEosStream* source = stream;
  std::unique_ptr<CEosDynamicMemoryStream> temp;
  long long total = stream->GetLength();
  // The length is unknown, so the data is first collected in a memory stream, whose length can be
  // asked.
  if (total < 0) {
    temp.reset(new (std::nothrow) CEosDynamicMemoryStream);
    if (!temp) return DKR_OUTOFMEMORY;
    rc = temp->Open(DK_OPENMODE_WRITE);
    if (rc != 0) return DKSiteCode(rc, DKR_HELPER_BUFFER_TEMPOPEN);
    rc = CopyStreamData(temp.get(), stream, nullptr, DK_SEEK_BEGIN, DK_SEEK_BEGIN, 0, 0);
    if (rc != 0) return DKSiteCode(rc, DKR_HELPER_BUFFER_TEMPCOPY);
    // The copy left temp open for writing, so it is reopened for reading before GetData.
    rc = temp->Open(DK_OPENMODE_READ);
    if (rc != 0) return DKSiteCode(rc, DKR_HELPER_BUFFER_TEMPREOPEN);
    source = temp.get();
    total = temp->GetLength();
  }
  // The spare byte is not initialised, but it means an empty stream still yields a real array. The
  // caller frees it with delete[].
  unsigned char* buf = new (std::nothrow) unsigned char[total + 1];
  if (!buf) return DKR_OUTOFMEMORY;
  long long got = 0;
  rc = source->GetData(buf, total, got);
  if (rc != 0) {
    delete[] buf;
    return DKSiteCode(rc, DKR_HELPER_BUFFER_READ);
  }
  data = buf;
  // The count actually read is reported, which may be less than the length the stream announced.
  length = got;
  return 0;
}

IEosStream* IEosStream::NewBufferStreamForStreamData(IEosStream* stream) {
  std::unique_ptr<CEosDynamicMemoryStream> out(new (std::nothrow) CEosDynamicMemoryStream);
  // A null source is refused by CopyStreamData, and on any failure the unique_ptr deletes the
  // partial copy. The final Reset puts the result at its start.
  if (!out || out->Open(DK_OPENMODE_WRITE) != 0 ||
      CopyStreamData(out.get(), stream, nullptr, DK_SEEK_BEGIN, DK_SEEK_BEGIN, 0, 0) != 0 ||
      out->Reset() != 0)
    return nullptr;
  return out.release();
}

void IEosStream::ReleaseBufferStream(IEosStream*& stream) {
  delete stream;
  stream = nullptr;
}

void IEosStream::RegisterSXCStreamMaker(SXCStreamMaker maker) { g_sxcMaker.store(maker); }

long IEosStream::CreateEosStream(IEosStream*& out, DK_STREAM_TYPE type, void* param,
                                 DK_STREAM_OPENMODE_TYPE mode) {
  // Unknown kinds stop here, before param is cast to a record type; the second switch therefore
  // needs no default.
  switch (type) {
    case DK_STREAM_FILE:
    case DK_STREAM_MEMORY:
    case DK_STREAM_DYNAMICMEMORY:
    case DK_STREAM_SXC:
    case DK_STREAM_ZIP:
    case DK_STREAM_READONLYSUB: break;
    default: return DKR_INVALIDARG;
  }
  if (type != DK_STREAM_DYNAMICMEMORY && !param) return DKR_INVALIDARG;
  IEosStream* stream = nullptr;
  try {
    switch (type) {
      case DK_STREAM_FILE: {
        auto* p = static_cast<DK_FILESTREAM_PARAM*>(param);
        stream = new CEosFileStream(p->path, p->skipFileLocking != 0);
        break;
      }
      case DK_STREAM_MEMORY: {
        auto* p = static_cast<DK_MEMSTREAM_PARAM*>(param);
        stream = new CEosMemoryStream(p->buffer, p->capacity, p->length);
        break;
      }
      case DK_STREAM_DYNAMICMEMORY: stream = new CEosDynamicMemoryStream; break;
      case DK_STREAM_SXC: {
        // The maker works on the record's own pointer: it nulls it when it takes the stream,
        // and one that fails or throws before that leaves the stream with the caller.
        auto* p = static_cast<DK_SXCSTREAM_PARAM*>(param);
        SXCStreamMaker maker = g_sxcMaker.load();
        if (!maker) return DKR_NOTSUPPORTED;
        stream = maker(p->stream, p->schemaPath, p->tempFolder);
        if (stream && p->stream) {
          // Made without taking the inner stream: not a stream over the caller's data.
          delete stream;
          return DKR_STREAM_CREATEFAILED;
        }
        break;
      }
      case DK_STREAM_ZIP: {
        auto* p = static_cast<DK_ZIPSTREAM_PARAM*>(param);
        IEosStream* inner = p->stream;
        // Nulled before the constructor runs, because that constructor owns inner from then on,
        // even when it throws. A caller still holding the pointer could delete it twice.
        p->stream = nullptr;
        stream = new CEosZipStream(inner, p->raw != 0);
        break;
      }
      case DK_STREAM_READONLYSUB: {
        auto* p = static_cast<DK_SUBSTREAM_PARAM*>(param);
        IEosStream* inner = p->stream;
        p->stream = nullptr;
        stream = new CEosReadOnlySubStream(inner, p->start, p->length);
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  } catch (...) {
    return DKR_STREAM_CREATEFAILED;
  }
  // The other kinds are made with a throwing new, so a null here comes from an SXC maker that
  // returned nothing.
  if (!stream) return DKR_FACTORY_NOOBJECT;
  if (mode != DK_OPENMODE_NONE) {
    long rc = stream->Open(mode);
    if (rc != 0) {
      // An inner stream already taken belongs to the new stream, so the caller does not get it
      // back after a failed Open.
      delete stream;
      return DKSiteCode(rc, DKR_FACTORY_OPEN);
    }
  }
  out = stream;
  return 0;
}

// MD5 over libcrypto, zlib over zlib, windows over stream copies, the stream release rule.
#include "engine/storage/DKZPRUtil.h"

#include "engine/storage/DKZPRTypes.h"

#include "engine/base/IEosStream.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>

void DKMD5(const unsigned char* data, size_t length, unsigned char digest[16]) {
  unsigned int size = 16;
  static const unsigned char kEmpty = 0;
  if (EVP_Digest(data ? data : &kEmpty, length, digest, &size, EVP_md5(), nullptr) != 1)
    std::memset(digest, 0, 16);
}

bool DKZlibDeflate(const unsigned char* data, size_t length, std::vector<unsigned char>& out) {
  uLongf bound = compressBound(static_cast<uLong>(length));
  out.resize(bound);
  static const unsigned char kEmpty = 0;
  int rc = compress2(out.data(), &bound, data ? data : &kEmpty, static_cast<uLong>(length), 9);
  if (rc != Z_OK) {
    out.clear();
    return false;
  }
  out.resize(bound);
  return true;
}

namespace {

// One zlib stream into out. At limit: a prefix stops there (complete false, result true), a
// whole inflate fails.
bool Inflate(const unsigned char* data, size_t length, std::vector<unsigned char>& out,
             size_t limit, bool raw, bool prefix, bool& complete, size_t* consumed) {
  out.clear();
  complete = false;
  if (consumed) *consumed = 0;
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if ((raw ? inflateInit2(&z, -MAX_WBITS) : inflateInit(&z)) != Z_OK) return false;
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(length);
  unsigned char piece[65535];
  int rc = Z_OK;
  bool stopped = false;
  do {
    z.next_out = piece;
    z.avail_out = sizeof piece;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    size_t produced = sizeof piece - z.avail_out;
    if (out.size() + produced > limit) {
      if (prefix) {
        out.insert(out.end(), piece, piece + (limit - out.size()));
        stopped = true;
      }
      rc = Z_MEM_ERROR;
      break;
    }
    out.insert(out.end(), piece, piece + produced);
    if (rc == Z_OK && produced == 0 && z.avail_in == 0) {
      rc = Z_BUF_ERROR;  // the data ends before the stream does
      break;
    }
  } while (rc != Z_STREAM_END);
  if (consumed) *consumed = static_cast<size_t>(z.total_in);
  inflateEnd(&z);
  if (stopped) return true;
  if (rc != Z_STREAM_END) out.clear();
  complete = rc == Z_STREAM_END;
  return complete;
}

}  // namespace

bool DKZlibInflate(const unsigned char* data, size_t length, std::vector<unsigned char>& out,
                   size_t limit, bool raw, size_t* consumed) {
  bool complete = false;
  return Inflate(data, length, out, limit, raw, false, complete, consumed);
}

bool DKZlibInflatePrefix(const unsigned char* data, size_t length, std::vector<unsigned char>& out,
                         size_t limit, bool& complete) {
  return Inflate(data, length, out, limit, false, true, complete, nullptr);
}

namespace {

// A new memory stream holding only [start, start + length) of stream; null when the bytes
// cannot be read. The stream's position (or closed state) is restored.
IEosStream* CopyRangeToMemory(IEosStream* stream, long long start, long long length) {
  const bool wasOpen = stream->IsOpen();
  const long long pos = wasOpen ? stream->GetPos() : 0;
  if (!wasOpen && stream->Open(DK_OPENMODE_READ) != 0) return nullptr;
  IEosStream* copy = nullptr;
  if (IEosStream::CreateEosStream(copy, DK_STREAM_DYNAMICMEMORY, nullptr, DK_OPENMODE_WRITE) != 0)
    copy = nullptr;
  if (copy) {
    long rc = length > 0 ? IEosStream::CopyStreamData(copy, stream, nullptr, DK_SEEK_BEGIN,
                                                      DK_SEEK_BEGIN, start, length)
                         : 0;
    if (rc != 0 || copy->GetLength() != length || copy->Close() != 0) {
      copy->Destroy();
      copy = nullptr;
    }
  }
  if (wasOpen) stream->SetPos(pos, DK_SEEK_BEGIN);
  else stream->Close();
  return copy;
}

}  // namespace

// A read-only window over a new copy of stream, not opened. A copy of growing memory (a package
// held without a temporary folder) would duplicate the whole package for every entry read, so
// such a window gets a copy of its own bytes only. The kinds a package and its temporaries live
// in (file, memory) always copy unless memory runs out, so a missing copy is reported as that.
long DKMakeSubRange(IEosStream* stream, long long start, long long length, IEosStream*& out,
                    long noCopySite, long factorySite) {
  out = nullptr;
  IEosStream* copy = nullptr;
  if (stream && stream->GetStreamType() == DK_STREAM_DYNAMICMEMORY && start >= 0 && length >= 0) {
    copy = CopyRangeToMemory(stream, start, length);
    if (copy) start = 0;
  }
  if (!copy) copy = stream ? stream->CreateCopy() : nullptr;
  if (!copy) return stream ? DKR_OUTOFMEMORY : noCopySite;
  DK_SUBSTREAM_PARAM p;
  p.stream = copy;
  p.start = start;
  p.length = length;
  IEosStream* sub = nullptr;
  long rc = IEosStream::CreateEosStream(sub, DK_STREAM_READONLYSUB, &p, DK_OPENMODE_NONE);
  if (rc != 0) {
    if (p.stream) p.stream->Destroy();  // a factory that failed before taking it
    return DKSiteCode(rc, factorySite);
  }
  if (!sub) return DKR_ZPR_NOSTREAMMADE;
  out = sub;
  return 0;
}

void DKStreamReleaser::operator()(IEosStream* stream) const {
  if (!stream) return;
  switch (rule) {
    case DKStreamRelease::kBorrowed: stream->Close(); break;
    case DKStreamRelease::kDelete:
      stream->Close();
      delete stream;
      break;
    case DKStreamRelease::kDestroy: stream->Destroy(); break;
  }
}

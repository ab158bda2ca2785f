// Stream adapters of the image decoders. The BMP view of a bitmap record is sized in 64
// bits from the header alone and never serves bytes past the colour table it can vouch for.
#include "engine/page/device/DeviceStreams.h"

#include "engine/base/IEosStream.h"

#include <algorithm>
#include <cstring>

// Feeds image decoders through one read call whose arguments select copying, skipping or a length
// query. ReadAll drives any of the sources: it rewinds, then appends chunks until a read returns
// zero. One source forwards to an engine stream and may swap it for a buffered copy; another
// builds a BMP header in its constructor and splices it to the caller's pixel rows; the last
// serves a plain buffer. The pixels and plain buffers are borrowed, so they must outlive their
// stream.
bool SkStreamBase::ReadAll(std::vector<uint8_t>& out, size_t limit) {
  out.clear();
  if (!rewind()) return false;
  uint8_t chunk[65536];
  for (;;) {
    size_t n = read(chunk, sizeof chunk);
    if (n == 0) break;
    if (out.size() + n > limit) return false;
    out.insert(out.end(), chunk, chunk + n);
  }
  return true;
}

void SkEosStream::ReleaseBuffer::operator()(IEosStream* stream) const {
  IEosStream::ReleaseBufferStream(stream);
}

SkEosStream::~SkEosStream() {
  // Once copy_ is set, the original was already closed at the swap, and the copy is released by
  // its deleter.
  if (!copy_ && stream_) stream_->Close();
}

bool SkEosStream::OpenForRead() {
  if (stream_->IsOpen() && stream_->GetQualification() == DK_QUALIFY_READONLY) return true;
  return stream_->Open(DK_OPENMODE_READ) == 0;
}

size_t SkEosStream::read(void* buffer, size_t n) {
  if (!stream_) return 0;
  // Returns before the length branch, which is meant for a null buffer only.
  if (buffer && n == 0) return 0;
  if (!OpenForRead()) return 0;
  if (buffer) {
    long long got = 0;
    if (stream_->GetData(static_cast<unsigned char*>(buffer), static_cast<long long>(n), got) != 0)
      return 0;
    return static_cast<size_t>(std::max(0LL, got));
  }
  if (n > 0) {
    return stream_->SetPos(static_cast<long long>(n), DK_SEEK_CURRENT) == 0 ? n : 0;
  }
  int ch = 0;
  stream_->PeekChar(ch);  // lazily filled streams learn their length here
  long long length = stream_->GetLength();
  if (length >= 0) return static_cast<size_t>(length);
  // A copy is never copied again; its unknown length is reported as 0.
  if (stream_->GetStreamType() == DK_STREAM_DYNAMICMEMORY || copy_) return 0;
  std::unique_ptr<IEosStream, ReleaseBuffer> copy(IEosStream::NewBufferStreamForStreamData(stream_));
  if (!copy || copy->Open(DK_OPENMODE_READ) != 0) return 0;
  // The original is closed only after the copy has opened, so a failure above leaves stream_
  // usable. The raw pointer is taken before the move empties the local owner.
  stream_->Close();
  stream_ = copy.get();
  copy_ = std::move(copy);
  length = stream_->GetLength();
  return length > 0 ? static_cast<size_t>(length) : 0;
}

bool SkEosStream::rewind() {
  if (!stream_) return false;
  if (!OpenForRead()) return false;
  return stream_->Reset() == 0;
}

namespace {

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  // Least significant byte first: 40 is stored as 40, 0, 0, 0.
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

constexpr uint32_t kBitFields = 3;
constexpr uint64_t kMaxFile = 1ULL << 32;  // BMP sizes are 32-bit

}  // namespace

SkBitmapInfoStream::SkBitmapInfoStream(const __DK_BITMAPINFO* info, const uint8_t* pixels)
    : pixels_(pixels) {
  if (!info || !pixels) return;
  const __DK_BITMAPINFOHEADER& h = info->header;
  if (h.width <= 0 || h.height == 0 || h.bitCount == 0 || h.bitCount > 32) return;
  // Run-length and embedded codings carry no length we could trust here.
  if (h.compression != 0 && !(h.compression == kBitFields && h.bitCount >= 16)) return;
  uint64_t tableBytes = 0;
  if (h.bitCount <= 8) {
    uint64_t most = 1ULL << h.bitCount;
    // With 8 bits, a count of 0 or 300 gives 256 entries, 1024 bytes; a count of 10 gives 40
    // bytes.
    uint64_t used = (h.clrUsed >= 1 && h.clrUsed <= most) ? h.clrUsed : most;
    tableBytes = 4 * used;
  } else if ((h.bitCount == 16 || h.bitCount == 32) && h.compression == kBitFields) {
    tableBytes = 12;
  }
  uint64_t offset = 14 + 40 + tableBytes;
  // Widened before negating, so the lowest 32-bit height also gets a correct magnitude.
  uint64_t height = h.height < 0 ? 0ULL - static_cast<int64_t>(h.height) : h.height;
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, rounded up to 16 bytes.
  uint64_t rowBytes = 4 * ((static_cast<uint64_t>(h.bitCount) * h.width + 31) / 32);
  pixelBytes_ = height * rowBytes;
  fileSize_ = offset + pixelBytes_;
  // Must precede the 32-bit casts below; valid_ stays false, so every read returns 0.
  if (fileSize_ >= kMaxFile) return;
  head_.assign(offset, 0);
  head_[0] = 'B';
  head_[1] = 'M';
  Put32(head_, 2, static_cast<uint32_t>(fileSize_));
  Put32(head_, 10, static_cast<uint32_t>(offset));
  std::memcpy(head_.data() + 14, &h, 40);
  Put32(head_, 14, 40);  // the record's own size field may name a larger header we lack
  if (tableBytes) std::memcpy(head_.data() + 54, info->colors, tableBytes);
  valid_ = true;
}

size_t SkBitmapInfoStream::read(void* buffer, size_t n) {
  if (!valid_) return 0;
  uint64_t left = fileSize_ - pos_;
  if (!buffer) {
    // Counts from the current position, so it is the whole file size only after a rewind.
    if (n == 0) return static_cast<size_t>(left);
    size_t skip = static_cast<size_t>(std::min<uint64_t>(n, left));
    pos_ += skip;
    return skip;
  }
  size_t want = static_cast<size_t>(std::min<uint64_t>(n, left));
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  // Takes at most two passes. With a 1078-byte head, reading 2000 bytes from the start copies 1078
  // from head_, then 922 from pixels_.
  while (done < want) {
    if (pos_ < head_.size()) {
      size_t k = std::min<size_t>(want - done, head_.size() - pos_);
      std::memcpy(out + done, head_.data() + pos_, k);
      done += k;
      pos_ += k;
    } else {
      size_t k = want - done;
      std::memcpy(out + done, pixels_ + (pos_ - head_.size()), k);
      done += k;
      pos_ += k;
    }
  }
  return done;
}

size_t SkMemoryStream::read(void* buffer, size_t n) {
  size_t left = length_ - pos_;
  if (!buffer && n == 0) return left;
  size_t k = std::min(n, left);
  // The k test also keeps a null data_ of length 0 away from memcpy.
  if (buffer && k) std::memcpy(buffer, data_ + pos_, k);
  pos_ += k;
  return k;
}

// Byte sources the image decoders read: an engine stream, an uncompressed bitmap presented
// as a BMP file in memory, JPEG data in memory, and plain memory. Each follows the same
// small contract: Read copies up to n bytes, Read(nullptr, n) skips n, Read(nullptr, 0)
// answers the length.
#pragma once
#include "engine/page/device/DKOutputTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class IEosStream;

class SkStreamBase {
 public:
  virtual ~SkStreamBase() = default;
  virtual size_t read(void* buffer, size_t n) = 0;
  virtual bool rewind() = 0;
  const char* getFileName() const { return nullptr; }

  /// Rewinds and reads the whole stream, at most limit bytes; false when the stream cannot
  /// rewind or holds more than limit.
  bool ReadAll(std::vector<uint8_t>& out, size_t limit);
};

/// Reads an engine stream it does not own; closes it when done. A stream of unknown length
/// (zip) is copied into memory the first time its length is asked for.
class SkEosStream : public SkStreamBase {
 public:
  explicit SkEosStream(IEosStream* stream) : stream_(stream) {}
  ~SkEosStream() override;
  SkEosStream(const SkEosStream&) = delete;
  SkEosStream& operator=(const SkEosStream&) = delete;
  size_t read(void* buffer, size_t n) override;
  bool rewind() override;

 private:
  bool OpenForRead();

  struct ReleaseBuffer {
    void operator()(IEosStream* stream) const;
  };

  IEosStream* stream_;  // borrowed, or the copy
  std::unique_ptr<IEosStream, ReleaseBuffer> copy_;
};

/// A bitmap header with its colour table and separate pixel rows served as a BMP file.
/// The colour table is read only for 1 to 8 bits: "colours used" entries when that is from 1
/// to 2^bits, else 2^bits, so a wild count never reads past the record. 16 and 32 bits
/// carry the three bit-field masks that follow the header when the compression is 3.
/// The pixel buffer holds |height| rows of the BMP row size.
class SkBitmapInfoStream : public SkStreamBase {
 public:
  SkBitmapInfoStream(const __DK_BITMAPINFO* info, const uint8_t* pixels);
  size_t read(void* buffer, size_t n) override;
  bool rewind() override {
    pos_ = 0;
    return valid_;
  }
  bool Valid() const { return valid_; }
  uint64_t FileSize() const { return fileSize_; }

 private:
  std::vector<uint8_t> head_;  // file header, info header and colour table
  const uint8_t* pixels_;
  uint64_t pixelBytes_ = 0;
  uint64_t fileSize_ = 0;
  uint64_t pos_ = 0;
  bool valid_ = false;
};

/// Memory the caller keeps alive (also the JPEG form of a bitmap record).
class SkMemoryStream : public SkStreamBase {
 public:
  SkMemoryStream(const uint8_t* data, size_t length) : data_(data), length_(length) {}
  size_t read(void* buffer, size_t n) override;
  bool rewind() override {
    pos_ = 0;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t pos_ = 0;
};

/// JPEG-coded data whose length is the record's image size field.
class SkDCTImageStream : public SkMemoryStream {
 public:
  SkDCTImageStream(const __DK_BITMAPINFO* info, const uint8_t* data)
      : SkMemoryStream(data, info && data ? info->header.sizeImage : 0) {}
};

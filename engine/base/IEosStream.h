// IEosStream: the engine's byte stream (file, memory, sub-range, zip, SXC), its common
// contract and result codes (DKBaseTypes.h), the whole-stream helpers and the factory.
#pragma once
#include "engine/base/DKBaseTypes.h"

/// Parameter records of CreateEosStream, one per kind.
struct DK_FILESTREAM_PARAM {
  const wchar_t* path = nullptr;
  unsigned char skipFileLocking = 0;
};
struct DK_MEMSTREAM_PARAM {
  unsigned char* buffer = nullptr;  // stays the caller's
  long long capacity = 0;
  long long length = 0;
};
struct DK_SXCSTREAM_PARAM {
  class IEosStream* stream = nullptr;  // nulled when the new stream takes it (on success only)
  const wchar_t* schemaPath = nullptr;
  const wchar_t* tempFolder = nullptr;
};
struct DK_ZIPSTREAM_PARAM {
  class IEosStream* stream = nullptr;  // ownership passes to the new stream
  unsigned char raw = 0;               // deflate data without zlib header and checksum
};
struct DK_SUBSTREAM_PARAM {
  class IEosStream* stream = nullptr;  // ownership passes to the new stream
  long long start = 0;
  long long length = 0;
};

/// Operations return DKR_OK, DKR_FAILED (generic; callers rewrite it to their site code) or a
/// code of DKBaseTypes.h. Reading at the end is no failure: GetData reports fewer bytes,
/// PeekChar and GetChar -1. Only constructors throw (std::runtime_error "<Class> -- <reason>").
/// A stream is used by one thread at a time.
class IEosStream {
 public:
  virtual ~IEosStream() = default;

  /// Closes first; mode 0 leaves it closed; an invalid mode closes and gives
  /// DKR_STREAM_INVALIDOPENMODE.
  virtual long Open(DK_STREAM_OPENMODE_TYPE mode) = 0;
  virtual long Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual long Clear() = 0;
  virtual long Reset();
  /// Closes, removes the stream's own storage (a file stream deletes its file), deletes this.
  virtual void Destroy() = 0;
  /// -1 when unknown.
  virtual long long GetLength() = 0;
  virtual bool CheckReachedEOF() const = 0;
  virtual DK_STREAM_TYPE GetStreamType() const = 0;
  virtual long GetChar(int& ch);
  virtual long PeekChar(int& ch) = 0;
  virtual long GetData(unsigned char* buffer, long long size, long long& read) = 0;
  virtual long WriteChar(unsigned char ch);
  virtual long WriteData(const unsigned char* data, long long count) = 0;
  virtual long Flush() = 0;
  virtual long long GetPos() const = 0;
  virtual long SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) = 0;
  virtual long SetLength(long long length) = 0;
  virtual bool AllowDirectSeek() const = 0;
  virtual long SkipChar();
  /// A new, closed stream of the same kind over the same data; null when impossible.
  virtual IEosStream* CreateCopy() = 0;
  virtual DK_STREAM_QUALIFYMODE_TYPE GetQualification() const = 0;
  virtual long SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) = 0;
  virtual bool IsValidQualifyMode(DK_STREAM_QUALIFYMODE_TYPE mode) const;

  /// Reads exactly size bytes or fails: DKR_STREAM_UNEXPECTEDEND when the data ends first (the
  /// bytes that came are in the buffer and read says how many). For lengths and records from
  /// outside bytes.
  long GetDataExact(unsigned char* buffer, long long size, long long& read);

  // Helpers of the implementations.
  bool IsValidOpenMode(DK_STREAM_OPENMODE_TYPE mode) const;
  static DK_STREAM_QUALIFYMODE_TYPE GetDefaultQuallifyMode(DK_STREAM_OPENMODE_TYPE mode);
  bool CanSetToQualifyMode(DK_STREAM_QUALIFYMODE_TYPE mode) const;
  long InitOpenStreamPos(DK_STREAM_OPENMODE_TYPE mode);

  /// Copies from source (at offset from sourceOrigin; length 0 = to the end) into target
  /// (at target origin); both open. xorOut, when given, gets the XOR of the bytes copied.
  static long CopyStreamData(IEosStream* target, IEosStream* source, unsigned char* xorOut,
                             DK_STREAM_SEEKORIGIN_TYPE targetOrigin,
                             DK_STREAM_SEEKORIGIN_TYPE sourceOrigin, long long offset,
                             long long length);
  /// The whole stream in a new[] array (one spare byte after the data); 8 for memory.
  static long NewBufferForStreamData(IEosStream* stream, unsigned char*& data, long long& length);
  /// A dynamic memory stream (open write-only; Open(1) to read it) holding a copy, or null.
  static IEosStream* NewBufferStreamForStreamData(IEosStream* stream);
  static void ReleaseBufferStream(IEosStream*& stream);

  /// The factory: kinds 1, 2, 3, 4, 5, 7 with their parameter record (none for 3), opened with
  /// mode unless 0. DKR_INVALIDARG for an unknown kind or a missing record,
  /// DKR_STREAM_CREATEFAILED when the constructor throws, the Open failure otherwise (the
  /// stream is then deleted, out untouched).
  /// Inner streams: the record's field is nulled when the new stream takes it. For the zip
  /// and sub-range kinds that always happens (a constructor that throws deletes it). For the
  /// SXC kind it happens only when the maker succeeds: with no maker, or a maker that fails
  /// or throws before taking it, the field still holds the stream and it stays the caller's.
  static long CreateEosStream(IEosStream*& out, DK_STREAM_TYPE type, void* param,
                              DK_STREAM_OPENMODE_TYPE mode);

  /// Seam for the SXC (binary XML) kind, which lives with the XML codec above this layer:
  /// it registers a maker once; until then the factory answers kind 4 with DKR_NOTSUPPORTED.
  /// The maker takes the inner stream by nulling the reference it is given, and returns null
  /// or throws on failure; if it throws after taking the stream, it deletes it.
  typedef IEosStream* (*SXCStreamMaker)(IEosStream*& inner, const wchar_t* schemaPath,
                                        const wchar_t* tempFolder);
  static void RegisterSXCStreamMaker(SXCStreamMaker maker);
};

/// Adds an offset to a base position; false on overflow.
bool DKAddOffset(long long base, long long offset, long long& out);
/// The position a seek counts from, chosen by its origin among the stream's begin, current
/// and end positions; false for an unknown origin.
bool DKSeekBase(DK_STREAM_SEEKORIGIN_TYPE origin, long long begin, long long current,
                long long end, long long& base);
/// Where a seek lands in a stream spanning [begin, end]: 0 with `target` set; DKR_INVALIDARG
/// for an unknown origin; `outOfRange` when the sum overflows or lands outside the span.
long DKSeekTarget(DK_STREAM_SEEKORIGIN_TYPE origin, long long offset, long long begin,
                  long long current, long long end, long outOfRange, long long& target);

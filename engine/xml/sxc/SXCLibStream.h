// The SXC codec's own small I/O layer: an abstract byte stream, a file stream, a stream in
// memory, a growing block store in memory, a zlib adapter that deflates sections into a file
// or a memory stream and inflates them from memory with a size cap, and the codec's text
// conversions.
#pragma once
#include "engine/base/DKResult.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

enum SXCLIB_STREAM_SEEKORIGIN { SXCLIB_SEEK_BEGIN = 0, SXCLIB_SEEK_CURRENT = 1, SXCLIB_SEEK_END = 2 };

/// One run of a text held in memory in pieces (borrowed).
struct SXCTextPiece {
  const unsigned char* data;
  size_t size;
};

/// Operations that can fail return DKR_OK for success and DKR_FAILED for failure.
class CSXCLibStream {
 public:
  virtual ~CSXCLibStream() = default;
  virtual long Clear() = 0;
  virtual void Reset() = 0;
  /// Frees the stream object; the storage under it (a file) is left alone.
  virtual void Destroy() = 0;
  virtual long GetLength() = 0;
  virtual long CheckReachedEOF() const = 0;
  virtual long GetStreamType() const = 0;
  /// At the end: DKR_FAILED (never a made-up byte).
  virtual long GetChar(unsigned char& ch) = 0;
  virtual long PeekChar(unsigned char& ch) = 0;
  /// DKR_OK when size bytes came; DKR_FAILED when fewer came (count says how many) or on bad arguments.
  virtual long GetData(unsigned char* buffer, long size, long& count) = 0;
  virtual long WriteChar(unsigned char ch) = 0;
  virtual long WriteData(const unsigned char* data, long size) = 0;
  virtual void Flush() = 0;
  virtual long GetPos() const = 0;
  virtual long SetPos(long offset, SXCLIB_STREAM_SEEKORIGIN origin) = 0;
  virtual long SkipChar() = 0;
};

/// A file; read-only, or read-write (opened "r+b", created with "w+b" when missing).
/// Throws std::runtime_error "CFileStream -- Cannot open file!" when it cannot be opened.
class CFileStream : public CSXCLibStream {
 public:
  CFileStream(const wchar_t* path, bool readOnly);
  ~CFileStream() override;
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;

  /// Empties a writable file (a read-only one just closes).
  long Clear() override;
  void Reset() override;
  void Destroy() override { delete this; }
  long GetLength() override;
  long CheckReachedEOF() const override;
  long GetStreamType() const override { return 1; }  // a file (a kind, not a code)
  long GetChar(unsigned char& ch) override;
  long PeekChar(unsigned char& ch) override;
  long GetData(unsigned char* buffer, long size, long& count) override;
  long WriteChar(unsigned char ch) override { return WriteData(&ch, 1); }
  /// A size of 0 or less is a failure.
  long WriteData(const unsigned char* data, long size) override;
  void Flush() override;
  long GetPos() const override;
  /// From the current position or the end the target is clamped into [0, length]; from the
  /// start a negative offset fails.
  long SetPos(long offset, SXCLIB_STREAM_SEEKORIGIN origin) override;
  long SkipChar() override;

 private:
  long Measure();
  bool EnsureReading();
  bool EnsureWriting();
  std::string m_strPath;  // in the system code set
  FILE* m_pFile = nullptr;
  bool m_bReadOnly;
  bool m_bWriting = false;
  long m_nLength = 0;
};

/// Bytes in memory read and written like a file: the codec's output before it is stored,
/// and an encoded part read without a file.
class CMemoryStream : public CSXCLibStream {
 public:
  CMemoryStream() = default;
  /// Reads the given bytes from their start (writes may change them).
  explicit CMemoryStream(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}

  long Clear() override;
  void Reset() override { m_nPos = 0; }
  void Destroy() override { delete this; }
  long GetLength() override { return static_cast<long>(m_bytes.size()); }
  long CheckReachedEOF() const override { return m_nPos >= m_bytes.size() ? 1 : 0; }
  long GetStreamType() const override { return 2; }  // memory (a kind, not a code)
  long GetChar(unsigned char& ch) override;
  long PeekChar(unsigned char& ch) override;
  long GetData(unsigned char* buffer, long size, long& count) override;
  long WriteChar(unsigned char ch) override { return WriteData(&ch, 1); }
  /// A size of 0 or less, or no memory for the bytes, is a failure.
  long WriteData(const unsigned char* data, long size) override;
  void Flush() override {}
  long GetPos() const override { return static_cast<long>(m_nPos); }
  /// As CFileStream: clamped into [0, length] from the current position or the end; from
  /// the start a negative offset fails, one past the end writes zeros up to it.
  long SetPos(long offset, SXCLIB_STREAM_SEEKORIGIN origin) override;
  long SkipChar() override;
  /// Hands the bytes over; the stream is empty afterwards.
  std::vector<unsigned char> Release();

 private:
  std::vector<unsigned char> m_bytes;
  size_t m_nPos = 0;
};

/// A growing byte store in 1,024-byte blocks, read back block by block.
class CMemStream {
 public:
  static constexpr int kBlockSize = 1024;
  CMemStream();
  void WriteData(const unsigned char* data, long size);
  void MoveFirst() { m_nIter = 0; }
  /// The next block's bytes and their number; null at the end.
  const unsigned char* Next(int& size);
  size_t GetContentSize() const { return m_nSize; }
  size_t GetBlockCount() const { return m_vBlocks.size(); }
  /// The whole content as one string.
  std::string Join() const;

 private:
  struct Block {
    unsigned char bytes[kBlockSize];
    int used = 0;
  };
  std::vector<std::unique_ptr<Block>> m_vBlocks;
  size_t m_nIter = 0;
  size_t m_nSize = 0;
};

/// Writes plain or deflated (zlib, default level) runs into a file or a memory stream, and
/// inflates zlib blocks from memory. Inflation is capped: a block that would grow past its
/// limit, or that is damaged or cut short, is refused. The zlib states come from a store of
/// one of each kind per thread, reset between uses: a deflate state is some 256 KiB, whose
/// allocation, clearing and return to the system cost far more than a small part's bytes.
class CZipFileStream {
 public:
  enum STREAMMODE { kRead = 0, kWrite = 1 };
  CZipFileStream() = default;
  ~CZipFileStream();
  CZipFileStream(const CZipFileStream&) = delete;
  CZipFileStream& operator=(const CZipFileStream&) = delete;

  /// 0 for a null path; 1 when open. Write mode empties the file. Throws as CFileStream does.
  long Open(const wchar_t* path, STREAMMODE mode);
  /// Writes into target (borrowed; it must outlive the writing), emptied first. False when
  /// it cannot be emptied.
  bool OpenMemory(CMemoryStream* target);
  /// 0 when every write reached the file or the memory.
  long Close();
  void BeginZipWrite();
  void WriteData(const unsigned char* data, long size);
  void EndZipWrite();
  long GetPosition() const;
  long SetPosition(long position);
  bool Failed() const { return m_bFailed; }

  /// Inflates one complete zlib stream; false (out emptied) for damaged or truncated data or
  /// output past limit bytes.
  static bool UnZipData(const unsigned char* data, size_t size, size_t limit,
                        std::vector<unsigned char>& out);

 private:
  void Drain(int flush);
  std::unique_ptr<CFileStream> m_pOwnedFile;
  CSXCLibStream* m_pFile = nullptr;  // m_pOwnedFile, or a memory stream the caller keeps
  z_stream* m_pZs = nullptr;         // the thread's deflate state while compressing
  bool m_bCompressing = false;
  bool m_bFailed = false;
  unsigned char m_out[1024];
};

/// The codec's conversion directions: 0 system code set to wide, 1 UTF-8 to wide, 2 wide to
/// the system code set, 3 wide to UTF-8.
// Fixed to int: callers pass any value, and an unknown one is refused, not undefined.
enum XC_CODECONVERT_TYPE : int {
  XC_SYS_TO_WIDE = 0,
  XC_UTF8_TO_WIDE = 1,
  XC_WIDE_TO_SYS = 2,
  XC_WIDE_TO_UTF8 = 3
};
/// One conversion with iconv's meaning of the arguments, on the engine's shared converters
/// (each serialised by its lock); -1 for an unknown type or a failed conversion.
long XCCodeConvert(XC_CODECONVERT_TYPE type, char** in, unsigned long* inLeft, char** out,
                   unsigned long* outLeft);
/// The code set of the process locale ("UTF-8" when it names none).
const char* XCGetSysLocaleCode();

enum XC_OPENFILE_MODE_TYPE { XC_RB = 0, XC_WB = 1, XC_AB = 2, XC_RPB = 3, XC_WPB = 4 };

/// new[] NUL-terminated copy of length characters (-1: to the terminator) in UTF-8 or in the
/// system code set; null for null text or a failed conversion.
char* XCWCharToChar(const wchar_t* text, bool utf8, int length);
/// The file opened with the mode's string; null for a null or empty path or a bad mode.
FILE* XCOpenFile(const wchar_t* path, XC_OPENFILE_MODE_TYPE mode, int unused = 0);
/// Decimal (or radix up to 36) digits of value, a leading '-' for negatives, at most
/// size - 1 characters and a terminator.
char* xc_itoa_s(int value, char* buffer, int size, int radix);
/// The path in the system code set ("" when it cannot be converted).
std::string XCPathToChar(const wchar_t* path);

/// UTF-16 code units to wide characters; a surrogate pair becomes one character and a lone
/// surrogate U+FFFD.
class CUTF16ToWCharT {
 public:
  explicit CUTF16ToWCharT(const uint16_t* units);
  CUTF16ToWCharT(const uint16_t* units, unsigned int count);
  const wchar_t* GetWString() const { return m_str.c_str(); }
  size_t Length() const { return m_str.size(); }

 private:
  void Convert(const uint16_t* units, size_t count);
  std::wstring m_str;
};
